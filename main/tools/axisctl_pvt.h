// Shared between the Constrained Points View's files.
#pragma once

#include "platform/win32.h"

// The installed UI font of the style, or null.
HFONT AxisFont(int style);
