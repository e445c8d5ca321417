#include "scene/lens/lenscache.h"

#include <cstring>

const SolverLensEng* LensEngineCache::For(const LensParams& lens, double aspect) {
  // LensParams is all doubles and paired 32-bit integers: no padding, so
  // its bytes compare as its fields do (a NaN or -0 only costs an engine).
  if (!engines.empty() && aspect == engines.back().aspect &&
      std::memcmp(&lens, &engines.back().lens, sizeof lens) == 0)
    return &engines.back();
  engines.emplace_back();
  SolverLensEng::Init(&engines.back(), lens, aspect);
  return &engines.back();
}
