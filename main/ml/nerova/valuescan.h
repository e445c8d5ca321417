// Scans of a block of results for values a network must not pass on, on
// the calling thread: the plug-in runs them over a network's outputs, the
// back end over each result in the pass that copies it.
#pragma once

#include <cstddef>

namespace ML::Util {

// The first of n floats whose magnitude is beyond `largest`, or that is a
// NaN; n when there is none.
size_t firstFloatBeyond(const float* values, size_t n, float largest);

// The first of n half floats (their bits, in any alignment) that is an
// infinity or a NaN; n when there is none.
size_t firstHalfNotFinite(const void* bits, size_t n);

// As those, copying the n elements to `to`, which lies apart from them, in
// the same pass: each element is read once, and all are copied whatever is
// found.
size_t copyFindingFloatBeyond(float* to, const float* values, size_t n, float largest);
size_t copyFindingHalfNotFinite(void* to, const void* bits, size_t n);

}  // namespace ML::Util
