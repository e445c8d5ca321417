// Shared between the Constrained Points View's files.
#pragma once

#include "core/base/win32.h"

// The installed UI font of the style, or null.
HFONT AxisFont(int style);
