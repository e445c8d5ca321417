// DefaultPhase: a phase whose every scene slot answers its type's default
// (without a scene unless one is given); tests derive from it and answer
// the slots and the kind's calls they need.
#pragma once

#include "core/base/str.h"
#include "phase/interface/phase.h"

class DefaultPhase : public Phase {
 public:
  explicit DefaultPhase(QilScene* scene = nullptr, int row = -1) : Phase(scene, row) {}
  void GetTitle(Str*) override {}
  int GetKind() override { return -1; }
  void GetDescription(Str*) override {}
  Phase* GetInput(int) override { return nullptr; }
  int Run() override { return 1; }
  bool IsUpToDate() override { return true; }
#define QM_DEFAULT_SLOT(slot, result, name, args) \
  result name args override { return result(); }
  QM_PHASE_SCENE_SLOTS_A(QM_DEFAULT_SLOT)
  QM_PHASE_SCENE_SLOTS_B(QM_DEFAULT_SLOT)
  QM_PHASE_SCENE_SLOTS_C(QM_DEFAULT_SLOT)
#undef QM_DEFAULT_SLOT
};
