// "Butt": every push button of the program's panels and dialogs in its own
// look: a shaded body with a frame and a centred caption, or an icon from an
// icon strip. One control covers push, toggle, auto-repeat and big buttons,
// buttons cycling through choices and buttons opening a "Flyout" column of
// icon choices. Notifies its parent by WM_COMMAND (sent) with codes 0 click,
// 1 right click, 2 press (when asked for) and 0xAA double click. Main thread
// only.
#pragma once

#include <cstdint>

#include "core/base/win32.h"
#include "ui/shorttext.h"

struct ButtBitmap;

enum : WORD { kButtClick = 0, kButtRightClick = 1, kButtPress = 2, kButtDoubleClick = 0xAA };

// Icon strips of one look and the cells of the overlays.
struct ButtImageSet {
  ButtBitmap* normal = nullptr;
  ButtBitmap* hover = nullptr;
  ButtBitmap* pressed = nullptr;
  ButtBitmap* disabled = nullptr;
  int32_t cellWidth = 0, cellHeight = 0;
  int32_t checkedCell = -1, hoverCell = -1, pressedCell = -1;
};

struct Butt {
  HWND window;
  HWND parent;
  HWND flyout = nullptr;
  ShortText caption;
  int32_t enabled = 1;
  int32_t pressed = 0;
  int32_t choice = 0;   // -1: none
  int32_t checked = 0;  // > 0 checked look; < 0 undetermined ("?")
  uint32_t checkedMiddle = 0;
  int32_t toggles = 0;
  int32_t repeats = 0;
  int32_t big = 0;
  int32_t opensFlyout = 0;
  int32_t body = 1;
  int32_t hover = 0;
  int32_t notifiesPress = 0;
  int32_t swallowRelease = 0;
  // Entries below 4096 are icon cells, others texts owned by the button.
  intptr_t* choices = nullptr;
  int32_t choiceCount = 0, choiceCapacity = 0;
  int32_t capture = 0;  // 0 none, 1 left, 2 right button held
  int32_t repeatStarted = 0;
  ButtBitmap* normalImage = nullptr;
  ButtBitmap* hoverImage = nullptr;
  ButtBitmap* pressedImage = nullptr;
  ButtBitmap* disabledImage = nullptr;
  int32_t cellWidth = 0, cellHeight = 0;
  int32_t defaultCell = 0;
  int32_t checkedCell = -1, hoverCell = -1, pressedCell = -1;
  int32_t flyoutHover = 0;
  int32_t flyoutReleasedOnce = 0;
  int32_t flyoutCellWidth = 0, flyoutRowHeight = 0;
  int32_t flyoutMargin = 5;

  static void SetText(Butt* b, const char* text);
  static void Enable(Butt* b, bool enable);
  static void SetImages(Butt* b, const ButtImageSet& set, int defaultCell);
  // Appends a text choice (copied) or an icon cell choice.
  static void AddTextChoice(Butt* b, const char* text);
  static void AddIconChoice(Butt* b, int cell);
  // Removes every choice; the button shows none until one is added.
  static void ClearChoices(Butt* b);
  static void OpenFlyout(Butt* b);
  static void CloseFlyout(Butt* b);
  static LRESULT FlyoutProc(Butt* b, HWND flyout, UINT msg, WPARAM wParam, LPARAM lParam);
  static void FlyoutKey(Butt* b, WPARAM key);
};

// The record of a "Butt" window, or null.
Butt* ButtOf(HWND hwnd);
// A parent's "Butt" shown pressed (latched) or not; repainted only when
// that changes, nothing when the control is not a "Butt".
void SetButtLatched(HWND parent, int id, bool on);

void RegisterButt();
LRESULT ButtWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT FlyoutWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Row y gets M + f (E - M) with f the square of the distance from the middle
// position p (0..1 of the height) to the edge, E the top colour above it and
// the bottom colour below; a flat M with the preference "btn_gradient" off.
void FillButtonGradient(HDC dc, const RECT* rect, COLORREF top, COLORREF middle, COLORREF bottom,
                        double position);

// The timers the buttons run on (auto-repeat, hover check); tests put a
// clock of their own here. Null restores the window timers.
struct ButtTimerService {
  UINT (*set)(HWND hwnd, UINT id, UINT milliseconds);
  BOOL (*kill)(HWND hwnd, UINT id);
};
void SetButtTimerService(const ButtTimerService* service);
