// BasePhase: the base of every phase kind. A phase sees the scene as its
// input 0 presents it, with its own results laid over it value by value:
// each read answers from the phase's own channel when that holds a value
// for the asked shot, object or tracker (phasechannels.cpp) and otherwise
// asks the input phase; each write goes into the phase's own row only.
//
// Evaluation is on demand: Run runs every input that is not up to date,
// input 0 first, then clears the phase's results, computes them again and
// marks the row as run. A chain whose inputs loop back fails with the
// solver message "Phase graph has a loop" instead of recursing.
//
// A BasePhase object is made for one operation (its input object reflects
// the inputs as they were then) and owns its input object.
#pragma once

#include "core/parallel.h"
#include "phase/interface/phase.h"

class BasePhase : public Phase {
 public:
  // With a row: input 0's phase object, or a LeafPhase without inputs (also
  // where input 0 leads back to a row being built, so a loop ends).
  BasePhase(QilScene* scene, int row);
  ~BasePhase() override;

  int GetParamTable(const ParamDef** out, int variant) override;  // "Base Phase"
  Phase* GetInput(int i) override;  // never null; the caller owns it
  int Run() override;
  bool IsUpToDate() override;

#define QM_BASE_SLOT(slot, result, name, args) result name args override;
  QM_PHASE_SCENE_SLOTS_A(QM_BASE_SLOT)
  QM_PHASE_SCENE_READS_B1(QM_BASE_SLOT)
  QM_PHASE_SCENE_WRITES_B1(QM_BASE_SLOT)
  QM_PHASE_SCENE_READS_B2(QM_BASE_SLOT)
  QM_PHASE_SCENE_WRITES_B2(QM_BASE_SLOT)
  QM_PHASE_SCENE_SLOTS_C(QM_BASE_SLOT)
#undef QM_BASE_SLOT

  Phase* input = nullptr;  // owned; null only for row -1

  // The default value of advanced-lens parameter i for a lens type.
  static double AdvLensDefault(int type, int i);

 protected:
  // A kind whose queries flow from another input: `input` is that input's
  // phase object, or a view of the regular scene for -1.
  BasePhase(QilScene* scene, int row, int forward);

  // Records (or checks and rewrites) the entity's unique id in the guard
  // field before a write of its channel.
  void GuardShot(int shot);
  void GuardObject(const ObjRef* obj);
  void GuardTracker(int trk);
  // The table of the entity's per-frame channel, made when missing.
  void EnsureTable(int field, int index);

 private:
  void Guard(int keyField, int index, int64_t id, const char* what);
};

// Slot 198's parallel job: Phase::UpdateZWT for each tracker of the list.
class RunPhaseUpdateZWTTask : public ParallelTask {
 public:
  RunPhaseUpdateZWTTask(Phase* phase, const Tab<int>* trackers) : phase(phase), trackers(trackers) {}
  void Run(int first, int count, int threadIndex) override;

  Phase* phase;              // not owned
  const Tab<int>* trackers;  // not owned
};
