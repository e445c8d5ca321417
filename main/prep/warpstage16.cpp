// The 16-bit staged plane's row conversions, plain forms: a frame's own
// B, G, R pixels (8- or 16-bit) to R, G, B words with a zero fourth word,
// written whole so that the plane needs no clearing first; and back, the
// rows of a 16-bit warp into a 48-bit destination's own pixels.
#include "prep/warpsample_pvt.h"

namespace warpsample {

void Bgr8ToRgbx16(const uint8_t* bgr, int n, uint16_t* rgbx) {
  for (int i = 0; i < n; ++i, bgr += 3, rgbx += 4) {
    rgbx[0] = static_cast<uint16_t>(bgr[2] * 257);
    rgbx[1] = static_cast<uint16_t>(bgr[1] * 257);
    rgbx[2] = static_cast<uint16_t>(bgr[0] * 257);
    rgbx[3] = 0;
  }
}

void Bgr16ToRgbx16(const uint16_t* bgr, int n, uint16_t* rgbx) {
  for (int i = 0; i < n; ++i, bgr += 3, rgbx += 4) {
    rgbx[0] = bgr[2];
    rgbx[1] = bgr[1];
    rgbx[2] = bgr[0];
    rgbx[3] = 0;
  }
}

void Rgbx16ToBgr16(const uint16_t* rgbx, int n, uint16_t* bgr) {
  for (int i = 0; i < n; ++i, rgbx += 4, bgr += 3) {
    bgr[0] = rgbx[2];
    bgr[1] = rgbx[1];
    bgr[2] = rgbx[0];
  }
}

}  // namespace warpsample
