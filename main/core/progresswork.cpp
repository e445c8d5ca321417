/*
 * Passes work to the installed runner and returns its result unchanged, or calls run directly
 * without one.
 */
#include "core/progresswork.h"

namespace {
ProgressRunnerFn gRunner = nullptr;
}  // namespace

void InstallProgressRunner(ProgressRunnerFn runner) { gRunner = runner; }

int RunProgressWork(QilI* scene, HWND parent, const ProgressWork& work) {
  if (gRunner) return gRunner(scene, parent, work);
  return work.run(work.data);
}
