#include "ml/nerova/valuescan.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ML::Util {
namespace {

constexpr size_t kSlice = 1024;
constexpr size_t kLanes = 16;

// Whether none of kSlice floats lies beyond `largest` (a NaN compares
// beyond it too), storing each into `copy` as it is read when kCopy. A
// fixed count, sixteen verdicts kept apart and no branch per element: at
// -O3 (this file) GCC makes four independent vector chains of it, 66 GB/s
// from the cache on one core against 27 for one chain; a scan from memory
// then waits on memory alone, and a copy costs what the copy costs.
template <bool kCopy>
bool floatSliceWithin(const float* __restrict values, float* __restrict copy, float largest) {
  int beyond[kLanes] = {};
  for (size_t i = 0; i < kSlice; i += kLanes)
    for (size_t lane = 0; lane < kLanes; ++lane) {
      const float v = values[i + lane];
      if constexpr (kCopy) copy[i + lane] = v;
      beyond[lane] |= !(std::fabs(v) <= largest);
    }
  int any = 0;
  for (int b : beyond) any |= b;
  return any == 0;
}

uint16_t halfAt(const uint8_t* bytes, size_t i) {
  uint16_t b;
  std::memcpy(&b, bytes + 2 * i, 2);
  return b;
}

bool halfNotFinite(uint16_t b) { return (b & 0x7c00u) == 0x7c00u; }

template <bool kCopy>
bool halfSliceFinite(const uint8_t* __restrict bytes, uint8_t* __restrict copy) {
  int any = 0;
  for (size_t i = 0; i < kSlice; ++i) {
    const uint16_t b = halfAt(bytes, i);
    if constexpr (kCopy) std::memcpy(copy + 2 * i, &b, 2);
    any |= halfNotFinite(b);
  }
  return any == 0;
}

// Slice by slice while every slice passes; then the first refused element
// by a plain loop, and the rest copied as bytes (every element is copied
// whatever is found).
template <bool kCopy>
size_t floatsBeyond(float* to, const float* values, size_t n, float largest) {
  size_t start = 0;
  while (start + kSlice <= n && floatSliceWithin<kCopy>(values + start, kCopy ? to + start : nullptr, largest))
    start += kSlice;
  size_t first = n;
  for (size_t i = start; i < n && first == n; ++i)
    if (!(std::fabs(values[i]) <= largest)) first = i;
  if (kCopy && start < n) std::memcpy(to + start, values + start, (n - start) * sizeof(float));
  return first;
}

template <bool kCopy>
size_t halvesNotFinite(void* to, const void* bits, size_t n) {
  const auto* bytes = static_cast<const uint8_t*>(bits);
  auto* copy = static_cast<uint8_t*>(to);
  size_t start = 0;
  while (start + kSlice <= n && halfSliceFinite<kCopy>(bytes + 2 * start, kCopy ? copy + 2 * start : nullptr))
    start += kSlice;
  size_t first = n;
  for (size_t i = start; i < n && first == n; ++i)
    if (halfNotFinite(halfAt(bytes, i))) first = i;
  if (kCopy && start < n) std::memcpy(copy + 2 * start, bytes + 2 * start, (n - start) * 2);
  return first;
}

}  // namespace

size_t firstFloatBeyond(const float* values, size_t n, float largest) {
  return floatsBeyond<false>(nullptr, values, n, largest);
}

size_t firstHalfNotFinite(const void* bits, size_t n) { return halvesNotFinite<false>(nullptr, bits, n); }

size_t copyFindingFloatBeyond(float* to, const float* values, size_t n, float largest) {
  return floatsBeyond<true>(to, values, n, largest);
}

size_t copyFindingHalfNotFinite(void* to, const void* bits, size_t n) { return halvesNotFinite<true>(to, bits, n); }

}  // namespace ML::Util
