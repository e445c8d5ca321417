#include "ml/nerova/outputscan.h"

#include <sched.h>

#include <algorithm>
#include <vector>

#include "ml/nerova/bandteam.h"
#include "ml/nerova/valuescan.h"

namespace ML {
namespace {

size_t firstOutOfRangeAlone(const float* values, size_t n) {
  return Util::firstFloatBeyond(values, n, kLargestOutput);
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

}  // namespace ML
