// Window classes, creation and destruction, the window tree, the 32-bit
// window longs and the default window procedure.
#include "platform/window.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/base/localefree.h"
#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/macwindow.h"
#include "platform/menu.h"
#include "platform/menu_pvt.h"
#include "platform/timer.h"
#include "platform/view_pvt.h"

namespace {

// Nodes are added at the head and stay in the list once registered; registering a name again
// refills its node, so a pointer from FindWindowClass keeps naming the same class.
MacClassNode* gClasses = nullptr;  // newest first
// Steps of the default placement since the last wrap. Child and top-level windows count apart, so
// creating one kind does not shift the other.
int gChildCascade = 0;
int gTopCascade = 0;

// Allocated with malloc, so the owner must release it with std::free. Null stays null, while an
// empty string becomes a one-byte copy.
char* CopyText(const char* s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  std::memcpy(copy, s, n);
  return copy;
}

// WS_CAPTION is two bits, the border and the dialog frame; a window with only a border must not
// count as titled, hence the comparison with the whole mask.
bool HasBothCaptionBits(uint32_t style) { return (style & WS_CAPTION) == WS_CAPTION; }

// The client origin of a window's parent in screen coordinates.
POINT ParentClientOrigin(MacWindow* w) {
  POINT pt{0, 0};
  if (w->parent) ClientToScreen(w->parent, &pt);
  return pt;
}

// The size is settled before the position because the wrap test needs it. For a client area of 402
// by 402 the size is 3 * 400 / 4 = 300 each way; steps 0 to 4 fit, and at step 5 the right edge
// would lie 411 from the left, past 401, so the sixth window starts again at the first place. A
// default x replaces y too, and a default width replaces the height.
void DefaultChildPlacement(MacWindow* parent, bool defaultX, bool defaultW, int* x, int* y,
                           int* width, int* height) {
  RECT r;
  GetClientRect(parent, &r);
  ClientRectToScreen(parent, &r);
  if (defaultW) {
    *width = 3 * (r.right - r.left - 2) / 4;
    *height = 3 * (r.bottom - r.top - 2) / 4;
  }
  if (defaultX) {
    *x = r.left + 1 + 22 * gChildCascade;
    *y = r.top + 1 + 22 * gChildCascade;
    if (*x + *width >= r.right - 1 || *y + *height >= r.bottom) {
      gChildCascade = 0;
      *x = r.left + 1;
      *y = r.top + 1;
    }
    ++gChildCascade;
  }
}

// The new window opens on the screen that holds the centre of a reference window: the parent, else
// the active window, the focus window or the first top-level one. On a work area of 1600 by 1000
// the default size is 1200 by 750; offsets of 28 fit up to step 8 (224 + 750 = 974), and the tenth
// window returns to the corner since 252 + 750 exceeds 1000.
void DefaultTopPlacement(MacWindow* parent, bool defaultX, bool defaultW, int* x, int* y,
                         int* width, int* height) {
  RECT ref{};
  HWND refWindow = parent;
  if (!refWindow) refWindow = GetActiveWindow();
  if (!refWindow) refWindow = GetFocus();
  if (!refWindow) refWindow = DesktopRecord()->firstChild;
  if (refWindow) {
    GetWindowRect(refWindow, &ref);
  } else {
    GetDisplaysBounds(&ref, FALSE);
  }
  POINT centre{(ref.left + ref.right) / 2, (ref.top + ref.bottom) / 2};
  RECT area;
  GetWorkAreaAtPoint(centre, &area);
  if (defaultW) {
    *width = (3 * (area.right - area.left)) >> 2;
    *height = (3 * (area.bottom - area.top)) >> 2;
  }
  if (defaultX) {
    *x = area.left + 28 * gTopCascade;
    *y = area.top + 28 * gTopCascade;
    // A window given a size larger than the work area fails this test at each step and so opens in
    // the corner.
    if (*x + *width > area.right || *y + *height > area.bottom) {
      gTopCascade = 0;
      *x = area.left;
      *y = area.top;
    }
    ++gTopCascade;
  }
}

int StyleMaskForCreation(uint32_t style, uint32_t exStyle, bool borderless) {
  if (borderless) return 0;
  int mask = kMaskTitled | kMaskClosable;
  if (style & WS_MINIMIZEBOX) mask |= kMaskMiniaturizable;
  if (style & WS_THICKFRAME) mask |= kMaskResizable;
  if (exStyle & WS_EX_TOOLWINDOW) mask |= kMaskUtility;
  return mask;
}

// Follows the parent links, which for a top-level window lead to its owner. A focus inside an
// owned dialog therefore counts as inside the owner as well.
bool IsSelfOrDescendant(HWND ancestor, HWND w) {
  for (HWND p = w; p; p = p->parent) {
    if (p == ancestor) return true;
  }
  return false;
}

}  // namespace

// Folds ASCII letters only, whatever the locale; the unsigned cast keeps bytes above 127 from
// turning negative. The inequality test comes before the end test, so "Edit" against "EDITX" fails
// at the terminator instead of matching as a prefix.
bool ClassNamesEqual(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = AsciiUpper(static_cast<unsigned char>(*a));
    int cb = AsciiUpper(static_cast<unsigned char>(*b));
    if (ca != cb) return false;
    if (!ca) return true;
  }
}

const MacClassNode* FindWindowClass(LPCSTR name) {
  if (!name) return nullptr;
  for (MacClassNode* n = gClasses; n; n = n->next) {
    if (ClassNamesEqual(n->name, name)) return n;
  }
  return nullptr;
}

// A known name, in any ASCII case, has its node overwritten in place. Windows already made keep
// their old values, since CreateWindowEx copies them into the record. Success is always 1, so the
// result does not identify the class.
WORD RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName) return 0;
  MacClassNode* node = const_cast<MacClassNode*>(FindWindowClass(wc->lpszClassName));
  if (node) {
    std::free(node->name);
  } else {
    node = new MacClassNode{};
    node->next = gClasses;
    gClasses = node;
  }
  node->wc = *wc;
  node->wc.cbSize = sizeof(WNDCLASS);
  node->name = CopyText(wc->lpszClassName);
  // The stored class must point to the node's own copy of the name, as the caller's string may not
  // outlive the call.
  node->wc.lpszClassName = node->name;
  return 1;
}

// Compares addresses only and never reads through the handle, so it can be asked about a handle
// whose record is gone.
BOOL IsWindowListed(HWND hwnd) {
  if (!hwnd) return FALSE;
  for (MacWindow* p = DesktopRecord(); p; p = p->nextInList) {
    if (p == hwnd) return TRUE;
  }
  return FALSE;
}

BOOL IsWindow(HWND hwnd) {
  if (!hwnd) return FALSE;
  // A pool record can be read even after its window died, so its flag decides; for other handles
  // the list has to be searched.
  if (IsPoolRecord(hwnd)) return hwnd->alive != 0;
  return IsWindowListed(hwnd);
}

// Makes the record and its GTK side first, then sends WM_NCCREATE, WM_NCCALCSIZE and WM_CREATE.
// Only an answer of -1 to one of these refuses the window; 0 does not. A handler may also destroy
// the window, so IsWindow is asked between the steps, and the result is null if it is gone at the
// end.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                    void* param) {
  const MacClassNode* cls = FindWindowClass(className);
  if (!cls) return nullptr;
  // A dialog item may pass a resource ordinal in place of its text; it
  // reaches the procedure in CREATESTRUCT but is never read as text here.
  LPCSTR text = reinterpret_cast<uintptr_t>(title) > 0xFFFF ? title : nullptr;

  uint32_t givenStyle = style;
  // The popup bit wins over the child bit, so a window given both becomes a top-level one.
  if ((style & WS_POPUP) && (style & WS_CHILD)) style &= ~WS_CHILD;
  if (parent == DesktopRecord()) {
    style &= ~WS_CHILD;
    parent = nullptr;  // top-level windows are listed under the desktop anyway
  }

  bool defaultX = x == CW_USEDEFAULT;
  bool defaultW = width == CW_USEDEFAULT;
  if (defaultX || defaultW) {
    bool childPlacement = (givenStyle & WS_CHILD) && !(givenStyle & WS_POPUP) && parent;
    if (childPlacement) {
      DefaultChildPlacement(parent, defaultX, defaultW, &x, &y, &width, &height);
    } else {
      DefaultTopPlacement(parent, defaultX, defaultW, &x, &y, &width, &height);
    }
  }

  // Adjusting an empty rectangle leaves the frame insets themselves, with left and top zero or
  // negative. With a title bar of 28, top is -28, and the client area below starts at y + 28.
  RECT insets{0, 0, 0, 0};
  AdjustWindowRectEx(&insets, style, FALSE, exStyle);

  // A child with a full caption gets a GtkWindow of its own, unless it is disabled; other children
  // become views inside their parent.
  bool childView = (style & WS_CHILD) && !(HasBothCaptionBits(style) && !(style & WS_DISABLED));
  if (!childView && HaveDisplay()) {
    // A new titled window opens with its title bar on the work area.
    POINT origin{0, 0};
    if ((style & WS_CHILD) && parent) ClientToScreen(parent, &origin);
    // A captioned child's position is relative to its parent, so the check works on screen
    // coordinates and only the shift is carried back. A window moved from -10 to 0 adds 10 to y in
    // either system.
    RECT screen{x + origin.x, y + origin.y, x + origin.x + width, y + origin.y + height};
    const RECT placed = TitleBarOnWorkArea(screen, insets);
    x += placed.left - screen.left;
    y += placed.top - screen.top;
  }

  MacWindow* w = AllocWindowRecord();
  w->ownerThread = pthread_self();
  // Listed before the first message is sent, so that lookups made from the window's own handlers
  // already find it.
  LinkWindowRecord(w);
  w->frameInsets = insets;
  w->childView = childView;
  RECT client{x - insets.left, y - insets.top, x + width - insets.right,
              y + height - insets.bottom};

  if (childView) {
    if (HaveDisplay()) {
      w->nsView = NewView(w, RECT{x, y, x + width, y + height});
      if (parent && parent->nsView) AddSubview(parent->nsView, w->nsView, RECT{x, y, x + width, y + height});
    }
    // Each child view carries its top-level GtkWindow, which spares later lookups the walk up the
    // tree; OwnerTopLevel depends on it.
    if (parent) w->parentNSWindow = parent->parentNSWindow;
    w->clientRect = client;
  } else {
    int level;
    bool borderless = false;
    // Tool windows float, or go to the status level when topmost, and lose their frame without a
    // full caption. Other windows without a full caption are borderless at the pop-up menu level.
    // Captioned ones float when they have a parent and are normal otherwise.
    if (exStyle & WS_EX_TOOLWINDOW) {
      level = (exStyle & WS_EX_TOPMOST) ? kLevelStatus : kLevelFloating;
      borderless = !HasBothCaptionBits(style);
    } else if (!HasBothCaptionBits(style)) {
      level = kLevelPopUpMenu;
      borderless = true;
    } else {
      level = parent ? kLevelFloating : kLevelNormal;
    }
    w->clientRect = client;
    if (HaveDisplay()) {
      RECT screen = client;
      // Needed before the common assignment further down: ParentClientOrigin reads it just below,
      // and NewTopLevelWindow uses it to make the window transient for its owner.
      w->parent = parent;
      if ((style & WS_CHILD) && parent) {
        POINT o = ParentClientOrigin(w);
        OffsetRect(&screen, o.x, o.y);
      }
      w->nsWindow = NewTopLevelWindow(w, level, StyleMaskForCreation(style, exStyle, borderless),
                                      screen, text && *text ? text : nullptr);
      w->parentNSWindow = w->nsWindow;
      w->nsView = ContentView(w->nsWindow);
      if (!(style & WS_MAXIMIZEBOX) && w->nsWindow) DisableZoomButton(w->nsWindow);
      ApplyCursorToWindow(w);
    }
    if (text && *text) w->text = CopyText(text);
  }

  w->parent = parent;
  // Children are appended, so sibling order is creation order, which GetDlgItem follows. Top-level
  // windows go to the front of the desktop's list even when they have a parent, so an owned window
  // is not found among its owner's children.
  if (childView && parent) {
    AppendChild(parent, w);
  } else {
    PushFrontChild(DesktopRecord(), w);
  }

  w->exStyle = exStyle;
  w->style = style & ~WS_VISIBLE;  // ShowWindow below makes it visible
  w->instance = instance;
  w->classSize = cls->wc.cbSize;
  w->classStyle = cls->wc.style;
  // The class values are copied one by one, which keeps the window independent of a later
  // registration under the same name.
  w->wndProc = cls->wc.lpfnWndProc;
  w->classExtra = cls->wc.cbClsExtra;
  w->wndExtra = cls->wc.cbWndExtra;
  w->classInstance = cls->wc.hInstance;
  w->classIcon = cls->wc.hIcon;
  w->classCursor = cls->wc.hCursor;
  w->classBackground = cls->wc.hbrBackground;
  w->classMenuName = cls->wc.lpszMenuName;
  w->className = CopyText(cls->name);
  // The bytes start as zero, so a long that was never set reads 0.
  if (w->wndExtra > 0) w->extraBytes = static_cast<uint8_t*>(std::calloc(1, w->wndExtra));

  // The menu argument is a control id unless the window has WS_EX_APPWINDOW or is a captioned
  // window without the child style. A button created with 1 here gets id 1; a captioned main
  // window gets a menu, its own or the one of its class.
  bool menuIsId = !(exStyle & WS_EX_APPWINDOW) && !(HasBothCaptionBits(style) && !(style & WS_CHILD));
  if (menuIsId) {
    w->id = static_cast<int32_t>(reinterpret_cast<intptr_t>(menu));
  } else if (menu) {
    SetMenu(w, menu);
  } else if (w->classMenuName) {
    HMENU loaded = LoadMenu(instance, static_cast<int>(reinterpret_cast<intptr_t>(w->classMenuName)));
    if (loaded) {
      SetMenu(w, loaded);
      DestroyMenu(loaded);  // the window keeps its own reference
    }
  }

  // Carries the style and position as corrected above, but the title as the caller gave it,
  // ordinal included. The fields run height before width and y before x.
  CREATESTRUCT cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                  title, className, exStyle};

  // A child's text passes through its own procedure as WM_SETTEXT, and it arrives before
  // WM_NCCREATE, so a control's procedure must accept text before it has seen any creation
  // message. A top-level window had its text stored directly.
  if (childView && text && *text) SetWindowText(w, text);

  bool failed = SendMessage(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1;
  if (!failed && IsWindow(w)) {
    // WM_NCCALCSIZE gets the window rectangle in screen coordinates and the procedure shrinks it
    // to the client area. For a child the result is then turned back into the parent's
    // coordinates, as clientRect is kept for children.
    RECT r;
    GetWindowRect(w, &r);
    failed = SendMessage(w, WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&r)) == -1;
    if (!failed) {
      if ((w->style & WS_CHILD) && w->parent) {
        POINT o = ParentClientOrigin(w);
        OffsetRect(&r, -o.x, -o.y);
      }
      w->clientRect = r;
    }
  }
  if (!failed && IsWindow(w)) failed = SendMessage(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1;
  if (failed || !IsWindow(w)) {
    // If a handler has already destroyed the window, this call finds no live window and does
    // nothing.
    DestroyWindow(w);
    return nullptr;
  }

  if ((w->style & WS_CHILD) && w->parent && !(exStyle & WS_EX_NOPARENTNOTIFY)) {
    // The id goes in the high word and the message in the low one: id 5 gives 5 * 65536 + 1 =
    // 327681.
    SendMessage(w->parent, WM_PARENTNOTIFY, static_cast<WPARAM>(w->id) * 65536 + WM_CREATE,
                reinterpret_cast<LPARAM>(w));
  }
  if ((style & WS_VISIBLE) && IsWindow(w)) ShowWindow(w, SW_SHOW);
  // Showing the window runs handlers that may destroy it, so this is asked before the record is
  // read for the first size and position.
  if (!IsWindow(w)) return nullptr;

  const RECT& c = w->clientRect;
  SendMessage(w, WM_SIZE, 0, MAKELPARAM(c.right - c.left, c.bottom - c.top));
  SendMessage(w, WM_MOVE, 0, MAKELPARAM(c.left, c.top));
  return IsWindow(w) ? w : nullptr;
}

namespace {

// The top-level window that owns a top-level window (its parent's), or
// null.
HWND OwnerTopLevel(HWND w) {
  HWND owner = w->parent;
  if (!owner || !IsWindow(owner) || owner == DesktopRecord()) return nullptr;
  // The owner may be a control inside a window, so the top-level record is reached through its
  // GtkWindow; without a display the owner itself is taken. One that is being destroyed is no use
  // as a new home for the focus.
  HWND top = owner->parentNSWindow ? TopLevelRecord(owner->parentNSWindow) : owner;
  return top && IsWindow(top) && !top->destroying ? top : nullptr;
}

}  // namespace

// Tears down in a fixed order: focus and visibility, WM_DESTROY, owned windows, children,
// WM_NCDESTROY, then the GTK side, the state slots and links, and the memory last. The parent thus
// hears WM_DESTROY before its children and WM_NCDESTROY after them, with its record still readable
// in both.
BOOL DestroyWindow(HWND hwnd) {
  if (!IsWindow(hwnd) || hwnd->destroying) return FALSE;
  MacWindow* w = hwnd;
  // Set before anything that can call back, so a second DestroyWindow from a handler returns FALSE
  // instead of running the teardown twice.
  w->destroying = 1;

  HWND focus = GetFocus();
  // Noted before the focus is moved and the window hidden, since afterwards it could no longer be
  // told whether the keyboard was in here.
  const bool heldKeyboard = focus && IsSelfOrDescendant(w, focus);
  // A closed window (a floating tool window, a dialog) leaves the keyboard
  // to a control its owner's window shows, not to the owner itself.
  HWND below = heldKeyboard && !(w->style & WS_CHILD) ? OwnerTopLevel(w) : nullptr;
  // With an owner's window to return to, the focus is only cleared here and given to one of its
  // controls after the hiding; otherwise it goes straight to the parent, or nowhere without one.
  if (heldKeyboard) SetFocus(below ? nullptr : w->parent);
  if (w->nsWindow) DropTopLevelFocus(w->nsWindow);
  ShowWindow(w, SW_HIDE);
  if (below && IsWindowVisible(below) && !IsIconic(below) && !IsWindowBehindModal(below))
    FocusShownControl(below, nullptr);
  if (GetCapture() == w) SetCapture(nullptr);
  if (GetActiveWindow() == w) SetActiveWindow(nullptr);
  KillAllTimers(w);

  SendMessage(w, WM_DESTROY, 0, 0);

  if (!(w->style & WS_CHILD)) {
    // Owned windows hang under the desktop, not under their owner, so that list is searched. Each
    // destruction runs handlers that may remove other windows, so the saved position cannot be
    // trusted and the search starts over. Windows already being destroyed are skipped, or the loop
    // would not end.
    for (bool again = true; again;) {
      again = false;
      for (HWND t = DesktopRecord()->firstChild; t; t = t->nextSibling) {
        if (t->parent == w && !t->destroying) {
          DestroyWindow(t);
          again = true;
          break;
        }
      }
    }
  }
  // Takes the first child anew each time, because a destroyed child unlinks itself and its
  // handlers may have removed its siblings.
  while (HWND child = w->firstChild) {
    if (!DestroyWindow(child)) {
      // A child already being destroyed further up the stack: unlink it here
      // so this loop ends; its own DestroyWindow finishes the rest.
      UnlinkChild(w, child);
    }
  }

  SendMessage(w, WM_NCDESTROY, 0, 0);
  // Built-in scroll bars live in the parent's view.
  if (w->hScroll || w->vScroll) CreateBuiltinScrollBars(w, SB_BOTH, FALSE);

  // A top-level window's view is its content view and goes with the GtkWindow; only a child's view
  // has to be taken out of its parent.
  if (w->nsWindow) {
    CloseTopLevelWindow(w->nsWindow);
  } else if (w->nsView) {
    RemoveFromSuperview(w->nsView);
  }
  w->nsWindow = nullptr;
  w->nsView = nullptr;

  ForgetFocusWindow(w);
  ForgetWindowState(w);
  ForgetMenuWindow(w);
  UnlinkWindowRecord(w);
  // A window with a parent may still be listed under the desktop, so the links are cleared in both
  // places before the record is freed.
  UnlinkChild(ListHolder(w), w);
  UnlinkChild(DesktopRecord(), w);
  if (w->parent) UnlinkChild(w->parent, w);
  std::free(w->extraBytes);
  if (w->ownDC && (w->classStyle & CS_OWNDC)) ReleaseDC(w, w->ownDC);
  std::free(w->text);
  std::free(w->className);
  RemoveAllProps(w);
  // Must come last, as the steps above still read the record, and a reused one must carry no trace
  // of this window.
  FreeWindowRecord(w);
  return TRUE;
}

// The result is the length copied, without the terminator: "Button" into a buffer of 4 gives "But"
// and 3.
int GetClassName(HWND hwnd, char* buffer, int size) {
  if (!buffer || size < 1) return 0;
  if (!IsWindow(hwnd) || !hwnd->className) {
    buffer[0] = 0;
    return 0;
  }
  int n = static_cast<int>(std::strlen(hwnd->className));
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, hwnd->className, n);
  buffer[n] = 0;
  return n;
}

namespace {
// An extra-bytes offset is used only when the four bytes lie inside the
// block; anything else (a negative index the table does not name, or an
// offset past the end) reads 0 and stores nothing.
uint8_t* ExtraSlot(HWND hwnd, int index, int bytes) {
  // With 8 extra bytes, offsets 0 to 4 are accepted for a long, and 5 is refused because 5 + 4
  // passes the end.
  if (!hwnd->extraBytes || index < 0 || index + bytes > hwnd->wndExtra) return nullptr;
  return hwnd->extraBytes + index;
}
}  // namespace

LONG GetWindowLong(HWND hwnd, int index) {
  if (!hwnd) return 0;
  switch (index) {
    case GWL_EXSTYLE: return static_cast<LONG>(hwnd->exStyle);
    case GWL_STYLE: return static_cast<LONG>(hwnd->style);
    case GWL_ID: return hwnd->id;
    // The pointer-sized slots answer 0 through this 32-bit call, and SetWindowLong leaves them
    // unchanged.
    case GWLP_USERDATA: case GWLP_HWNDPARENT: case GWLP_HINSTANCE: case GWLP_WNDPROC: return 0;
  }
  uint8_t* slot = ExtraSlot(hwnd, index, 4);
  if (!slot) return 0;
  LONG v;
  // Copied bytewise because the offset need not be a multiple of four.
  std::memcpy(&v, slot, 4);
  return v;
}

// Changes the record only: no message is sent and nothing is redrawn, so setting WS_VISIBLE in the
// style, for one, does not show the window.
LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  if (!hwnd) return 0;
  LONG previous;
  switch (index) {
    case GWL_EXSTYLE: previous = static_cast<LONG>(hwnd->exStyle); hwnd->exStyle = value; return previous;
    case GWL_STYLE: previous = static_cast<LONG>(hwnd->style); hwnd->style = value; return previous;
    case GWL_ID: previous = hwnd->id; hwnd->id = value; return previous;
    case GWLP_USERDATA: case GWLP_HWNDPARENT: case GWLP_HINSTANCE: case GWLP_WNDPROC: return 0;
  }
  uint8_t* slot = ExtraSlot(hwnd, index, 4);
  if (!slot) return 0;
  std::memcpy(&previous, slot, 4);
  std::memcpy(slot, &value, 4);
  return previous;
}

HWND GetDesktopWindow() { return DesktopRecord(); }

HWND GetParent(HWND hwnd) { return hwnd ? hwnd->parent : nullptr; }

HWND GetWindow(HWND hwnd, UINT command) {
  if (!hwnd) return nullptr;
  switch (command) {
    case GW_HWNDFIRST:
      return hwnd->parent ? hwnd->parent->firstChild : DesktopRecord()->firstChild;
    case GW_HWNDLAST: {
      HWND last = hwnd;
      while (last->nextSibling) last = last->nextSibling;
      return last;
    }
    case GW_HWNDNEXT: return hwnd->nextSibling;
    case GW_HWNDPREV: {
      if (!hwnd->parent) return nullptr;
      HWND prev = nullptr;
      // Walks from the first child and keeps the one before; the first child itself has none and
      // answers null.
      for (HWND c = hwnd->parent->firstChild; c && c != hwnd; c = c->nextSibling) prev = c;
      return prev;
    }
    case GW_OWNER: return hwnd->parent;
    case GW_CHILD: return hwnd->firstChild;
  }
  return nullptr;
}

HWND GetTopWindow(HWND hwnd) { return hwnd ? hwnd->firstChild : DesktopRecord(); }

// A window is not its own child. Owned top-level windows do count, since their parent link names
// the owner.
BOOL IsChild(HWND parent, HWND hwnd) {
  if (!hwnd || !parent) return FALSE;
  for (HWND p = hwnd->parent; p; p = p->parent) {
    if (p == parent) return TRUE;
  }
  return FALSE;
}

// Looks at direct children only; when several share an id, the earliest in sibling order is
// returned.
HWND GetDlgItem(HWND parent, int id) {
  if (!IsWindow(parent)) return nullptr;
  for (HWND c = parent->firstChild; c; c = c->nextSibling) {
    if (c->id == id) return c;
  }
  return nullptr;
}

BOOL SetWindowText(HWND hwnd, LPCSTR text) {
  if (!hwnd) return FALSE;
  // Only the low byte of the procedure's answer is kept, so 1 stays 1 but 256 would read as 0.
  return static_cast<BYTE>(SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowText(HWND hwnd, char* buffer, int size) {
  if (!hwnd || !buffer) return 0;
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, size, reinterpret_cast<LPARAM>(buffer)));
}

HICON LoadIcon(HINSTANCE, int) { return nullptr; }

// Does nothing for a child view, which has no GtkWindow, so WM_SETTEXT can call it for any window.
// A window without text gets an empty title, or a lone asterisk when edited.
void ShowWindowTitle(MacWindow* w) {
  if (!w || !w->nsWindow) return;
  // GTK has no edited mark in the title bar; the usual sign here is a
  // leading asterisk on the title. GTK takes only valid UTF-8 titles.
  gchar* valid = g_utf8_make_valid(w->text ? w->text : "", -1);
  gchar* title = w->edited ? g_strconcat("*", valid, nullptr) : g_strdup(valid);
  gtk_window_set_title(GTK_WINDOW(w->nsWindow), title);
  g_free(title);
  g_free(valid);
}

// Window procedures pass on what they do not handle; a message without a case here answers 0.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return 0;
  switch (msg) {
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      std::free(hwnd->text);
      hwnd->text = CopyText(text);
      ShowWindowTitle(hwnd);
      InvalidateWindow(hwnd);
      return 1;
    }
    case WM_GETTEXT: {
      char* buffer = reinterpret_cast<char*>(lParam);
      int size = static_cast<int>(wParam);
      if (!buffer || size <= 0) return 0;
      int n = hwnd->text ? static_cast<int>(std::strlen(hwnd->text)) : 0;
      // Leaves room for the terminator: ten characters into a buffer of 5 copy 4 and return 4.
      if (n > size - 1) n = size - 1;
      if (n) std::memcpy(buffer, hwnd->text, n);
      buffer[n] = 0;
      return n;
    }
    case WM_GETTEXTLENGTH:
      return hwnd->text ? static_cast<LRESULT>(std::strlen(hwnd->text)) : 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_ERASEBKGND: {
      // Small values are system colour numbers + 1 (the DIALOG class's 6),
      // not brushes: those are never painted here.
      uintptr_t brush = reinterpret_cast<uintptr_t>(hwnd->classBackground);
      if (brush > 0xFFFF && wParam) {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, hwnd->classBackground);
      }
      return 1;
    }
    case WM_SETCURSOR: {
      // The parent is asked first, and so on upwards; any nonzero answer ends the search. As this
      // default answers 1, a child's class cursor is used only if its parent's procedure answers 0
      // itself.
      if (hwnd->parent && SendMessage(hwnd->parent, WM_SETCURSOR, wParam, lParam)) return 1;
      if (LOWORD(lParam) == HTCLIENT) {
        if (hwnd->classCursor) SetCursor(hwnd->classCursor);
      } else {
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
      }
      return 1;
    }
    case WM_WINDOWPOSCHANGED: {
      const WINDOWPOS* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!wp) return 0;
      if (!(wp->flags & SWP_NOMOVE)) SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(wp->x, wp->y));
      // WM_SIZE is left out only for a change with SWP_NOSIZE and without SWP_FRAMECHANGED: a new
      // frame can alter the client area while the outer size stays.
      if (!((wp->flags & SWP_NOSIZE) && !(wp->flags & SWP_FRAMECHANGED))) {
        WPARAM kind = IsZoomed(hwnd) ? SIZE_MAXIMIZED : IsIconic(hwnd) ? SIZE_MINIMIZED : SIZE_RESTORED;
        // WM_SIZE carries the client area, without a caption or border.
        RECT client;
        GetClientRect(hwnd, &client);
        SendMessage(hwnd, WM_SIZE, kind, MAKELPARAM(client.right - client.left, client.bottom - client.top));
      }
      return 0;
    }
    case WM_NCCREATE:
      // The bars are made here, so a procedure that keeps WM_NCCREATE to itself gets none, and one
      // that keeps WM_SIZE must place them on its own.
      if (hwnd->style & (WS_HSCROLL | WS_VSCROLL)) {
        int bar = (hwnd->style & WS_HSCROLL) && (hwnd->style & WS_VSCROLL) ? SB_BOTH
                  : (hwnd->style & WS_HSCROLL)                            ? SB_HORZ
                                                                          : SB_VERT;
        CreateBuiltinScrollBars(hwnd, bar, TRUE);
      }
      return 1;
    case WM_SIZE:
      if (hwnd->hScroll || hwnd->vScroll) ReframeBuiltinScrollBars(hwnd);
      return 0;
    case WM_NCCALCSIZE: {
      RECT* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      // Subtracting works inwards on all sides because left and top are negative or zero: edges
      // 100 and 400 with insets -1 and 1 become 101 and 399. Each built-in scroll bar then takes
      // another 15 pixels from its side.
      r->left -= hwnd->frameInsets.left;
      r->top -= hwnd->frameInsets.top;
      r->right -= hwnd->frameInsets.right;
      r->bottom -= hwnd->frameInsets.bottom;
      if (hwnd->style & WS_HSCROLL) r->bottom -= 15;
      if (hwnd->style & WS_VSCROLL) r->right -= 15;
      return 0;
    }
    case WM_MOUSEWHEEL:
    case WM_DROPFILES:
      // Passed up unchanged, parent by parent, until a procedure handles it.
      return SendMessage(hwnd->parent, msg, wParam, lParam);
    case WM_RBUTTONUP: {
      // A release no window took asks for a context menu at its screen point.
      POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(hwnd, &at);
      SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(at.x, at.y));
      return 0;
    }
    case WM_CONTEXTMENU:
      return DefContextMenu(hwnd, wParam, lParam);
  }
  return 0;
}
