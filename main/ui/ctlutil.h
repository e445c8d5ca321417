// Small pieces the program's own controls share.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/win32.h"

// Invalidates and paints at once; nothing for a null window.
void RepaintNow(HWND hwnd);
// WM_COMMAND (sent) to the parent: wParam the control's id | code << 16.
void NotifyCommand(HWND control, HWND parent, WORD code);
// `rings` nested one-pixel frames inside (0, 0)-(w - 1, h - 1).
void DrawFrames(HDC dc, HPEN pen, int w, int h, int rings);
// Whether the point of the mouse message (lParam, client coordinates of
// `from`) lies over the client area of `over`.
bool PointOver(HWND from, LPARAM lParam, HWND over);
// The wheel delta of wParam, negated with the preference "reverseWheel".
int WheelDelta(WPARAM wParam);
// Of a pop-up's window procedure: at WM_CREATE keeps the creation
// parameter as the pop-up's record; answers the record (null when none or
// before then).
void* PopupRecord(HWND hwnd, UINT msg, LPARAM lParam);
// Registers a control's window class with the application's arrow cursor.
void RegisterControlClass(const char* name, WNDPROC proc, UINT style, HBRUSH background);

// Deletes the item at position p of a list whose items carry ids. The ids
// above the deleted one move down, so they stay unique, dense and in
// insertion order (and an unsorted list's ids stay its positions); a
// selection at or after p moves up by one, to -1 from 0.
template <class Item>
void DeleteListItem(std::vector<Item*>* items, int p, int32_t* selection) {
  const int32_t id = (*items)[p]->id;
  delete (*items)[p];
  items->erase(items->begin() + p);
  for (Item* item : *items) {
    if (item->id > id) --item->id;
  }
  if (*selection >= p) --*selection;
  if (*selection < -1) *selection = -1;
}

// The position of the item an argument names: in a sorted list the item
// with that id, in an unsorted one the argument itself; -1 when none.
template <class Item>
int PositionOfListId(const std::vector<Item*>& items, bool sorted, int id) {
  const int count = static_cast<int>(items.size());
  if (!sorted) return id >= 0 && id < count ? id : -1;
  for (int i = 0; i < count; ++i) {
    if (items[i]->id == id) return i;
  }
  return -1;
}
