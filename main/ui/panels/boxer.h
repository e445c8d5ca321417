// "Boxer": the program's drop-down list, a flat box showing the current
// choice with an arrow, opening a "BoxerUp" pop-up list. Driven with the
// combo-box messages; notifies CBN_SELCHANGE, CBN_EDITCHANGE (after a
// rename) and CBN_DROPDOWN (before the list opens and before each wheel
// step, so the owner can fill it). In a sorted list every item keeps a
// stable id that the messages use in place of positions; deleting an item
// moves the ids above it down by one, so ids stay unique and in insertion
// order. The dropped list scrolls with the thin bar of the list-like views
// (RScroll). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/str.h"
#include "core/base/win32.h"
#include "ui/rscroll.h"
#include "ui/shorttext.h"

constexpr UINT WMU_WHEEL = 0xF00;  // wheel over a closed box, from the main window
constexpr int32_t kNoSwatch = static_cast<int32_t>(0x80000000u);

struct BoxerItem {
  int32_t id;
  Str text;
  int32_t swatch = kNoSwatch;  // 0x00BBGGRR
};

struct Boxer : RScroll {
  Boxer(HWND box, HWND owner) : window(box), parent(owner) {}

  // The dropped list's bar: positions in pixels, a page of whole rows. The
  // box holds the mouse for its list, so the bar takes no capture.
  int ScrollPosition() override { return scrollPos; }
  int VisibleHeight() override { return rowHeight * visibleRows; }
  int RebuildContentHeight() override { return ContentHeight(); }
  int ContentHeight() override { return rowHeight * Count(); }
  int ScrollStep() override { return rowHeight; }
  RECT StripRect() override;
  void SetScrollPosition(int position) override { scrollPos = position; }
  void RedrawNow() override;
  int NeedsCapture() override { return 0; }

  HWND window;
  HWND parent;
  HWND list = nullptr;
  int32_t sorted = 0;
  int32_t selection = 0;
  std::vector<BoxerItem*> items;
  ShortText displayed;
  int32_t barWidth = 12;
  int32_t visibleRows = 0;
  int32_t rowHeight = 1;
  int32_t highlight = -1;
  int32_t releasedOnce = 0;
  int32_t scrollPos = 0;
  int32_t repaintPending = 0;
  int32_t barPress = 0;  // the press on the list went to the bar

  int Count() const { return static_cast<int>(items.size()); }
  // The position an argument names (an id in sorted lists), -1 when none.
  int PositionOf(int arg) const;

  static int AddString(Boxer* b, const char* text, int32_t swatch = kNoSwatch);
  static int InsertString(Boxer* b, const char* text, int position);
  static void SetSelection(Boxer* b, int arg);
  static void SelectNotify(Boxer* b, int position);
  static void ResetContent(Boxer* b);
  static void GetSelText(Boxer* b, Str* out);
  static void SetItemData(Boxer* b, int arg, int32_t colour);
  static void OpenList(Boxer* b);
  static void CloseList(Boxer* b);
  static void EditName(Boxer* b);
  static LRESULT ListProc(Boxer* b, HWND list, UINT msg, WPARAM wParam, LPARAM lParam);
};

// The record of a "Boxer" window, or null.
Boxer* BoxerOf(HWND hwnd);

// The name dialog the rename of the current choice runs: true when it ended
// with OK, the text edited in place. Installed at start-up; without it the
// text part cannot be renamed.
typedef bool (*BoxerNameEditor)(HWND owner, const char* title, Str* text);
void SetBoxerNameEditor(BoxerNameEditor editor);

void RegisterBoxer();
LRESULT BoxerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT BoxerUpWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
