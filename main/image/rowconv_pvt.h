// Sample conversions shared by the buffer classes. All arithmetic is single
// precision so that every class gives the same integers for the same float.
#pragma once

#include <cmath>
#include <cstdint>

namespace imgconv {

// Clamps to 0..full (not-a-number gives 0) and rounds to nearest, ties to
// even (the default rounding mode, which the program never changes).
inline int ClampRound(float v, float full) {
  if (!(v > 0.0f)) return 0;
  if (v > full) v = full;
  return static_cast<int>(std::nearbyint(v));
}

inline uint8_t To8(float v) { return static_cast<uint8_t>(ClampRound(v, 255.0f)); }
inline uint16_t To16(float v) { return static_cast<uint16_t>(ClampRound(v, 65535.0f)); }

// 8 to 16 bits and back: x 257, the high byte.
inline uint16_t Widen8(uint8_t v) { return static_cast<uint16_t>(v * 257); }
inline uint8_t High8(uint16_t v) { return static_cast<uint8_t>(v >> 8); }

// The fourth sample of n pixels of a 16-bit row: the alpha plane's bytes
// x 257, or without a plane (null) opaque unless the pixel is black in
// 8 bits (the high byte of every colour sample zero), which is the alpha
// GetAlphaRow gives where a buffer's 8-bit colour is its 16-bit's high byte.
inline void AlphaInto16(const uint8_t* plane, uint16_t* row, int n) {
  for (int i = 0; i < n; ++i, row += 4)
    row[3] = plane ? Widen8(plane[i]) : ((row[0] | row[1] | row[2]) >> 8 ? 65535 : 0);
}

// The AVX2 forms of the row conversions (rowconv_avx2.cpp), called only
// when UseAvx2Rows() holds. Rows: "Bgr8" 3 bytes a pixel in B, G, R order,
// "Rgbx16" four uint16 a pixel R, G, B and a fourth left as it is, "RgbFloat"
// three floats R, G, B; the flat forms convert n samples. Products are
// v x s (to float) or To8 / To16 of v x k, as in the plain loops.
bool UseAvx2Rows();

namespace avx2 {
void Bgr8ToRgbFloat(const uint8_t* p, float* row, int n, float s);
void Bgr8ToRgbx16(const uint8_t* s, uint16_t* row, int n);
void RgbFloatToBgr8(const float* p, uint8_t* row, int n, float k);
void Rgbx16ToBgr8(const uint16_t* row, uint8_t* d, int n);
void High8Row(const uint16_t* s, uint8_t* d, int n);
void Widen8Row(const uint8_t* s, uint16_t* d, int n);
void Bgr16ToRgbx16(const uint16_t* s, uint16_t* row, int n);
void Rgbx16ToBgr16(const uint16_t* row, uint16_t* d, int n);
void Bgr16ToRgbFloat(const uint16_t* p, float* row, int n, float s);
void RgbFloatToBgr16(const float* row, uint16_t* d, int n, float k);
void RgbFloatToRgbx16(const float* p, uint16_t* row, int n, float k);
void Rgbx16ToRgbFloat(const uint16_t* row, float* d, int n, float s);
// From R, G, B halves; these need F16C as well.
void HalfRgbToBgr8(const uint16_t* p, uint8_t* row, int n, float k);
void HalfRgbToRgbx16(const uint16_t* p, uint16_t* row, int n, float k);
// To R, G, B halves of the products (rounded to nearest, ties to even).
void Bgr8ToHalfRgb(const uint8_t* p, uint16_t* dst, int n, float s);
void Rgbx16ToHalfRgb(const uint16_t* row, uint16_t* dst, int n, float s);
// Grey rows: one sample to all three of a colour pixel, and a colour
// pixel's green sample (the second) to one grey sample.
void GreyToBgr8(const uint8_t* p, uint8_t* row, int n);
void GreyToRgbx16(const uint8_t* p, uint16_t* row, int n);
void GreyToRgbFloat(const uint8_t* p, float* row, int n, float s);
void Grey16ToBgr8(const uint16_t* p, uint8_t* row, int n);
void Grey16ToRgbx16(const uint16_t* p, uint16_t* row, int n);
void AlphaInto16(const uint8_t* plane, uint16_t* row, int n);
void Grey16ToRgbFloat(const uint16_t* p, float* row, int n, float s);
void GreyFloatToBgr8(const float* p, uint8_t* row, int n, float k);
void GreyFloatToRgbx16(const float* p, uint16_t* row, int n, float k);
void GreyFloatToRgbFloat(const float* p, float* row, int n);
void Bgr8Green(const uint8_t* row, uint8_t* d, int n);
void Rgbx16GreenHigh8(const uint16_t* row, uint8_t* d, int n);
void RgbFloatGreenTo8(const float* row, uint8_t* d, int n, float k);
void Bgr8GreenWiden(const uint8_t* row, uint16_t* d, int n);
void Rgbx16Green(const uint16_t* row, uint16_t* d, int n);
void RgbFloatGreenTo16(const float* row, uint16_t* d, int n, float k);
void Bgr8GreenToFloat(const uint8_t* row, float* d, int n, float s);
void Rgbx16GreenToFloat(const uint16_t* row, float* d, int n, float s);
void RgbFloatGreen(const float* row, float* d, int n);
}  // namespace avx2

}  // namespace imgconv
