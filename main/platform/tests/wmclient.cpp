/*
 * Asks the window manager about test windows through properties it publishes, most of them on the
 * root window, and sends it close requests. A query turns the HWND into an X window id and looks
 * that id up in a newly read list. Nothing is cached, so tests can poll a query until its answer
 * changes. Without an X11 display the queries answer false or -1.
 */
#include "platform/tests/wmclient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <vector>

#include "platform/macwindow.h"

namespace {

Display* XDisplay() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_xdisplay(display) : nullptr;
}

// Returns 0 while the toplevel has no GDK window yet; callers treat 0 as no match.
Window XidOf(HWND hwnd) {
  GtkWidget* top = hwnd ? hwnd->parentNSWindow : nullptr;
  GdkWindow* window = top ? gtk_widget_get_window(top) : nullptr;
  return window ? GDK_WINDOW_XID(window) : 0;
}

// A root window property of 32-bit items (windows or cardinals).
std::vector<unsigned long> RootList(const char* name, Atom type) {
  std::vector<unsigned long> items;
  Display* xd = XDisplay();
  if (!xd) return items;
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(xd, DefaultRootWindow(xd), XInternAtom(xd, name, False), 0, 4096, False, type,
                         &actual, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    // Xlib delivers format 32 items as longs, even where a long has 64 bits, so the cast must not
    // be to a 32-bit type.
    const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  if (data) XFree(data);
  return items;
}

int IndexIn(const std::vector<unsigned long>& list, Window w) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (w && list[i] == w) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

bool WindowManagerRunning() { return !RootList("_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty(); }

bool ManagedByWindowManager(HWND hwnd) { return IndexIn(RootList("_NET_CLIENT_LIST", XA_WINDOW), XidOf(hwnd)) >= 0; }

bool StackedAbove(HWND above, HWND below) {
  // Bottom to top.
  const std::vector<unsigned long> order = RootList("_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  const int a = IndexIn(order, XidOf(above)), b = IndexIn(order, XidOf(below));
  // With the owner at index 2 and its panel at 5, the panel is above. False can also mean that
  // either window is unlisted.
  return a >= 0 && b >= 0 && a > b;
}

bool ActiveInWindowManager(HWND hwnd) {
  const std::vector<unsigned long> active = RootList("_NET_ACTIVE_WINDOW", XA_WINDOW);
  // The property may hold 0 when no window is active, which would otherwise equal the id of an
  // unrealized window.
  return !active.empty() && active[0] == XidOf(hwnd) && XidOf(hwnd) != 0;
}

bool CloseByWindowManager(HWND hwnd) {
  Display* xd = XDisplay();
  const Window w = XidOf(hwnd);
  if (!xd || !w) return false;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(xd, "_NET_CLOSE_WINDOW", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = CurrentTime;
  ev.xclient.data.l[1] = 2;  // source: a pager or a user's tool
  // True means only that the request was sent; the window closes later, if at all.
  XSendEvent(xd, DefaultRootWindow(xd), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(xd);
  return true;
}

int WindowManagerWorkAreaTop() {
  const std::vector<unsigned long> area = RootList("_NET_WORKAREA", XA_CARDINAL);
  return area.size() >= 4 ? static_cast<int>(area[1]) : -1;
}

bool FrameTopOnScreen(HWND hwnd, int* top) {
  Display* xd = XDisplay();
  const Window w = XidOf(hwnd);
  if (!xd || !w) return false;
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long extentTop = -1;
  if (XGetWindowProperty(xd, w, XInternAtom(xd, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL, &actual,
                         &format, &count, &after, &data) == Success &&
      data && format == 32 && count == 4) {
    // The extents are ordered left, right, top, bottom.
    extentTop = reinterpret_cast<const long*>(data)[2];
  }
  if (data) XFree(data);
  if (extentTop < 0) return false;
  int x, y;
  Window child;
  // A client origin at y 132 under a 24 pixel title bar gives 108.
  XTranslateCoordinates(xd, w, DefaultRootWindow(xd), 0, 0, &x, &y, &child);
  *top = y - static_cast<int>(extentTop);
  return true;
}
