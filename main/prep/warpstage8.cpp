// The 8-bit warp's row conversions, plain forms: source rows into the
// staged plane's B, G, R, A pixels and sampled pixels back to rows.
#include "prep/warpsample_pvt.h"

namespace warpsample {

void Bgr8ToBgra8(const uint8_t* bgr, const uint8_t* alphas, int n, uint8_t* bgra) {
  for (int i = 0; i < n; ++i, bgr += 3, bgra += 4) {
    bgra[0] = bgr[0];
    bgra[1] = bgr[1];
    bgra[2] = bgr[2];
    bgra[3] = alphas ? alphas[i] : 255;
  }
}

void Bgra8ToBgr8(const uint8_t* bgra, int n, uint8_t* bgr, uint8_t* alphas) {
  for (int i = 0; i < n; ++i, bgra += 4, bgr += 3) {
    bgr[0] = bgra[0];
    bgr[1] = bgra[1];
    bgr[2] = bgra[2];
    if (alphas) alphas[i] = bgra[3];
  }
}

}  // namespace warpsample
