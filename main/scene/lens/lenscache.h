// The lens engines of a run over frames: consecutive frames whose lens is
// the same share one engine, so a lens that does not change over the shot
// is prepared once. Engines stay where they are (a deque does not move
// them) until the cache goes, so callers keep pointers to them.
#pragma once

#include <deque>

#include "scene/lens/lenseng.h"

class LensEngineCache {
 public:
  // The engine of the lens and image aspect, prepared on first use.
  const SolverLensEng* For(const LensParams& lens, double aspect);

 private:
  std::deque<SolverLensEng> engines;
};
