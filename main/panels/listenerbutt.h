// The flyout buttons' options for the listener's control words: a button
// of several choices is read and set as a user's pick would set it.
#pragma once

#include "core/base/win32.h"

// The count and the current option; -1 for a window that is no button with
// choices.
int ListenerButtonOptionCount(HWND w);
int ListenerButtonOption(HWND w);
// Chooses option n, redraws the button and tells its parent as a click
// does; false when n is not one of its options.
bool ListenerSetButtonOption(HWND w, int n);
// The check state: 0, 1, or 2 while the button shows an undetermined state;
// a button of several choices answers as to BM_GETCHECK. -1 for a window
// that is no button.
int ListenerButtonCheckState(HWND w);
// Hands these to the listener (start-up, and tests that use them).
void InstallListenerButtonOptions();
