/*
 * Answers pixel reads without any pixel memory, filling each row when it is asked for.
 * EmptyImgBuffer splits the preference colour into its components once, in the constructor, and
 * its readers scale them to the depth asked for. BlackImgBuffer fills rows with zeros and
 * remembers just an alpha format. Coordinates are ignored, so a caller gets n pixels whatever x
 * and y it passes.
 */
#include "image/placeholder.h"

#include <cstring>

#include "prefs/wfprefs.h"

// ---------------------------------------------------------------------------
// EmptyImgBuffer

EmptyImgBuffer::EmptyImgBuffer(int w, int h) : ImgBuffer(w, h) {
  int c = PrefColor(kColorMissingImage);  // 0x00BBGGRR
  // Red sits in the low byte: 0x00112233 gives red 0x33, green 0x22 and blue 0x11.
  red = c & 0xFF;
  green = (c >> 8) & 0xFF;
  blue = (c >> 16) & 0xFF;
}

ImgBuffer* EmptyImgBuffer::Clone() {
  EmptyImgBuffer* clone = new EmptyImgBuffer(width, height);
  clone->CopyStateFrom(this);
  return clone;
}

void EmptyImgBuffer::GetRow8(int, int, int n, uint8_t* row) {
  for (int i = 0; i < n; ++i, row += 3) {
    // 8-bit rows run B, G, R, while the 16-bit and float rows below run R, G, B.
    row[0] = static_cast<uint8_t>(blue);
    row[1] = static_cast<uint8_t>(green);
    row[2] = static_cast<uint8_t>(red);
  }
}
void EmptyImgBuffer::PutRow8(int, int, int, const uint8_t*) {}
void EmptyImgBuffer::GetRow16(int, int, int n, uint16_t* row) {
  for (int i = 0; i < n; ++i, row += 4) {
    // Times 257 repeats the byte in both halves, so 255 becomes 65535. A pixel takes four samples
    // here, and the fourth is left as the caller had it.
    row[0] = static_cast<uint16_t>(red * 257);
    row[1] = static_cast<uint16_t>(green * 257);
    row[2] = static_cast<uint16_t>(blue * 257);
  }
}
void EmptyImgBuffer::PutRow16(int, int, int, const uint16_t*) {}
void EmptyImgBuffer::GetRowFloat(int, int, int n, float* row) {
  for (int i = 0; i < n; ++i, row += 3) {
    row[0] = red / 255.0f;
    row[1] = green / 255.0f;
    row[2] = blue / 255.0f;
  }
}
void EmptyImgBuffer::PutRowFloat(int, int, int, const float*) {}
int EmptyImgBuffer::GetPixelBytes() { return static_cast<int>(sizeof(*this)); }
int EmptyImgBuffer::GetAlphaFormat() { return kAlphaRemoved; }
bool EmptyImgBuffer::Is16Bit() { return false; }
int EmptyImgBuffer::GetGrayRowFloat(int, int, int n, float* row) {
  // Green alone stands for grey, the same choice the grey buffers make for a colour row.
  for (int i = 0; i < n; ++i) row[i] = green / 255.0f;
  return 1;
}

ImgBuffer* NewEmptyImgBuffer(int w, int h) { return new EmptyImgBuffer(w, h); }

// ---------------------------------------------------------------------------
// BlackImgBuffer

ImgBuffer* BlackImgBuffer::Clone() {
  BlackImgBuffer* clone = new BlackImgBuffer(width, height);
  clone->CopyStateFrom(this);
  return clone;
}

void BlackImgBuffer::GetRow8(int, int, int n, uint8_t* row) {
  if (n > 0) std::memset(row, 0, 3 * static_cast<size_t>(n));
}
void BlackImgBuffer::PutRow8(int, int, int, const uint8_t*) {}
void BlackImgBuffer::GetRow16(int, int, int n, uint16_t* row) {
  // Eight bytes a pixel clear the fourth sample too. The test keeps a negative n from becoming a
  // huge size_t.
  if (n > 0) std::memset(row, 0, 8 * static_cast<size_t>(n));
}
void BlackImgBuffer::PutRow16(int, int, int, const uint16_t*) {}
void BlackImgBuffer::GetRowFloat(int, int, int n, float* row) {
  for (int i = 0; i < 3 * n; ++i) row[i] = 0.0f;
}
void BlackImgBuffer::PutRowFloat(int, int, int, const float*) {}
int BlackImgBuffer::GetPixelBytes() { return static_cast<int>(sizeof(*this)); }
// The format changes what GetAlphaFormat reports, not GetAlphaRow, which gives zeros for any
// format.
void BlackImgBuffer::AllocAlpha(int format) { ownAlphaFormat = format; }
int BlackImgBuffer::GetAlphaFormat() { return ownAlphaFormat; }
void BlackImgBuffer::GetAlphaRow(int, int, int n, uint8_t* row) {
  if (n > 0) std::memset(row, 0, n);
}
bool BlackImgBuffer::Is16Bit() { return false; }
int BlackImgBuffer::GetGrayRowFloat(int, int, int n, float* row) {
  for (int i = 0; i < n; ++i) row[i] = 0.0f;
  return 1;
}
