/*
 * Opens the settings panel with a DuzeRuzur phase selected, and connects runs to the modal
 * progress dialog. The command scans the phases once, then repairs the selection or creates a
 * phase inside a single change before opening the panel. The installed hooks carry a run from the
 * phase to the worker: the phase's hook builds the run, and the progress hook wraps it in a job
 * whose thread does the work.
 */
#include "panels/duzeruzurcmd.h"

#include "duzeruzur/vsdriver.h"
#include "panels/duzeruzurpan.h"
#include "panels/workerprogress.h"
#include "phase/duzeruzurrun.h"
#include "phase/interface/phase.h"
#include "phase/phasegraph.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kDuzeRuzurKind = 51;

void RunJob(WorkerJob* job) {
  auto* run = static_cast<DuzeRuzurRun*>(job->data);
  WorkerJobDone(job, run->Work(&job->progress, &job->cancel));
}

// The job lives on this stack frame, so RunWorkerProgress must not return before the worker is
// done with it. A positive result becomes 1, zero or a negative one 0.
int RunUnderDialog(DuzeRuzurRun* run, HWND parent, const char* title) {
  WorkerJob job;
  job.scene = run->scene;
  job.parent = parent;
  job.title.Set(title);
  job.thread = RunJob;
  job.data = run;
  const int result = RunWorkerProgress(&job);
  return result > 0 ? 1 : 0;
}

int RunFromPhase(QilI* scene, const DuzeRuzurSettings& settings, const char* output, const char* compression,
                 HWND parent) {
  DuzeRuzurRun run(scene, settings, output, compression);
  return run.Run(parent);
}

}  // namespace

HWND OpenDuzeruzur(QilI* scene) {
  // If rows 3 and 5 are selected, selected ends at 2 and candidate at 3. With exactly one selected
  // no branch below applies, and no undo step is made.
  int candidate = -1, selected = 0, firstSelected = -1;
  for (int r = 0, n = scene->GetSafeCount(A_PHASE); r < n; ++r) {
    if (scene->GetInt(A_PHASE, r, PhzF::Kind) != kDuzeRuzurKind) continue;
    if (candidate < 0) candidate = r;
    if (IsPhaseSelected(scene, r)) {
      if (selected++ == 0) firstSelected = r;
    }
  }
  if (firstSelected >= 0) candidate = firstSelected;
  if (selected > 1) {
    scene->Begin(QM_BEGIN_TAG);
    ClearPhaseSelection(scene);
    SetPhaseSelected(scene, candidate, true);
    scene->Accept("Select first selected phase");
    UpdateAllViews(scene, 0);
  } else if (selected == 0 && candidate >= 0) {
    scene->Begin(QM_BEGIN_TAG);
    SetPhaseSelected(scene, candidate, true);
    scene->Accept("Select first DuzeRuzur phase");
    UpdateAllViews(scene, 0);
  } else if (candidate < 0) {
    scene->Begin(QM_BEGIN_TAG);
    const int row = NewPhase(scene, kDuzeRuzurKind);
    if (row < 0) {
      // Dropping the change leaves no empty undo step behind when the phase can't be made.
      scene->Cancel();
      return nullptr;
    }
    ClearPhaseSelection(scene);
    SetPhaseSelected(scene, row, true);
    Point pos = GetPhasePosition(scene, row);
    const Point size = GetPhaseSize(scene, row);
    // Below every phase it would overlap; always at least one step down.
    do {
      // A box 40 high moves down 50 at a time, which leaves a gap of a quarter of its height.
      pos.y += 1.25 * size.y;
    } while (FindOverlappingPhase(scene, &pos, &size, row) >= 0);
    scene->Set(DT_POINT, &pos, sizeof pos, A_PHASE, row, PhzF::Position);
    scene->Accept("Create new DuzeRuzur");
    UpdateAllViews(scene, 0);
  }
  return OpenDuzeRuzurPan(scene);
}

void InstallDuzeRuzurRunner() {
  InstallDuzeRuzurProgress(DuzeRuzurProgressHook{RunUnderDialog});
  InstallDuzeRuzurRunHook(DuzeRuzurRunHook{RunFromPhase});
}
