// Stand-in window classes for windows not built yet (the splash popup,
// which panels/panels_standin registers): a class whose procedure only
// answers the default, so a window of it can already be made, and closes by
// its close box. Tests register the classes of neighbours they do not test
// with it.
#pragma once

#include "core/base/win32.h"

void RegisterStandInClass(const char* className);
LRESULT StandInWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
