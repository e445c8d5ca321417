// LeafPhase: the bottom of every chain of phases. It answers every read of
// the Phase interface straight from the regular scene, at the moment of the
// call, exactly as the rest of the program sees it, and refuses every write
// (a write through it is a programming error and fails its assertion,
// leaving the scene unchanged). It holds only its scene; its row is -1.
//
// Made on demand (an unconnected input pin, a row without inputs) and owned
// by whoever asked for it.
#pragma once

#include "phase/interface/phase.h"

class LeafPhase : public Phase {
 public:
  explicit LeafPhase(QilScene* scene) : Phase(scene, -1) {}

  void GetTitle(Str* out) override;
  int GetParamTable(const ParamDef** out, int variant) override;
  int GetKind() override { return -1; }
  void GetName(Str* out) override;
  void GetDescription(Str* out) override;
  int64_t GetUniqueID() override { return 0; }
  int GetRow() override { return -1; }
  bool IsCurrent() override { return false; }
  int InputCount() override { return 0; }
  Phase* GetInput(int) override { return nullptr; }
  int Run() override { return 1; }
  bool IsUpToDate() override { return true; }

#define QM_LEAF_SLOT(slot, result, name, args) result name args override;
  QM_PHASE_SCENE_SLOTS_A(QM_LEAF_SLOT)
  QM_PHASE_SCENE_READS_B1(QM_LEAF_SLOT)
  QM_PHASE_SCENE_WRITES_B1(QM_LEAF_SLOT)
  QM_PHASE_SCENE_READS_B2(QM_LEAF_SLOT)
  QM_PHASE_SCENE_WRITES_B2(QM_LEAF_SLOT)
  QM_PHASE_SCENE_SLOTS_C(QM_LEAF_SLOT)
#undef QM_LEAF_SLOT
};
