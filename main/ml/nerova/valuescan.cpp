#include "ml/nerova/valuescan.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ML::Util {
namespace {

constexpr size_t kSlice = 1024;
constexpr size_t kLanes = 16;

// Whether none of kSlice floats lies beyond `largest` (a NaN compares
// beyond it too). A fixed count, sixteen verdicts kept apart and no branch
// per element: at -O3 (this file) GCC makes four independent vector chains
// of it, 66 GB/s from the cache on one core against 27 for one chain; a
// scan from memory then waits on memory alone.
bool floatSliceWithin(const float* values, float largest) {
  int beyond[kLanes] = {};
  for (size_t i = 0; i < kSlice; i += kLanes)
    for (size_t lane = 0; lane < kLanes; ++lane)
      beyond[lane] |= !(std::fabs(values[i + lane]) <= largest);
  int any = 0;
  for (int b : beyond) any |= b;
  return any == 0;
}

bool halfNotFinite(const uint8_t* bytes, size_t i) {
  uint16_t b;
  std::memcpy(&b, bytes + 2 * i, 2);
  return (b & 0x7c00u) == 0x7c00u;
}

bool halfSliceFinite(const uint8_t* bytes) {
  int any = 0;
  for (size_t i = 0; i < kSlice; ++i) any |= halfNotFinite(bytes, i);
  return any == 0;
}

}  // namespace

size_t firstFloatBeyond(const float* values, size_t n, float largest) {
  size_t start = 0;
  while (start + kSlice <= n && floatSliceWithin(values + start, largest)) start += kSlice;
  for (size_t i = start; i < n; ++i)
    if (!(std::fabs(values[i]) <= largest)) return i;
  return n;
}

size_t firstHalfNotFinite(const void* bits, size_t n) {
  const auto* bytes = static_cast<const uint8_t*>(bits);
  size_t start = 0;
  while (start + kSlice <= n && halfSliceFinite(bytes + 2 * start)) start += kSlice;
  for (size_t i = start; i < n; ++i)
    if (halfNotFinite(bytes, i)) return i;
  return n;
}

}  // namespace ML::Util
