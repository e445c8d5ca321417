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

}  // namespace imgconv
