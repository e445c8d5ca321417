/*
 * Supplies the behaviour that image classes share, built on the row reads and writes each subclass
 * provides. Float rows go through GetRow16 and PutRow16, while single channels and missing alpha
 * are derived from GetRow8. Alpha rests on three fields that must agree: the pointer, the
 * ownership flag and the format code; AttachAlpha and AllocAlpha set them together after
 * DropAlpha. The metadata list is created by the first MetaSet, so the methods that read it must
 * cope with a null list.
 */
#include "image/imgbuffer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/alloc.h"
#include "core/base/assert.h"
#include "image/rowconv_pvt.h"

namespace {

// Alpha planes come from malloc so that a plane handed over by a reader or
// a caller can be freed the same way as our own.
uint8_t* NewPlane(size_t bytes) {
  // An empty image still asks for 1 byte, because malloc may answer null for 0 and a null alpha
  // means "no plane" here.
  return static_cast<uint8_t*>(RetryMalloc(bytes ? bytes : 1));
}

constexpr int kFloatPiece = 16;  // pixels per step of the base float rows

}  // namespace

// ---------------------------------------------------------------------------
// ImgBuffer

ImgBuffer::ImgBuffer(int w, int h) : width(w), height(h) {}

ImgBuffer::~ImgBuffer() {
  DropAlpha();
  if (attachment) attachment->Release();
  delete meta;
}

// Leaves alphaFormat and alphaOwned as they were, so a caller that goes on using the buffer must
// set both afterwards, as AttachAlpha and AllocAlpha do.
void ImgBuffer::DropAlpha() {
  if (alpha && alphaOwned) std::free(alpha);
  alpha = nullptr;
}

// Pixels and alpha are not touched here; Clone has to copy those itself. Metadata is merged, so
// keys already in this buffer and absent from the source stay.
void ImgBuffer::CopyStateFrom(ImgBuffer* from) {
  SetSourceDepth(from->GetSourceDepth());
  frame = from->frame;
  standIn = from->standIn;
  MetaCopyFrom(from);
}

int ImgBuffer::GetLayout(ImgLayout*, void**, uint8_t**) { return 0; }
void ImgBuffer::OwnPixels() {}

// Turns a borrowed plane into a private copy. The borrowed memory is not freed, since it still
// belongs to the lender; an owned or absent plane is left alone, so repeated calls cost nothing.
void ImgBuffer::OwnAlpha() {
  if (!alpha || alphaOwned) return;
  size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
  uint8_t* copy = NewPlane(bytes);
  std::memcpy(copy, alpha, bytes);
  alpha = copy;
  alphaOwned = 1;
}

ImgBuffer* ImgBuffer::GetAttachment() { return attachment; }

void ImgBuffer::SetAttachment(ImgBuffer* buffer) {
  // Reference first: the new attachment may be kept alive only by the old.
  if (buffer) buffer->AddRef();
  // Setting the same buffer again is harmless: its count goes up by one and down by one and cannot
  // reach 0 in between.
  if (attachment) attachment->Release();
  attachment = buffer;
}

int ImgBuffer::GetSourceDepth() { return sourceDepth; }
void ImgBuffer::SetSourceDepth(int depth) { sourceDepth = depth; }
int ImgBuffer::IsValid() { return 1; }
int ImgBuffer::Wid() { return width; }
int ImgBuffer::Hei() { return height; }

void ImgBuffer::GetRowFloat(int x, int y, int n, float* row) {
  uint16_t piece[kFloatPiece * 4];
  // Full scale maps to 1 / white level: at level 1 a sample of 65535 becomes 1.0, at level 2 it
  // becomes 0.5. PutRowFloat multiplies by the same factor to get back.
  const float scale = 1.0f / (GetWhiteLevel() * 65535.0f);
  while (n > 0) {
    int m = n < kFloatPiece ? n : kFloatPiece;
    GetRow16(x, y, m, piece);
    for (int i = 0; i < m; ++i) {
      row[3 * i + 0] = piece[4 * i + 0] * scale;
      row[3 * i + 1] = piece[4 * i + 1] * scale;
      row[3 * i + 2] = piece[4 * i + 2] * scale;
    }
    // Advance by the pixels done; the target moves three floats a pixel. A row of 40 is read as
    // 16, 16 and 8.
    x += m;
    n -= m;
    row += 3 * m;
  }
}

// The inverse of GetRowFloat: at white level 2 an input of 0.5 is scaled to 65535 before To16
// turns it into a sample.
void ImgBuffer::PutRowFloat(int x, int y, int n, const float* row) {
  uint16_t piece[kFloatPiece * 4];
  const float level = GetWhiteLevel();
  while (n > 0) {
    int m = n < kFloatPiece ? n : kFloatPiece;
    for (int i = 0; i < m; ++i) {
      piece[4 * i + 0] = imgconv::To16(row[3 * i + 0] * level * 65535.0f);
      piece[4 * i + 1] = imgconv::To16(row[3 * i + 1] * level * 65535.0f);
      piece[4 * i + 2] = imgconv::To16(row[3 * i + 2] * level * 65535.0f);
      // The spare sample is ignored by PutRow16, but is set so that no uninitialised stack value
      // is passed on.
      piece[4 * i + 3] = 0;
    }
    PutRow16(x, y, m, piece);
    x += m;
    n -= m;
    row += 3 * m;
  }
}

// Raw rows exist only where the storage matches them; a call elsewhere is a
// programming error.
void ImgBuffer::GetRowOther(int, int, int, uint16_t*) { AssertFailAt("0", "image", __LINE__); }
void ImgBuffer::PutRowOther(int, int, int, const uint16_t*) { AssertFailAt("0", "image", __LINE__); }
void ImgBuffer::GetRowHalf(int, int, int, uint16_t*) { AssertFailAt("0", "image", __LINE__); }
void ImgBuffer::PutRowHalf(int, int, int, const uint16_t*) { AssertFailAt("0", "image", __LINE__); }

// The casts drop the fraction, so x = 3.9 reads pixel 3. The 8-bit row is B, G, R, hence red
// (channel 0) comes from the last byte. The position is not checked against the image size.
int ImgBuffer::GetChannel(int channel, double x, double y) {
  uint8_t bgr[3];
  GetRow8(static_cast<int>(x), static_cast<int>(y), 1, bgr);
  switch (channel) {
    case 0: return bgr[2];
    case 1: return bgr[1];
    case 2: return bgr[0];
    default: return 0;
  }
}

// The base has a fixed white level of 1 and ignores attempts to change it; a class with its own
// level must override both methods.
float ImgBuffer::GetWhiteLevel() { return 1.0f; }
void ImgBuffer::SetWhiteLevel(float) {}
uint8_t* ImgBuffer::GetPixels() { return nullptr; }

int ImgBuffer::GetAlphaBytes() { return alphaFormat == kAlphaPlane ? width * height : 0; }
uint8_t* ImgBuffer::GetAlpha() { return alpha; }

// The old plane is freed before the new one is stored, so the owned plane already held here must
// not be passed in again. With owned = 0 the lender must keep the memory alive until the plane is
// replaced or OwnAlpha has copied it.
void ImgBuffer::AttachAlpha(uint8_t* plane, int owned) {
  DropAlpha();
  if (plane) {
    alpha = plane;
    alphaFormat = kAlphaPlane;
    alphaOwned = owned;
  } else {
    alphaFormat = kAlphaRemoved;
    alphaOwned = 1;
  }
}

// Any format other than kAlphaPlane leaves the pointer null. A new plane is uninitialised, so it
// must be filled before alpha is read.
void ImgBuffer::AllocAlpha(int format) {
  DropAlpha();
  alphaOwned = 1;
  alphaFormat = format;
  if (format == kAlphaPlane)
    alpha = NewPlane(static_cast<size_t>(width) * static_cast<size_t>(height));
}

int ImgBuffer::GetAlphaFormat() { return alphaFormat; }

void ImgBuffer::GetAlphaRow(int x, int y, int n, uint8_t* row) {
  if (alpha) {
    std::memcpy(row, alpha + static_cast<size_t>(y) * width + x, n > 0 ? n : 0);
    return;
  }
  // Without an alpha plane a pixel is opaque unless black; the colour is
  // read a piece at a time, not one virtual call a pixel.
  constexpr int kPiece = 64;
  uint8_t bgr[3 * kPiece];
  for (int i = 0; i < n; i += kPiece) {
    const int m = n - i < kPiece ? n - i : kPiece;
    GetRow8(x + i, y, m, bgr);
    // One non-zero component is enough: B, G, R of 0, 0, 1 gives 255, and only 0, 0, 0 gives 0.
    for (int k = 0; k < m; ++k) row[i + k] = (bgr[3 * k] | bgr[3 * k + 1] | bgr[3 * k + 2]) ? 255 : 0;
  }
}

void ImgBuffer::GetRowRgba16(int x, int y, int n, uint16_t* row) {
  GetRow16(x, y, n, row);
  // Through a buffer on the stack: no allocation a row.
  uint8_t a[256];
  for (int x0 = 0; x0 < n; x0 += 256) {
    const int m = n - x0 < 256 ? n - x0 : 256;
    GetAlphaRow(x + x0, y, m, a);
    // 257 spreads a byte over the full 16-bit range: 255 becomes 65535 and 128 becomes 32896. The
    // fourth sample is written after GetRow16, which may have put 0 there.
    for (int i = 0; i < m; ++i) row[4 * (x0 + i) + 3] = static_cast<uint16_t>(a[i] * 257);
  }
}

double ImgBuffer::GetAlphaAt(double fx, double fy) {
  double rx = std::nearbyint(fx), ry = std::nearbyint(fy);
  // The test is made on the rounded values, before the cast to int, so far-off positions are never
  // converted. With a width of 4, x = 3.4 reads pixel 3, while x = 3.5 rounds to 4 and answers
  // 0.0.
  if (rx < 0 || ry < 0 || rx >= Wid() || ry >= Hei()) return 0.0;
  int x = static_cast<int>(rx), y = static_cast<int>(ry);
  if (alpha) return alpha[static_cast<size_t>(y) * width + x] * (1.0 / 255.0);
  uint8_t bgr[3];
  GetRow8(x, y, 1, bgr);
  return (bgr[0] | bgr[1] | bgr[2]) ? 1.0 : 0.0;
}

// The first byte of each group of four is taken as alpha, not the last, so callers must pass rows
// laid out that way or a pointer moved to the alpha byte.
void ImgBuffer::PutAlphaFromRGBA(int x, int y, int n, const uint8_t* rgba) {
  if (!alpha) return;
  uint8_t* dst = alpha + static_cast<size_t>(y) * width + x;
  for (int i = 0; i < n; ++i) dst[i] = rgba[4 * i];
}

void ImgBuffer::PutAlphaRow(int x, int y, int n, const uint8_t* row) {
  if (!alpha || n <= 0) return;
  std::memcpy(alpha + static_cast<size_t>(y) * width + x, row, n);
}

int ImgBuffer::MakeDIB24(BITMAPINFOHEADER* header, uint8_t** pixels) {
  const int w = Wid(), h = Hei();
  // DIB rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets 16, a width
  // of 4 needs exactly 12.
  const size_t rowSize = (static_cast<size_t>(3) * w + 3) & ~static_cast<size_t>(3);
  // Cleared so that the row padding is defined; the wrappers rely on the
  // clearing for rows their source does not cover.
  uint8_t* dib = static_cast<uint8_t*>(RetryMalloc(rowSize * h + 1));
  std::memset(dib, 0, rowSize * h);
  header->biSize = 40;
  header->biWidth = w;
  header->biHeight = h;
  header->biPlanes = 1;
  header->biBitCount = 24;
  header->biCompression = 0;
  header->biSizeImage = 0;
  header->biXPelsPerMeter = 0;
  header->biYPelsPerMeter = 0;
  header->biClrUsed = 0;
  header->biClrImportant = 0;
  uint8_t* a = static_cast<uint8_t*>(RetryMalloc(w > 0 ? w : 1));
  for (int y = 0; y < h; ++y) {
    GetAlphaRow(0, y, w, a);
    // The rows are flipped because a positive biHeight means bottom-up: with a height of 3, image
    // row 0 goes to DIB row 2.
    uint8_t* out = dib + rowSize * (h - 1 - y);
    for (int x = 0; x < w; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = a[x];
  }
  std::free(a);
  *pixels = dib;
  return 1;
}

int ImgBuffer::FloatKind() { return 0; }

// Asks Wid and Hei rather than the fields, so a subclass that overrides them gets matching bounds.
void ImgBuffer::GetBounds(RECT* rect) {
  rect->left = 0;
  rect->top = 0;
  rect->right = Wid();
  rect->bottom = Hei();
}

int ImgBuffer::IsMono() { return 0; }
ImgBuffer* ImgBuffer::ReleaseSource() { return nullptr; }
ImgBuffer* ImgBuffer::GetSource() { return nullptr; }
int ImgBuffer::GetGrayRow8(int, int, int, uint8_t*) { return 0; }
int ImgBuffer::PutGrayRow8(int, int, int, const uint8_t*) { return 0; }
int ImgBuffer::GetGrayRow16(int, int, int, uint16_t*) { return 0; }
int ImgBuffer::PutGrayRow16(int, int, int, const uint16_t*) { return 0; }
int ImgBuffer::PutGrayRowFloat(int, int, int, const float*) { return 0; }

// Without a list the count is 0 and keys and values read as "", whatever the index; with a list
// the index must be in range.
int ImgBuffer::MetaCount() { return meta ? meta->Count() : 0; }
const char* ImgBuffer::MetaKey(int idx) { return meta ? meta->Key(idx) : ""; }
const char* ImgBuffer::MetaValue(int idx) { return meta ? meta->Value(idx) : ""; }

// An absent key and a key stored with an empty value both give ""; MetaHas tells them apart.
const char* ImgBuffer::MetaFind(const char* key) {
  const char* v = meta ? meta->Find(key) : nullptr;
  return v ? v : "";
}

int ImgBuffer::MetaHas(const char* key) { return meta && meta->Find(key) ? 1 : 0; }

void ImgBuffer::MetaSet(const char* key, const char* value) {
  if (!meta) meta = new ImgMetadata;
  meta->Set(key, value);
}

// Entries are added one by one, so an equal key takes the other buffer's value and the remaining
// keys here survive.
void ImgBuffer::MetaCopyFrom(ImgBuffer* other) {
  if (!other || other == this || other->MetaCount() == 0) return;
  int n = other->MetaCount();
  for (int i = 0; i < n; ++i) MetaSet(other->MetaKey(i), other->MetaValue(i));
}

void ImgBuffer::MetaMerge(const ImgMetadata* list) {
  if (!list) return;
  for (int i = 0; i < list->Count(); ++i) MetaSet(list->Key(i), list->Value(i));
}
