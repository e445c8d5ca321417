// The frame fields' one way in: the time bar's Frame field and the panels'
// frame boxes go to the frame number typed, as the active shot numbers its
// frames.
#pragma once

#include "core/base/win32.h"

class QilI;

// The frame typed into the dialog's control `field` (its whole text, however
// long) becomes current (clamped to the active shot) and every view is
// refreshed. What is no whole frame number as the user's locale writes
// numbers ("1,5", "1 500", "3x") is refused with the alert sound, the frame
// kept; the refresh shows the field's frame again. Main thread.
void GoToTypedFrame(QilI* scene, HWND dialog, int field);
