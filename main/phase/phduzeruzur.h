// The DuzeRuzur kind's hooks for its detailed panel.
#pragma once

#include "core/base/win32.h"

class Phase;
class QilI;

// Opens a detailed DuzeRuzur panel; set by the user interface at start-up,
// null where there is none (its "Details" button then does nothing).
extern void (*OpenDuzeRuzurPanel)(QilI* scene);

// The kind's output-file dialog owned by `owner`; nothing for other kinds.
void DuzeRuzurChooseOutputFile(Phase* phase, HWND owner);
