// The scan of a network's outputs for values that are not finite or too
// large to pass on: where the back end keeps them, in one pass, without a
// copy (the largest propagation output is 53.5 MB a frame).
#pragma once

#include <cstddef>

namespace ML {

// Outputs are kept far below the float range: a finite 3e38 passed a check
// for infinities and overflowed in the next network, which was then
// blamed. 2^100 lies far above any activation, logit or mask, and a sum of
// 2^27 such values still fits a float.
constexpr float kLargestOutput = 0x1p100f;

// The first of n floats whose magnitude is beyond kLargestOutput, a NaN or
// an infinity; n when none. Blocks of a few megabytes are scanned in bands
// by a few threads beside the caller (alone while they serve another).
// Half floats reach no farther than 65504: Util::firstHalfNotFinite.
size_t firstOutOfRange(const float* values, size_t n);

}  // namespace ML
