// How the DuzeRuzur phase starts a re-projection run. The run sits above the
// phases, so start-up installs it here; without it nothing is rendered.
#pragma once

#include "duzeruzur/settings/vssettings.h"
#include "core/base/win32.h"

class QilI;

struct DuzeRuzurRunHook {
  // 1 when every frame was written.
  int (*run)(QilI* scene, const DuzeRuzurSettings& settings, const char* output, const char* compression,
             HWND parent) = nullptr;
};
void InstallDuzeRuzurRunHook(const DuzeRuzurRunHook& hook);
// Through the installed run; 0 without one.
int RunDuzeRuzur(QilI* scene, const DuzeRuzurSettings& settings, const char* output, const char* compression,
                 HWND parent);
