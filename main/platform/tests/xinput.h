// Real input through the X server's XTest extension, for window tests.
// Kept apart from the tests: the X headers' macros clash with the test
// framework's names. Each answers false when the server lacks XTest.
#pragma once

#include "platform/win32.h"

// Gives the top-level window of `hwnd` the keyboard focus (there is no
// window manager to give it), then presses and releases the key with this
// keysym, with Control held when `control` is set.
bool FakeKey(HWND hwnd, unsigned long keysym, bool control = false);
// A left click at a screen point.
bool FakeClickAt(int x, int y);
