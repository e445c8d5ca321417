// Event pre-dispatch and translation: GDK events of the layer's windows are
// turned into window messages. The GDK event handler sees every event before
// GTK does, as a window's own event dispatch would.
#include "platform/view_pvt.h"

#include <bitset>
#include <initializer_list>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/inputhold_pvt.h"
#include "platform/kernel.h"
#include "platform/keys.h"
#include "platform/macwindow.h"
#include "platform/menu.h"
#include "platform/menu_pvt.h"
#include "platform/message.h"
#include "platform/window.h"

namespace {

uint32_t gMouseButtons = 0;
// The view that got each button's press, for the drags and the release
// (the window system sends them to the view that got the press).
HWND gMouseDownView[3] = {nullptr, nullptr, nullptr};
std::bitset<128> gKeysDown;

struct ClickTracker {
  guint32 time = 0;
  double x = 0, y = 0;
  int count = 0;
  guint button = 0;
} gClicks;

enum { kLeft = 0, kRight = 1, kOther = 2 };

int ButtonIndex(MouseOp op) {
  switch (op) {
    case kMouseDown: case kMouseUp: case kMouseDragged: return kLeft;
    case kRightMouseDown: case kRightMouseUp: case kRightMouseDragged: return kRight;
    case kOtherMouseDown: case kOtherMouseUp: case kOtherMouseDragged: return kOther;
    default: return -1;
  }
}

bool IsDown(MouseOp op) { return op == kMouseDown || op == kRightMouseDown || op == kOtherMouseDown; }
bool IsUp(MouseOp op) { return op == kMouseUp || op == kRightMouseUp || op == kOtherMouseUp; }

const uint32_t kButtonBit[3] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};

UINT MessageOf(MouseOp op) {
  switch (op) {
    case kMouseDown: return WM_LBUTTONDOWN;
    case kMouseUp: return WM_LBUTTONUP;
    case kRightMouseDown: return WM_RBUTTONDOWN;
    case kRightMouseUp: return WM_RBUTTONUP;
    case kOtherMouseDown: return WM_MBUTTONDOWN;
    case kOtherMouseUp: return WM_MBUTTONUP;
    case kScrollWheel: return WM_MOUSEWHEEL;
    default: return WM_MOUSEMOVE;
  }
}

HWND LiveOrNull(HWND& slot) {
  if (slot && !IsWindow(slot)) slot = nullptr;
  return slot;
}

}  // namespace

uint32_t MouseButtonState() { return gMouseButtons; }
void SetMouseButtonState(uint32_t state) { gMouseButtons = state; }

uint32_t GetCurrentButtonState() {
  return (gMouseButtons & MK_LBUTTON ? 1u : 0u) | (gMouseButtons & MK_RBUTTON ? 2u : 0u) |
         (gMouseButtons & MK_MBUTTON ? 4u : 0u);
}

void ForgetMouseDownViews(MacWindow* w) {
  for (HWND& v : gMouseDownView) {
    if (v == w) v = nullptr;
  }
}

void FormatMouseMessage(MacWindow* w, GtkWidget*, const MacMouseEvent& ev) {
  if (!w || !IsWindow(w)) return;
  UINT msg = MessageOf(ev.op);

  POINT pt{static_cast<LONG>(std::trunc(ev.x)), static_cast<LONG>(std::trunc(ev.y))};
  if (MacWindow* top = TopLevelRecord(ev.window)) {
    ClientToScreen(top, &pt);
    ScreenToClient(w, &pt);
  }
  bool doubleClick = msg != WM_MOUSEWHEEL && ev.clickCount >= 2;

  HWND capture = GetCapture();
  HWND target = w;
  if (msg == WM_MOUSEMOVE && !capture) {
    POINT screen = pt;
    ClientToScreen(w, &screen);
    if (HWND under = WindowFromPoint(screen)) {
      SendMessage(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), 0x200001);
      if (!IsWindow(w)) return;
    }
  } else if (capture && capture != w) {
    POINT screen = pt;
    ClientToScreen(w, &screen);
    pt = screen;
    ScreenToClient(capture, &pt);
    target = capture;
  }

  if (msg >= WM_LBUTTONDOWN && msg <= WM_MOUSEWHEEL) {
    int b = ButtonIndex(ev.op);
    if (b >= 0 && IsDown(ev.op)) {
      gMouseButtons |= kButtonBit[b];
      if (doubleClick && (target->classStyle & CS_DBLCLKS)) msg += 2;  // the *DBLCLK message
    } else if (b >= 0 && IsUp(ev.op)) {
      gMouseButtons &= ~kButtonBit[b];
    }
  }

  WPARAM wheel = 0;
  if (msg == WM_MOUSEWHEEL) {
    int notches = static_cast<int>(static_cast<float>(ev.deltaY) * 10.0f);
    wheel = static_cast<WPARAM>(static_cast<WORD>(notches * WHEEL_DELTA)) << 16;
    ClientToScreen(target, &pt);
  }
  WPARAM wParam = gMouseButtons | wheel;
  if (ev.modifierFlags & kModShift) wParam |= MK_SHIFT;
  if (ev.modifierFlags & kModControl) wParam |= MK_CONTROL;
  LPARAM lParam = static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(static_cast<int16_t>(pt.y))) << 16 |
                                      (static_cast<DWORD>(pt.x) & 0xFFFF));
  if (IsWindowEnabled(target)) SendMessage(target, msg, wParam, lParam);
}

bool DispatchMouseEvent(const MacMouseEvent& ev) {
  GtkWidget* content = ContentView(ev.window);
  if (!content) return false;

  // Re-routing: the capture window's view gets every mouse event; without a
  // capture, a plain move goes to the view under the pointer.
  HWND capture = GetCapture();
  GtkWidget* target = nullptr;
  if (capture && capture->nsView) {
    target = capture->nsView;
  } else if (ev.op == kMouseMoved) {
    GtkWidget* hit = ev.hitWidget ? EnclosingView(ev.hitWidget) : HitTestView(content, ev.x, ev.y);
    target = hit ? hit : content;
  }
  if (target) {
    FormatMouseMessage(ViewWindow(target), target, ev);
    return true;
  }
  int b = ButtonIndex(ev.op);
  if (IsUp(ev.op) && b >= 0) gMouseButtons &= ~kButtonBit[b];

  // The usual delivery: native controls get their own events; the layer's
  // views get the view operation of the hit view, and drags and releases
  // follow the view that got the press.
  if (ev.hitWidget && !MY_IS_VIEW(ev.hitWidget)) return false;
  GtkWidget* view = nullptr;
  if (IsDown(ev.op) || ev.op == kScrollWheel) {
    view = HitTestView(content, ev.x, ev.y);
    if (IsDown(ev.op)) {
      gMouseDownView[b] = ViewWindow(view);
      // A click makes a view that accepts it the first responder.
      if (gtk_widget_get_can_focus(view) && !gtk_widget_has_focus(view)) gtk_widget_grab_focus(view);
    }
  } else if (b >= 0) {
    HWND down = LiveOrNull(gMouseDownView[b]);
    view = down ? down->nsView : nullptr;
    if (IsUp(ev.op)) gMouseDownView[b] = nullptr;
  }
  if (!view) return true;
  FormatMouseMessage(ViewWindow(view), view, ev);
  return true;
}

namespace {

bool IsEditingResponder(GtkWidget* responder) {
  return responder && (GTK_IS_EDITABLE(responder) || GTK_IS_TEXT_VIEW(responder));
}

// Copy, cut, paste and select-all of a native text responder.
bool PerformEditingShortcut(GtkWidget* responder, char c) {
  if (!IsEditingResponder(responder)) return false;
  const char* signal = nullptr;
  switch (c) {
    case 'c': signal = "copy-clipboard"; break;
    case 'x': signal = "cut-clipboard"; break;
    case 'v': signal = "paste-clipboard"; break;
    case 'a':
      if (GTK_IS_EDITABLE(responder)) {
        gtk_editable_select_region(GTK_EDITABLE(responder), 0, -1);
      } else {
        g_signal_emit_by_name(responder, "select-all", TRUE);
      }
      return true;
    default: return false;
  }
  g_signal_emit_by_name(responder, signal);
  return true;
}

}  // namespace

bool MenuBarKeyOf(int vk, uint32_t mods, const char* chars, uint32_t* letter) {
  constexpr int kVkF10 = VK_F1 + 9;
  if (!mods && vk == kVkF10) {
    *letter = 0;
    return true;
  }
  if (mods == kModOption && chars[0] && !chars[1] && g_ascii_isalnum(chars[0])) {
    *letter = static_cast<unsigned char>(chars[0]);
    return true;
  }
  return false;
}

bool IsContextMenuKey(int vk, uint32_t mods) {
  constexpr int kVkF10 = VK_F1 + 9;
  return (vk == kVkF10 && mods == kModShift) || (vk == VK_APPS && !mods);
}

bool DispatchKeyDown(const MacKeyEvent& ev) {
  GtkWindow* window = GTK_WINDOW(ev.window);
  uint32_t mods = ev.modifierFlags & 0x1E0000;
  const char* chars = ev.characters ? ev.characters : "";
  bool isReturn = std::strcmp(chars, "\r") == 0;
  GtkWidget* responder = gtk_window_get_focus(window);
  HWND focus = GetFocus();

  // 1. The window's default button takes a plain Return the responder does
  // not want.
  GtkWidget* defaultWidget = gtk_window_get_default_widget(window);
  if (defaultWidget && !mods && isReturn && !GTK_IS_TEXT_VIEW(responder)) {
    gtk_widget_activate(defaultWidget);
    return true;
  }

  // 2. A plain Return clicks the default push button nearest the focus
  // window: among its siblings first, then among those of each parent up to
  // its top-level window (a dialog whose buttons lie in a pane of its own),
  // unless the focus window wants every key.
  if (!mods && isReturn && focus) {
    LRESULT code = SendMessage(focus, WM_GETDLGCODE, VK_RETURN, 0);
    if (!(code & DLGC_WANTALLKEYS)) {
      HWND scope = (focus->style & WS_CHILD) && GetParent(focus) ? GetParent(focus) : focus;
      for (int level = 0; scope && IsWindow(scope) && level < 64; ++level) {
        for (HWND c = GetWindow(scope, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
          if (SendMessage(c, WM_GETDLGCODE, VK_RETURN, 0) & DLGC_DEFPUSHBUTTON) {
            SendMessage(c, BM_CLICK, 0, 0);
            return true;
          }
        }
        if (!(scope->style & WS_CHILD)) break;
        scope = GetParent(scope);
      }
    }
  }

  // F10, and Alt with a menu's letter, open the menu bar before any
  // control sees the key, as in GTK's own windows: left to GTK, whose
  // handling of the press gives the menu its opening event.
  int vk = VirtualKeyFromKeyCode(ev.keyCode);
  uint32_t letter = 0;
  if (MenuBarKeyOf(vk, mods, chars, &letter) && CanOpenMenuBarByKey(letter)) return false;
  // Shift+F10 and the Menu key open the focus window's context menu; a text
  // field keeps GTK's own (cut, copy, paste), which GTK opens for the key.
  if (IsContextMenuKey(vk, mods) && !IsEditingResponder(responder)) {
    OpenContextMenuByKey(focus ? focus : ViewWindow(ContentView(ev.window)));
    return true;
  }
  // A plain Escape cancels a dialog, whichever control has the keyboard.
  if (!mods && vk == VK_ESCAPE && CancelDialogByKey(ev.window, focus)) return true;
  // Tab and Shift+Tab walk a dialog's tab stops; with Control, Option or
  // Command held they do not.
  if (vk == VK_TAB && !(mods & ~kModShift) && MoveDialogFocusByTab(ev.window, focus, mods & kModShift)) {
    return true;
  }
  // The arrows move a radio group's choice, Left and Up back, as in GTK's
  // own groups (whose members here are each GTK's group of one).
  if (!mods && vk >= VK_LEFT && vk <= VK_DOWN && IsRadioControl(focus) && IsWindowEnabled(focus) &&
      IsWindowEnabled(TopLevelRecord(ev.window)) && MoveRadioChoice(focus, vk == VK_LEFT || vk == VK_UP)) {
    return true;
  }

  // 3. The responder's window record.
  HWND responderWindow = nullptr;
  if (responder && MY_IS_VIEW(responder)) {
    responderWindow = ViewWindow(responder);
  } else if (!responder) {
    responderWindow = ViewWindow(ContentView(ev.window));
  }

  if (focus && !responderWindow) {
    // 4. A native control has the keyboard: the focus window gets only the
    // keys its dialog code asks for.
    if (vk != 255) {
      LRESULT code = SendMessage(focus, WM_GETDLGCODE, vk, 0);
      if (!(code & DLGC_NATIVEKEYS)) {
        bool wanted;
        if (vk >= VK_LEFT && vk <= VK_DOWN) {
          wanted = code & DLGC_WANTARROWS;
        } else if (vk == VK_TAB) {
          wanted = code & DLGC_WANTTAB;
        } else {
          wanted = code & DLGC_WANTALLKEYS;
        }
        if (wanted) {
          SendMessage(focus, WM_KEYDOWN, vk, ev.repeat ? 1 : 0);
          return true;
        }
      }
    }
  } else if (responderWindow) {
    // 5. The layer's own view has the keyboard. A plain Space presses a
    // button, check box or radio button the program draws, unless it asks
    // for the key itself: in a dialog, and in another window once the
    // keyboard has moved its focus there (before that, in the main window,
    // Space stays the key map's, which plays the shot).
    const HWND top = TopLevelRecord(ev.window);
    if (vk == VK_SPACE && !mods && (IsDialogRunning(top) || KeyboardFocusShown(ev.window)) &&
        IsPressableControl(responderWindow) && IsWindowEnabled(responderWindow) && IsWindowEnabled(top) &&
        !(SendMessage(responderWindow, WM_GETDLGCODE, VK_SPACE, 0) & (DLGC_WANTALLKEYS | DLGC_WANTCHARS))) {
      SendMessage(responderWindow, BM_CLICK, 0, 0);
      return true;
    }
    if (vk != 255) {
      SendMessage(responderWindow, WM_KEYDOWN, vk, ev.repeat ? 1 : 0);
      return true;
    }
  }

  // 6. Editing shortcuts with exactly Command (or Ctrl) held.
  if (IsCommandChord(mods) && chars[0] && !chars[1] && PerformEditingShortcut(responder, chars[0])) {
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// GDK events

namespace {

// Linux input key codes (X11 key code - 8) to the ANSI hardware key codes
// of the key table.
constexpr int kNoKey = 255;
const uint8_t kEvdevToKeyCode[] = {
    kNoKey, 53,  18,  19,  20,  21,  23,  22,  26,  28,  25,  29,  27,  24,  51,  48,   // 0-15
    12,     13,  14,  15,  17,  16,  32,  34,  31,  35,  33,  30,  36,  59,  0,   1,    // 16-31
    2,      3,   5,   4,   38,  40,  37,  41,  39,  50,  56,  42,  6,   7,   8,   9,    // 32-47
    11,     45,  46,  43,  47,  44,  60,  67,  58,  49,  57,  122, 120, 99,  118, 96,   // 48-63
    97,     98,  100, 101, 109, 71,  107, 89,  91,  92,  78,  86,  87,  88,  69,  83,   // 64-79
    84,     85,  82,  65,  kNoKey, kNoKey, 10, 103, 111, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey,  // 80-95
    76,     62,  75,  105, 61,  kNoKey, 115, 126, 116, 123, 124, 119, 125, 121, 114, 117,  // 96-111
    kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, 81, kNoKey, 113, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, 55, 54, 110,  // 112-127
};

// Modifier keys and the flag each holds down.
struct ModifierKey {
  int keyCode;
  uint32_t flag;
};
const ModifierKey kModifierKeys[] = {{56, kModShift},   {60, kModShift},   {59, kModControl},
                                     {62, kModControl}, {58, kModOption},  {61, kModOption},
                                     {55, kModCommand}, {54, kModCommand}};

uint32_t ModifierFlagOfKey(int keyCode) {
  for (const ModifierKey& m : kModifierKeys)
    if (m.keyCode == keyCode) return m.flag;
  return 0;
}

// The window system's modifier flags are the truth: a modifier key
// released while another program had the focus never reaches us, so keys
// whose flag is not held are marked up.
void ForgetReleasedModifiers(uint32_t heldFlags) {
  for (const ModifierKey& m : kModifierKeys) {
    if (!(heldFlags & m.flag) && gKeysDown[m.keyCode]) {
      gKeysDown[m.keyCode] = false;
      SetHardwareKeyState(m.keyCode, false);
    }
  }
}

// The modifiers after a key event: the event's own flags are those before
// the key, so a modifier key adds its flag when pressed and takes it away
// when released (unless its twin on the other side is still held).
uint32_t ModifiersAfterKey(uint32_t before, int keyCode, bool down) {
  uint32_t flag = ModifierFlagOfKey(keyCode);
  if (!flag) return before;
  if (down) return before | flag;
  for (const ModifierKey& m : kModifierKeys)
    if (m.flag == flag && m.keyCode != keyCode && gKeysDown[m.keyCode]) return before;
  return before & ~flag;
}

// The server's modifier state, read when the focus comes back: what was
// pressed or released meanwhile went to another program.
void TakeServerModifierState(GdkWindow* window) {
  GdkDisplay* display = window ? gdk_window_get_display(window) : gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer || !window) return;
  GdkModifierType mask = static_cast<GdkModifierType>(0);
  gdk_window_get_device_position(window, pointer, nullptr, nullptr, &mask);
  uint32_t flags = ModifierFlagsFromGdk(mask);
  ForgetReleasedModifiers(flags);
  SetHardwareModifierFlags(flags);
  // Other keys held when the focus left were released somewhere else, or
  // come back as the next auto-repeat press.
  for (int keyCode = 0; keyCode < static_cast<int>(gKeysDown.size()); ++keyCode) {
    if (!ModifierFlagOfKey(keyCode) && gKeysDown[keyCode]) {
      gKeysDown[keyCode] = false;
      SetHardwareKeyState(keyCode, false);
    }
  }
}

GtkWidget* LayerWindowOf(GdkWindow* gw, GtkWidget** hitWidget) {
  *hitWidget = nullptr;
  if (!gw) return nullptr;
  GdkWindow* top = gdk_window_get_toplevel(gw);
  gpointer data = nullptr;
  gdk_window_get_user_data(top, &data);
  GtkWidget* window = static_cast<GtkWidget*>(data);
  if (!window || !TopLevelRecord(window)) return nullptr;
  gpointer hit = nullptr;
  gdk_window_get_user_data(gw, &hit);
  if (hit && hit != window) *hitWidget = static_cast<GtkWidget*>(hit);
  return window;
}

bool ContentPoint(GtkWidget* window, double rootX, double rootY, double* x, double* y) {
  GdkWindow* gw = gtk_widget_get_window(window);
  if (!gw) return false;
  int ox, oy;
  gdk_window_get_origin(gw, &ox, &oy);
  *x = rootX - ox;
  *y = rootY - oy;
  return true;
}

int ClickCount(const GdkEventButton* b) {
  GtkSettings* settings = gtk_settings_get_default();
  int timeMs = 400, distance = 5;
  if (settings) {
    g_object_get(settings, "gtk-double-click-time", &timeMs, "gtk-double-click-distance", &distance,
                 nullptr);
  }
  bool continues = gClicks.count > 0 && gClicks.button == b->button &&
                   b->time - gClicks.time <= static_cast<guint32>(timeMs) &&
                   std::fabs(b->x_root - gClicks.x) <= distance &&
                   std::fabs(b->y_root - gClicks.y) <= distance;
  gClicks.count = continues ? gClicks.count + 1 : 1;
  gClicks.time = b->time;
  gClicks.button = b->button;
  gClicks.x = b->x_root;
  gClicks.y = b->y_root;
  return gClicks.count;
}

bool TranslatePointerEvent(GdkEvent* event, uint32_t flags) {
  GtkWidget* hit = nullptr;
  GtkWidget* window = LayerWindowOf(event->any.window, &hit);
  if (!window) return false;
  MacMouseEvent ev{};
  ev.window = window;
  ev.modifierFlags = flags;
  ev.hitWidget = hit;
  double rootX = 0, rootY = 0;
  switch (event->type) {
    case GDK_MOTION_NOTIFY: {
      const GdkEventMotion& m = event->motion;
      rootX = m.x_root;
      rootY = m.y_root;
      if (m.state & GDK_BUTTON1_MASK) {
        ev.op = kMouseDragged;
      } else if (m.state & GDK_BUTTON3_MASK) {
        ev.op = kRightMouseDragged;
      } else if (m.state & GDK_BUTTON2_MASK) {
        ev.op = kOtherMouseDragged;
      } else {
        ev.op = kMouseMoved;
      }
      break;
    }
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE: {
      const GdkEventButton& b = event->button;
      rootX = b.x_root;
      rootY = b.y_root;
      bool down = event->type == GDK_BUTTON_PRESS;
      if (b.button == 1) {
        ev.op = down ? kMouseDown : kMouseUp;
      } else if (b.button == 3) {
        ev.op = down ? kRightMouseDown : kRightMouseUp;
      } else if (b.button == 2) {
        ev.op = down ? kOtherMouseDown : kOtherMouseUp;
      } else {
        return false;  // extra buttons have no message
      }
      ev.clickCount = down ? ClickCount(&b) : gClicks.count;
      break;
    }
    case GDK_SCROLL: {
      const GdkEventScroll& s = event->scroll;
      rootX = s.x_root;
      rootY = s.y_root;
      ev.op = kScrollWheel;
      // One wheel notch is 0.1 of the window system's delta (WHEEL_DELTA
      // after the translation); up is positive.
      if (s.direction == GDK_SCROLL_UP) {
        ev.deltaY = 0.1;
      } else if (s.direction == GDK_SCROLL_DOWN) {
        ev.deltaY = -0.1;
      } else if (s.direction == GDK_SCROLL_SMOOTH) {
        ev.deltaY = -s.delta_y * 0.1;
      } else {
        return true;  // horizontal wheels are not used
      }
      break;
    }
    default:
      return false;
  }
  if (!ContentPoint(window, rootX, rootY, &ev.x, &ev.y)) return false;
  return DispatchMouseEvent(ev);
}

// The characters of a key ignoring modifiers: its symbol at the base level.
void BaseCharacters(const GdkEventKey& k, char chars[8]) {
  guint keyval = k.keyval;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(k.window));
  guint base = 0;
  if (gdk_keymap_translate_keyboard_state(keymap, k.hardware_keycode, static_cast<GdkModifierType>(0),
                                          k.group, &base, nullptr, nullptr, nullptr)) {
    keyval = base;
  }
  std::memset(chars, 0, 8);
  if (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter) {
    chars[0] = '\r';
  } else if (gunichar u = gdk_keyval_to_unicode(keyval)) {
    g_unichar_to_utf8(u, chars);
  }
}

// The key a press names on the user's layout, as GTK's accelerators match
// keys, so that a shortcut is the key whose label the menu shows: a typing
// key is the ANSI key that bears the symbol it types at its base level in
// the current group (the key marked Z on a German layout is Z, wherever it
// lies), else the digit of its shifted level (the top row of a French
// layout), else the Latin letter of another group (a Cyrillic layout beside
// a Latin one). Other keys, and a typing key whose symbols no ANSI key bears
// (the German ß), keep their place. On the US layout every key is its own.
int LayoutKeyCode(const GdkEventKey& k) {
  const int placed = KeyCodeFromHardware(k.hardware_keycode);
  if (!IsTypingKeyCode(placed) || !k.window) return placed;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(k.window));
  GdkKeymapKey* keys = nullptr;
  guint* keyvals = nullptr;
  gint n = 0;
  if (!gdk_keymap_get_entries_for_keycode(keymap, k.hardware_keycode, &keys, &keyvals, &n)) return placed;
  auto symbolAt = [&](int group, int level) -> gunichar {
    for (gint i = 0; i < n; ++i)
      if (keys[i].group == group && keys[i].level == level) return gdk_keyval_to_unicode(keyvals[i]);
    return 0;
  };
  int found = KeyCodeOfSymbol(symbolAt(k.group, 0));
  const gunichar shifted = symbolAt(k.group, 1);
  if (found == kNoKey && shifted >= '0' && shifted <= '9') found = KeyCodeOfSymbol(shifted);
  for (gint i = 0; found == kNoKey && i < n; ++i) {
    const gunichar u = gdk_keyval_to_unicode(keyvals[i]);
    if (keys[i].level == 0 && ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'))) found = KeyCodeOfSymbol(u);
  }
  g_free(keys);
  g_free(keyvals);
  return found == kNoKey ? placed : found;
}

bool TranslateKeyPress(GdkEvent* event, uint32_t flags, int keyCode, bool repeat) {
  GtkWidget* hit = nullptr;
  GtkWidget* window = LayerWindowOf(event->any.window, &hit);
  if (!window) return false;
  char chars[8];
  BaseCharacters(event->key, chars);
  MacKeyEvent ev{window, keyCode, repeat, flags, chars};
  return DispatchKeyDown(ev);
}

// GTK can give the keyboard focus to a widget it has not realized yet (the
// file chooser's location entry right after Control+L, until its next
// frame), and then refuses every key typed meanwhile with a critical, so
// the keys are lost. Realized now, the widget takes them.
void RealizeKeyFocus(GdkEvent* event) {
  gpointer owner = nullptr;
  if (event->any.window) gdk_window_get_user_data(event->any.window, &owner);
  if (!owner || !GTK_IS_WIDGET(owner)) return;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(owner));
  if (!GTK_IS_WINDOW(top) || !gtk_widget_get_realized(top)) return;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(top));
  if (focus && gtk_widget_get_visible(focus) && !gtk_widget_get_realized(focus)) gtk_widget_realize(focus);
}

// Whether a modal window (an alert, a file chooser) holds the input of the
// event's top-level window. Pointer events are translated before GTK sees
// them, so GTK's grab would not stop them: without this a click on a view
// behind an alert reached the view, and a view that asks a question on a
// press asked it again with every press.
// The program's own dialogs hold no grab: a window behind the innermost
// modal loop's (a floating panel, the Notes Editor) takes no input either.
GtkWidget* EventTopLevel(GdkEvent* event) {
  if (!event->any.window) return nullptr;
  gpointer data = nullptr;
  gdk_window_get_user_data(gdk_window_get_toplevel(event->any.window), &data);
  return data && GTK_IS_WINDOW(data) ? static_cast<GtkWidget*>(data) : nullptr;
}

// Whether a modal GTK window (an alert, a chooser) grabs the input of the
// window group the top-level window is in.
bool HeldByGrab(GtkWidget* top) {
  GtkWidget* grab = gtk_window_group_get_current_grab(gtk_window_get_group(GTK_WINDOW(top)));
  return grab && GTK_IS_WINDOW(grab) && gtk_window_get_modal(GTK_WINDOW(grab)) && gtk_widget_get_toplevel(grab) != top;
}

bool HeldByModal(GdkEvent* event) {
  GtkWidget* top = EventTopLevel(event);
  return top && (BehindModal(top) || HeldByGrab(top));
}

// A held event goes to GTK only where a grab of its own keeps it from the
// native controls; behind the program's own dialogs, which hold none, a
// native control (a drop-down list, a field) would take it.
bool HeldFromGtk(GdkEvent* event) {
  GtkWidget* top = EventTopLevel(event);
  return top && BehindModal(top) && !HeldByGrab(top);
}

// The window manager's close of a window behind a modal loop: the main
// window's asks to quit, which ends the loops first, as the application
// menu's Quit does (a grab would have dropped it unseen); any other's does
// nothing.
void CloseBehindModal(GdkEvent* event) {
  MacWindow* w = TopLevelRecord(EventTopLevel(event));
  if (w && w == MainMenuWindow()) QuitAfterModals(w, WM_CLOSE, 0);
}

// A press held back from a view does not leave its button down for the
// moves that come after the modal window.
void ForgetHeldRelease(GdkEvent* event) {
  if (event->type != GDK_BUTTON_RELEASE) return;
  const guint b = event->button.button;
  if (b == 1) gMouseButtons &= ~static_cast<uint32_t>(MK_LBUTTON);
  if (b == 2) gMouseButtons &= ~static_cast<uint32_t>(MK_MBUTTON);
  if (b == 3) gMouseButtons &= ~static_cast<uint32_t>(MK_RBUTTON);
}

GdkEvent* gDispatched = nullptr;  // owned by GDK, valid while it is handled

// The pointer events seen, and the pointer warps made, so far; the number of
// the pointer event being handled (0 for any other event). A handler that
// asks where the pointer is hears where its event happened until a newer
// pointer event or a warp: a loaded program handles a quick drag's press
// after the pointer has moved on, and the press belongs where it was made.
uint64_t gPointerSerial = 0;
uint64_t gDispatchedPointer = 0;

bool IsPointerEvent(const GdkEvent* event) {
  switch (event->type) {
    case GDK_MOTION_NOTIFY:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_SCROLL: return true;
    default: return false;
  }
}

// While another party holds the program (HoldUserInput) the user's input
// is refused, as a modal window refuses input to the windows behind it:
// run later, it would act on what the holder changed meanwhile, not on what
// the user saw. Quit and the main window's close go through at once, as
// the application menu's Quit (QuitFromHeldWindow); only the release of a
// button or key pressed before the hold waits, in the order it came (so no
// control is left held down).
void (*gInputHolder)() = nullptr;
void (*gFirstHeld)() = nullptr;  // called at most once per hold
int gHoldModalDepth = 0;         // the modal loops running when the hold began
std::vector<GdkEvent*> gHeldInput;
// The buttons and keys whose press was refused: their releases go too,
// during the hold or after it.
uint32_t gRefusedButtons = 0;
std::bitset<256> gRefusedKeys;

bool IsUserInput(const GdkEvent* event) {
  switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_MOTION_NOTIFY:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
    case GDK_DROP_START:  // another program's drop, which opens what it names
    case GDK_DELETE: return true;
    default: return false;
  }
}

// The main window's close box (the window manager's close) and Ctrl+Q.
bool AsksToQuit(GdkEvent* event) {
  if (event->type == GDK_DELETE) {
    MacWindow* w = TopLevelRecord(EventTopLevel(event));
    return w && w == MainMenuWindow();
  }
  return event->type == GDK_KEY_PRESS && (event->key.state & GDK_CONTROL_MASK) &&
         gdk_keyval_to_lower(event->key.keyval) == GDK_KEY_q;
}

void HandleEvent(GdkEvent* event, gpointer);

uint32_t ButtonBit(guint button) { return button < 32 ? 1u << button : 0; }

// The release of a refused press: dropped as its press was.
bool ReleasesRefused(const GdkEvent* event) {
  if (event->type == GDK_BUTTON_RELEASE && (gRefusedButtons & ButtonBit(event->button.button))) {
    gRefusedButtons &= ~ButtonBit(event->button.button);
    return true;
  }
  if (event->type == GDK_KEY_RELEASE && gRefusedKeys.test(event->key.hardware_keycode & 0xFF)) {
    gRefusedKeys.reset(event->key.hardware_keycode & 0xFF);
    return true;
  }
  return false;
}

// A refusal under the hold is heard: the display's beep, and the holder
// told (once a hold) so it can say who holds the program.
void SayRefused() {
  MessageBeep(0);
  if (void (*first)() = std::exchange(gFirstHeld, nullptr)) first();
}

// The source of a refused drop is told it did not land, so it neither waits
// for an answer nor takes the file as moved.
void RefuseDrop(const GdkEvent* event) {
  if (GdkDragContext* context = event->dnd.context) gdk_drop_finish(context, FALSE, event->dnd.time);
}

// A press the user makes under the hold is refused aloud; moves, releases
// and a press's second click go silently.
void RefusePress(const GdkEvent* event) {
  bool sounds = false;
  switch (event->type) {
    case GDK_BUTTON_PRESS:
      gRefusedButtons |= ButtonBit(event->button.button);
      sounds = true;
      break;
    case GDK_KEY_PRESS: {
      // A key held down repeats its press: heard once, not at every repeat.
      const size_t key = event->key.hardware_keycode & 0xFF;
      sounds = !event->key.is_modifier && !gRefusedKeys.test(key);
      gRefusedKeys.set(key);
      break;
    }
    case GDK_SCROLL: sounds = event->scroll.direction != GDK_SCROLL_SMOOTH; break;
    case GDK_DROP_START:
      RefuseDrop(event);
      sounds = true;
      break;
    case GDK_TOUCH_BEGIN:
    case GDK_DELETE: sounds = true; break;
    default: break;
  }
  if (sounds) SayRefused();
}

// A press on an item of the strip that the hold greys (a menu's title, an
// item of the application menu but Quit and Hide): GTK would drop it
// without a sound, where every other press under the hold is heard.
bool PressesHeldMenuItem(GdkEvent* event) {
  if (event->type != GDK_BUTTON_PRESS) return false;
  GtkWidget* item = gtk_get_event_widget(event);
  return item && GTK_IS_MENU_ITEM(item) && MenuItemHeld(item);
}

// Ctrl+Q or the main window's close on a held window: what the application
// menu's Quit does, wherever the keyboard was. Kept and replayed after the
// hold, the key or the close would meet the grab of a pop-up opened before
// the hold (a context menu), which drops both, and the user, whose keys
// the hold refuses, could end neither the menu nor the program.
void QuitFromHeldWindow() {
  CloseGrabbingPopups();
  QuitAsApplicationMenuDoes();
}

// A quit ends the hold first (its holder lets go), then goes through.
// The menu strip and the menus open from it take input still: of the bar
// only Quit and Hide are enabled meanwhile (HoldMenuBarForModal).
// A modal loop above the hold takes its input as without the hold; a quit
// asked there ends the hold and then the loops, as a quit from inside the
// loop does.
bool HoldInput(GdkEvent* event) {
  if (ReleasesRefused(event)) return true;
  if (!gInputHolder || !IsUserInput(event)) return false;
  if (!HeldByHolder(EventTopLevel(event)) && !(HeldByHolder(nullptr) && PressesHeldMenuItem(event))) {
    if (!AsksToQuit(event) || ModalDepth() <= gHoldModalDepth) return false;
    gInputHolder();
    QuitAfterModals(MainMenuWindow(), WM_CLOSE, 0);
    return true;
  }
  if (AsksToQuit(event)) {
    QuitFromHeldWindow();
    return true;
  }
  if (event->type == GDK_BUTTON_RELEASE || event->type == GDK_KEY_RELEASE) {
    gHeldInput.push_back(gdk_event_copy(event));
    return true;
  }
  RefusePress(event);
  return true;
}

void HandleEvent(GdkEvent* event, gpointer) {
  if (HoldInput(event)) return;
  // A modal loop inside this one dispatches events of its own.
  GdkEvent* outer = gDispatched;
  const uint64_t outerPointer = gDispatchedPointer;
  gDispatched = event;
  gDispatchedPointer = IsPointerEvent(event) ? ++gPointerSerial : 0;
  GdkModifierType state;
  bool hasState = gdk_event_get_state(event, &state);
  uint32_t flags = hasState ? ModifierFlagsFromGdk(state) : 0;
  bool consumed = false;
  switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE: {
      bool down = event->type == GDK_KEY_PRESS;
      int keyCode = LayoutKeyCode(event->key);
      bool repeat = false;
      ForgetReleasedModifiers(flags);
      uint32_t after = ModifiersAfterKey(flags, keyCode, down);
      if (keyCode != kNoKey) {
        repeat = down && gKeysDown[keyCode];
        gKeysDown[keyCode] = down;
        SetHardwareKeyState(keyCode, down);
      }
      // The event's own flags are those after the key, as the window system
      // reports them for a modifier key.
      flags = after;
      SetHardwareModifierFlags(flags);
      SetEventModifierFlags(flags);
      // A behind window that still holds the keyboard (the window manager
      // gave it the focus) gets no key: its shortcuts would act beside the
      // loop. The keys' state is still kept.
      if (BehindModal(EventTopLevel(event))) consumed = true;
      else if (down && keyCode != kNoKey) consumed = TranslateKeyPress(event, flags, keyCode, repeat);
      break;
    }
    case GDK_MOTION_NOTIFY:
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_SCROLL:
      ForgetReleasedModifiers(flags);
      SetEventModifierFlags(flags);
      SetHardwareModifierFlags(flags);
      if (HeldByModal(event)) {
        ForgetHeldRelease(event);
        consumed = HeldFromGtk(event);
        break;
      }
      consumed = TranslatePointerEvent(event, flags);
      break;
    case GDK_DELETE:
      if (IsModalRunning() && HeldByModal(event)) {
        CloseBehindModal(event);
        consumed = true;
      }
      break;
    case GDK_FOCUS_CHANGE:
      if (event->focus_change.in) TakeServerModifierState(event->any.window);
      break;
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS: {
      // Click counts are kept by the layer; only native controls get these.
      GtkWidget* hit = nullptr;
      consumed = HeldFromGtk(event) || (LayerWindowOf(event->any.window, &hit) && (!hit || MY_IS_VIEW(hit)));
      break;
    }
    default:
      break;
  }
  if (!consumed && (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE)) RealizeKeyFocus(event);
  if (!consumed) gtk_main_do_event(event);
  SetEventModifierFlags(0);
  gDispatched = outer;
  gDispatchedPointer = outerPointer;
}

}  // namespace

int KeyCodeFromHardware(int x11KeyCode) {
  int evdev = x11KeyCode - 8;
  if (evdev < 0 || evdev >= static_cast<int>(sizeof kEvdevToKeyCode)) return kNoKey;
  return kEvdevToKeyCode[evdev];
}

uint32_t ModifierFlagsFromGdk(unsigned gdkState) {
  uint32_t flags = 0;
  if (gdkState & GDK_SHIFT_MASK) flags |= kModShift;
  if (gdkState & GDK_CONTROL_MASK) flags |= kModControl;
  if (gdkState & GDK_MOD1_MASK) flags |= kModOption;
  if (gdkState & (GDK_MOD4_MASK | GDK_SUPER_MASK | GDK_META_MASK)) flags |= kModCommand;
  return flags;
}

void InstallEventHandler() { gdk_event_handler_set(HandleEvent, nullptr, nullptr); }

bool EndInputHoldForQuit() {
  if (!gInputHolder) return false;
  gInputHolder();
  return true;
}

bool HeldByHolder(GtkWidget* widget) {
  if (!gInputHolder || ModalDepth() > gHoldModalDepth) return false;
  if (!widget) return true;
  if (GTK_IS_MENU_ITEM(widget) && MenuItemHeld(widget)) return true;
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  if (!GTK_IS_WINDOW(top)) return true;
  // The strip and its own menus stay open to the pointer and the keys, for
  // Quit; a pop-up opened before the hold (a context menu, a drop-down
  // list) is the held window's, and held with it.
  return !IsMenuStripWindow(top) && !IsMenuStripMenuWindow(top);
}

bool RefusedUnderInputHold() { return RefusedUnderHold(nullptr); }

bool RefusedUnderHold(GtkWidget* widget) {
  if (!HeldByHolder(widget)) return false;
  SayRefused();
  return true;
}

void HoldUserInput(void (*holder)(), void (*firstHeld)()) {
  gInputHolder = holder;
  gHoldModalDepth = ModalDepth();
  gFirstHeld = holder ? firstHeld : nullptr;
  HoldMenuBarSoon(holder || IsModalRunning());
  if (holder) return;
  std::vector<GdkEvent*> held;
  held.swap(gHeldInput);
  for (GdkEvent* event : held) {
    HandleEvent(event, nullptr);
    gdk_event_free(event);
  }
}

gboolean MenuBarKeyPress(GtkWidget*, GdkEventKey* event, gpointer) {
  char chars[8];
  BaseCharacters(*event, chars);
  const int vk = VirtualKeyFromKeyCode(LayoutKeyCode(*event));
  uint32_t letter = 0;
  const uint32_t mods = ModifierFlagsFromGdk(event->state) & 0x1E0000;
  return MenuBarKeyOf(vk, mods, chars, &letter) && OpenMenuBarByKey(letter);
}

GdkEvent* CopyDispatchedEvent() { return gDispatched ? gdk_event_copy(gDispatched) : nullptr; }

bool DispatchedPointerPosition(double* x, double* y) {
  if (!gDispatched || gDispatchedPointer == 0 || gDispatchedPointer != gPointerSerial) return false;
  return gdk_event_get_root_coords(gDispatched, x, y);
}

void ForgetDispatchedPointerPosition() { ++gPointerSerial; }
