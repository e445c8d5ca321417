// A grid of icon buttons inside an OpenGL view's own drawing: equal cells,
// each a button drawn from an icon strip, pressed like a push button and
// reported to the owner window as WM_COMMAND (wParam = button << 16 | id,
// button 0 left, 1 right).
#pragma once

#include <memory>
#include <vector>

#include "core/base/str.h"
#include "core/base/win32.h"
#include "ui/oglicons.h"

// The owner's tooltip query: fills the text with the tip of the button
// under the point.
constexpr UINT kGridTipQuery = 3851;

struct OGLGridButton {
  int32_t iconPressed = -1;  // -1 none
  int32_t iconOn = -1;
  int32_t iconOff = -1;
  int32_t iconDisabled = -1;  // -1 none
  Str tipText;
  Str extraTipText;  // the English text, shown with Shift or Ctrl; may be empty
  int32_t id = 0;
  std::vector<int32_t> stateIcons;
  int32_t pressedLook = 0;
  int32_t state = 0;
  int32_t on = 0;
  int32_t enabled = 1;  // 1 enabled, 0 disabled (drawn, not pressable), negative hidden

  // The icon drawn first, and the overlay on it; -1 for none.
  int BaseIcon() const;
  int OverlayIcon() const;
};

struct OGLButtonGrid {
  HWND owner = nullptr;
  int32_t originX = 0, originY = 0;
  OGLIcons icons{};
  std::vector<std::unique_ptr<OGLGridButton>> buttons;  // button i: column i % columns, row i / columns
  int32_t cellWidth = 0, cellHeight = 0;
  int32_t drawOffsetX = 0, drawOffsetY = 0;  // cell position to the icon's drawing point
  int32_t rows = 0, columns = 0;
  double scaleX = 1, scaleY = 1;
  int32_t pressedButton = 0;  // 0 none, 1 left, 2 right
  int32_t pressedId = 0;
  int32_t pressedIndex = -1;

  static void AddButton(OGLButtonGrid* grid, int id, int iconOn, int iconPressed, int iconDisabled, int iconOff);
  static void AddStateIcon(OGLButtonGrid* grid, int id, int icon);
  static void SetTip(OGLButtonGrid* grid, int id, const char* text, const char* extraText);
  static void SetState(OGLButtonGrid* grid, int id, int state);
  static void Clear(OGLButtonGrid* grid);
  static void Free(OGLButtonGrid* grid);  // Clear, and the icon strip freed
  static void Draw(const OGLButtonGrid* grid);
  // Mouse messages in the grid's rectangle and the tooltip query; point is
  // x in the low 16 bits, y in the high 16. Nonzero only for a tooltip
  // query that found a text.
  static int HandleMessage(OGLButtonGrid* grid, HWND window, UINT message, Str* text, LPARAM point);
  // The cell index under a client point, -1 for none or an empty cell.
  static int ButtonAt(const OGLButtonGrid* grid, int x, int y);
};
