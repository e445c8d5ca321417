/*
 * Maps decode ways and depths to pixel formats, and does the size arithmetic in 64 bits so that
 * callers can check a product before narrowing it.
 */
#include "rawhost/red/redformat.h"

#include <cmath>

#include "image/advproto.h"
#include "rawhost/advnet.h"
#include "rawhost/red/sdk/r3dsdk.h"

namespace {

constexpr RedFormat kBgr8 = {r3d::kPixelBGR8, 3, ADVPIX_BGR8};
constexpr RedFormat kRgb16 = {r3d::kPixelRGB16, 6, ADVSRC_RGB16};
constexpr RedFormat kRgbHalf = {r3d::kPixelRGBHalf, 6, ADVPIX_RGBHALF};

// Meant for v of zero or more: with a step of 16, 5760 stays 5760 and 5766 becomes 5776.
int64_t RaiseTo(int64_t v, int64_t step) { return (v + step - 1) / step * step; }

}  // namespace

bool RedTableFormat(int32_t depth, RedFormat* format) {
  if (depth >= 4) return false;
  *format = depth == 0 ? kBgr8 : depth == 2 || depth == 3 ? kRgbHalf : kRgb16;
  return true;
}

RedFormat RedMetalFormat(int32_t depth) { return depth == 2 || depth == 3 ? kRgbHalf : kRgb16; }

RedFormat RedRocketFormat() { return kRgb16; }

int64_t RedRowBytes(int64_t width, int32_t bytesPerPixel) {
  return RaiseTo(width * bytesPerPixel, 16);
}

int64_t RedBufferSize(int64_t height, int64_t rowBytes, bool exact) {
  return exact ? height * rowBytes : RaiseTo(height * rowBytes, 512);
}

float RedBlend(double exposureOffset) {
  // NaN fails both comparisons below and would come out as the blend, so it is answered first. An
  // offset of 5 gives 0.5, and -25 gives -1.
  if (std::isnan(exposureOffset)) return 0;
  const double blend = exposureOffset * 0.1;
  return static_cast<float>(blend < -1 ? -1 : blend > 1 ? 1 : blend);
}
