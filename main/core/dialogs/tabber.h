#pragma once
// The "Tabber" window class: a horizontal strip of text tabs answering the
// part of the standard tab control the program uses. Tabs are only ever
// appended; the parent hears of a selection by the user (and of TCM_SETCURSEL
// with lParam 1) through WM_NOTIFY with code TCN_SELCHANGE.

#include "core/base/win32.h"

#define TCM_GETITEMCOUNT 0x1304
#define TCM_INSERTITEM 0x1307  // lParam: the TCITEM whose pszText is copied
#define TCM_GETCURSEL 0x130B
#define TCM_SETCURSEL 0x130C   // wParam: the index; lParam 1: notify the parent
#define TCN_SELCHANGE (-551)
#define TCIF_TEXT 0x0001

struct TCITEM {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};

// Registers the class "Tabber"; called once at start-up.
void RegisterTabber();
LRESULT TabberWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
