// The 128-bit form of the filtered blend: the core kernel on weights in the
// paired order.
#include "core/kernels.h"
#include "tracker/upsample.h"

namespace upsample_pvt {

uint64_t Blend128(const uint16_t* pixels, const int16_t* weights, int n) {
  return Blend16x4Paired(pixels, weights, n);
}

}  // namespace upsample_pvt
