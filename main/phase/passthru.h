// PassThruPhase: the regular scene through the Phase interface with write
// access. Reads answer as LeafPhase does; writes go straight into the live
// scene through its accessors, inside the caller's undo hold (the phase
// opens none). Its Run is the phase-less solve: a Crank over this view,
// solved and released.
//
// Made for one operation with the scene (row -1) and deleted after it; it
// keeps nothing between calls.
#pragma once

#include "phase/leafphase.h"

class PassThruPhase : public LeafPhase {
 public:
  explicit PassThruPhase(QilScene* scene) : LeafPhase(scene) {}

  void GetTitle(Str* out) override;
  void GetName(Str* out) override;
  void GetDescription(Str* out) override;
  // The phase-less solve over the whole scene, with the scene's stop
  // request as the stop flag: 1 solved, 0 failed or stopped.
  int Run() override;
  // Step 5 (textures): scene setting runTextures; step 6 (autoplace): the
  // scene's automatic-run flag of this solve; others: below 100.
  int WantsSolveStep(int step, int arg) override;

#define QM_PASSTHRU_SLOT(slot, result, name, args) result name args override;
  QM_PHASE_SCENE_WRITES_B1(QM_PASSTHRU_SLOT)
  QM_PHASE_SCENE_WRITES_B2(QM_PASSTHRU_SLOT)
  QM_PHASE_SCENE_SLOTS_C(QM_PASSTHRU_SLOT)
#undef QM_PASSTHRU_SLOT
};

// A new PassThruPhase over the scene (the allocation retries until memory
// is found).
PassThruPhase* CreatePassThruPhase(QilScene* scene);
