/*
 * Fakes keyboard and mouse input through XTest on GDK's own X connection, and opens separate
 * connections where a test needs another client. The input functions send their requests and
 * return without waiting for the program to handle them, so a caller must run the main loop before
 * it looks for an effect. The second client and the bell watch are heap objects the caller owns
 * and must hand to their closing functions.
 */
#include "platform/tests/xinput.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/macwindow.h"

namespace {

// Null stands for no display, a display that is not X11, or a server without XTest, so callers
// need one test. The connection is borrowed from GDK and must not be closed.
Display* XTestDisplay() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  Display* xd = gdk_x11_display_get_xdisplay(display);
  int eventBase, errorBase, major, minor;
  return XTestQueryExtension(xd, &eventBase, &errorBase, &major, &minor) ? xd : nullptr;
}

}  // namespace

bool FakeKey(HWND hwnd, unsigned long keysym, bool control) {
  return FakeKeyToGtkWindow(hwnd ? hwnd->parentNSWindow : nullptr, keysym, control);
}

bool FakeKeyToGtkWindow(void* top, unsigned long keysym, bool control) {
  Display* xd = XTestDisplay();
  GdkWindow* window = top ? gtk_widget_get_window(static_cast<GtkWidget*>(top)) : nullptr;
  if (!xd || !window) return false;
  // Fake keys go to whichever window has the focus, so the focus request precedes them on the same
  // connection, and the server handles the two in that order.
  XSetInputFocus(xd, GDK_WINDOW_XID(window), RevertToParent, CurrentTime);
  KeyCode ctrl = XKeysymToKeycode(xd, XK_Control_L);
  KeyCode code = XKeysymToKeycode(xd, keysym);
  if (control) XTestFakeKeyEvent(xd, ctrl, True, CurrentTime);
  XTestFakeKeyEvent(xd, code, True, CurrentTime);
  XTestFakeKeyEvent(xd, code, False, CurrentTime);
  // Control is released after the key, so that both the press and the release of the key carry the
  // modifier.
  if (control) XTestFakeKeyEvent(xd, ctrl, False, CurrentTime);
  XFlush(xd);
  return true;
}

bool FakeClickAt(int x, int y) {
  Display* xd = XTestDisplay();
  if (!xd) return false;
  // A button event happens where the pointer is, so the move comes first. Screen -1 means the
  // screen the pointer is on now.
  XTestFakeMotionEvent(xd, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(xd, 1, True, CurrentTime);
  XTestFakeButtonEvent(xd, 1, False, CurrentTime);
  XFlush(xd);
  return true;
}

bool FakeMotionTo(int x, int y) {
  Display* xd = XTestDisplay();
  if (!xd) return false;
  XTestFakeMotionEvent(xd, -1, x, y, CurrentTime);
  XFlush(xd);
  return true;
}

bool UseKeyboardLayout(const char* layout, unsigned long probe) {
  Display* xd = XTestDisplay();
  if (!xd) return false;
  const std::string command = std::string("timeout 20 setxkbmap -layout ") + layout;
  if (std::system(command.c_str()) != 0) return false;
  // The key of `probe` as a fresh client of the server sees it now.
  Display* fresh = XOpenDisplay(nullptr);
  if (!fresh) return false;
  // Xlib caches the keymap per connection, so only a new connection is sure to show the layout
  // just set. Choose a `probe` whose key moves between the layouts, such as 'z' from us to de;
  // otherwise the test below can pass before the change has arrived.
  const KeyCode wanted = XKeysymToKeycode(fresh, probe);
  XCloseDisplay(fresh);
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (g_get_monotonic_time() < deadline) {
    // The keymap notices reach this client as events, so the pending ones are handled before each
    // look at the two keymaps.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    const bool gdkFollows = gdk_keymap_get_entries_for_keyval(keymap, static_cast<guint>(probe), &keys, &n) && n > 0 &&
                            keys[0].keycode == wanted;
    g_free(keys);
    if (gdkFollows && XKeysymToKeycode(xd, probe) == wanted) return true;
    g_usleep(10000);
  }
  return false;
}

bool FakeButton(int button, bool down) {
  Display* xd = XTestDisplay();
  if (!xd) return false;
  // Press and release are separate calls; a button pressed here stays down on the server until a
  // call with `down` false.
  XTestFakeButtonEvent(xd, static_cast<unsigned>(button), down ? True : False, CurrentTime);
  XFlush(xd);
  return true;
}

bool FakeKeyTransition(unsigned long keysym, bool down) {
  Display* xd = XTestDisplay();
  // Key code 0 stands both for no display and for a keysym that no key of the layout produces.
  KeyCode code = xd ? XKeysymToKeycode(xd, keysym) : 0;
  if (!code) return false;
  XTestFakeKeyEvent(xd, code, down ? True : False, CurrentTime);
  XFlush(xd);
  return true;
}

struct OtherClient {
  Display* display;
  Window window;
};

OtherClient* OpenClientTakingFocus() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return nullptr;
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 500, 400, 50, 50, 0, 0, 0);
  // Selected before the window is mapped, or the MapNotify awaited below could be missed.
  XSelectInput(d, w, StructureNotifyMask);
  XMapWindow(d, w);
  // A window must be viewable to take the focus; waited for 2 s at most.
  bool mapped = false;
  for (int i = 0; i < 200 && !mapped; ++i) {
    while (XPending(d) && !mapped) {
      XEvent e;
      XNextEvent(d, &e);
      mapped = e.type == MapNotify;
    }
    if (!mapped) usleep(10000);
  }
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  return new OtherClient{d, w};
}

void GiveFocusBack(OtherClient* other, HWND hwnd) {
  GtkWidget* top = hwnd ? hwnd->parentNSWindow : nullptr;
  GdkWindow* window = top ? gtk_widget_get_window(top) : nullptr;
  if (!other || !window) return;
  XSetInputFocus(other->display, GDK_WINDOW_XID(window), RevertToParent, CurrentTime);
  XSync(other->display, False);
}

void CloseClient(OtherClient* other) {
  if (!other) return;
  // Closing the connection also makes the server destroy the client's window.
  XCloseDisplay(other->display);
  delete other;
}

// `xkbEvent` is the one event code that all keyboard extension events share; the kind is in
// `xkb_type`. `rung` is a running total.
struct BellWatch {
  Display* display;
  int xkbEvent;
  int rung = 0;
};

BellWatch* WatchBells() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return nullptr;
  int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(d, &opcode, &event, &error, &major, &minor) ||
      !XkbSelectEvents(d, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask)) {
    XCloseDisplay(d);
    return nullptr;
  }
  // The round trip makes sure the server has the selection before the caller rings anything.
  XSync(d, False);
  return new BellWatch{d, event};
}

int BellsRung(BellWatch* watch) {
  if (!watch) return -1;
  // The program's own requests reach the server before this round trip.
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
  // This second round trip brings the bell notices into the watch's own queue. The count is not
  // reset: two beeps, then one more, answer 2 and then 3.
  XSync(watch->display, False);
  while (XPending(watch->display)) {
    XEvent e;
    XNextEvent(watch->display, &e);
    if (e.type == watch->xkbEvent && reinterpret_cast<XkbAnyEvent*>(&e)->xkb_type == XkbBellNotify) watch->rung++;
  }
  return watch->rung;
}

void EndBellWatch(BellWatch* watch) {
  if (!watch) return;
  XCloseDisplay(watch->display);
  delete watch;
}
