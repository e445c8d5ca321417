// Window geometry and visibility: keeps clientRect, frameInsets, restoreRect
// and the WS_VISIBLE, WS_MINIMIZE, WS_MAXIMIZE and WS_DISABLED bits in step
// with what GTK shows.
#include "platform/geometry.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "platform/macwindow.h"
#include "platform/menu_pvt.h"
#include "platform/view_pvt.h"
#include "platform/window.h"

namespace {

// Converts between window, client and screen rectangles and carries out moving, sizing, showing,
// enabling and activation. `clientRect` is in the parent's client coordinates for a WS_CHILD
// window with a parent, else in screen coordinates; the window rectangle is derived from it by
// adding frame insets, whose top is negative under a title bar. MoveWindow and ShowWindow work out
// a target and flags and pass them to SetWindowPos, which updates the record and the native window
// between the messages it sends. A handler may destroy the window, so IsWindow is asked again
// after such messages.
int gMainScreenHeight = 0;
// Compared by address in ActivateTopWindow, so ForgetLastActivated has to clear it when its window
// goes; a new window at the same address would otherwise pass for the active one.
HWND gLastActivated = nullptr;

// WS_CAPTION is two bits, one of them WS_BORDER, so a plain non-zero test would take a merely
// bordered window for a titled one.
bool HasBothCaptionBits(uint32_t style) { return (style & WS_CAPTION) == WS_CAPTION; }

// Turns style bits into the frame features that decide the insets; 0 means no frame. WS_CHILD
// overrides the rest, and a tool window gets a title bar even without WS_CAPTION.
int StyleMask(uint32_t style, uint32_t exStyle, bool useExStyle) {
  if (style & WS_CHILD) return 0;
  if (useExStyle && (exStyle & WS_EX_TOOLWINDOW)) {
    int mask = kMaskTitled | kMaskClosable | kMaskUtility;
    if (style & WS_THICKFRAME) mask |= kMaskResizable;
    if (style & WS_MINIMIZEBOX) mask |= kMaskMiniaturizable;
    return mask;
  }
  if (!HasBothCaptionBits(style)) return 0;
  int mask = kMaskTitled | kMaskClosable;
  if (style & WS_POPUP) mask |= kMaskUtility;
  if (style & WS_THICKFRAME) mask |= kMaskResizable;
  if (style & WS_MINIMIZEBOX) mask |= kMaskMiniaturizable;
  return mask;
}

// Through child links only: the `parent` of a top-level window is its
// owner, and an owned window (a modal dialog of a window that it disables)
// is no descendant of it.
bool IsSelfOrDescendant(HWND ancestor, HWND w) {
  for (HWND p = w; p; p = (p->style & WS_CHILD) ? p->parent : nullptr) {
    if (p == ancestor) return true;
  }
  return false;
}

// The origin of the window's client area in screen coordinates.
POINT ClientOrigin(HWND hwnd) {
  RECT r;
  GetWindowRect(hwnd, &r);
  // Subtracting an inset moves inwards: a window top of 100 with an inset of -28 puts the client
  // area at 128. GetWindowRect works from the styles and this line from the stored insets, so the
  // two agree while `frameInsets` matches the styles; SWP_FRAMECHANGED refreshes it.
  return POINT{r.left - hwnd->frameInsets.left, r.top - hwnd->frameInsets.top};
}

bool HasParentCoordinates(HWND w) { return (w->style & WS_CHILD) && w->parent; }

// The window rectangle in the coordinates SetWindowPos works in: the parent's
// client coordinates for a window with WS_CHILD, else the screen's.
RECT WindowRectInParent(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  if (HasParentCoordinates(w)) ScreenRectToClient(w->parent, &r);
  return r;
}

int LevelOf(HWND w) { return w->nsWindow ? WindowLevel(w->nsWindow) : kLevelNormal; }

// Front-to-back order of the top-level windows: before the first window
// whose level is not above this one's.
void ReinsertInActivationOrder(HWND w) {
  MacWindow* desktop = DesktopRecord();
  // Unlinked first, or the window would be in the list twice and the links could form a loop.
  UnlinkChild(desktop, w);
  int level = LevelOf(w);
  // `link` is the address of the pointer to rewrite, so the front of the list needs no special
  // case. With levels 3, 0, 0 in the list, a window of level 0 goes in second.
  HWND* link = &desktop->firstChild;
  while (*link && LevelOf(*link) > level) link = &(*link)->nextSibling;
  w->nextSibling = *link;
  *link = w;
}

// A move of a titled top-level window keeps its title bar on the work area.
void KeepTitleBarReachable(HWND w, WINDOWPOS* wp) {
  RECT insets{0, 0, 0, 0};
  AdjustWindowRectEx(&insets, w->style, FALSE, w->exStyle);
  POINT origin{0, 0};
  if (HasParentCoordinates(w)) origin = ClientOrigin(w->parent);
  RECT screen{wp->x + origin.x, wp->y + origin.y, wp->x + origin.x + wp->cx, wp->y + origin.y + wp->cy};
  const RECT placed = TitleBarOnWorkArea(screen, insets);
  // Adding the shift, not the placed corner, keeps x and y in the coordinates they came in, the
  // parent's or the screen's.
  wp->x += placed.left - screen.left;
  wp->y += placed.top - screen.top;
}

}  // namespace

int MainScreenHeight() { return gMainScreenHeight; }
void SetMainScreenHeight(int height) { gMainScreenHeight = height; }

BOOL SetRect(RECT* r, int left, int top, int right, int bottom) {
  if (!r) return FALSE;
  *r = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL OffsetRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}

BOOL PtInRect(const RECT* r, POINT pt) {
  // The right and bottom edges lie outside, so adjoining rectangles do not share a point.
  return r && pt.x >= r->left && pt.x < r->right && pt.y >= r->top && pt.y < r->bottom;
}

BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }

// The insets are signed: adding them grows the rectangle outwards, and a rectangle of zeros comes
// back as the insets themselves. The unnamed menu argument has no effect.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle) {
  if (!rect) return FALSE;
  RECT f = FrameInsetsForMask(StyleMask(style, exStyle, true));
  rect->left += f.left;
  rect->top += f.top;
  rect->right += f.right;
  rect->bottom += f.bottom;
  return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL) {
  if (!rect) return FALSE;
  RECT f = FrameInsetsForMask(StyleMask(style, 0, false));
  rect->left += f.left;
  rect->top += f.top;
  rect->right += f.right;
  rect->bottom += f.bottom;
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  if (!IsWindow(hwnd)) {
    *rect = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *rect = hwnd->clientRect;
  AdjustWindowRectEx(rect, hwnd->style, FALSE, hwnd->exStyle);
  // Adds the client origin of one parent after another: a child at (10, 20) in a parent whose
  // client area is at (100, 200) lands at (110, 220). The walk ends at the first window without
  // WS_CHILD, whose rectangle is already in screen coordinates.
  for (HWND w = hwnd; (w->style & WS_CHILD) && w->parent; w = w->parent) {
    OffsetRect(rect, w->parent->clientRect.left, w->parent->clientRect.top);
  }
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  if (!IsWindow(hwnd)) {
    *rect = RECT{0, 0, 0, 0};
    return FALSE;
  }
  const RECT& c = hwnd->clientRect;
  *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
  if (!IsWindow(hwnd) || !pt) return FALSE;
  POINT o = ClientOrigin(hwnd);
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  if (!IsWindow(hwnd) || !pt) return FALSE;
  POINT o = ClientOrigin(hwnd);
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

BOOL ClientRectToScreen(HWND hwnd, RECT* rect) {
  if (!IsWindow(hwnd) || !rect) return FALSE;
  POINT o = ClientOrigin(hwnd);
  return OffsetRect(rect, o.x, o.y);
}

BOOL ScreenRectToClient(HWND hwnd, RECT* rect) {
  if (!IsWindow(hwnd) || !rect) return FALSE;
  POINT o = ClientOrigin(hwnd);
  return OffsetRect(rect, -o.x, -o.y);
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  // A null or dead window stands for the screen. With `from` at (100, 50) and `to` at (30, 20),
  // the point (5, 5) becomes (75, 35).
  POINT a = from && IsWindow(from) ? ClientOrigin(from) : POINT{0, 0};
  POINT b = to && IsWindow(to) ? ClientOrigin(to) : POINT{0, 0};
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += a.x - b.x;
    points[i].y += a.y - b.y;
  }
  return 0;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  if (!IsWindow(hwnd)) return FALSE;
  MacWindow* w = hwnd;

  // The child list and the native stacking change together, because SearchAt goes by the list and
  // could otherwise hit a window other than the one seen in front.
  if (!(flags & SWP_NOZORDER) && w->parent) {
    MacWindow* holder = ListHolder(w);
    if (insertAfter == HWND_TOP && holder->firstChild != w) {
      UnlinkChild(holder, w);
      PushFrontChild(holder, w);
      if (w->nsWindow) {
        OrderFront(w->nsWindow, false);
      } else if (w->nsView) {
        OrderViewFront(w->nsView);
      }
    } else if (insertAfter == HWND_BOTTOM && w->nextSibling) {
      UnlinkChild(holder, w);
      AppendChild(holder, w);
      if (w->nsWindow) {
        OrderBack(w->nsWindow);
      } else if (w->nsView) {
        OrderViewBack(w->nsView);
      }
    } else if (insertAfter != HWND_TOP && insertAfter != HWND_BOTTOM && insertAfter != w && IsWindow(insertAfter) &&
               insertAfter->parent == w->parent && ListHolder(insertAfter) == holder && !w->nsWindow &&
               insertAfter->nextSibling != w) {
      // Just below a sibling child: next after it in the child order (which
      // Tab follows), drawn behind it.
      UnlinkChild(holder, w);
      // This must come before the next line; the other way round, the window would be linked to
      // itself.
      w->nextSibling = insertAfter->nextSibling;
      insertAfter->nextSibling = w;
      if (w->nsView && insertAfter->nsView) OrderViewBehind(w->nsView, insertAfter->nsView);
    }
  }

  RECT current = WindowRectInParent(w);
  // A position that is already right counts as no move, which can save the whole round of
  // messages; SWP_FORCEMOVE prevents that.
  if (!(flags & SWP_FORCEMOVE) && x == current.left && y == current.top) flags |= SWP_NOMOVE;
  if (flags & SWP_NOMOVE) {
    // Filled in so that the handlers and the arithmetic below see real coordinates, whatever the
    // caller passed along with SWP_NOMOVE.
    x = current.left;
    y = current.top;
  }
  if (!(flags & SWP_FORCESIZE) && cx == current.right - current.left &&
      cy == current.bottom - current.top) {
    flags |= SWP_NOSIZE;
  }
  if (flags & SWP_NOSIZE) {
    cx = current.right - current.left;
    cy = current.bottom - current.top;
  }

  WINDOWPOS wp{w, insertAfter, x, y, cx, cy, flags};
  const UINT kNoChange = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER;
  // Showing or hiding alone is no change here: with all three flags set, neither
  // WM_WINDOWPOSCHANGING nor WM_WINDOWPOSCHANGED is sent.
  bool changes = (flags & kNoChange) != kNoChange;
  if (changes && !(flags & SWP_NOSENDCHANGING)) {
    SendMessage(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (!IsWindow(w)) return FALSE;
    // The handler may have edited the proposal, so from here on `wp` and its flags count, not the
    // arguments.
    flags = wp.flags;
  }

  // Runs after the handler, so a position that the handler chose is corrected too.
  if (w->nsWindow && !(flags & SWP_NOMOVE)) KeepTitleBarReachable(w, &wp);

  RECT newWindow{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
  RECT newClient;
  if (flags & SWP_FRAMECHANGED) {
    RECT insets{0, 0, 0, 0};
    AdjustWindowRectEx(&insets, w->style, FALSE, w->exStyle);
    w->frameInsets = insets;
  }
  if ((flags & SWP_FRAMECHANGED) || !(flags & SWP_NOSIZE)) {
    // rgrc[0] goes in as the proposed window rectangle and is read back as the client rectangle,
    // which lets the window shape its own client area.
    NCCALCSIZE_PARAMS p{{newWindow, current, w->clientRect}, &wp};
    SendMessage(w, WM_NCCALCSIZE, 1, reinterpret_cast<LPARAM>(&p));
    if (!IsWindow(w)) return FALSE;
    newClient = p.rgrc[0];
  } else {
    // Without a new size or frame the stored insets still hold, so they are taken off without
    // asking the window.
    newClient = RECT{newWindow.left - w->frameInsets.left, newWindow.top - w->frameInsets.top,
                     newWindow.right - w->frameInsets.right,
                     newWindow.bottom - w->frameInsets.bottom};
  }

  if (!((flags & SWP_NOSIZE) && (flags & SWP_NOMOVE))) {
    w->clientRect = newClient;
    if (w->nsWindow) {
      // `clientRect` stays in the parent's coordinates while the native window is placed in screen
      // ones, hence the converted copy.
      RECT screen = newClient;
      if (HasParentCoordinates(w)) {
        POINT o = ClientOrigin(w->parent);
        OffsetRect(&screen, o.x, o.y);
      }
      RECT insets{0, 0, 0, 0};
      AdjustWindowRectEx(&insets, w->style, FALSE, w->exStyle);
      w->frameInsets = insets;
      SetTopLevelFrame(w->nsWindow, screen);
    } else if (w->nsView) {
      SetViewFrame(w->nsView, newClient);
    }
  }

  if (flags & SWP_SHOWWINDOW) {
    w->style |= WS_VISIBLE;
    if (w->nsWindow) {
      OrderFront(w->nsWindow, true);
      ReinsertInActivationOrder(w);
    } else if (w->nsView) {
      SetViewHidden(w->nsView, false);
    }
  } else if (flags & SWP_HIDEWINDOW) {
    w->style &= ~WS_VISIBLE;
    if (w->nsWindow) {
      OrderOut(w->nsWindow);
    } else if (w->nsView) {
      SetViewHidden(w->nsView, true);
    }
  }

  if (!(flags & SWP_NOACTIVATE)) {
    if (!IsChildView(w)) {
      ActivateTopWindow(w);
    } else {
      SendMessage(w, WM_CHILDACTIVATE, 0, 0);
    }
    if (!IsWindow(w)) return FALSE;
  }

  if (changes) {
    // `changes` dates from before the handler ran, so this message goes out even if the handler
    // has since set the flags against moving and sizing.
    wp.flags = flags;
    SendMessage(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    if (!IsWindow(w)) return FALSE;
  }
  if (!(flags & SWP_NOREDRAW)) InvalidateWindow(w);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW);
  return SetWindowPos(hwnd, nullptr, x, y, width, height, flags);
}

namespace {

void Minimise(HWND w) {
  if (w->style & WS_MINIMIZE) return;
  if (GetFocus() == w) SetFocus(nullptr);
  w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
  // `clientRect` is left alone, so Restore can bring a minimised window back at its current
  // rectangle; it reads `restoreRect` just for a maximised one.
  w->restoreRect = WindowRectInParent(w);
  if (w->nsWindow) MiniaturizeWindow(w->nsWindow);
}

// Answers the extra SWP flags; *target is the rectangle to pass on.
UINT Maximise(HWND w, RECT* target) {
  *target = WindowRectInParent(w);
  bool maximised = (w->style & WS_MAXIMIZE) != 0;
  // The native state decides: if the window is no longer zoomed, WS_MAXIMIZE is out of date and
  // the window is maximised afresh.
  if (w->nsWindow && !IsWindowZoomed(w->nsWindow)) maximised = false;
  if (maximised) return SWP_NOMOVE | SWP_NOSIZE;
  w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
  w->restoreRect = *target;
  // With a parent the target is the parent's whole client area, applied by SetWindowPos. Without
  // one ZoomWindow does the sizing, and the flags returned below keep SetWindowPos from setting a
  // size of its own.
  if (w->parent) {
    RECT pc;
    GetClientRect(w->parent, &pc);
    *target = pc;
  }
  if (w->nsWindow) ZoomWindow(w->nsWindow);
  return w->parent ? 0 : SWP_NOMOVE | SWP_NOSIZE;
}

UINT Restore(HWND w, RECT* target) {
  *target = WindowRectInParent(w);
  if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) return SWP_NOMOVE | SWP_NOSIZE;
  bool wasMinimised = (w->style & WS_MINIMIZE) != 0;
  w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
  if (wasMinimised) {
    if (w->nsWindow) DeminiaturizeWindow(w->nsWindow);
  } else {
    if (w->nsWindow && IsWindowZoomed(w->nsWindow)) gtk_window_unmaximize(GTK_WINDOW(w->nsWindow));
    *target = w->restoreRect;
  }
  return 0;
}

}  // namespace

BOOL ShowWindow(HWND hwnd, int command) {
  if (!IsWindow(hwnd)) return FALSE;
  MacWindow* w = hwnd;
  bool wasVisible = (w->style & WS_VISIBLE) != 0;
  UINT flags = 0;
  bool minimise = false;
  RECT target = WindowRectInParent(w);
  switch (command) {
    case SW_HIDE:
      if (!wasVisible) return FALSE;
      flags = SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE;
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      minimise = true;
      Minimise(w);
      break;
    case SW_SHOWMAXIMIZED:
      flags = SWP_SHOWWINDOW | SWP_FRAMECHANGED | Maximise(w, &target);
      break;
    case SW_SHOWNOACTIVATE:
      flags = SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | Restore(w, &target);
      break;
    case SW_SHOW:
      flags = SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE;
      break;
    case SW_SHOWNA:
      flags = SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE;
      break;
    default:  // SW_SHOWNORMAL, SW_RESTORE, SW_SHOWDEFAULT and the rest
      flags = SWP_SHOWWINDOW | SWP_FRAMECHANGED | Restore(w, &target);
      break;
  }

  bool hiding = command == SW_HIDE;
  // Sent before SetWindowPos changes WS_VISIBLE, and skipped when the window is already in the
  // wanted state.
  if (hiding ? wasVisible : !wasVisible) {
    SendMessage(w, WM_SHOWWINDOW, hiding ? 0 : 1, 0);
    if (!IsWindow(w)) return wasVisible;
  }
  if (!minimise) {
    // Showing a child view neither activates nor raises it; an MDI child is the exception.
    if (IsChildView(w) && !(w->exStyle & WS_EX_MDICHILD)) flags |= SWP_NOACTIVATE | SWP_NOZORDER;
    SetWindowPos(w, nullptr, target.left, target.top, target.right - target.left,
                 target.bottom - target.top, flags);
    if (!IsWindow(w)) return wasVisible;
  }
  if (hiding) {
    HWND focus = GetFocus();
    // Focus on the hidden window or a child inside it passes to the parent; with no parent this
    // clears the focus.
    if (focus && IsSelfOrDescendant(w, focus)) SetFocus(w->parent);
  }
  return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  // Follows `parent` whatever the style, so an owned window also counts as hidden while its owner
  // is.
  for (HWND w = hwnd; w; w = w->parent) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
  }
  return TRUE;
}

BOOL IsIconic(HWND hwnd) { return IsWindow(hwnd) && (hwnd->style & WS_MINIMIZE) != 0; }

BOOL IsZoomed(HWND hwnd) {
  return IsWindow(hwnd) && hwnd->nsWindow && IsWindowZoomed(hwnd->nsWindow);
}

BOOL IsWindowEnabled(HWND hwnd) { return IsWindow(hwnd) && !(hwnd->style & WS_DISABLED); }

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  if (!IsWindow(hwnd)) return FALSE;
  bool wasDisabled = (hwnd->style & WS_DISABLED) != 0;
  // `!enable` is the wanted disabled state; when the window is already in it, no message is sent.
  if (wasDisabled == !enable) return wasDisabled;
  if (enable) {
    hwnd->style &= ~WS_DISABLED;
  } else {
    // Sent before the bit is set, so the window handles it while still enabled.
    SendMessage(hwnd, WM_CANCELMODE, 0, 0);
    if (!IsWindow(hwnd)) return wasDisabled;
    hwnd->style |= WS_DISABLED;
    HWND focus = GetFocus();
    // Owned windows are no descendants here, so a modal dialog keeps the focus when its owner is
    // disabled.
    if (focus && IsSelfOrDescendant(hwnd, focus)) SetFocus(nullptr);
    HWND capture = GetCapture();
    if (capture && IsSelfOrDescendant(hwnd, capture)) ReleaseCapture();
  }
  SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
  NoteAccessibleState(hwnd);
  return wasDisabled;
}

void SetDocumentEdited(HWND hwnd, BOOL edited) {
  if (!IsWindow(hwnd) || !hwnd->nsWindow) return;
  hwnd->edited = edited ? 1 : 0;
  ShowWindowTitle(hwnd);
}

void RaiseToModalLevel(HWND hwnd) {
  if (IsWindow(hwnd) && hwnd->nsWindow) SetWindowLevel(hwnd->nsWindow, kLevelModalPanel);
}

void SetWindowLevelFloating(HWND hwnd) { RaiseToModalLevel(hwnd); }

void SetWindowLevelNormal(HWND hwnd) {
  if (IsWindow(hwnd) && hwnd->nsWindow) SetWindowLevel(hwnd->nsWindow, kLevelNormal);
}

void GetWorkAreaAtPoint(POINT pt, RECT* rect) {
  if (!rect) return;
  *rect = RECT{0, 0, 0, 0};
  GdkDisplay* display = HaveDisplay() ? gdk_display_get_default() : nullptr;
  int n = display ? gdk_display_get_n_monitors(display) : 0;
  if (n == 0) return;
  GdkRectangle area;
  // Monitor 0 serves a point that lies on no monitor. Without a display the rectangle stays empty,
  // which KeepTitleBarOnWorkArea takes as a reason to leave the window where it is.
  gdk_monitor_get_workarea(gdk_display_get_monitor(display, 0), &area);
  if (n > 1) {
    for (int i = 0; i < n; ++i) {
      GdkRectangle a;
      gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &a);
      if (pt.x >= a.x && pt.x < a.x + a.width && pt.y >= a.y && pt.y < a.y + a.height) {
        area = a;
        break;
      }
    }
  }
  *rect = RECT{area.x, area.y, area.x + area.width, area.y + area.height};
  // The menu strip reserves its band, but a window manager that ignores the
  // reservation (or none at all) still reports it as usable.
  RECT strip;
  if (MenuStripBounds(&strip) && rect->top < strip.bottom && rect->left < strip.right &&
      strip.left < rect->right && strip.top <= rect->top) {
    // An area starting at 0 under a strip from 0 to 24 now starts at 24; with the reservation
    // honoured it starts there already and fails the test above. std::min keeps the top from
    // passing the bottom.
    rect->top = std::min(strip.bottom, rect->bottom);
  }
}

RECT TitleBarOnWorkArea(const RECT& window, const RECT& insets) {
  const int title = -insets.top;
  if (title <= 0) return window;
  RECT area;
  // The middle of the title bar picks the monitor: a window from 100 to 500 with its top at 50 and
  // a title of 28 asks about (300, 64).
  GetWorkAreaAtPoint(POINT{(window.left + window.right) / 2, window.top + title / 2}, &area);
  return KeepTitleBarOnWorkArea(window, title, area);
}

RECT KeepTitleBarOnWorkArea(const RECT& window, int titleHeight, const RECT& area) {
  if (area.right <= area.left || area.bottom <= area.top) return window;
  int dx = 0, dy = 0;
  if (window.top < area.top) {
    dy = area.top - window.top;
  } else if (window.top + titleHeight > area.bottom) {
    // With the area ending at 1000 and a title of 28, a top of 990 moves by 972 - 990 = -18.
    // std::max lets the top edge win when the area is lower than the title bar.
    dy = std::max(area.top, area.bottom - titleHeight) - window.top;
  }
  // A window narrower than the grip has to show no more than its own width. With a grip of 40, a
  // window reaching 10 into the area from the left moves 30 to the right.
  const int grip = std::min(kTitleBarGrip, static_cast<int>(window.right - window.left));
  if (window.right < area.left + grip) {
    dx = area.left + grip - window.right;
  } else if (window.left > area.right - grip) {
    dx = area.right - grip - window.left;
  }
  RECT placed = window;
  OffsetRect(&placed, dx, dy);
  return placed;
}

namespace {
HWND SearchAt(HWND w, POINT pt) {
  if (!(w->style & WS_VISIBLE) || (w->style & WS_DISABLED) || (w->style & WS_MINIMIZE)) return nullptr;
  // Children are tried before their parent and are not clipped to it, so one that reaches outside
  // is still found. A hidden, disabled or minimised window takes its whole subtree out of the
  // search, while WS_EX_TRANSPARENT excludes the window but not its children.
  for (HWND c = w->firstChild; c; c = c->nextSibling) {
    if (HWND hit = SearchAt(c, pt)) return hit;
  }
  RECT r;
  GetWindowRect(w, &r);
  if (PtInRect(&r, pt) && !(w->exStyle & WS_EX_TRANSPARENT)) return w;
  return nullptr;
}
}  // namespace

HWND WindowFromPoint(POINT pt) {
  for (HWND w = DesktopRecord()->firstChild; w; w = w->nextSibling) {
    if (HWND hit = SearchAt(w, pt)) return hit;
  }
  return nullptr;
}

// Answers TRUE when activation moved to this window; one that is already active, dead or a child
// view gives FALSE and keeps the order as it is.
BOOL ActivateTopWindow(HWND hwnd) {
  if (!hwnd) {
    SetActiveWindow(nullptr);
    gLastActivated = nullptr;
    return FALSE;
  }
  if (gLastActivated && !IsWindow(gLastActivated)) gLastActivated = nullptr;
  if (hwnd == gLastActivated) return FALSE;
  if (!IsWindow(hwnd) || IsChildView(hwnd)) return FALSE;
  SetActiveWindow(hwnd);
  // Activation may run handlers that destroy the window, so it is checked before it is linked into
  // the list and remembered.
  if (!IsWindow(hwnd)) return FALSE;
  if (hwnd->nsWindow) OrderFront(hwnd->nsWindow, true);
  ReinsertInActivationOrder(hwnd);
  gLastActivated = hwnd;
  return TRUE;
}

void ForgetLastActivated(HWND hwnd) {
  if (gLastActivated == hwnd) gLastActivated = nullptr;
}
