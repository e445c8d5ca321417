// Stand-in procedures of the standard classes (DIALOG, STATIC, BUTTON,
// COMBOBOX, msctls_progress32, SCROLLBAR, LISTBOX, EDIT). A dialog answers
// WM_ERASEBKGND itself so its background value (a system colour number, not
// a brush) is never painted.
#include "platform/controls_standin.h"

#include <cstring>

#include "platform/window.h"

namespace {

LRESULT DialogStandInProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_ERASEBKGND) return 0;
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

WNDPROC StandardClassProc(const char* className) {
  if (className && std::strcmp(className, "DIALOG") == 0) return DialogStandInProc;
  return DefWindowProc;
}
