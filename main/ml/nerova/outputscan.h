// The scan of a network's outputs for values that are not finite or too
// large to pass on: where the back end keeps them, in one pass, without a
// copy (the largest propagation output is 53.5 MB a frame).
#pragma once

#include <cstddef>

namespace ML {

// Outputs are kept far below the float range: a finite 3e38 passed a check
// for infinities and overflowed in the next network, which was then
// blamed, and so did 1e30 and 2^100 once the next network squared or
// scaled them. 2^48 (2.8e14) lies far above any activation, logit or mask,
// and a sum of 2^32 squares of such values still fits a float.
constexpr float kLargestOutput = 0x1p48f;
constexpr const char* kLargestOutputText = "2^48";

// The first of n floats whose magnitude is beyond kLargestOutput, a NaN or
// an infinity; n when none. Blocks of a few megabytes are scanned in bands
// by a few threads beside the caller (alone while they serve another).
// Half floats reach no farther than 65504: Util::firstHalfNotFinite.
size_t firstOutOfRange(const float* values, size_t n);

}  // namespace ML
