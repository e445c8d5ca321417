// The application's cursors: its own pictures (32 x 32 points, drawn at
// single and double resolution), registered at start-up under the Win32
// cursor ids and the program's own. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/win32.h"

// Builds the cursor table; once, before the window classes are registered.
void RegisterAppCursors();
// The cursor of the id (its alternate with `alternate`, which no cursor
// has); the platform's arrow for an id not in the table.
HCURSOR GetAppCursor(int64_t id, int alternate = 0);
// The cursor of the id, or null when the table has none.
HCURSOR FindAppCursor(int id);
// A cursor from a 32-bit BMP image of w x h pixels and optionally one of
// 2w x 2h (hot spot then in its pixels); null when memory runs out.
HCURSOR CreateCursorFromBitmap(const uint8_t* image, size_t size, int hotX, int hotY,
                               const uint8_t* image2x, size_t size2x);

// The application's arrow, and the four-way arrow of dragging and panning.
HCURSOR AppArrowCursor();
HCURSOR AppSizeAllCursor();
