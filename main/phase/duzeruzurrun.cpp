/*
 * Keeps one installed run function and passes render requests to it, answering 0 while none is
 * set.
 */
#include "phase/duzeruzurrun.h"

namespace {
DuzeRuzurRunHook gRun;
}  // namespace

void InstallDuzeRuzurRunHook(const DuzeRuzurRunHook& hook) { gRun = hook; }

int RunDuzeRuzur(QilI* scene, const DuzeRuzurSettings& settings, const char* output, const char* compression,
                 HWND parent) {
  return gRun.run ? gRun.run(scene, settings, output, compression, parent) : 0;
}
