/*
 * Works on image memory one row at a time, through rowOf, which turns a row number into an
 * address. copyImageSlice first runs checkImageSliceCopy, so no byte is written unless the
 * formats, sizes and bounds agree. It then changes frame coordinates into offsets within each
 * image and copies one run of bytes per row, and per plane for planar images.
 */
#include "ml/nerova/mlslices.h"

#include <cstring>
#include <stdexcept>

#include "ml/nerova/mlformats.h"

namespace ML::Util {

namespace {

[[noreturn]] void fail(int line, const std::string& why) {
  throw std::runtime_error(getFileLinePrefix(__FILE__, line) + why);
}

// Row 0 is where getData points; the arithmetic is signed 64-bit, so a negative pitch steps
// towards lower addresses.
uint8_t* rowOf(const Ptr<Image>& image, int64_t row) {
  return static_cast<uint8_t*>(image->getData()) + row * static_cast<int64_t>(image->getRowBytes());
}

std::string formatOf(const Ptr<Image>& image) {
  return pixelTypeFormatString(image->getDataType()) + "-" + channelFormatString(image->getChannelFormat()) + "-" +
         memoryLayoutFormatString(image->getMemoryLayout());
}

}  // namespace

void clearImage(const Ptr<Image>& image) {
  if (image->getMemoryLayout() != Image::HWC) fail(__LINE__, "clearImage only supports HWC images for now");
  const int64_t pitch = image->getRowBytes();
  const int64_t packed = getPackedRowBytes(image);
  const int64_t rows = getImageHeight(image);
  if (rows <= 0 || packed <= 0) return;
  // Without padding the rows form one block and a single call clears them. With padding or a
  // negative pitch each row is cleared on its own, leaving the bytes between rows untouched.
  if (packed == pitch) {
    std::memset(image->getData(), 0, static_cast<size_t>(packed * rows));
    return;
  }
  for (int64_t r = 0; r < rows; ++r) std::memset(rowOf(image, r), 0, static_cast<size_t>(packed));
}

void checkImageSliceCopy(const Ptr<Image>& in, const Ptr<Image>& out, const Image::Rect& inSlice,
                         const Image::Rect& outSlice) {
  if (in->getDataType() != out->getDataType() || in->getChannelFormat() != out->getChannelFormat() ||
      in->getMemoryLayout() != out->getMemoryLayout())
    fail(__LINE__, "copySlice output image does not match input image format: (" + formatOf(in) + " vs " +
                       formatOf(out) + ")");
  if (getRectWidth(inSlice) != getRectWidth(outSlice) || getRectHeight(inSlice) != getRectHeight(outSlice))
    fail(__LINE__, "copySlice input and output rectangles must have same shape: " + getRectString(inSlice) +
                       " vs " + getRectString(outSlice));
  const Image::Rect inRect = in->getRect(), outRect = out->getRect();
  if (!rectACoversRectB(inRect, inSlice))
    fail(__LINE__, "copySlice slice out of bounds in input image. input rect: " + getRectString(inRect) +
                       ", slice rect: " + getRectString(inSlice));
  if (!rectACoversRectB(outRect, outSlice))
    fail(__LINE__, "copySlice slice out of bounds in output image. output rect: " + getRectString(outRect) +
                       ", slice rect: " + getRectString(outSlice));
  // Testing one image is enough, since the layouts were found equal above.
  const int32_t layout = in->getMemoryLayout();
  if (layout != Image::HWC && layout != Image::CHW)
    fail(__LINE__, "copySlice not implemented for unknown memoty layout! (not CHW or HWC)");
}

void copyImageSlice(const Ptr<Image>& in, const Ptr<Image>& out, const Image::Rect& inSlice,
                    const Image::Rect& outSlice) {
  checkImageSliceCopy(in, out, inSlice, outSlice);
  const Image::Rect inRect = in->getRect(), outRect = out->getRect();
  const int32_t layout = in->getMemoryLayout();
  const int64_t w = getRectWidth(inSlice), h = getRectHeight(inSlice);
  // Comes after the checks, so an empty slice with mismatched formats still throws.
  if (w <= 0 || h <= 0) return;
  const int64_t sample = static_cast<int64_t>(dataTypeSizeMap.at(static_cast<DataType>(in->getDataType())));
  // Slices are in frame coordinates while memory starts at the image's own corner: in an image
  // whose rect begins at x 100, a slice from x 130 starts 30 pixels into the row.
  const int64_t dxIn = inSlice.x0 - inRect.x0, dyIn = inSlice.y0 - inRect.y0;
  const int64_t dxOut = outSlice.x0 - outRect.x0, dyOut = outSlice.y0 - outRect.y0;
  // HWC: one run of whole pixels per row; CHW: one run per row of each
  // plane, the planes following each other at the image's height in rows.
  const bool hwc = layout == Image::HWC;
  // Bytes from one sample column to the next: for four F32 channels, 16 when interleaved and 4
  // when planar.
  const int64_t pixel = hwc ? getNumChannels(in->getChannelFormat()) * sample : sample;
  const int64_t planes = hwc ? 1 : getNumChannels(in->getChannelFormat());
  // Each image steps planes by its own full height, not the slice's: with 270 rows, row 5 of plane
  // 2 is row 2 * 270 + 5 = 545.
  const int64_t hIn = getRectHeight(inRect), hOut = getRectHeight(outRect);
  // memcpy allows no overlap, so the two slices must not share bytes.
  for (int64_t c = 0; c < planes; ++c)
    for (int64_t r = 0; r < h; ++r)
      std::memcpy(rowOf(out, dyOut + r + c * hOut) + dxOut * pixel, rowOf(in, dyIn + r + c * hIn) + dxIn * pixel,
                  static_cast<size_t>(w * pixel));
}

}  // namespace ML::Util
