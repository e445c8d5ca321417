// The room tab bar ("TopTabber") at the top of the main window: one tab per
// room; a click switches room (Shift, or the panel-only preferences: the
// panel only), dragging across the tabs switches room by room, a right
// click asks the main window for the room tab menu. Main thread only.
#pragma once

#include "core/base/tab.h"
#include "core/base/win32.h"
#include "ui/panels/tooltip.h"

class QilI;

struct RoomTab {
  char* name = nullptr;         // drawn on the tab
  int width = 0;                // pixels, by MeasureTabs
  int panel = -1;               // the control panel the room shows, -1 none
  int button = 0;
  char* tip = nullptr;          // the translated tip, else the room's tooltip
  char* description = nullptr;  // the room's own tooltip
  int icon = -1;                // cell of the panel icon strip; < 0 none
  int lit = 0;                  // drawn raised
  int selected = 0;             // drawn in the selected text colour
};

class TopTabber : public TTipBase {
public:
  ~TopTabber() override;
  int GetTipText(HWND wnd, POINT pt, Str* out) override;
  int GetTipDelay() override { return 1000; }

  // The sum of the tab widths, measuring them first in the window's font
  // when they are not measured.
  static int TotalWidth(TopTabber* tabber, HWND window);
  // Text width + 20 (an icon-only tab 20), + 11 with an icon: an icon-only
  // tab is 31 pixels wide.
  static void MeasureTabs(TopTabber* tabber, HDC dc);
  static void ClearTabs(TopTabber* tabber);
  void Append(const RoomTab& tab);
  // The tab under client x, or -1.
  int TabAt(int x) const;
  bool HasIcon(int i) const { return mode != 0 && icons && tabs[i].icon >= 0; }

  int pressed = 0;
  int current = -1;
  Tab<RoomTab> tabs;
  int measured = 0;
  HBITMAP icons = nullptr;  // the scene's 16 x 16 panel icon strip while mode != 0
  int mode = 0;             // preference 272: 0 text, 1 icons, 2 icons and text
};

// Registers the window class "TopTabber".
void RegisterTopTabber();
LRESULT TopTabberWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The bar's object, or null.
TopTabber* TopTabberOf(HWND hwnd);

// Rebuilds the tabs from the rooms and the panel state, redraws the bar and
// retitles the floating panel windows ("***" marks the current room's
// panel window in the many-floating mode).
void UpdateRoomTabs(QilI* scene);
