// The application's cursors. Until its own cursor set is registered, the
// arrow is the system's.
#pragma once

#include "platform/win32.h"

// The application's arrow cursor, or the system arrow when it has none.
HCURSOR AppArrowCursor();
// The four-way arrow shown while a list is dragged or panned.
HCURSOR AppSizeAllCursor();
