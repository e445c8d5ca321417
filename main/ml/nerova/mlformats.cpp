/*
 * Works out sizes, names and tensor shapes from an image's rectangle and its integer format codes.
 * Nothing here reads pixels or keeps state. The image strings are put together from the
 * single-name functions, so a code those refuse makes the whole string throw.
 */
#include "ml/nerova/mlformats.h"

#include <stdexcept>

namespace ML::Util {

namespace {
// The caller passes its own __LINE__, so the message points at the failed check and not at this
// helper. Being noreturn, it lets the functions below end in a call to it without a return value.
[[noreturn]] void fail(int line, const char* why) {
  throw std::runtime_error(getFileLinePrefix(__FILE__, line) + why);
}
}  // namespace

Image::Rect makeOriginRect(int width, int height) { return {0, 0, width, height}; }
// x1 and y1 lie one past the last pixel, so the plain difference is the size: 10 to 74 is 64 wide.
int getRectWidth(const Image::Rect& r) { return r.x1 - r.x0; }
int getRectHeight(const Image::Rect& r) { return r.y1 - r.y0; }
int getImageWidth(const Ptr<Image>& image) { return getRectWidth(image->getRect()); }
int getImageHeight(const Ptr<Image>& image) { return getRectHeight(image->getRect()); }

std::string getRectString(const Image::Rect& r) {
  return "(" + std::to_string(r.x0) + "," + std::to_string(r.y0) + "->" + std::to_string(r.x1) + "," +
         std::to_string(r.y1) + ")";
}

// Compares positions as well as sizes: two 64x64 tiles at different origins do not match.
bool rectsMatch(const Image::Rect& a, const Image::Rect& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

bool rectACoversRectB(const Image::Rect& a, const Image::Rect& b) {
  return b.x0 >= a.x0 && b.x1 <= a.x1 && b.y0 >= a.y0 && b.y1 <= a.y1;
}

// Padding in the image's real row bytes is not counted. A 64 pixel wide RGB image in F32 gives 64
// x 3 x 4 = 768 in HWC and 64 x 4 = 256 in CHW. A type without an entry in the size map makes at()
// throw std::out_of_range.
int64_t getPackedRowBytes(const Ptr<Image>& image) {
  const int64_t width = getImageWidth(image);
  const int64_t sample = static_cast<int64_t>(dataTypeSizeMap.at(static_cast<DataType>(image->getDataType())));
  if (image->getMemoryLayout() != Image::HWC) return width * sample;
  return width * getNumChannels(image->getChannelFormat()) * sample;
}

std::string typeFormatString(int32_t type) {
  // The bounds must cover just the values dataTypeName can name; a type added to DataType needs
  // the upper one raised.
  if (type < 0 || type > 10) fail(__LINE__, "Unknown data type");
  return dataTypeName(static_cast<DataType>(type));
}

std::string pixelTypeFormatString(int32_t type) {
  switch (static_cast<DataType>(type)) {
    case DataType::U8: return "U8";
    case DataType::F16: return "F16";
    case DataType::F32: return "F32";
    default: fail(__LINE__, "Unknown pixel type");
  }
}

std::string channelFormatString(int32_t format) {
  // Indexed by the format's value, so the order is fixed: 0 is RGB and 4 is ARGB. A new name also
  // needs the limit in the check below raised.
  static const char* const kNames[] = {"RGB", "RGBA", "R", "RG", "ARGB", "BGR"};
  if (format < 0 || format > 5) fail(__LINE__, "Unknown channel format type");
  return kNames[format];
}

std::string memoryLayoutFormatString(int32_t layout) {
  if (layout == Image::HWC) return "HWC";
  if (layout == Image::CHW) return "CHW";
  fail(__LINE__, "Unknown layout type");
}

std::string getImageFormatString(const Ptr<Image>& image) {
  return ImageTensorConverter::imgFormatString(image) + "-" + std::to_string(getImageWidth(image)) + "x" +
         std::to_string(getImageHeight(image));
}

}  // namespace ML::Util

namespace ML::ImageTensorConverter {

std::string imgFormatString(const Ptr<Image>& image) {
  return Util::memoryLayoutFormatString(image->getMemoryLayout()) + "-" +
         Util::pixelTypeFormatString(image->getDataType()) + "-" +
         Util::channelFormatString(image->getChannelFormat());
}

// Origin and row bytes are left out, so a tile view can match a separate, tightly packed image.
bool imageFormatsMatch(const Ptr<Image>& a, const Ptr<Image>& b) {
  return imageSizesMatch(a, b) && a->getMemoryLayout() == b->getMemoryLayout() &&
         a->getChannelFormat() == b->getChannelFormat() && a->getDataType() == b->getDataType();
}

bool imageSizesMatch(const Ptr<Image>& a, const Ptr<Image>& b) {
  return Util::getImageWidth(a) == Util::getImageWidth(b) && Util::getImageHeight(a) == Util::getImageHeight(b);
}

std::array<int64_t, 4> getTensorShapeFromImage(const Ptr<Image>& image, int batch) {
  return getTensorShapeFromImageProperties(Util::getImageWidth(image), Util::getImageHeight(image),
                                           image->getChannelFormat(), image->getMemoryLayout(), batch);
}

}  // namespace ML::ImageTensorConverter

namespace ML {

// A 1920x1080 RGB image with batch 2 gives (2, 1080, 1920, 3) in HWC and (2, 3, 1080, 1920) in
// CHW.
std::array<int64_t, 4> getTensorShapeFromImageProperties(int width, int height, int32_t format, int32_t layout,
                                                         int batch) {
  const int64_t channels = Util::getNumChannels(format);
  if (layout == Image::HWC) return {batch, height, width, channels};
  if (layout == Image::CHW) return {batch, channels, height, width};
  throw std::runtime_error(Util::getFileLinePrefix(__FILE__, __LINE__) + "Unexpected memory layout");
}

}  // namespace ML
