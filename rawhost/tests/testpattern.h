// The synthetic frames of the test helper (testhost.cpp), shared with the
// tests that check what arrived: sample i of row y of a frame is the level
// k = (7 i + 3 y + frame) mod 256, sent as the byte k, the 16-bit k x 257, or
// the half or float k / 256 (exact in both).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

inline int PatternLevel(int frame, int sample, int y) { return (7 * sample + 3 * y + frame) & 255; }

// The half-float bits of k / 256 for 0 <= k < 256 (k / 256 = m x 2^-8).
inline uint16_t PatternHalf(int k) {
  if (k == 0) return 0;
  int e = 0;
  while ((k << e) < 128) ++e;        // normalise to 1.xxxxxxx x 2^(-1 - e)
  int mant = ((k << e) - 128) << 3;  // 7 fraction bits to 10
  return static_cast<uint16_t>(((15 - 1 - e) << 10) | mant);
}

inline uint8_t PatternByte(int format, int frame, int byteIndex, int y) {
  static const int kSampleBytes[] = {1, 2, 2, 4};
  int sb = kSampleBytes[format];
  int k = PatternLevel(frame, byteIndex / sb, y);
  uint8_t bytes[4];
  switch (format) {
    case 0:
      return static_cast<uint8_t>(k);
    case 1: {
      uint16_t v = static_cast<uint16_t>(k * 257);
      std::memcpy(bytes, &v, 2);
      break;
    }
    case 2: {
      uint16_t v = PatternHalf(k);
      std::memcpy(bytes, &v, 2);
      break;
    }
    default: {
      float v = k / 256.0f;
      std::memcpy(bytes, &v, 4);
    }
  }
  return bytes[byteIndex % sb];
}

inline uint8_t PatternAlpha(int frame, int x, int y) {
  return static_cast<uint8_t>((x + 5 * y + frame) & 255);
}
