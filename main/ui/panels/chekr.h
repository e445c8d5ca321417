// "Chekr": the program's check boxes and radio buttons, a 13-pixel glyph
// beside one line of caption, speaking the button protocol (BM_GETCHECK,
// BM_SETCHECK, BM_CLICK, WM_COMMAND / BN_CLICKED to the parent). The low
// four bits of the window style choose what a click does; BS_LEFTTEXT puts
// the glyph at the right. Main thread only.
#pragma once

#include <cstdint>

#include "core/base/win32.h"
#include "ui/shorttext.h"

struct Chekr {
  HWND window;
  HWND parent;
  int32_t check;  // 0 unchecked, 1 checked, 2 indeterminate
  ShortText caption;
  uint32_t style;
  RECT client, glyph, text;

  // Clears the other automatic radio buttons of the window's group.
  static void ClearRadioGroup(HWND window);
};

// The record of a "Chekr" window, or null.
Chekr* ChekrOf(HWND hwnd);

void RegisterChekr();
LRESULT ChekrWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
