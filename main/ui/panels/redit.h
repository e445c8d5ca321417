// "REdit": the single-line text entry of panels and dialogs. It wraps a
// standard EDIT child, keeps the committed text and tells its parent with
// kREditChanged whenever the user changed it, so panels write values at
// once. Main thread only.
#pragma once

#include "core/base/str.h"
#include "core/base/win32.h"

constexpr UINT kREditChanged = 1471;    // to the parent: wParam the id, lParam the REdit
constexpr UINT kREditReturn = 1472;     // from the child: Return pressed
constexpr UINT kREditSetNotify = 3860;  // lParam the text: set it and notify the parent

struct REdit {
  HWND window;
  HWND edit = nullptr;
  HWND parent;
  Str text;
  WNDPROC editProc = nullptr;
  // Set: the parent hears of a change only when editing ends (Return or
  // leaving the field), not at every keystroke.
  int reportsAtEnd = 0;

  // Replaces the committed text and the field's; the parent is not told.
  static void SetText(REdit* r, const char* text);
};

// The record of a "REdit" window, or null.
REdit* REditOf(HWND hwnd);

void RegisterREdit();
LRESULT REditWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// For view procedures with each mouse message: moves the keyboard focus to
// the view, but a mere move does not take it from a text field.
void GrabFocusOnMouse(HWND hwnd, UINT msg);
