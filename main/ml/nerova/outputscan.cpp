#include "ml/nerova/outputscan.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ml/nerova/bandteam.h"

namespace ML {
namespace {

constexpr size_t kSlice = 1024;
constexpr size_t kLanes = 16;

// Whether none of kSlice floats lies beyond kLargestOutput (a NaN compares
// beyond it too). A fixed count, sixteen verdicts kept apart and no branch
// per element: at -O3 (this file) GCC makes four independent vector chains
// of it, 66 GB/s from the cache on one core against 27 for one chain; the
// scan then waits on memory alone.
bool sliceWithin(const float* values) {
  int beyond[kLanes] = {};
  for (size_t i = 0; i < kSlice; i += kLanes)
    for (size_t lane = 0; lane < kLanes; ++lane)
      beyond[lane] |= !(std::fabs(values[i + lane]) <= kLargestOutput);
  int any = 0;
  for (int b : beyond) any |= b;
  return any == 0;
}

size_t firstOutOfRangeAlone(const float* values, size_t n) {
  size_t start = 0;
  while (start + kSlice <= n && sliceWithin(values + start)) start += kSlice;
  for (size_t i = start; i < n; ++i)
    if (!(std::fabs(values[i]) <= kLargestOutput)) return i;
  return n;
}

// Helpers beside the caller, where the process may use more than one
// processor: one thread reads some 25 GB/s at best, and a propagation
// frame's outputs are 76 MB.
constexpr int kMostHelpers = 3;
// A band: 1 MB, where waking a helper is worth its microseconds.
constexpr size_t kBandFloats = size_t(1) << 18;

Util::BandTeam& scanTeam() {
  static Util::BandTeam team([] {
    cpu_set_t usable;
    const int cpus = sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : 1;
    return std::clamp(cpus - 1, 0, kMostHelpers);
  }());
  return team;
}

}  // namespace

size_t firstOutOfRange(const float* values, size_t n) {
  const size_t bands = (n + kBandFloats - 1) / kBandFloats;
  if (bands < 2 || scanTeam().size() < 2) return firstOutOfRangeAlone(values, n);
  std::vector<size_t> found(bands);
  const auto scan = [&](int band) {
    const size_t start = size_t(band) * kBandFloats;
    found[size_t(band)] = start + firstOutOfRangeAlone(values + start, std::min(kBandFloats, n - start));
  };
  if (!scanTeam().tryRun(int(bands), scan))
    for (size_t band = 0; band < bands; ++band) scan(int(band));
  for (size_t band = 0; band < bands; ++band)
    if (found[band] < std::min(n, (band + 1) * kBandFloats)) return found[band];
  return n;
}

bool anyHalfNotFinite(const void* bits, size_t n) {
  const auto* bytes = static_cast<const uint8_t*>(bits);
  bool any = false;
  for (size_t i = 0; i < n; ++i) {
    uint16_t b;
    std::memcpy(&b, bytes + 2 * i, 2);
    any |= (b & 0x7c00u) == 0x7c00u;
  }
  return any;
}

}  // namespace ML
