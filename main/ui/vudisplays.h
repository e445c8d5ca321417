// The connected displays as the view states see them: bounds and work areas
// in screen coordinates (origin at the main display's upper-left corner, y
// down). They come from the window system's monitors; tests install a list
// of their own instead.
#pragma once

#include <vector>

#include "core/base/win32.h"

struct VuDisplay {
  RECT bounds;
  RECT workArea;
};

// Replaces the window system's displays by `list` (the first is the main
// display); an empty list puts the window system's back.
void InjectDisplays(const std::vector<VuDisplay>& list);

// Bounds of the first of up to 10 displays that contain the point, else of
// the main display. Empty without any display.
RECT DisplayBoundsAt(POINT pt);
// The work area of the display that contains the point, else the main
// display's.
RECT WorkAreaAt(POINT pt);
// The rectangle around every display (the desktop window's frame).
RECT DesktopRect();
