#include "phase/solvescene.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "phase/passthru.h"
#include "phase/interface/phase.h"
#include "phase/phasegraph.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/crank.h"
#include "solver/solverlog.h"
#include "tracker/cleanup.h"

namespace {

int Setting(QilI* qi, int field) { return qi->GetSafeType(A_SCENE, field) ? qi->GetInt(A_SCENE, field) : 0; }

// Scene setting 74 holds the root phase's unique id.
constexpr int kRootPhaseId = ScnF::CurrentPhase;

int64_t PhaseId(QilI* qi, int row) {
  int64_t id = 0;
  qi->Get(DT_LONG, &id, sizeof id, A_PHASE, row, PhzF::UniqueId);
  return id;
}

// The row whose unique id is the root id, by bisection (rows are in
// ascending id order); -1 none.
int FindRootPhase(QilI* qi) {
  const int n = qi->GetCount(A_PHASE);
  if (n == 0 || !qi->GetSafeType(A_SCENE, kRootPhaseId)) return -1;
  int64_t root = 0;
  qi->Get(DT_LONG, &root, sizeof root, A_SCENE, kRootPhaseId);
  int lo = 0, hi = n - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int64_t id = PhaseId(qi, mid);
    if (id == root) return mid;
    if (id < root)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

void ClearHasBeenRun(QilI* qi, int row) {
  if (qi->GetInt(A_PHASE, row, PhzF::HasBeenRun) != 0) qi->SetInt(0, A_PHASE, row, PhzF::HasBeenRun);
}

int RunPhaseRow(QilI* qi, int row, bool fromRoot) {
  if (qi->solveRunScope == 2)
    for (int r = 0; r < qi->GetCount(A_PHASE); ++r) ClearHasBeenRun(qi, r);
  else
    ClearHasBeenRun(qi, row);
  std::unique_ptr<Phase> phase(CreatePhaseOfKind(qi->GetInt(A_PHASE, row, PhzF::Kind), qi, row));
  if (!phase) return 0;
  const int result = phase->Run();
  StorePhaseResults(qi, phase.get());
  // The run's outcome decides the line: a failed phase is not "solved".
  SolverLogf(qi, result ? (fromRoot ? "Solved all phases from root." : "Solved a specific phase.")
                        : "Scene not solved.");
  return result;
}

int SolveWhole(QilI* qi) {
  std::unique_ptr<PassThruPhase> phase(CreatePassThruPhase(qi));
  return phase->Run();
}

// Prints the report one output line per line (a last part without a line
// feed too, when not empty).
void PrintReport(QilI* qi, const char* report) {
  const char* p = report;
  while (const char* nl = std::strchr(p, '\n')) {
    const std::string line(p, nl);
    SolverLogAppend(qi, line.c_str());
    p = nl + 1;
  }
  if (*p) SolverLogAppend(qi, p);
}

// The first pass of the automatic run over a one-object scene: a solve
// without autoplace, the tracker clean-up and the switch to refining, each
// left as an undo unit of its own.
void InitialSolveAndCleanUp(QilI* qi) {
  qi->solveAutoRun = 0;
  SolveWhole(qi);
  qi->Accept("Initial solve");
  qi->Begin(QM_BEGIN_TAG);
  Str report;
  AutoCleanupTrackers(qi, 0, &report);
  const int mode = qi->GetInt(A_OBJ, 0, ObjF::SolverMode);
  const int refined = mode == kModeAutomatic ? kModeRefine : mode == kModeTripod ? kModeRefineTripod : mode;
  qi->SetInt(refined, A_OBJ, 0, ObjF::SolverMode);
  qi->Accept("Clean up trackers");
  qi->Begin(QM_BEGIN_TAG);
  SolverLogf(qi, "Tracker cleanup:");
  PrintReport(qi, report.Text());
}

}  // namespace

int SolveScene(QilI* qi) {
  const bool fromRoot = qi->solveTargetPhase == -1;
  const int target = fromRoot ? FindRootPhase(qi) : qi->solveTargetPhase;
  if (target >= 0) return RunPhaseRow(qi, target, fromRoot);

  const bool hasPhases = qi->GetCount(A_PHASE) > 0;
  if (hasPhases) SolverLogf(qi, "*** No root phases present, solving the whole scene.");
  if (qi->solveAutoRun) {
    if (Setting(qi, ScnF::AutoClean) && qi->GetCount(A_OBJ) == 1) InitialSolveAndCleanUp(qi);
    qi->solveAutoRun = Setting(qi, ScnF::AutoPlace);
  }
  const int result = SolveWhole(qi);
  SolverLogf(qi, !result     ? "Scene not solved."
                 : hasPhases ? "*** No root phases present, solved the whole scene."
                             : "Solved the scene.");
  return result;
}
