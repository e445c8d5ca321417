// The DuzeRuzur command of the Shot menu and the way a run shows its
// progress: both need windows, so they sit with the panels. Main thread.
#pragma once

#include "core/base/win32.h"

class QilI;

// Shot > DuzeRuzur: selects the first selected DuzeRuzur phase (or the
// first one, or a new one placed below the others), each change one undo
// step, and opens the DuzeRuzur settings panel (answered).
HWND OpenDuzeruzur(QilI* scene);

// Start-up: runs go under the modal progress dialog, and the DuzeRuzur
// phase starts them.
void InstallDuzeRuzurRunner();
