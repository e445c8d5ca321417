#include "ui/dlgowner.h"

#include "core/base/globals.h"
#include "platform/geometry.h"
#include "platform/macwindow.h"
#include "platform/view.h"
#include "platform/window.h"

namespace {
bool OwnedByMain(HWND w) {
  for (HWND o = w; o; o = GetWindow(o, GW_OWNER)) {
    if (o == MainWindow) return true;
  }
  return false;
}
}  // namespace

HWND GetDialogOwner() {
  HWND active = GetActiveWindow();
  if (active) {
    if (active != MainWindow && MainWindow && IsWindowEnabled(MainWindow) &&
        GetWindow(active, GW_OWNER) == MainWindow)
      return MainWindow;
    return active;
  }
  if (!MainWindow) return nullptr;
  // Top-level windows are the desktop's children, frontmost first: the
  // first enabled one in front of the main window that it owns wins.
  for (HWND w = GetDesktopWindow()->firstChild; w && w != MainWindow; w = w->nextSibling) {
    if (IsWindowEnabled(w) && OwnedByMain(w)) return w;
  }
  return MainWindow;
}
