/*
 * Implements the buffers that hold 8-bit, 16-bit and float images, in colour or grey, and converts
 * rows between their storage and the common row formats. Callers move n pixels from (x, y) as B,
 * G, R bytes, as 16-bit R, G, B with a fourth sample, or as R, G, B floats; many conversions pick
 * an AVX2 routine or a plain loop at each call. New pixel blocks come from spare-block slots, and
 * owning buffers give theirs back on destruction. A buffer can also wrap pixels it does not own
 * until OwnPixels copies them, and Clone is built on that.
 */
#include "image/pixbuf.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "core/base/alloc.h"
#include "core/cpufeatures.h"
#include "image/rowconv_pvt.h"
#include "image/spareblock.h"

namespace avx2 = imgconv::avx2;
using imgconv::High8;
using imgconv::To16;
using imgconv::To8;
using imgconv::Widen8;

namespace {

// The half buffers recycle through a slot of their own.
template <typename T>
SpareBlockSlot& SlotOf() {
  // Constructor and destructor both ask here, so a block goes back to the slot it was requested
  // from.
  if constexpr (std::is_same_v<T, Imath::half>)
    return HalfBlockCache;
  else
    return SparePixelBlock;
}

template <typename T>
T* AcquireBlock(SpareBlockSlot& slot, int stride, int h) {
  // stride counts samples, not bytes: a stride of 304 and 10 rows of uint16_t ask for 6080 bytes.
  // A negative h counts as 0, since the cast to size_t would turn it into a huge size.
  size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(h > 0 ? h : 0) * sizeof(T);
  return static_cast<T*>(TakeOrAllocBlock(slot, bytes));
}

// Copies use the retrying allocator: a clone has no failure result.
template <typename T>
T* CopyBlock(const T* src, size_t samples) {
  // One byte more than the samples need, so that an empty image still asks for a non-zero size.
  T* copy = static_cast<T*>(RetryMalloc(samples * sizeof(T) + 1));
  std::memcpy(static_cast<void*>(copy), src, samples * sizeof(T));
  return copy;
}

// rowBytes is in bytes, so callers scale their sample stride first. Alpha rows are w bytes apart
// without padding, whatever the padding of the pixel rows.
void FillLayout(ImgLayout* l, int depth, int bpc, int channels, int w, int h, int rowBytes,
                const uint8_t* alpha) {
  l->depth = depth;
  l->bytesPerChannel = bpc;
  l->channels = channels;
  l->width = w;
  l->height = h;
  l->rowBytes = rowBytes;
  l->hasAlpha = alpha ? 1 : 0;
  l->alphaRowBytes = alpha ? w : 0;
}

// Clone over the source's pixels, then make everything its own.
ImgBuffer* FinishClone(ImgBuffer* clone, ImgBuffer* source) {
  // The alpha is attached before OwnPixels because OwnPixels ends with OwnAlpha; attached later,
  // the plane would still be the source's.
  clone->AttachAlpha(source->GetAlpha(), 0);
  clone->OwnPixels();
  // No constructor here takes the source depth, frame or metadata, so the clone would lose them
  // without these copies.
  clone->SetSourceDepth(source->GetSourceDepth());
  clone->frame = source->frame;
  clone->MetaCopyFrom(source);
  return clone;
}

// Tested once per row call, never inside a pixel loop. The AVX2 routine and the plain loop of a
// method have to agree, or the picture would depend on the processor.
bool Avx2() { return imgconv::UseAvx2Rows(); }

// GetRowRgba16's alpha of an integer class: its plane's row at (x, y), or
// null, into the row's fourth samples.
void FillAlpha16(const uint8_t* plane, uint16_t* row, int n) {
  // The plain loops of GetRow16 leave every fourth sample untouched, so without this step the
  // caller's old memory contents could stay there as alpha. A null plane is passed on to the row
  // routine, not handled here.
  if (Avx2()) return avx2::AlphaInto16(plane, row, n);
  imgconv::AlphaInto16(plane, row, n);
}

// Raised by GenericFloat::GetChannel; Generic24 answers a bad index with 0 instead.
[[noreturn]] void BadChannel() { throw std::logic_error("channelIndex(): invalid parameter"); }

}  // namespace

bool imgconv::UseAvx2Rows() { return (ProcessorFeatures() & PF_AVX2) != 0; }

// ---------------------------------------------------------------------------
// ImageBufferStorage

template <typename T>
ImageBufferStorage<T>::ImageBufferStorage(int w, int h, int samplesPerRow, T* pix, int owned)
    : ImgBuffer(w, h), stride(RoundedStride(samplesPerRow)) {
  // Pixels handed in are stepped through with the rounded stride too, so their rows must already
  // carry that padding. With owned set, the destructor gives them to the slot, so they must come
  // from an allocation the slot can take over.
  if (pix) {
    pixels = pix;
    ownsPixels = owned ? 1 : 0;
  } else {
    pixels = AcquireBlock<T>(SlotOf<T>(), stride, h);
    ownsPixels = 1;
  }
}

template <typename T>
ImageBufferStorage<T>::~ImageBufferStorage() {
  // Wrapped pixels are left to their owner. Blocks made by CopyBlock end up in the slot as well,
  // although they came from RetryMalloc, so the two have to keep using compatible memory.
  if (ownsPixels && pixels) SlotOf<T>().Give(pixels);
}

// Turns a view of foreign pixels into a buffer with its own copy; a second call copies no pixels
// again.
template <typename T>
void ImageBufferStorage<T>::OwnPixels() {
  if (!ownsPixels && pixels) {
    // The copy is made before the attachment is cleared, so the wrapped pixels are read while
    // whatever was attached is still in place.
    pixels = CopyBlock(pixels, BlockSamples());
    ownsPixels = 1;
    SetAttachment(nullptr);
  }
  // Outside the test, because the alpha plane can be borrowed even when the pixels are already
  // owned.
  OwnAlpha();
}

// The members above are defined in this source file, so a further sample type needs its own line
// here or its users will not link.
template class ImageBufferStorage<uint8_t>;
template class ImageBufferStorage<uint16_t>;
template class ImageBufferStorage<float>;
template class ImageBufferStorage<Imath::half>;

// ---------------------------------------------------------------------------
// Generic24: B, G, R bytes, bottom-up

Generic24::Generic24(int w, int h, uint8_t* pix, int owned)
    : ImageBufferStorage<uint8_t>(w, h, 3 * w, pix, owned) {}

// Each of the three pointers may be null to skip that answer. The addresses returned are the live
// storage, not copies, and rows must be stepped by rowBytes, as padding can follow the last pixel.
int Generic24::GetLayout(ImgLayout* layout, void** pix, uint8_t** alphaPlane) {
  if (layout) FillLayout(layout, kDepth8, 1, 3, width, height, stride, alpha);
  if (pix) *pix = pixels;
  if (alphaPlane) *alphaPlane = alpha;
  return 1;
}

// The 0 makes the new buffer a view of this one's pixels; FinishClone then gives it its own copy.
ImgBuffer* Generic24::Clone() { return FinishClone(new Generic24(width, height, pixels, 0), this); }

// Storage and row share one layout, so a plain copy does. The test on n keeps a negative count
// from becoming a huge size_t. Neither x, y nor x + n is checked here or in the other row methods;
// the caller must stay inside the image.
void Generic24::GetRow8(int x, int y, int n, uint8_t* row) {
  if (n > 0) std::memcpy(row, Row(y) + 3 * x, 3 * static_cast<size_t>(n));
}
void Generic24::PutRow8(int x, int y, int n, const uint8_t* row) {
  if (n > 0) std::memcpy(Row(y) + 3 * x, row, 3 * static_cast<size_t>(n));
}
// Storage runs B, G, R and the row R, G, B, hence the mirrored indexes. The row advances by four
// samples per pixel, and the plain loop does not write the fourth.
void Generic24::GetRow16(int x, int y, int n, uint16_t* row) {
  if (Avx2()) return avx2::Bgr8ToRgbx16(Row(y) + 3 * x, row, n);
  const uint8_t* s = Row(y) + 3 * x;
  for (int i = 0; i < n; ++i, s += 3, row += 4) {
    row[0] = Widen8(s[2]);
    row[1] = Widen8(s[1]);
    row[2] = Widen8(s[0]);
  }
}
void Generic24::GetRowRgba16(int x, int y, int n, uint16_t* row) {
  GetRow16(x, y, n, row);
  // Alpha rows have no padding: in an image 10 pixels wide, (3, 2) is at byte 2 * 10 + 3 = 23. The
  // cast comes before the multiplication so that large images do not overflow int.
  FillAlpha16(alpha ? alpha + static_cast<size_t>(y) * width + x : nullptr, row, n);
}
// The fourth sample of each pixel is skipped; writing a row this way does not change the alpha
// plane.
void Generic24::PutRow16(int x, int y, int n, const uint16_t* row) {
  if (Avx2()) return avx2::Rgbx16ToBgr8(row, Row(y) + 3 * x, n);
  uint8_t* d = Row(y) + 3 * x;
  for (int i = 0; i < n; ++i, d += 3, row += 4) {
    d[0] = High8(row[2]);
    d[1] = High8(row[1]);
    d[2] = High8(row[0]);
  }
}
void Generic24::GetRowFloat(int x, int y, int n, float* row) {
  if (Avx2()) return avx2::Bgr8ToRgbFloat(Row(y) + 3 * x, row, n, 1.0f / (1.0f * 255.0f));
  const float s = 1.0f / (1.0f * 255.0f);
  const uint8_t* p = Row(y) + 3 * x;
  for (int i = 0; i < n; ++i, p += 3, row += 3) {
    row[0] = p[2] * s;
    row[1] = p[1] * s;
    row[2] = p[0] * s;
  }
}
// The reverse scaling: 0.2 reaches To8 as about 51.
void Generic24::PutRowFloat(int x, int y, int n, const float* row) {
  if (Avx2()) return avx2::RgbFloatToBgr8(row, Row(y) + 3 * x, n, 1.0f * 255.0f);
  const float k = 1.0f * 255.0f;
  uint8_t* d = Row(y) + 3 * x;
  for (int i = 0; i < n; ++i, d += 3, row += 3) {
    d[0] = To8(row[2] * k);
    d[1] = To8(row[1] * k);
    d[2] = To8(row[0] * k);
  }
}
int Generic24::GetChannel(int channel, double x, double y) {
  // The unsigned cast covers both ends of the range with one test, as -1 becomes a huge number.
  if (static_cast<unsigned>(channel) > 2) return 0;
  // Channels count from red but storage starts with blue, so channel 0 at x = 4 reads byte 3 * 4 +
  // 2 = 14 of the row. Coordinates are cut, not rounded: 4.9 reads pixel 4.
  return Row(static_cast<int>(y))[3 * static_cast<int>(x) + 2 - channel];
}
uint8_t* Generic24::GetPixels() { return pixels; }
// Counts the pixels without row padding, so it can be smaller than the block itself; use the
// layout's rowBytes to walk or copy rows.
int Generic24::GetPixelBytes() { return width * height * 3; }
bool Generic24::Is16Bit() { return false; }
int Generic24::GetGrayRowFloat(int x, int y, int n, float* row) {
  // Grey is (R + 2G + B) / 4. 1020 is 4 * 255, so one factor does both the weighting and the
  // scaling: white sums to 255 + 510 + 255 = 1020 and gives 1.0.
  const float s = 1.0f / (1020.0f * 1.0f);
  const uint8_t* p = Row(y) + 3 * x;
  for (int i = 0; i < n; ++i, p += 3) row[i] = static_cast<float>(p[2] + 2 * p[1] + p[0]) * s;
  return 1;
}

// ---------------------------------------------------------------------------
// Generic48: B, G, R uint16, top-down

Generic48::Generic48(int w, int h, uint16_t* pix, int owned)
    : ImageBufferStorage<uint16_t>(w, h, 3 * w, pix, owned) {}

int Generic48::GetLayout(ImgLayout* layout, void** pix, uint8_t** alphaPlane) {
  // stride counts uint16_t samples and the layout wants bytes, hence the 2.
  if (layout) FillLayout(layout, kDepth16, 2, 3, width, height, 2 * stride, alpha);
  if (pix) *pix = pixels;
  if (alphaPlane) *alphaPlane = alpha;
  return 1;
}

ImgBuffer* Generic48::Clone() { return FinishClone(new Generic48(width, height, pixels, 0), this); }

// Both sides hold B, G, R with three samples per pixel, so the row is treated as 3 * n independent
// samples with no reordering.
void Generic48::GetRow8(int x, int y, int n, uint8_t* row) {
  if (Avx2()) return avx2::High8Row(Row(y) + 3 * x, row, 3 * n);
  const uint16_t* s = Row(y) + 3 * x;
  for (int i = 0; i < 3 * n; ++i) row[i] = High8(s[i]);
}
void Generic48::PutRow8(int x, int y, int n, const uint8_t* row) {
  if (Avx2()) return avx2::Widen8Row(row, Row(y) + 3 * x, 3 * n);
  uint16_t* d = Row(y) + 3 * x;
  for (int i = 0; i < 3 * n; ++i) d[i] = Widen8(row[i]);
}
// Only the channel order changes and each sample keeps its full 16 bits, so PutRow16 of the same
// row restores the pixels.
void Generic48::GetRow16(int x, int y, int n, uint16_t* row) {
  if (Avx2()) return avx2::Bgr16ToRgbx16(Row(y) + 3 * x, row, n);
  const uint16_t* s = Row(y) + 3 * x;
  for (int i = 0; i < n; ++i, s += 3, row += 4) {
    row[0] = s[2];
    row[1] = s[1];
    row[2] = s[0];
  }
}
void Generic48::GetRowRgba16(int x, int y, int n, uint16_t* row) {
  GetRow16(x, y, n, row);
  // The alpha plane stays 8-bit for 16-bit images as well, so it is addressed in bytes and brought
  // to 16 bits on the way into the row.
  FillAlpha16(alpha ? alpha + static_cast<size_t>(y) * width + x : nullptr, row, n);
}
void Generic48::PutRow16(int x, int y, int n, const uint16_t* row) {
  if (Avx2()) return avx2::Rgbx16ToBgr16(row, Row(y) + 3 * x, n);
  uint16_t* d = Row(y) + 3 * x;
  for (int i = 0; i < n; ++i, d += 3, row += 4) {
    d[0] = row[2];
    d[1] = row[1];
    d[2] = row[0];
  }
}
void Generic48::GetRowFloat(int x, int y, int n, float* row) {
  if (Avx2()) return avx2::Bgr16ToRgbFloat(Row(y) + 3 * x, row, n, 1.0f / (1.0f * 65535.0f));
  const float s = 1.0f / (1.0f * 65535.0f);
  const uint16_t* p = Row(y) + 3 * x;
  for (int i = 0; i < n; ++i, p += 3, row += 3) {
    row[0] = p[2] * s;
    row[1] = p[1] * s;
    row[2] = p[0] * s;
  }
}
// A value of 1.0 reaches To16 as 65535.
void Generic48::PutRowFloat(int x, int y, int n, const float* row) {
  if (Avx2()) return avx2::RgbFloatToBgr16(row, Row(y) + 3 * x, n, 1.0f * 65535.0f);
  const float k = 1.0f * 65535.0f;
  uint16_t* d = Row(y) + 3 * x;
  for (int i = 0; i < n; ++i, d += 3, row += 3) {
    d[0] = To16(row[2] * k);
    d[1] = To16(row[1] * k);
    d[2] = To16(row[0] * k);
  }
}
// Hands out the stored samples as they are: B, G, R order, three uint16_t or 6 bytes per pixel,
// unlike the four-sample R, G, B row of GetRow16.
void Generic48::GetRowOther(int x, int y, int n, uint16_t* row) {
  if (n > 0) std::memcpy(row, Row(y) + 3 * x, 6 * static_cast<size_t>(n));
}
void Generic48::PutRowOther(int x, int y, int n, const uint16_t* row) {
  if (n > 0) std::memcpy(Row(y) + 3 * x, row, 6 * static_cast<size_t>(n));
}
int Generic48::GetPixelBytes() { return width * height * 6; }
bool Generic48::Is16Bit() { return true; }
int Generic48::GetGrayRowFloat(int x, int y, int n, float* row) {
  // 262140 is 4 * 65535, the same weighting as in Generic24. The sum is formed in int, so it
  // cannot wrap at 16 bits, and it stays small enough for a float to hold exactly.
  const float s = 1.0f / (262140.0f * 1.0f);
  const uint16_t* p = Row(y) + 3 * x;
  for (int i = 0; i < n; ++i, p += 3) row[i] = static_cast<float>(p[2] + 2 * p[1] + p[0]) * s;
  return 1;
}

// ---------------------------------------------------------------------------
// GenericFloat: R, G, B floats, top-down

GenericFloat::GenericFloat(int w, int h, float* pix, int owned, float level)
    : FloatingPointImageBuffer<float>(w, h, 3 * w, pix, owned, level) {}

int GenericFloat::GetLayout(ImgLayout* layout, void** pix, uint8_t** alphaPlane) {
  if (layout) FillLayout(layout, kDepthFloat, 4, 3, width, height, 4 * stride, alpha);
  if (pix) *pix = pixels;
  if (alphaPlane) *alphaPlane = alpha;
  return 1;
}

// The white level has to go through the constructor, because FinishClone does not copy it.
ImgBuffer* GenericFloat::Clone() {
  return FinishClone(new GenericFloat(width, height, pixels, 0, whiteLevel), this);
}

void GenericFloat::GetRow8(int x, int y, int n, uint8_t* row) {
  if (Avx2()) return avx2::RgbFloatToBgr8(Row(y) + 3 * x, row, n, whiteLevel * 255.0f);
  // The white level multiplies stored values on the way to integers. At level 0.5, a stored 2.0
  // becomes 255 and a stored 1.0 becomes 127.5 before To8.
  const float k = whiteLevel * 255.0f;
  const float* p = Row(y) + 3 * x;
  for (int i = 0; i < n; ++i, p += 3, row += 3) {
    row[0] = To8(p[2] * k);
    row[1] = To8(p[1] * k);
    row[2] = To8(p[0] * k);
  }
}
void GenericFloat::PutRow8(int x, int y, int n, const uint8_t* row) {
  if (Avx2()) return avx2::Bgr8ToRgbFloat(row, Row(y) + 3 * x, n, 1.0f / (whiteLevel * 255.0f));
  // Divides by the white level, so that GetRow8 returns to the same byte: at level 0.5, byte 255
  // is stored as 2.0. The level must not be 0, which would make s infinite; this holds for the
  // other integer Put methods of the float classes too.
  const float s = 1.0f / (whiteLevel * 255.0f);
  float* d = Row(y) + 3 * x;
  for (int i = 0; i < n; ++i, d += 3, row += 3) {
    d[0] = row[2] * s;
    d[1] = row[1] * s;
    d[2] = row[0] * s;
  }
}
// Storage already runs R, G, B here, so the indexes are not mirrored as they are in the integer
// classes.
void GenericFloat::GetRow16(int x, int y, int n, uint16_t* row) {
  if (Avx2()) return avx2::RgbFloatToRgbx16(Row(y) + 3 * x, row, n, whiteLevel * 65535.0f);
  const float k = whiteLevel * 65535.0f;
  const float* p = Row(y) + 3 * x;
  for (int i = 0; i < n; ++i, p += 3, row += 4) {
    row[0] = To16(p[0] * k);
    row[1] = To16(p[1] * k);
    row[2] = To16(p[2] * k);
  }
}
void GenericFloat::PutRow16(int x, int y, int n, const uint16_t* row) {
  if (Avx2()) return avx2::Rgbx16ToRgbFloat(row, Row(y) + 3 * x, n, 1.0f / (whiteLevel * 65535.0f));
  const float s = 1.0f / (whiteLevel * 65535.0f);
  float* d = Row(y) + 3 * x;
  for (int i = 0; i < n; ++i, d += 3, row += 4) {
    d[0] = row[0] * s;
    d[1] = row[1] * s;
    d[2] = row[2] * s;
  }
}
void GenericFloat::GetRowFloat(int x, int y, int n, float* row) {
  if (n > 0) std::memcpy(row, Row(y) + 3 * x, 12 * static_cast<size_t>(n));
}
void GenericFloat::PutRowFloat(int x, int y, int n, const float* row) {
  if (n > 0) std::memcpy(Row(y) + 3 * x, row, 12 * static_cast<size_t>(n));
}
int GenericFloat::GetChannel(int channel, double x, double y) {
  if (static_cast<unsigned>(channel) > 2) BadChannel();
  // Red comes first in storage, so the channel index is added directly.
  float v = Row(static_cast<int>(y))[3 * static_cast<int>(x) + channel];
  // The answer is on the 0..255 scale with the white level applied, to match the byte classes, and
  // not the stored float.
  return imgconv::ClampRound((255.0f * whiteLevel) * v, 255.0f);
}
float GenericFloat::GetWhiteLevel() { return whiteLevel; }
// Changes only how stored floats convert to and from integers. The pixels are not rewritten, so
// existing data reads brighter or darker afterwards in integer rows.
void GenericFloat::SetWhiteLevel(float level) { whiteLevel = level; }
int GenericFloat::GetPixelBytes() { return width * height * 12; }
int GenericFloat::FloatKind() { return 2; }
bool GenericFloat::Is16Bit() { return false; }
int GenericFloat::GetGrayRowFloat(int x, int y, int n, float* row) {
  const float* p = Row(y) + 3 * x;
  // The same 1:2:1 weighting as in the integer classes, without the white level: R 1.0, G 0.5, B 0
  // gives 0.25 + 0.25 = 0.5.
  for (int i = 0; i < n; ++i, p += 3) row[i] = 0.5f * p[1] + 0.25f * (p[0] + p[2]);
  return 1;
}

// ---------------------------------------------------------------------------
// Mono24

Mono24::Mono24(int w, int h, uint8_t* pix, int owned)
    : ImageBufferStorage<uint8_t>(w, h, w, pix, owned) {}

int Mono24::GetLayout(ImgLayout* layout, void** pix, uint8_t** alphaPlane) {
  if (layout) FillLayout(layout, kDepth8, 1, 1, width, height, stride, alpha);
  if (pix) *pix = pixels;
  if (alphaPlane) *alphaPlane = alpha;
  return 1;
}

ImgBuffer* Mono24::Clone() { return FinishClone(new Mono24(width, height, pixels, 0), this); }

// Repeats the single sample in all three channels, so code written for colour rows can read a grey
// buffer unchanged.
void Mono24::GetRow8(int x, int y, int n, uint8_t* row) {
  if (Avx2()) return avx2::GreyToBgr8(Row(y) + x, row, n);
  const uint8_t* p = Row(y) + x;
  for (int i = 0; i < n; ++i, row += 3) row[0] = row[1] = row[2] = p[i];
}
// Keeps the green sample alone and does no weighting: B, G, R of 10, 20, 30 is stored as 20. Rows
// that are already grey survive the round trip; colour has to be mixed to grey before it gets
// here.
void Mono24::PutRow8(int x, int y, int n, const uint8_t* row) {
  if (Avx2()) return avx2::Bgr8Green(row, Row(y) + x, n);
  uint8_t* d = Row(y) + x;
  for (int i = 0; i < n; ++i) d[i] = row[3 * i + 1];
}
void Mono24::GetRow16(int x, int y, int n, uint16_t* row) {
  if (Avx2()) return avx2::GreyToRgbx16(Row(y) + x, row, n);
  const uint8_t* p = Row(y) + x;
  for (int i = 0; i < n; ++i, row += 4) row[0] = row[1] = row[2] = Widen8(p[i]);
}
void Mono24::GetRowRgba16(int x, int y, int n, uint16_t* row) {
  GetRow16(x, y, n, row);
  FillAlpha16(alpha ? alpha + static_cast<size_t>(y) * width + x : nullptr, row, n);
}
void Mono24::PutRow16(int x, int y, int n, const uint16_t* row) {
  if (Avx2()) return avx2::Rgbx16GreenHigh8(row, Row(y) + x, n);
  uint8_t* d = Row(y) + x;
  // Green is the second of four samples in a 16-bit row, hence 4 * i + 1; the byte and float rows
  // use 3 * i + 1.
  for (int i = 0; i < n; ++i) d[i] = High8(row[4 * i + 1]);
}
void Mono24::GetRowFloat(int x, int y, int n, float* row) {
  if (Avx2()) return avx2::GreyToRgbFloat(Row(y) + x, row, n, 1.0f / (1.0f * 255.0f));
  const float s = 1.0f / (1.0f * 255.0f);
  const uint8_t* p = Row(y) + x;
  for (int i = 0; i < n; ++i, row += 3) row[0] = row[1] = row[2] = p[i] * s;
}
void Mono24::PutRowFloat(int x, int y, int n, const float* row) {
  if (Avx2()) return avx2::RgbFloatGreenTo8(row, Row(y) + x, n, 1.0f * 255.0f);
  uint8_t* d = Row(y) + x;
  for (int i = 0; i < n; ++i) d[i] = To8(row[3 * i + 1] * (1.0f * 255.0f));
}
// The channel is ignored, since red, green and blue are the same sample; no index is refused.
int Mono24::GetChannel(int, double x, double y) { return Row(static_cast<int>(y))[static_cast<int>(x)]; }
// Includes the row padding, unlike the colour classes, which count width * height pixels.
int Mono24::GetPixelBytes() { return stride * height; }
bool Mono24::Is16Bit() { return false; }
int Mono24::IsMono() { return 1; }
// The Gray methods move one sample per pixel, without the threefold expansion of GetRow8, so a row
// buffer of n samples is enough. They return 1 even when n is 0.
int Mono24::GetGrayRow8(int x, int y, int n, uint8_t* row) {
  if (n > 0) std::memcpy(row, Row(y) + x, n);
  return 1;
}
int Mono24::PutGrayRow8(int x, int y, int n, const uint8_t* row) {
  if (n > 0) std::memcpy(Row(y) + x, row, n);
  return 1;
}
// The grey conversions run as plain loops on every processor.
int Mono24::GetGrayRow16(int x, int y, int n, uint16_t* row) {
  const uint8_t* p = Row(y) + x;
  for (int i = 0; i < n; ++i) row[i] = Widen8(p[i]);
  return 1;
}
int Mono24::PutGrayRow16(int x, int y, int n, const uint16_t* row) {
  uint8_t* d = Row(y) + x;
  for (int i = 0; i < n; ++i) d[i] = High8(row[i]);
  return 1;
}
int Mono24::GetGrayRowFloat(int x, int y, int n, float* row) {
  const float s = 1.0f / (1.0f * 255.0f);
  const uint8_t* p = Row(y) + x;
  for (int i = 0; i < n; ++i) row[i] = p[i] * s;
  return 1;
}
int Mono24::PutGrayRowFloat(int x, int y, int n, const float* row) {
  uint8_t* d = Row(y) + x;
  for (int i = 0; i < n; ++i) d[i] = To8(row[i] * (1.0f * 255.0f));
  return 1;
}

// ---------------------------------------------------------------------------
// Mono48

Mono48::Mono48(int w, int h, uint16_t* pix, int owned) : ImgBuffer(w, h), stride(RoundedStride(w)) {
  // Pixels handed in must cover stride * height samples, padding included, because OwnPixels
  // copies that many.
  if (pix) {
    pixels = pix;
    ownsPixels = owned;
  } else {
    pixels = AcquireBlock<uint16_t>(SparePixelBlock, stride, h);
  }
}

Mono48::~Mono48() {
  // This has to be the slot the constructor took the block from.
  if (ownsPixels && pixels) SparePixelBlock.Give(pixels);
}

int Mono48::GetLayout(ImgLayout* layout, void** pix, uint8_t** alphaPlane) {
  if (layout) FillLayout(layout, kDepth16, 2, 1, width, height, 2 * stride, alpha);
  if (pix) *pix = pixels;
  if (alphaPlane) *alphaPlane = alpha;
  return 1;
}

void Mono48::OwnPixels() {
  if (!ownsPixels && pixels) {
    // Copies whole padded rows, so the copy keeps the stride and row offsets stay the same. The
    // cast keeps the product out of int range limits.
    pixels = CopyBlock(pixels, static_cast<size_t>(stride) * height);
    ownsPixels = 1;
    SetAttachment(nullptr);
  }
  OwnAlpha();
}

ImgBuffer* Mono48::Clone() { return FinishClone(new Mono48(width, height, pixels, 0), this); }

void Mono48::GetRow8(int x, int y, int n, uint8_t* row) {
  if (Avx2()) return avx2::Grey16ToBgr8(Row(y) + x, row, n);
  const uint16_t* p = Row(y) + x;
  for (int i = 0; i < n; ++i, row += 3) row[0] = row[1] = row[2] = High8(p[i]);
}
// Stores the widened green byte; blue and red are dropped, as in Mono24.
void Mono48::PutRow8(int x, int y, int n, const uint8_t* row) {
  if (Avx2()) return avx2::Bgr8GreenWiden(row, Row(y) + x, n);
  uint16_t* d = Row(y) + x;
  for (int i = 0; i < n; ++i) d[i] = Widen8(row[3 * i + 1]);
}
void Mono48::GetRow16(int x, int y, int n, uint16_t* row) {
  if (Avx2()) return avx2::Grey16ToRgbx16(Row(y) + x, row, n);
  const uint16_t* p = Row(y) + x;
  for (int i = 0; i < n; ++i, row += 4) row[0] = row[1] = row[2] = p[i];
}
void Mono48::GetRowRgba16(int x, int y, int n, uint16_t* row) {
  GetRow16(x, y, n, row);
  FillAlpha16(alpha ? alpha + static_cast<size_t>(y) * width + x : nullptr, row, n);
}
void Mono48::PutRow16(int x, int y, int n, const uint16_t* row) {
  if (Avx2()) return avx2::Rgbx16Green(row, Row(y) + x, n);
  uint16_t* d = Row(y) + x;
  for (int i = 0; i < n; ++i) d[i] = row[4 * i + 1];
}
void Mono48::GetRowFloat(int x, int y, int n, float* row) {
  if (Avx2()) return avx2::Grey16ToRgbFloat(Row(y) + x, row, n, 1.0f / (1.0f * 65535.0f));
  const float s = 1.0f / (1.0f * 65535.0f);
  const uint16_t* p = Row(y) + x;
  for (int i = 0; i < n; ++i, row += 3) row[0] = row[1] = row[2] = p[i] * s;
}
void Mono48::PutRowFloat(int x, int y, int n, const float* row) {
  if (Avx2()) return avx2::RgbFloatGreenTo16(row, Row(y) + x, n, 1.0f * 65535.0f);
  uint16_t* d = Row(y) + x;
  for (int i = 0; i < n; ++i) d[i] = To16(row[3 * i + 1] * (1.0f * 65535.0f));
}
// stride is in samples, so the 2 turns it into bytes; row padding is counted.
int Mono48::GetPixelBytes() { return 2 * stride * height; }
bool Mono48::Is16Bit() { return true; }
int Mono48::IsMono() { return 1; }
int Mono48::GetGrayRow8(int x, int y, int n, uint8_t* row) {
  const uint16_t* p = Row(y) + x;
  for (int i = 0; i < n; ++i) row[i] = High8(p[i]);
  return 1;
}
int Mono48::PutGrayRow8(int x, int y, int n, const uint8_t* row) {
  uint16_t* d = Row(y) + x;
  for (int i = 0; i < n; ++i) d[i] = Widen8(row[i]);
  return 1;
}
// Storage already has the row's format, so this is the exact, unconverted path; the byte and float
// versions convert each sample.
int Mono48::GetGrayRow16(int x, int y, int n, uint16_t* row) {
  if (n > 0) std::memcpy(row, Row(y) + x, 2 * static_cast<size_t>(n));
  return 1;
}
int Mono48::PutGrayRow16(int x, int y, int n, const uint16_t* row) {
  if (n > 0) std::memcpy(Row(y) + x, row, 2 * static_cast<size_t>(n));
  return 1;
}
int Mono48::GetGrayRowFloat(int x, int y, int n, float* row) {
  const float s = 1.0f / (1.0f * 65535.0f);
  const uint16_t* p = Row(y) + x;
  for (int i = 0; i < n; ++i) row[i] = p[i] * s;
  return 1;
}
int Mono48::PutGrayRowFloat(int x, int y, int n, const float* row) {
  uint16_t* d = Row(y) + x;
  for (int i = 0; i < n; ++i) d[i] = To16(row[i] * (1.0f * 65535.0f));
  return 1;
}

// ---------------------------------------------------------------------------
// MonoFloat

MonoFloat::MonoFloat(int w, int h, float* pix, int owned, float level)
    : ImgBuffer(w, h), stride(RoundedStride(w)), whiteLevel(level) {
  // whiteLevel is set from the argument whether the pixels are wrapped or new, so it must match
  // the scale of any wrapped data.
  if (pix) {
    pixels = pix;
    ownsPixels = owned;
  } else {
    pixels = AcquireBlock<float>(SparePixelBlock, stride, h);
  }
}

MonoFloat::~MonoFloat() {
  if (ownsPixels && pixels) SparePixelBlock.Give(pixels);
}

int MonoFloat::GetLayout(ImgLayout* layout, void** pix, uint8_t** alphaPlane) {
  if (layout) FillLayout(layout, kDepthFloat, 4, 1, width, height, 4 * stride, alpha);
  if (pix) *pix = pixels;
  if (alphaPlane) *alphaPlane = alpha;
  return 1;
}

// Works on floats as Mono48 does on 16-bit samples: pixels are copied only if borrowed, and alpha
// is handled in either case.
void MonoFloat::OwnPixels() {
  if (!ownsPixels && pixels) {
    pixels = CopyBlock(pixels, static_cast<size_t>(stride) * height);
    ownsPixels = 1;
    SetAttachment(nullptr);
  }
  OwnAlpha();
}

// Passes the white level on here, since FinishClone leaves it out.
ImgBuffer* MonoFloat::Clone() {
  return FinishClone(new MonoFloat(width, height, pixels, 0, whiteLevel), this);
}

void MonoFloat::GetRow8(int x, int y, int n, uint8_t* row) {
  if (Avx2()) return avx2::GreyFloatToBgr8(Row(y) + x, row, n, whiteLevel * 255.0f);
  // At level 0.5 a stored 2.0 becomes 255 in all three channels.
  const float k = whiteLevel * 255.0f;
  const float* p = Row(y) + x;
  for (int i = 0; i < n; ++i, row += 3) row[0] = row[1] = row[2] = To8(p[i] * k);
}
// Takes green and divides by the white level, so GetRow8 undoes it: at level 0.5, a green byte of
// 255 is stored as 2.0.
void MonoFloat::PutRow8(int x, int y, int n, const uint8_t* row) {
  if (Avx2()) return avx2::Bgr8GreenToFloat(row, Row(y) + x, n, 1.0f / (whiteLevel * 255.0f));
  const float s = 1.0f / (whiteLevel * 255.0f);
  float* d = Row(y) + x;
  for (int i = 0; i < n; ++i) d[i] = row[3 * i + 1] * s;
}
void MonoFloat::GetRow16(int x, int y, int n, uint16_t* row) {
  if (Avx2()) return avx2::GreyFloatToRgbx16(Row(y) + x, row, n, whiteLevel * 65535.0f);
  const float k = whiteLevel * 65535.0f;
  const float* p = Row(y) + x;
  for (int i = 0; i < n; ++i, row += 4) row[0] = row[1] = row[2] = To16(p[i] * k);
}
void MonoFloat::PutRow16(int x, int y, int n, const uint16_t* row) {
  if (Avx2()) return avx2::Rgbx16GreenToFloat(row, Row(y) + x, n, 1.0f / (whiteLevel * 65535.0f));
  const float s = 1.0f / (whiteLevel * 65535.0f);
  float* d = Row(y) + x;
  for (int i = 0; i < n; ++i) d[i] = row[4 * i + 1] * s;
}
// Stored values are repeated unscaled; the white level plays no part in float rows, here or in the
// Gray float methods.
void MonoFloat::GetRowFloat(int x, int y, int n, float* row) {
  if (Avx2()) return avx2::GreyFloatToRgbFloat(Row(y) + x, row, n);
  const float* p = Row(y) + x;
  for (int i = 0; i < n; ++i, row += 3) row[0] = row[1] = row[2] = p[i];
}
void MonoFloat::PutRowFloat(int x, int y, int n, const float* row) {
  if (Avx2()) return avx2::RgbFloatGreen(row, Row(y) + x, n);
  float* d = Row(y) + x;
  for (int i = 0; i < n; ++i) d[i] = row[3 * i + 1];
}
float MonoFloat::GetWhiteLevel() { return whiteLevel; }
// Affects later integer reads and writes only; samples already stored keep their values.
void MonoFloat::SetWhiteLevel(float level) { whiteLevel = level; }
int MonoFloat::GetPixelBytes() { return 4 * stride * height; }
int MonoFloat::FloatKind() { return 2; }
bool MonoFloat::Is16Bit() { return false; }
int MonoFloat::IsMono() { return 1; }
// Applies the same white level factor as GetRow8, so a grey row and a colour row of the same
// pixels agree.
int MonoFloat::GetGrayRow8(int x, int y, int n, uint8_t* row) {
  const float k = whiteLevel * 255.0f;
  const float* p = Row(y) + x;
  for (int i = 0; i < n; ++i) row[i] = To8(p[i] * k);
  return 1;
}
int MonoFloat::PutGrayRow8(int x, int y, int n, const uint8_t* row) {
  const float s = 1.0f / (whiteLevel * 255.0f);
  float* d = Row(y) + x;
  for (int i = 0; i < n; ++i) d[i] = row[i] * s;
  return 1;
}
int MonoFloat::GetGrayRow16(int x, int y, int n, uint16_t* row) {
  const float k = whiteLevel * 65535.0f;
  const float* p = Row(y) + x;
  for (int i = 0; i < n; ++i) row[i] = To16(p[i] * k);
  return 1;
}
// The exact counterpart of GetGrayRow16's scale: at level 0.5, sample 65535 is stored as 2.0 and
// read back as 65535.
int MonoFloat::PutGrayRow16(int x, int y, int n, const uint16_t* row) {
  const float s = 1.0f / (whiteLevel * 65535.0f);
  float* d = Row(y) + x;
  for (int i = 0; i < n; ++i) d[i] = row[i] * s;
  return 1;
}
int MonoFloat::GetGrayRowFloat(int x, int y, int n, float* row) {
  if (n > 0) std::memcpy(row, Row(y) + x, 4 * static_cast<size_t>(n));
  return 1;
}
// Copies raw floats, so values above white or below zero are kept; clamping is left to later
// integer conversions.
int MonoFloat::PutGrayRowFloat(int x, int y, int n, const float* row) {
  if (n > 0) std::memcpy(Row(y) + x, row, 4 * static_cast<size_t>(n));
  return 1;
}
