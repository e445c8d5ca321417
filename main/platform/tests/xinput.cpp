#include "platform/tests/xinput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "platform/macwindow.h"

namespace {

Display* XTestDisplay() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  Display* xd = gdk_x11_display_get_xdisplay(display);
  int eventBase, errorBase, major, minor;
  return XTestQueryExtension(xd, &eventBase, &errorBase, &major, &minor) ? xd : nullptr;
}

}  // namespace

bool FakeKey(HWND hwnd, unsigned long keysym, bool control) {
  Display* xd = XTestDisplay();
  GtkWidget* top = hwnd ? hwnd->parentNSWindow : nullptr;
  GdkWindow* window = top ? gtk_widget_get_window(top) : nullptr;
  if (!xd || !window) return false;
  XSetInputFocus(xd, GDK_WINDOW_XID(window), RevertToParent, CurrentTime);
  KeyCode ctrl = XKeysymToKeycode(xd, XK_Control_L);
  KeyCode code = XKeysymToKeycode(xd, keysym);
  if (control) XTestFakeKeyEvent(xd, ctrl, True, CurrentTime);
  XTestFakeKeyEvent(xd, code, True, CurrentTime);
  XTestFakeKeyEvent(xd, code, False, CurrentTime);
  if (control) XTestFakeKeyEvent(xd, ctrl, False, CurrentTime);
  XFlush(xd);
  return true;
}

bool FakeClickAt(int x, int y) {
  Display* xd = XTestDisplay();
  if (!xd) return false;
  XTestFakeMotionEvent(xd, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(xd, 1, True, CurrentTime);
  XTestFakeButtonEvent(xd, 1, False, CurrentTime);
  XFlush(xd);
  return true;
}
