// A memory drawing surface of a window's client size: a memory device
// context compatible with the window's, with a compatible bitmap selected.
// Views draw into `dc` while painting and copy it to the screen in one step.
#pragma once

#include "core/base/win32.h"

class OffscreenDC {
public:
  // Makes the surface for the window's current client size (0 x 0 for an
  // empty client area).
  void Begin(HWND window);
  // Selects the previous object back, deletes the bitmap and the context.
  // The object may be begun again afterwards.
  void End();

  HWND window = nullptr;
  HDC dc = nullptr;
  HGDIOBJ bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};
