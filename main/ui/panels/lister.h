// "Lister": the program's list box, driven with the list-box messages and
// drawn in the program's colours, with the thin scroll bar of the list-like
// views (its thumb dragged, the track clicked) and panning by the middle
// button. Messages address items by id: in a sorted list an item
// keeps the number of its insertion while its position changes; in an
// unsorted list ids are positions. Deleting an item moves the ids above it
// down by one, so ids stay unique and in insertion order. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/str.h"
#include "core/base/win32.h"
#include "ui/rscroll.h"

struct ListerItem {
  int32_t id;
  int32_t itemData = -1;
  Str text;
  HBRUSH brush = nullptr;  // drawn instead of the background and highlight
};

struct Lister : RScroll {
  Lister(HWND list, HWND owner, int32_t noSel, int32_t isSorted)
      : window(list), parent(owner), noSelection(noSel), sorted(isSorted) {}

  // The scroll bar's answers: positions in pixels, a page of whole rows.
  int ScrollPosition() override { return scrollY; }
  int VisibleHeight() override { return itemHeight * visibleRows; }
  int RebuildContentHeight() override { return ContentHeight(); }
  int ContentHeight() override { return itemHeight * Count(); }
  int ScrollStep() override { return itemHeight; }
  RECT StripRect() override;
  void SetScrollPosition(int position) override { scrollY = position; }
  void RedrawNow() override;

  HWND window;
  HWND parent;
  int32_t noSelection;
  int32_t sorted;
  int32_t selection = -1;
  std::vector<ListerItem*> items;
  int32_t barWidth = 12;
  int32_t visibleRows = 0;
  int32_t itemHeight = 28;
  int32_t clientHeight = 0;
  int32_t xOffset = 0;
  int32_t scrollY = 0;
  int32_t mouseMode = 0;  // 0 none, 1 selecting, 2 panning
  HCURSOR savedCursor = nullptr;
  POINT panStart{};
  int32_t panStartX = 0, panStartY = 0;

  int Count() const { return static_cast<int>(items.size()); }
  // The position of the item an argument names, -1 when none.
  int PositionOf(int id) const;

  static int AddString(Lister* l, const char* text);
  // The rows a text takes in the list's width, in the font it is drawn in:
  // broken after the last blank that fits, or inside a word wider than a
  // row. Each row keeps its blanks, so the rows joined are the text again.
  // A list with no width yet takes the text as one row.
  static void BreakToRows(Lister* l, const char* text, std::vector<Str>& rows);
  static int GetItemData(Lister* l, int id);
  static int ItemAtCursor(Lister* l);
  static void ResetContent(Lister* l);
};

// The record of a "Lister" window, or null.
Lister* ListerOf(HWND hwnd);

void RegisterLister();
// The cursor wrap at the display's edge that a middle-button pan goes on
// through (the main window's, a library the assistant's lists do without);
// start-up installs it, null: the pan stops at the edge.
extern int (*TheListerCursorWrap)(HWND window, int flags, LPARAM point, int* xRef, int* yRef);
LRESULT ListerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
