// The tabs of the preprocessor window: which dialog template, procedure and
// title each tab index (and for the lens-type tab, each pre-lens type)
// stands for.
#pragma once

#include "core/base/win32.h"

struct PrepTabInfo {
  const char* title;
  int templateId;
  DLGPROC proc;
};

// Tab index 0 to 9; the lens-type tab (6) by the pre-lens type, a type
// outside 1 to 12 giving the classic lens tab.
PrepTabInfo PrepTabFor(int index, int preLensType);

// The tab procedures: the image tabs (prepuiimagetabs.cpp), the lens tabs
// (prepuilenstabs.cpp) and the stabiliser and output tabs (prepuistabtabs.cpp).
INT_PTR RezTabProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR FilteringTabProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR ColorTabProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CroppingTabProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR StabilizeTabProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR LensTabProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR AdjustTabProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR OutputTabProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR RoiTabProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR ClassicLensTabProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR Rad4LensTabProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR Ana6LensTabProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR ModernLensTabProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR Ana6MLensTabProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR FishLensTabProc(HWND, UINT, WPARAM, LPARAM);

// Lays out the rows of the anamorphic parameter tabs for the window's page;
// the tab runs it on opening and the page buttons after a page change.
void Ana6LensLayoutPage(HWND tab);
void Ana6MLensLayoutPage(HWND tab);
