/*
 * Each call loads its hook from the atomic once, so the null test and the call see the same
 * pointer; with no hook, the rectangle gets fixed values and the tracker call does nothing.
 */
#include "lens/correctedrect.h"

#include <atomic>

namespace {
std::atomic<CorrectedRectFn> gCorrectedRect{nullptr};
std::atomic<ApplyPrepFn> gApplyPrep{nullptr};
}  // namespace

void SetCorrectedRectHook(CorrectedRectFn fn) { gCorrectedRect.store(fn); }
void SetApplyPrepHook(ApplyPrepFn fn) { gApplyPrep.store(fn); }

void ShotCorrectedRect(QilI* scene, int shot, int frame, int mode, double rect[4]) {
  if (CorrectedRectFn fn = gCorrectedRect.load()) return fn(scene, shot, frame, mode, rect);
  rect[0] = rect[1] = -1;
  rect[2] = rect[3] = 1;
}

void ShotApplyPrepToTrackers(QilI* scene, int shot, int mapFlags) {
  if (ApplyPrepFn fn = gApplyPrep.load()) fn(scene, shot, mapFlags);
}
