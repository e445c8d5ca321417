// Stand-in window procedures of the standard control classes until the
// controls are built: each is DefWindowProc under the class's name.
#pragma once

#include "platform/win32.h"

WNDPROC StandardClassProc(const char* className);
