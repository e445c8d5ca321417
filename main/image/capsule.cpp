/*
 * Buffers that own another buffer and present it at a different place in a frame. SourceWrapper
 * keeps the source and the rectangle it covers, and passes property calls on. ImgCapsule puts the
 * source at an offset in a frame, clipping each row to the covered part, while FieldBuffer spreads
 * the source's rows over every second line. Row calls translate their coordinates and forward to
 * the source. Without a source, reads give zeros and writes do nothing.
 */
#include "image/capsule.h"

#include <cmath>
#include <cstring>

#include "core/base/assert.h"

// Assertion texts name the image-buffer source, not this file.
#define IMGBUF_ASSERT(cond)                               \
  do {                                                    \
    if (!(cond)) AssertFailAt(#cond, "imgbuf", __LINE__); \
  } while (0)

// ---------------------------------------------------------------------------
// SourceWrapper

SourceWrapper::~SourceWrapper() { delete src; }

// A wrapper without a source is a legal state, reached by a null constructor argument or by
// ReleaseSource; the methods below then answer with neutral values.
int SourceWrapper::IsValid() { return src ? 1 : 0; }
void SourceWrapper::OwnPixels() {
  if (src) src->OwnPixels();
}
// 1.0 is the answer without a source, so a caller that divides by the level does not divide by
// zero.
float SourceWrapper::GetWhiteLevel() { return src ? src->GetWhiteLevel() : 1.0f; }
void SourceWrapper::SetWhiteLevel(float level) {
  if (src) src->SetWhiteLevel(level);
}
int SourceWrapper::GetPixelBytes() { return src ? src->GetPixelBytes() : 0; }
void SourceWrapper::AllocAlpha(int format) {
  if (src) src->AllocAlpha(format);
}
int SourceWrapper::GetAlphaFormat() { return src ? src->GetAlphaFormat() : kAlphaRemoved; }
int SourceWrapper::FloatKind() { return src ? src->FloatKind() : 0; }
bool SourceWrapper::Is16Bit() { return src ? src->Is16Bit() : false; }
// The covered rectangle in the wrapper's own coordinates, not the source's bounds. It stays as it
// was after ReleaseSource.
void SourceWrapper::GetBounds(RECT* rect) { *rect = roi; }
int SourceWrapper::IsMono() { return src ? src->IsMono() : 0; }
// Ownership passes to the caller. The wrapper forgets the pointer, so its destructor no longer
// deletes the buffer.
ImgBuffer* SourceWrapper::ReleaseSource() {
  ImgBuffer* s = src;
  src = nullptr;
  return s;
}
// The wrapper stays the owner; the pointer must not be deleted by the caller and ends with the
// wrapper.
ImgBuffer* SourceWrapper::GetSource() { return src; }

// ---------------------------------------------------------------------------
// ImgCapsule

ImgCapsule::ImgCapsule(ImgBuffer* source, int w, int h, int x0, int y0)
    : SourceWrapper(source, w, h) {
  if (source) {
    MetaCopyFrom(source);
    // Right and bottom are exclusive: a 640 by 480 source at (40, 60) covers 40 to 680 and 60 to
    // 540.
    roi = {x0, y0, x0 + source->Wid(), y0 + source->Hei()};
  }
  // The source must lie wholly inside the frame, so the example above needs a frame of at least
  // 680 by 540.
  IMGBUF_ASSERT(x0 >= 0 && y0 >= 0 && roi.right <= Wid() && roi.bottom <= Hei());
}

ImgBuffer* ImgCapsule::Clone() {
  // The source is cloned as well, so the two capsules never share pixels. The corner of roi is the
  // offset that was given to the constructor.
  ImgCapsule* clone = new ImgCapsule(src ? src->Clone() : nullptr, width, height,
                                     src ? roi.left : 0, src ? roi.top : 0);
  clone->SetSourceDepth(GetSourceDepth());
  clone->frame = frame;
  // Comes after the constructor, which has copied the source's metadata, so that the capsule's own
  // has the last word.
  clone->MetaCopyFrom(this);
  return clone;
}

// Cuts the span down to the covered part. For a source covering x 40 to 680, a request for x 0 and
// n 100 gives first 40 and count 60. On false neither output is set, so callers must not use them.
bool ImgCapsule::Clip(int x, int y, int n, int* first, int* count) const {
  if (!src || y < roi.top || y >= roi.bottom || n <= 0) return false;
  int lo = x > roi.left ? x : roi.left;
  int hi = x + n < roi.right ? x + n : roi.right;
  if (hi <= lo) return false;
  *first = lo;
  *count = hi - lo;
  return true;
}

template <typename T, typename Op>
int ImgCapsule::Read(int x, int y, int n, T* row, int perPixel, Op op) {
  int first, m;
  if (!Clip(x, y, n, &first, &m)) {
    // No overlap: the whole row becomes zero and the result is 0. The test on n keeps a negative
    // count from turning into a huge size.
    if (n > 0) std::memset(static_cast<void*>(row), 0, sizeof(T) * perPixel * static_cast<size_t>(n));
    return 0;
  }
  // The op fills only the covered part, so for a partial overlap the row is cleared first. When m
  // equals n this is skipped, as the op is given the whole row.
  if (m < n) std::memset(static_cast<void*>(row), 0, sizeof(T) * perPixel * static_cast<size_t>(n));
  // In the example of x 0 and first 40, a row of three elements per pixel is filled from element
  // 120 on, starting at source column 0.
  return op(first - roi.left, y - roi.top, m, row + static_cast<size_t>(first - x) * perPixel);
}

template <typename T, typename Op>
int ImgCapsule::Write(int x, int y, int n, const T* row, int perPixel, Op op) {
  int first, m;
  // Pixels outside the source are dropped, and a row that misses it altogether returns 0.
  if (!Clip(x, y, n, &first, &m)) return 0;
  return op(first - roi.left, y - roi.top, m, row + static_cast<size_t>(first - x) * perPixel);
}

void ImgCapsule::GetRow8(int x, int y, int n, uint8_t* row) {
  // The source's call returns nothing, so the comma supplies the 1 that Read expects from its op;
  // Read's own result is not used here.
  Read(x, y, n, row, 3, [&](int sx, int sy, int m, uint8_t* r) { return src->GetRow8(sx, sy, m, r), 1; });
}
void ImgCapsule::PutRow8(int x, int y, int n, const uint8_t* row) {
  Write(x, y, n, row, 3, [&](int sx, int sy, int m, const uint8_t* r) { return src->PutRow8(sx, sy, m, r), 1; });
}
void ImgCapsule::GetRow16(int x, int y, int n, uint16_t* row) {
  // 16-bit rows have four elements per pixel, against three in the 8-bit and float rows. A wrong
  // count would shift the data and clear the wrong length.
  Read(x, y, n, row, 4, [&](int sx, int sy, int m, uint16_t* r) { return src->GetRow16(sx, sy, m, r), 1; });
}
void ImgCapsule::PutRow16(int x, int y, int n, const uint16_t* row) {
  Write(x, y, n, row, 4, [&](int sx, int sy, int m, const uint16_t* r) { return src->PutRow16(sx, sy, m, r), 1; });
}
void ImgCapsule::GetRowFloat(int x, int y, int n, float* row) {
  Read(x, y, n, row, 3, [&](int sx, int sy, int m, float* r) { return src->GetRowFloat(sx, sy, m, r), 1; });
}
void ImgCapsule::PutRowFloat(int x, int y, int n, const float* row) {
  Write(x, y, n, row, 3, [&](int sx, int sy, int m, const float* r) { return src->PutRowFloat(sx, sy, m, r), 1; });
}
void ImgCapsule::GetAlphaRow(int x, int y, int n, uint8_t* row) {
  Read(x, y, n, row, 1, [&](int sx, int sy, int m, uint8_t* r) { return src->GetAlphaRow(sx, sy, m, r), 1; });
}
double ImgCapsule::GetAlphaAt(double x, double y) {
  // Only the offset is taken off, without clipping; a point beyond the covered part reaches the
  // source with coordinates outside it.
  return src ? src->GetAlphaAt(x - roi.left, y - roi.top) : 0.0;
}
void ImgCapsule::PutAlphaFromRGBA(int x, int y, int n, const uint8_t* rgba) {
  // The row skips four bytes per pixel, because the input is whole RGBA pixels even though only
  // alpha is stored.
  Write(x, y, n, rgba, 4, [&](int sx, int sy, int m, const uint8_t* r) { return src->PutAlphaFromRGBA(sx, sy, m, r), 1; });
}
void ImgCapsule::PutAlphaRow(int x, int y, int n, const uint8_t* row) {
  Write(x, y, n, row, 1, [&](int sx, int sy, int m, const uint8_t* r) { return src->PutAlphaRow(sx, sy, m, r), 1; });
}
int ImgCapsule::GetGrayRow8(int x, int y, int n, uint8_t* row) {
  // The gray calls hand on the source's own result, so 0 means either that the source returned it
  // or that nothing overlapped.
  return Read(x, y, n, row, 1, [&](int sx, int sy, int m, uint8_t* r) { return src->GetGrayRow8(sx, sy, m, r); });
}
int ImgCapsule::PutGrayRow8(int x, int y, int n, const uint8_t* row) {
  return Write(x, y, n, row, 1, [&](int sx, int sy, int m, const uint8_t* r) { return src->PutGrayRow8(sx, sy, m, r); });
}
int ImgCapsule::GetGrayRow16(int x, int y, int n, uint16_t* row) {
  return Read(x, y, n, row, 1, [&](int sx, int sy, int m, uint16_t* r) { return src->GetGrayRow16(sx, sy, m, r); });
}
int ImgCapsule::PutGrayRow16(int x, int y, int n, const uint16_t* row) {
  return Write(x, y, n, row, 1, [&](int sx, int sy, int m, const uint16_t* r) { return src->PutGrayRow16(sx, sy, m, r); });
}
int ImgCapsule::GetGrayRowFloat(int x, int y, int n, float* row) {
  return Read(x, y, n, row, 1, [&](int sx, int sy, int m, float* r) { return src->GetGrayRowFloat(sx, sy, m, r); });
}
int ImgCapsule::PutGrayRowFloat(int x, int y, int n, const float* row) {
  return Write(x, y, n, row, 1, [&](int sx, int sy, int m, const float* r) { return src->PutGrayRowFloat(sx, sy, m, r); });
}

// ---------------------------------------------------------------------------
// FieldBuffer

FieldBuffer::FieldBuffer(ImgBuffer* source, int par, int w, int h)
    : SourceWrapper(source, w, h), parity(par) {
  if (source) {
    RECT b;
    source->GetBounds(&b);
    roi = {b.left, par + 2 * b.top, b.right, par + 2 * b.bottom - 1};
    MetaCopyFrom(source);
  }
  // The frame needs room for the last spread line: at least 8 lines in the example with parity 1.
  IMGBUF_ASSERT(roi.bottom <= Hei());
}

ImgBuffer* FieldBuffer::Clone() {
  // The constructor works out roi again from the cloned source and the same parity, so the clone
  // covers the same lines.
  FieldBuffer* clone = new FieldBuffer(src ? src->Clone() : nullptr, parity, width, height);
  clone->SetSourceDepth(GetSourceDepth());
  clone->frame = frame;
  return clone;
}

namespace {
template <typename T>
void ClearRow(T* row, int n, int perPixel) {
  // Does nothing for a count of 0 or less, which would otherwise become a huge size.
  if (n > 0) std::memset(static_cast<void*>(row), 0, sizeof(T) * perPixel * static_cast<size_t>(n));
}
}  // namespace

void FieldBuffer::GetRow8(int x, int y, int n, uint8_t* row) {
  // Only y is translated. Unlike in ImgCapsule, x and n go to the source unclipped, so limits are
  // left to it.
  if (src) src->GetRow8(x, SourceRow(y), n, row); else ClearRow(row, n, 3);
}
void FieldBuffer::PutRow8(int x, int y, int n, const uint8_t* row) {
  if (src) src->PutRow8(x, SourceRow(y), n, row);
}
void FieldBuffer::GetRow16(int x, int y, int n, uint16_t* row) {
  // Four elements per pixel, as in the capsule's 16-bit rows.
  if (src) src->GetRow16(x, SourceRow(y), n, row); else ClearRow(row, n, 4);
}
void FieldBuffer::PutRow16(int x, int y, int n, const uint16_t* row) {
  if (src) src->PutRow16(x, SourceRow(y), n, row);
}
void FieldBuffer::GetRowFloat(int x, int y, int n, float* row) {
  if (src) src->GetRowFloat(x, SourceRow(y), n, row); else ClearRow(row, n, 3);
}
void FieldBuffer::PutRowFloat(int x, int y, int n, const float* row) {
  if (src) src->PutRowFloat(x, SourceRow(y), n, row);
}
void FieldBuffer::GetAlphaRow(int x, int y, int n, uint8_t* row) {
  if (src) src->GetAlphaRow(x, SourceRow(y), n, row); else ClearRow(row, n, 1);
}
double FieldBuffer::GetAlphaAt(double x, double y) {
  if (!src) return 0.0;
  // y is rounded to a whole line before it is mapped, as lines of the two fields must not be
  // blended; halves go to the even line in the default rounding mode, so 2.5 becomes 2. x keeps
  // its fraction.
  return src->GetAlphaAt(x, SourceRow(static_cast<int>(std::nearbyint(y))));
}
void FieldBuffer::PutAlphaFromRGBA(int x, int y, int n, const uint8_t* rgba) {
  if (src) src->PutAlphaFromRGBA(x, SourceRow(y), n, rgba);
}
void FieldBuffer::PutAlphaRow(int x, int y, int n, const uint8_t* row) {
  if (src) src->PutAlphaRow(x, SourceRow(y), n, row);
}
int FieldBuffer::GetGrayRow8(int x, int y, int n, uint8_t* row) {
  if (src) return src->GetGrayRow8(x, SourceRow(y), n, row);
  // The row is cleared as well as 0 returned, so a caller that ignores the result does not read
  // stale values.
  ClearRow(row, n, 1);
  return 0;
}
int FieldBuffer::PutGrayRow8(int x, int y, int n, const uint8_t* row) {
  // 0 tells the caller that there was no source to write to.
  return src ? src->PutGrayRow8(x, SourceRow(y), n, row) : 0;
}
int FieldBuffer::GetGrayRow16(int x, int y, int n, uint16_t* row) {
  if (src) return src->GetGrayRow16(x, SourceRow(y), n, row);
  ClearRow(row, n, 1);
  return 0;
}
int FieldBuffer::PutGrayRow16(int x, int y, int n, const uint16_t* row) {
  return src ? src->PutGrayRow16(x, SourceRow(y), n, row) : 0;
}
int FieldBuffer::GetGrayRowFloat(int x, int y, int n, float* row) {
  if (src) return src->GetGrayRowFloat(x, SourceRow(y), n, row);
  ClearRow(row, n, 1);
  return 0;
}
int FieldBuffer::PutGrayRowFloat(int x, int y, int n, const float* row) {
  return src ? src->PutGrayRowFloat(x, SourceRow(y), n, row) : 0;
}
