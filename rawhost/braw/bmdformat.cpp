/*
 * Chooses the pixel format to ask for, then describes and checks the image that comes back. The
 * row length AdvBmdFormatLayout gives is what AdvBmdSizeFits multiplies by the height.
 */
#include "rawhost/braw/bmdformat.h"

#include "image/advproto.h"
#include "rawhost/advnet.h"

BmdFourCC AdvBmdRequestFormat(uint32_t pipeline, int32_t depth) {
  if (pipeline != kBmdPipeCpu) return kBmdFormatRGB16;
  if (depth == 0) return kBmdFormatBGRA;
  if (depth == 2 || depth == 3) return kBmdFormatRGBF32;
  return kBmdFormatRGB16;
}

bool AdvBmdFormatLayout(BmdFourCC format, int32_t depth, uint32_t width, BmdLayout* layout) {
  const int64_t w = width;
  switch (format) {
    case kBmdFormatBGRA: *layout = {w * 4, ADVSRC_BGRX8}; return true;
    case kBmdFormatRGBA: *layout = {w * 4, ADVSRC_RGBX8}; return true;
    // A GPU pipeline is asked for 16-bit pixels even at depth 0, so that case gets a source code
    // of its own.
    case kBmdFormatRGB16: *layout = {w * 6, depth == 0 ? ADVSRC_RGB16TO8 : ADVSRC_RGB16}; return true;
    case kBmdFormatRGBF32: *layout = {w * 12, ADVPIX_RGBFLOAT}; return true;
    default: return false;
  }
}

bool AdvBmdSizeFits(int64_t rowBytes, uint32_t width, uint32_t height, uint64_t size) {
  const uint64_t expected = static_cast<uint64_t>(rowBytes) * height;
  const uint64_t area = static_cast<uint64_t>(width) * height;
  const uint64_t allowance = area >= 16385 ? area : 16384;
  // The first test keeps the subtraction from wrapping. A 1920 x 1080 BGRA image needs 8294400
  // bytes and may have up to 2073600 more.
  return size >= expected && size - expected <= allowance;
}

std::string BmdCodeBytes(BmdFourCC code) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
    if (!c) break;
    text += c;
  }
  return text;
}
