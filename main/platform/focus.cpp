// Focus, capture and activation, and the window notifications of GTK
// (moves, resizes, miniaturising, key-window changes).
#include "platform/view_pvt.h"

#include <initializer_list>
#include <unordered_map>

#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"

namespace {

HWND gFocus = nullptr;
HWND gCapture = nullptr;
HWND gActive = nullptr;
HWND gActivating = nullptr;
HWND gDeactivated = nullptr;
// The window the layer last asked X to focus, until X confirms it.
HWND gRequestedKey = nullptr;

HWND Live(HWND& slot) {
  if (slot && !IsWindow(slot)) slot = nullptr;
  return slot;
}

// The first subview that can take the keyboard, depth first, not descending
// into the views of other window records.
GtkWidget* FirstKeyView(GtkWidget* view) {
  GtkWidget* found = nullptr;
  struct Search {
    GtkWidget** found;
    static void Visit(GtkWidget* child, gpointer data) {
      GtkWidget** out = static_cast<Search*>(data)->found;
      if (*out || MY_IS_VIEW(child) || !gtk_widget_get_visible(child)) return;
      if (gtk_widget_get_can_focus(child) && gtk_widget_is_sensitive(child)) {
        *out = child;
        return;
      }
      if (GTK_IS_CONTAINER(child)) gtk_container_forall(GTK_CONTAINER(child), Visit, data);
    }
  } search{&found};
  if (GTK_IS_CONTAINER(view)) gtk_container_forall(GTK_CONTAINER(view), Search::Visit, &search);
  return found;
}

MacWindow* TopOf(HWND w) { return w && w->parentNSWindow ? TopLevelRecord(w->parentNSWindow) : nullptr; }

// The control each top-level window gave the keyboard to last, for the
// window a closed one leaves the keyboard to.
std::unordered_map<HWND, HWND>& LastFocusOf() {
  static auto& last = *new std::unordered_map<HWND, HWND>();
  return last;
}

void ChangeFocusWindow(HWND newFocus) {
  HWND old = Live(gFocus);
  if (newFocus == old) return;
  gFocus = newFocus;
  if (MacWindow* top = newFocus ? TopOf(newFocus) : nullptr) LastFocusOf()[top] = newFocus;
  RedrawFocusMark(old);
  RedrawFocusMark(newFocus);
  if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(newFocus), 0);
  if (newFocus && IsWindow(newFocus)) SendMessage(newFocus, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
}

// Whether GTK's focus of the window's top-level window lies in its view.
bool GtkFocusIn(HWND hwnd) {
  if (!hwnd->nsView || !hwnd->parentNSWindow) return true;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(hwnd->parentNSWindow));
  return focus && (focus == hwnd->nsView || gtk_widget_is_ancestor(focus, hwnd->nsView));
}

// Gives GTK's focus back to the window the layer's focus names, where
// GTK's own went elsewhere meanwhile (a dialog over it ended, a window
// closed): the keys and what readers are told follow GTK's.
void RealizeFocus(HWND hwnd) {
  if (!hwnd->nsView || !hwnd->parentNSWindow || GtkFocusIn(hwnd)) return;
  GtkWidget* responder = FirstKeyView(hwnd->nsView);
  gtk_window_set_focus(GTK_WINDOW(hwnd->parentNSWindow), responder ? responder : hwnd->nsView);
}

// A control that takes the keyboard where the user sees it: a Tab stop or
// a window inside one (a spinner's typing field), not a panel or a bar.
bool TakesKeyboard(HWND w) {
  for (HWND p = w; p && IsWindow(p) && (p->style & WS_CHILD); p = p->parent) {
    if (IsTabStopWindow(p)) return true;
  }
  return false;
}

}  // namespace

bool IsShownWindow(HWND w) {
  if (!w || !IsWindow(w)) return false;
  HWND p = w;
  for (int depth = 0; p && depth < 64; ++depth, p = p->parent) {
    if (!IsWindow(p) || !(p->style & WS_VISIBLE)) return false;
    if (!(p->style & WS_CHILD)) break;
  }
  // On the screen, GTK maps what the layer shows; a view left unmapped
  // (its GTK parent hidden) is not seen either.
  if (p && p->nsWindow && gtk_widget_get_mapped(p->nsWindow) && w->nsView && !gtk_widget_get_mapped(w->nsView))
    return false;
  return true;
}

HWND FocusShownControl(HWND top, HWND want) {
  if (!top || !IsWindow(top)) return nullptr;
  auto usable = [top](HWND w) {
    return w && IsWindow(w) && TopOf(w) == top && IsShownWindow(w) && IsWindowEnabled(w) && TakesKeyboard(w);
  };
  HWND focus = GetFocus();
  HWND chosen = usable(want) ? want : usable(focus) ? focus : nullptr;
  if (!chosen) {
    auto it = LastFocusOf().find(top);
    if (it != LastFocusOf().end() && usable(it->second)) chosen = it->second;
  }
  if (!chosen) chosen = NextTabStopInWindow(top, nullptr, false);
  if (!chosen) return nullptr;
  if (GetFocus() == chosen) RealizeFocus(chosen);
  else SetFocus(chosen);
  return GetFocus() == chosen ? chosen : nullptr;
}

HWND GetFocus() { return Live(gFocus); }

void FirstResponderChanged(GtkWidget* window, GtkWidget* responder) {
  MacWindow* top = TopLevelRecord(window);
  if (!top) return;
  // GTK lets go of a window's focus widget as it goes (a control destroyed
  // in a window behind): the keyboard stays where it is, in another window.
  HWND focus = Live(gFocus);
  if (!responder && focus && TopOf(focus) != top) return;
  ChangeFocusWindow(ViewWindow(EnclosingView(responder)));
}

HWND SetFocus(HWND hwnd) {
  HWND previous = Live(gFocus);
  if (hwnd && IsWindow(hwnd) && IsWindowEnabled(hwnd)) {
    if (hwnd == previous) {
      // GTK's focus may have gone elsewhere meanwhile: it comes back.
      if (IsShownWindow(hwnd)) RealizeFocus(hwnd);
      return previous;
    }
    // Within the program the focus moves its window to the front, as
    // Win32's does; while another program holds the keyboard (no window
    // of ours is active) it is only noted, never taken, as Win32's
    // foreground lock has it: a panel made at another program's request
    // sets its first control's focus without stealing the keyboard.
    MacWindow* top = TopOf(hwnd);
    if (top && Live(gActive) && top != Live(gActive) && (top->style & WS_VISIBLE)) MakeKeyWindow(top);
    if (!IsWindow(hwnd)) return previous;
    if (hwnd->nsView && hwnd->parentNSWindow) {
      GtkWidget* responder = FirstKeyView(hwnd->nsView);
      if (!responder) responder = hwnd->nsView;
      gtk_window_set_focus(GTK_WINDOW(hwnd->parentNSWindow), responder);
      // GTK reports nothing when it refuses the focus (a hidden or
      // unfocusable widget) or when the widget had it already; the layer's
      // focus names the window all the same.
      if (Live(gFocus) != hwnd) ChangeFocusWindow(hwnd);
    } else {
      ChangeFocusWindow(hwnd);
    }
  } else if (previous) {
    GtkWidget* key = previous->parentNSWindow;
    if (key) gtk_window_set_focus(GTK_WINDOW(key), nullptr);
    ChangeFocusWindow(nullptr);
  }
  return previous;
}

void ForgetFocusWindow(HWND hwnd) {
  if (gFocus == hwnd) gFocus = nullptr;
}

HWND GetCapture() { return Live(gCapture); }

HWND SetCapture(HWND hwnd) {
  HWND previous = gCapture;
  gCapture = hwnd && IsWindow(hwnd) ? hwnd : nullptr;
  if (previous && IsWindow(previous) && previous != gCapture) {
    SendMessage(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(gCapture));
  }
  return previous;
}

BOOL ReleaseCapture() {
  // Cleared before the message, so a handler that releases again ends here.
  HWND previous = gCapture;
  gCapture = nullptr;
  if (previous && IsWindow(previous)) SendMessage(previous, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetActiveWindow() { return Live(gActive); }

HWND SetActiveWindow(HWND hwnd) {
  HWND previous = Live(gActive);
  if (!hwnd || !IsWindow(hwnd)) return previous;
  if (!(hwnd->style & WS_VISIBLE) || ((hwnd->style & WS_CHILD) && !(hwnd->style & WS_POPUP))) {
    return previous;
  }
  gDeactivated = previous;
  gActivating = hwnd;
  MakeKeyWindow(hwnd);
  gDeactivated = nullptr;
  gActivating = nullptr;
  return previous;
}

void MakeKeyWindow(MacWindow* w) {
  if (!w || !IsWindow(w)) return;
  if (w->nsWindow) {
    gRequestedKey = w;
    gtk_window_present(GTK_WINDOW(w->nsWindow));
  }
  if (Live(gActive) == w) return;
  if (gActive) WindowDidResignKey(gActive);
  if (IsWindow(w)) WindowDidBecomeKey(w);
}

void WindowSystemFocusIn(MacWindow* w) {
  HWND requested = Live(gRequestedKey);
  gRequestedKey = nullptr;
  // A late focus change for a window the layer has since moved away from.
  if (requested && requested != w) return;
  if (Live(gActive) == w) return;
  if (gActive) WindowDidResignKey(gActive);
  if (IsWindow(w)) WindowDidBecomeKey(w);
}

void WindowSystemFocusOut(MacWindow* w) {
  if (Live(gActive) == w && !Live(gRequestedKey)) WindowDidResignKey(w);
}

void WindowDidBecomeKey(MacWindow* w) {
  gActive = w;
  SendMessage(w, WM_NCACTIVATE, 1, 0);
  if (!IsWindow(w)) return;
  WPARAM minimised = IsIconic(w) ? 1 : 0;
  SendMessage(w, WM_ACTIVATE, (minimised << 16) + WA_ACTIVE,
              reinterpret_cast<LPARAM>(Live(gDeactivated)));
}

void WindowDidResignKey(MacWindow*) {
  HWND active = Live(gActive);
  gActive = nullptr;
  if (!active) return;
  WPARAM minimised = IsIconic(active) ? 1 : 0;
  SendMessage(active, WM_ACTIVATE, (minimised << 16) + WA_INACTIVE,
              reinterpret_cast<LPARAM>(Live(gActivating)));
}

void ForgetWindowState(MacWindow* w) {
  for (HWND* slot : {&gFocus, &gCapture, &gActive, &gActivating, &gDeactivated, &gRequestedKey}) {
    if (*slot == w) *slot = nullptr;
  }
  LastFocusOf().erase(w);
  for (auto& [top, last] : LastFocusOf())
    if (last == w) last = nullptr;
  ForgetLastActivated(w);
  ForgetMouseDownViews(w);
}

// ---------------------------------------------------------------------------
// Window notifications

namespace {

struct RequestedFrame {
  RECT content;
  gint64 untilUs;
};

const char* kRequestKey = "qm-requested-frame";
constexpr gint64 kRequestLifetimeUs = 500 * 1000;

bool ActualContentRect(MacWindow* w, RECT* out) {
  GtkWidget* window = w->nsWindow;
  GdkWindow* gw = window ? gtk_widget_get_window(window) : nullptr;
  if (!gw || !gtk_widget_get_mapped(window)) return false;
  int x, y;
  gdk_window_get_origin(gw, &x, &y);
  int width = gdk_window_get_width(gw), height = gdk_window_get_height(gw);
  RECT r{x, y, x + width, y + height};
  if ((w->style & WS_CHILD) && w->parent) {
    POINT o{0, 0};
    ClientToScreen(w->parent, &o);
    OffsetRect(&r, -o.x, -o.y);
  }
  *out = r;
  return true;
}

// The size the program last gave a window the user may not resize. Once
// the window manager has applied it, a later size can only be an older
// request coming back (seen when a dialog shrinks just after it is shown),
// so the size is given back, a few times at most per request.
struct FixedSize {
  int width, height, restores;
};
const char* kFixedKey = "qm-fixed-size";
constexpr int kMaxRestores = 3;

void NoteFixedSize(GtkWidget* window, const RECT& content) {
  if (!GTK_IS_WINDOW(window) || gtk_window_get_resizable(GTK_WINDOW(window))) return;
  auto* fixed = new FixedSize{content.right - content.left, content.bottom - content.top, 0};
  g_object_set_data_full(G_OBJECT(window), kFixedKey, fixed, [](gpointer p) { delete static_cast<FixedSize*>(p); });
}

bool RestoreFixedSize(GtkWidget* window, const RECT& actual) {
  auto* fixed = static_cast<FixedSize*>(g_object_get_data(G_OBJECT(window), kFixedKey));
  if (!fixed || fixed->width <= 0 || fixed->height <= 0 || !GTK_IS_WINDOW(window)) return false;
  if (gtk_window_get_resizable(GTK_WINDOW(window))) return false;
  if (actual.right - actual.left == fixed->width && actual.bottom - actual.top == fixed->height) return false;
  if (fixed->restores >= kMaxRestores) return false;
  ++fixed->restores;
  gtk_window_set_default_size(GTK_WINDOW(window), fixed->width, fixed->height);
  gtk_window_resize(GTK_WINDOW(window), fixed->width, fixed->height);
  return true;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

void NoteRequestedFrame(MacWindow* w, const RECT& content) {
  if (!w || !w->nsWindow) return;
  RECT r = content;
  if ((w->style & WS_CHILD) && w->parent) {
    POINT o{0, 0};
    ClientToScreen(w->parent, &o);
    OffsetRect(&r, -o.x, -o.y);
  }
  NoteFixedSize(w->nsWindow, content);
  auto* req = new RequestedFrame{r, g_get_monotonic_time() + kRequestLifetimeUs};
  g_object_set_data_full(G_OBJECT(w->nsWindow), kRequestKey, req,
                         [](gpointer p) { delete static_cast<RequestedFrame*>(p); });
}

void ReadContentRect(MacWindow* w) {
  RECT r;
  if (ActualContentRect(w, &r)) w->clientRect = r;
}

void WindowFrameChanged(MacWindow* w) {
  RECT actual;
  if (!ActualContentRect(w, &actual)) return;
  auto* req = static_cast<RequestedFrame*>(g_object_get_data(G_OBJECT(w->nsWindow), kRequestKey));
  if (req) {
    bool matches = SameRect(req->content, actual);
    bool expired = g_get_monotonic_time() > req->untilUs;
    if (matches || expired) {
      g_object_set_data(G_OBJECT(w->nsWindow), kRequestKey, nullptr);
    }
    if (!matches && !expired) {
      // An older frame the layer has since replaced; but where the window
      // manager took the new place and kept the old size, the size was lost.
      if (req->content.left == actual.left && req->content.top == actual.top) RestoreFixedSize(w->nsWindow, actual);
      return;
    }
    // A loaded window manager may answer past the request's lifetime, and
    // with an older size: a fixed-size window asks for its own again.
    if (!matches && RestoreFixedSize(w->nsWindow, actual)) return;
  } else if (RestoreFixedSize(w->nsWindow, actual)) {
    return;
  }
  RECT old = w->clientRect;
  w->clientRect = actual;
  bool resized = actual.right - actual.left != old.right - old.left ||
                 actual.bottom - actual.top != old.bottom - old.top;
  if (resized) {
    SendMessage(w, WM_SIZE, 0, MAKELPARAM(actual.right - actual.left, actual.bottom - actual.top));
  }
}

void WindowDidMiniaturize(MacWindow* w) {
  SendMessage(w, WM_QUERYOPEN, 0, 0);
  if (IsWindow(w)) w->style |= WS_MINIMIZE;
}

void WindowDidDeminiaturize(MacWindow* w) {
  SendMessage(w, WM_QUERYOPEN, 1, 0);
  if (IsWindow(w)) w->style &= ~WS_MINIMIZE;
}
