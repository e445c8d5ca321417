#include "rawhost/advconv.h"

#include <cstring>

#include "rawhost/advnet.h"

namespace {

// Fixed-size copies and byte picks: the compiler keeps each pixel in
// registers. The 4-byte pixels are written 4 bytes at a time, each store's
// fourth byte overwritten by the next pixel (one store instead of three);
// the last pixel writes only its 3.
void BgrxToBgr(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x + 1 < w; ++x, s += 4, d += 3) std::memcpy(d, s, 4);
  if (w > 0) std::memcpy(d, s, 3);
}

void RgbxToBgr(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x + 1 < w; ++x, s += 4, d += 3) {
    uint32_t v;
    std::memcpy(&v, s, 4);
    v = __builtin_bswap32(v) >> 8;  // R, G, B, X as B, G, R, 0
    std::memcpy(d, &v, 4);
  }
  if (w > 0) {
    d[0] = s[2];
    d[1] = s[1];
    d[2] = s[0];
  }
}

// The high bytes of little-endian R, G, B words, blue first.
void Rgb16ToBgr8(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x, s += 6, d += 3) {
    d[0] = s[5];
    d[1] = s[3];
    d[2] = s[1];
  }
}

void Rgb16ToBgr16(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x, s += 6, d += 6) {
    uint16_t r, g, b;
    std::memcpy(&r, s, 2);
    std::memcpy(&g, s + 2, 2);
    std::memcpy(&b, s + 4, 2);
    std::memcpy(d, &b, 2);
    std::memcpy(d + 2, &g, 2);
    std::memcpy(d + 4, &r, 2);
  }
}

void RgbxHalfToRgbHalf(const uint8_t* s, uint8_t* d, int w) {
  for (int x = 0; x < w; ++x, s += 8, d += 6) std::memcpy(d, s, 6);
}

}  // namespace

int AdvWireFormat(int32_t source) {
  switch (source) {
    case ADVPIX_BGR8:
    case ADVPIX_BGR16:
    case ADVPIX_RGBHALF:
    case ADVPIX_RGBFLOAT:
      return source;
    case ADVSRC_BGRX8:
    case ADVSRC_RGBX8:
    case ADVSRC_RGB16TO8:
      return ADVPIX_BGR8;
    case ADVSRC_RGB16:
      return ADVPIX_BGR16;
    case ADVSRC_RGBXHALF:
      return ADVPIX_RGBHALF;
  }
  return -1;
}

int AdvSourceBytes(int32_t source) {
  switch (source) {
    case ADVSRC_BGRX8:
    case ADVSRC_RGBX8:
      return 4;
    case ADVSRC_RGB16TO8:
    case ADVSRC_RGB16:
      return 6;
    case ADVSRC_RGBXHALF:
      return 8;
  }
  return AdvBytesPerPixel(source);
}

void AdvConvertRow(int32_t source, const uint8_t* from, uint8_t* to, int width) {
  switch (source) {
    case ADVSRC_BGRX8:
      return BgrxToBgr(from, to, width);
    case ADVSRC_RGBX8:
      return RgbxToBgr(from, to, width);
    case ADVSRC_RGB16TO8:
      return Rgb16ToBgr8(from, to, width);
    case ADVSRC_RGB16:
      return Rgb16ToBgr16(from, to, width);
    case ADVSRC_RGBXHALF:
      return RgbxHalfToRgbHalf(from, to, width);
  }
  std::memcpy(to, from, static_cast<size_t>(width) * AdvBytesPerPixel(source));
}
