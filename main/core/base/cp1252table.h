// Code points of the code-page 1252 bytes 0x80-0x9F; the five the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their own value. The
// other bytes are their own code point.
#pragma once

#include <cstdint>

inline constexpr uint16_t kCp1252HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

// The code point of a code-page byte; the undefined bytes give themselves.
inline constexpr unsigned Cp1252CodePoint(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? kCp1252HighControls[byte - 0x80] : byte;
}

// True for the five bytes the code page leaves undefined.
inline constexpr bool Cp1252Undefined(unsigned char byte) {
  return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}
