// ListenerDispatchCommand's window and control words. A window handle read
// from a client's stack may name a window that has gone since: every use
// checks it with IsWindow first (constant time for the window pool, a
// list walk otherwise, never a dereference) and works on null when it fails.
#include "script/listenercmd.h"

#include <strings.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/base/localefree.h"
#include "platform/controls.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "scene/qili.h"
#include "script/listener.h"
#include "script/listeneractions.h"
#include "ui/vumgr.h"

namespace {

enum : int {
  kMainWindow = 114, kPopupWindow, kActiveWindow, kStatusWindow, kPanelWindow1, kParentWindow1, kChildWindow1,
  kNextWindow1, kNthChildWindow2, kFloatingWindow1, kNumFloatingWindow, kNthFloatingWindow1, kViewportWindow1,
  kFindByClass2 = 127, kFindByName2, kFindById2, kClickButton1, kPClickButton1, kWindowClass1, kWindowId1,
  kWindowName1, kSetWindowName2,
  kIsChecked1 = 136, kSetREdit2, kSetSpinner2, kOptionCount1, kNthOption2, kOption1, kSetOption2,
  kIsNullWindow1 = 143, kIsValidWindow1, kTestNullWindow1, kIsWindowEnabled1, kCloseWindow1, kPCloseWindow1,
  kHideWindow1, kRestoreWindow1, kMaximizeWindow1, kRetrieveWnd1, kConvert2Wnd1, kWindowPos1, kSetWindowPos5,
  kMouseWindow,
  kClickMenuId1 = 176, kClickMenuId2, kPClickMenuId1, kPClickMenuId2,
  kIsNullMenu1 = 182,
};

// The window at that depth when it still exists, else null.
HWND LiveWindow(ListenerClient* c, int depth) {
  HWND w = ListenerStackWindow(c, depth);
  return IsWindow(w) ? w : nullptr;
}

void PushWindow(ListenerClient* c, HWND w) {
  StackItem item;
  item.kind = kItemWindow;
  item.wnd = w;
  ListenerPush(c, item);
}

// WINDOWNAME1 reads a text into this many bytes, its end included; a
// setter refuses a longer one, which it could not give back whole.
constexpr size_t kWindowTextBytes = 1024;

bool FitsWindowText(const std::string& text) { return text.size() < kWindowTextBytes; }

// A window's frame as the display keeps it: 16-bit coordinates and a size
// of 0 or more, so that WINDOWPOS1 gives back what SETWINDOWPOS5 set.
bool IsDisplayFrame(int left, int top, int right, int bottom) {
  const auto inRange = [](int v) { return v >= -32768 && v <= 32767; };
  return inRange(left) && inRange(top) && inRange(right) && inRange(bottom) && right >= left && bottom >= top;
}

std::string WindowText(HWND w) {
  char buffer[kWindowTextBytes] = {};
  if (w) SendMessage(w, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

std::string ClassText(HWND w) {
  char buffer[1024] = {};
  if (w) GetClassName(w, buffer, sizeof buffer);
  return buffer;
}

// A control's text as a user reads it: "&" marks dropped, cut at a tab.
std::string LabelText(HWND w) {
  std::string label;
  for (char ch : WindowText(w)) {
    if (ch == '\t') break;
    if (ch != '&') label += ch;
  }
  return label;
}

// Direct children first, then each child's subtree in order.
template <typename Match>
HWND FindDescendant(HWND parent, Match match) {
  if (!parent) return nullptr;
  for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (match(w)) return w;
  for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (HWND found = FindDescendant(w, match)) return found;
  return nullptr;
}

}  // namespace

HWND FindWindowByText(HWND parent, const char* text, bool byClass) {
  return FindDescendant(parent, [&](HWND w) {
    return AsciiCaseCompare((byClass ? ClassText(w) : LabelText(w)).c_str(), text) == 0;
  });
}

HWND FindWindowById(HWND parent, int id) {
  return FindDescendant(parent, [id](HWND w) { return GetDlgCtrlID(w) == id; });
}

// The visible popup in front of a disabled main window, owned by it.
HWND FindPopupOwnedBy(HWND main) {
  if (!IsWindow(main) || IsWindowEnabled(main)) return nullptr;
  for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    const LONG style = GetWindowLong(w, GWL_STYLE);
    if (!(style & WS_POPUP) || !(style & WS_VISIBLE) || (style & (WS_CHILD | WS_DISABLED))) continue;
    for (HWND p = GetParent(w); p; p = GetParent(p))
      if (p == main) return w;
  }
  return nullptr;
}

namespace {

void FindWord(ListenerClient* c, int code) {
  HWND parent = LiveWindow(c, 2);
  HWND found = nullptr;
  if (code == kFindById2) {
    found = FindWindowById(parent, ListenerStackInt(c, 1));
  } else {
    found = FindWindowByText(parent, ListenerStackString(c, 1).c_str(), code == kFindByClass2);
  }
  ListenerPop(c, 2);
  PushWindow(c, found);
}

void HandleText(ListenerClient* c, HWND w) {
  char text[32];
  std::snprintf(text, sizeof text, "%016" PRIx64, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(w)));
  ListenerSendString(c, text);
}

// A handle text back to a handle, only when it names a window that exists.
HWND ParseWindowText(const std::string& text) {
  if (text.empty() || text.size() > 16 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return nullptr;
  HWND w = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(text.c_str(), nullptr, 16)));
  return IsWindow(w) ? w : nullptr;
}

void NullTest(ListenerClient* c, int code) {
  const bool menu = code == kIsNullMenu1;
  const bool null = menu ? ListenerStackMenu(c, 1) == nullptr : ListenerStackWindow(c, 1) == nullptr;
  if (code == kTestNullWindow1 || null) ListenerPop(c, 1);
  ListenerSendInt(c, null);
}

// The first viewport pane of the main window whose type is shown so.
HWND FindViewport(QilI* scene, const std::string& name) {
  const ListenerUiHooks& ui = ListenerUi();
  const int n = ui.paneCount && ui.paneWindow ? ui.paneCount(scene) : 0;
  for (int k = 0; k < n; ++k) {
    int type = -1;
    HWND w = ui.paneWindow(scene, k, &type);
    if (type >= 0 && type < kPaneTypeCount && AsciiCaseCompare(kPaneTypes[type].display, name.c_str()) == 0)
      return IsWindow(w) ? w : nullptr;
  }
  return nullptr;
}

void Navigate(ListenerClient* c, QilI* scene, int code) {
  switch (code) {
    case kMainWindow: return PushWindow(c, scene->mainWindow);
    case kStatusWindow: return PushWindow(c, scene->statusWindow);
    case kActiveWindow: return PushWindow(c, GetActiveWindow());
    case kPopupWindow: return PushWindow(c, FindPopupOwnedBy(scene->mainWindow));
    case kMouseWindow: {
      POINT p{0, 0};
      return PushWindow(c, GetCursorPos(&p) ? WindowFromPoint(p) : nullptr);
    }
    case kPanelWindow1: {
      const int panel = ListenerStackInt(c, 1);
      ListenerPop(c, 1);
      return PushWindow(c, panel >= 0 && panel < kPanelCount ? scene->panelWindows[panel] : nullptr);
    }
    case kFloatingWindow1: {
      const std::string title = ListenerStackString(c, 1);
      ListenerPop(c, 1);
      for (HWND w : scene->floatingViewList)
        if (IsWindow(w) && AsciiCaseCompare(WindowText(w).c_str(), title.c_str()) == 0) return PushWindow(c, w);
      return PushWindow(c, nullptr);
    }
    case kNumFloatingWindow: return ListenerSendInt(c, scene->floatingViewList.Count());
    case kNthFloatingWindow1: {
      const int n = ListenerStackInt(c, 1);
      ListenerPop(c, 1);
      const bool inside = n >= 0 && n < scene->floatingViewList.Count();
      return PushWindow(c, inside && IsWindow(scene->floatingViewList[n]) ? scene->floatingViewList[n] : nullptr);
    }
    case kViewportWindow1: {
      const std::string name = ListenerStackString(c, 1);
      ListenerPop(c, 1);
      return PushWindow(c, FindViewport(scene, name));
    }
    case kNthChildWindow2: {
      HWND w = LiveWindow(c, 2);
      const int n = ListenerStackInt(c, 1);
      ListenerPop(c, 2);
      HWND child = w ? GetWindow(w, GW_CHILD) : nullptr;
      for (int k = 0; k < n && child; ++k) child = GetWindow(child, GW_HWNDNEXT);
      return PushWindow(c, child);
    }
    default: break;
  }
  HWND w = LiveWindow(c, 1);
  ListenerPop(c, 1);
  HWND next = nullptr;
  if (w && code == kParentWindow1) next = GetParent(w);
  if (w && code == kChildWindow1) next = GetWindow(w, GW_CHILD);
  if (w && code == kNextWindow1) next = GetWindow(w, GW_HWNDNEXT);
  PushWindow(c, next);
}

void Inspect(ListenerClient* c, int code) {
  if (code == kRetrieveWnd1) {
    HWND w = ListenerStackWindow(c, 1);
    ListenerPop(c, 1);
    return HandleText(c, w);
  }
  if (code == kConvert2Wnd1) {
    const std::string text = ListenerStackString(c, 1);
    ListenerPop(c, 1);
    return PushWindow(c, ParseWindowText(text));
  }
  if (code == kSetWindowName2) {
    HWND w = LiveWindow(c, 2);
    const std::string text = ListenerStackString(c, 1);
    ListenerPop(c, 2);
    if (c->argRefused) return;
    if (!FitsWindowText(text)) return ListenerSendWord(c, "BADARG");
    if (w) SendMessage(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    return;
  }
  if (code == kSetWindowPos5) {
    HWND w = LiveWindow(c, 5);
    const int l = ListenerStackInt(c, 4), t = ListenerStackInt(c, 3), r = ListenerStackInt(c, 2),
              b = ListenerStackInt(c, 1);
    ListenerPop(c, 5);
    if (c->argRefused) return;
    if (!IsDisplayFrame(l, t, r, b)) return ListenerSendWord(c, "BADARG");
    if (w) MoveWindow(w, l, t, r - l, b - t, TRUE);
    return;
  }
  HWND w = LiveWindow(c, 1);
  ListenerPop(c, 1);
  switch (code) {
    case kWindowClass1: return ListenerSendString(c, ClassText(w));
    case kWindowId1: return ListenerSendInt(c, w ? GetDlgCtrlID(w) : 0);
    case kWindowName1: return ListenerSendString(c, WindowText(w));
    case kIsValidWindow1: return ListenerSendInt(c, w != nullptr);
    case kIsWindowEnabled1: return ListenerSendInt(c, w && IsWindowEnabled(w));
    case kClickButton1:
      if (w) SendMessage(w, BM_CLICK, 0, 0);
      return;
    case kPClickButton1:
      if (w) PostMessage(w, BM_CLICK, 0, 0);
      return;
    case kCloseWindow1:
      if (w) SendMessage(w, WM_CLOSE, 0, 0);
      return;
    case kPCloseWindow1:
      if (w) PostMessage(w, WM_CLOSE, 0, 0);
      return;
    case kHideWindow1:
    case kRestoreWindow1:
    case kMaximizeWindow1:
      if (w) ShowWindow(w, code == kHideWindow1 ? SW_HIDE : code == kRestoreWindow1 ? SW_RESTORE : SW_MAXIMIZE);
      return;
    case kWindowPos1: {
      RECT r{0, 0, 0, 0};
      if (!w || !GetWindowRect(w, &r)) r = RECT{0, 0, 0, 0};
      ListenerSendInt(c, r.left);
      ListenerSendInt(c, r.top);
      ListenerSendInt(c, r.right);
      return ListenerSendInt(c, r.bottom);
    }
    default: return;
  }
}

// The messages of the program's own controls (their headers sit above the
// listener): a tab bar's current tab, and setting an edit field's text as
// if typed (its parent is told).
constexpr UINT kTabberCount = 0x1304;
constexpr UINT kTabberGetCur = 0x130B;
constexpr UINT kTabberSetCur = 0x130C;  // lParam 1: the parent is told, as for a click
constexpr UINT kREditSetNotify = 3860;
// A spinner's typed value: wParam points at the number, lParam 0.
constexpr UINT kSpinnerEnter = 1908;

// The words that act by the control's class; another class answers
// "WRONGTYPE". The arguments go either way.
void ControlWord(ListenerClient* c, int code) {
  const bool two = code == kSetREdit2 || code == kSetSpinner2 || code == kNthOption2 || code == kSetOption2;
  HWND w = LiveWindow(c, two ? 2 : 1);
  const std::string text = code == kSetREdit2 ? ListenerStackString(c, 1) : std::string();
  const int n = code == kNthOption2 || code == kSetOption2 ? ListenerStackInt(c, 1) : 0;
  // A value that is no number is refused and sets nothing.
  const bool numeric = !c->stack.empty() && (c->stack.back().kind == kItemInt || c->stack.back().kind == kItemDouble);
  const double value = code == kSetSpinner2 ? ListenerStackNumber(c, 1) : 0.0;
  ListenerPop(c, two ? 2 : 1);
  const std::string cls = ClassText(w);
  const bool boxer = cls == "Boxer", tabber = cls == "Tabber";
  const ListenerScriptHooks& hooks = ListenerScript();
  const int options = cls == "Butt" && hooks.buttonOptionCount ? hooks.buttonOptionCount(w) : -1;
  const HWND parent = w ? GetParent(w) : nullptr;
  const int id = w ? GetDlgCtrlID(w) : 0;
  switch (code) {
    case kIsChecked1:
      if (cls == "Chekr") return ListenerSendInt(c, static_cast<int>(SendMessage(w, BM_GETCHECK, 0, 0)));
      if (cls == "Butt") {
        // BM_GETCHECK cannot tell an undetermined button from an unchecked one.
        int state = hooks.buttonCheckState ? hooks.buttonCheckState(w) : -1;
        if (state < 0) state = static_cast<int>(SendMessage(w, BM_GETCHECK, 0, 0));
        return ListenerSendInt(c, state < 0 ? 2 : state);
      }
      break;
    case kOptionCount1:
      if (boxer) return ListenerSendInt(c, static_cast<int>(SendMessage(w, CB_GETCOUNT, 0, 0)));
      if (options >= 0) return ListenerSendInt(c, options);
      break;
    case kNthOption2:
      if (boxer) {
        if (n < 0 || n >= SendMessage(w, CB_GETCOUNT, 0, 0)) return ListenerSendWord(c, "BADARG");
        const LRESULT len = SendMessage(w, CB_GETLBTEXTLEN, static_cast<WPARAM>(n), 0);
        std::string item(static_cast<size_t>(len > 0 ? len : 0) + 10, '\0');
        SendMessage(w, CB_GETLBTEXT, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(item.data()));
        return ListenerSendString(c, item.c_str());
      }
      break;
    case kOption1:
      if (boxer) return ListenerSendInt(c, static_cast<int>(SendMessage(w, CB_GETCURSEL, 0, 0)));
      if (tabber) return ListenerSendInt(c, static_cast<int>(SendMessage(w, kTabberGetCur, 0, 0)));
      if (options >= 0 && hooks.buttonOption) return ListenerSendInt(c, hooks.buttonOption(w));
      break;
    case kSetOption2:
      if (c->argRefused) return;
      if (boxer) {
        if (n < 0 || n >= SendMessage(w, CB_GETCOUNT, 0, 0)) return ListenerSendWord(c, "BADARG");
        SendMessage(w, CB_SETCURSEL, static_cast<WPARAM>(n), 0);
        if (parent) SendMessage(parent, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(w));
        return;
      }
      if (tabber) {
        if (n < 0 || n >= SendMessage(w, kTabberCount, 0, 0)) return ListenerSendWord(c, "BADARG");
        SendMessage(w, kTabberSetCur, static_cast<WPARAM>(n), 1);
        return;
      }
      if (options >= 0) {
        if (!hooks.setButtonOption || !hooks.setButtonOption(w, n)) ListenerSendWord(c, "BADARG");
        return;
      }
      break;
    case kSetREdit2:
      if (c->argRefused) return;
      if (!FitsWindowText(text)) return ListenerSendWord(c, "BADARG");
      if (cls == "REdit") return static_cast<void>(SendMessage(w, kREditSetNotify, 0, reinterpret_cast<LPARAM>(text.c_str())));
      if (AsciiCaseCompare(cls.c_str(), "Edit") == 0)
        return static_cast<void>(SendMessage(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())));
      break;
    case kSetSpinner2:
      if (cls == "Spinner") {
        // Entered as if typed, so the panel takes it as the user's; a value
        // already shown changes nothing.
        if (numeric && value == value && value != CAtof(WindowText(w).c_str()))
          SendMessage(w, kSpinnerEnter, reinterpret_cast<WPARAM>(&value), 0);
        return;
      }
      break;
    default: break;
  }
  ListenerSendWord(c, "WRONGTYPE");
}

constexpr int kFirstScriptMenuId = 52000, kLastScriptMenuId = 55999;

// A window's answer to WMU_BUILDPOPUP: the menu it shows, brought up to date.
constexpr UINT kMsgBuildPopup = 3872;

// Whether the menu or, depth first, one of its submenus holds a command
// item of that id (a menu a client nested into itself ends the walk).
bool MenuHoldsCommand(HMENU menu, int id, int depth = 0) {
  if (!IsMenu(menu) || depth > 32) return false;
  const int n = GetMenuItemCount(menu);
  for (int k = 0; k < n; ++k) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_SUBMENU;
    if (!GetMenuItemInfo(menu, static_cast<UINT>(k), TRUE, &info)) continue;
    if (info.hSubMenu ? MenuHoldsCommand(info.hSubMenu, id, depth + 1) : static_cast<int>(info.wID) == id)
      return true;
  }
  return false;
}

// Whether the window has a command of that id, as it stands now: the
// window's dispatchers halt the program on an id they do not know (0, or
// an id no menu or action has), so only the ids its menus, its actions and
// its controls really hold reach it. The main window: its menu bar (the
// recent lists and script menus as built), the actions of the action-name
// table (its dispatcher carries out every key, panel and toolbar action
// there, the ids FINDACTIONID1 gives), and a script id only while the
// catalogue has that entry. Another window: its
// menu bar, the menu it shows (INITMENU1's), its controls, and a running
// dialog's OK and Cancel.
bool WindowHasCommand(QilI* scene, HWND w, int id) {
  if (w == scene->mainWindow) {
    // The main menu's script ids address the catalogue's entries by position.
    if (id >= kFirstScriptMenuId && id <= kLastScriptMenuId)
      return ListenerScript().scriptMenuIdExists && ListenerScript().scriptMenuIdExists(id);
    return MenuHoldsCommand(GetMenu(w), id) || FindActionNameById(id);
  }
  if (MenuHoldsCommand(GetMenu(w), id) || FindWindowById(w, id)) return true;
  if ((id == IDOK || id == IDCANCEL) && IsDialogRunning(w)) return true;
  return MenuHoldsCommand(reinterpret_cast<HMENU>(SendMessage(w, kMsgBuildPopup, 0, 0)), id);
}

// CLICKMENUID1/2 send the command (it has run when the reply goes),
// PCLICKMENUID1/2 post it (it runs after the reply).
void MenuCommand(ListenerClient* c, QilI* scene, int code) {
  const bool toWindow = code == kClickMenuId2 || code == kPClickMenuId2;
  HWND w = toWindow ? LiveWindow(c, 2) : scene->mainWindow;
  const int id = ListenerStackInt(c, 1);
  ListenerPop(c, toWindow ? 2 : 1);
  if (c->argRefused) return;
  if (id <= 0 || id > 0xFFFF) return ListenerSendWord(c, "BADARG");
  // A window that has gone takes nothing, as for every other window word.
  if (!IsWindow(w)) return;
  if (!WindowHasCommand(scene, w, id)) return ListenerSendWord(c, "BADARG");
  if (code == kClickMenuId1 || code == kClickMenuId2) {
    SendMessage(w, WM_COMMAND, static_cast<WPARAM>(id), 0);
  } else {
    PostMessage(w, WM_COMMAND, static_cast<WPARAM>(id), 0);
  }
}

// The depth of the window a word acts on (presses, sets the value, text
// or place of, closes, hides or shows it); 0 for the words that only read.
int ActedOnDepth(int code) {
  switch (code) {
    case kClickButton1:
    case kPClickButton1:
    case kCloseWindow1:
    case kPCloseWindow1:
    case kHideWindow1:
    case kRestoreWindow1:
    case kMaximizeWindow1: return 1;
    case kSetWindowName2:
    case kSetREdit2:
    case kSetSpinner2:
    case kSetOption2:
    case kClickMenuId2:
    case kPClickMenuId2: return 2;
    case kSetWindowPos5: return 5;
    default: return 0;
  }
}

}  // namespace

bool ListenerWordActsBehindModal(ListenerClient* c, int code) {
  // Asked before the word runs: a window that is not there is the word's
  // own to refuse.
  const int depth = ActedOnDepth(code);
  HWND w = depth > 0 ? ListenerPeekWindow(c, depth) : nullptr;
  return w && IsWindow(w) && IsWindowBehindModal(w);
}

bool ListenerWindowCommand(ListenerClient* c, QilI* scene, int code) {
  if (ListenerMenuCommand(c, scene, code)) return true;
  if (code == kIsNullWindow1 || code == kTestNullWindow1 || code == kIsNullMenu1) return NullTest(c, code), true;
  if (code == kRetrieveWnd1) return Inspect(c, code), true;
  if (!scene) return false;
  if ((code >= kMainWindow && code <= kViewportWindow1) || code == kMouseWindow) return Navigate(c, scene, code), true;
  if (code >= kFindByClass2 && code <= kFindById2) return FindWord(c, code), true;
  if ((code >= kClickButton1 && code <= kSetWindowName2) || (code >= kIsValidWindow1 && code <= kSetWindowPos5 && code != kTestNullWindow1))
    return Inspect(c, code), true;
  if (code >= kClickMenuId1 && code <= kPClickMenuId2) return MenuCommand(c, scene, code), true;
  if (code >= kIsChecked1 && code <= kSetOption2) return ControlWord(c, code), true;
  return false;
}

// --- menus ---

namespace {

enum : int {
  kInitMenu = 157, kInitMenu1, kTopMenu, kMenuCount1, kFindTopMenu1, kMenuPosByName2, kMenuIdByName2,
  kMenuIdByNameRec2, kSubMenu2, kNewSubMenu3, kNewMenuItem4, kDeleteMenu3, kMenuName3, kSetMenuName4,
  kMenuIdByPos2, kIsMenuChecked3, kSetMenuChecked4, kIsMenuGrayed3, kSetMenuGrayed4,
  kRetrieveMenu1 = 180, kConvert2Menu1,
};

// The menu at that depth when it still exists, else null.
HMENU LiveMenu(ListenerClient* c, int depth) {
  HMENU m = ListenerStackMenu(c, depth);
  return IsMenu(m) ? m : nullptr;
}

void PushMenu(ListenerClient* c, HMENU m) {
  StackItem item;
  item.kind = kItemMenu;
  item.menu = m;
  ListenerPush(c, item);
}

MENUITEMINFO ItemInfo(HMENU m, int item, bool byPosition, char* label, UINT size) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
  info.dwTypeData = label;
  info.cch = size;
  if (label) label[0] = '\0';
  if (!m || !GetMenuItemInfo(m, static_cast<UINT>(item), byPosition, &info)) info = MENUITEMINFO{};
  return info;
}

// The item's label as compared: "&" dropped, cut at the shortcut's tab.
std::string ItemLabel(HMENU m, int item, bool byPosition) {
  char label[1024];
  ItemInfo(m, item, byPosition, label, sizeof label);
  std::string out;
  for (const char* p = label; *p && *p != '\t'; ++p)
    if (*p != '&') out += *p;
  return out;
}

int FindItemPosition(HMENU m, const std::string& label) {
  for (int k = 0, n = m ? GetMenuItemCount(m) : 0; k < n; ++k)
    if (ItemLabel(m, k, true) == label) return k;
  return -1;
}

// The command id of the first item, depth first, labelled so in any case.
int FindMenuIdByName(HMENU m, const std::string& label) {
  for (int k = 0, n = m ? GetMenuItemCount(m) : 0; k < n; ++k) {
    const MENUITEMINFO info = ItemInfo(m, k, true, nullptr, 0);
    if (AsciiCaseCompare(ItemLabel(m, k, true).c_str(), label.c_str()) == 0 && !info.hSubMenu) return static_cast<int>(info.wID);
    if (info.hSubMenu)
      if (const int id = FindMenuIdByName(info.hSubMenu, label)) return id;
  }
  return 0;
}

HMENU ParseMenuText(const std::string& text) {
  if (text.empty() || text.size() > 16 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return nullptr;
  HMENU m = reinterpret_cast<HMENU>(static_cast<uintptr_t>(std::strtoull(text.c_str(), nullptr, 16)));
  return IsMenu(m) ? m : nullptr;
}

// The words addressing one item: menu, item, by position (and a flag).
void ItemWord(ListenerClient* c, int code) {
  const bool four = code == kSetMenuChecked4 || code == kSetMenuGrayed4;
  const int base = four ? 1 : 0;
  HMENU m = LiveMenu(c, 3 + base);
  const int item = ListenerStackInt(c, 2 + base);
  const bool byPosition = ListenerStackInt(c, 1 + base) != 0;
  const int flag = four ? ListenerStackInt(c, 1) : 0;
  ListenerPop(c, 3 + base);
  char label[1024];
  MENUITEMINFO info = ItemInfo(m, item, byPosition, label, sizeof label);
  switch (code) {
    case kMenuName3: return ListenerSendString(c, ItemLabel(m, item, byPosition));
    case kIsMenuChecked3: return ListenerSendInt(c, (info.fState & MFS_CHECKED) != 0);
    case kIsMenuGrayed3: return ListenerSendInt(c, (info.fState & MFS_GRAYED) != 0);
    default: break;
  }
  if (!info.cbSize || c->argRefused) return;  // no such item, or refused
  const UINT bits = code == kSetMenuChecked4 ? MFS_CHECKED : MFS_GRAYED;
  MENUITEMINFO change{};
  change.cbSize = sizeof change;
  change.fMask = MIIM_STATE;
  change.fState = flag ? (info.fState | bits) : (info.fState & ~bits);
  SetMenuItemInfo(m, static_cast<UINT>(item), byPosition, &change);
}

// The words that add, remove and rename items.
void EditWord(ListenerClient* c, int code) {
  if (code == kSetMenuName4) {
    const std::string label = ListenerStackString(c, 1);
    if (label.size() >= 1024) return ListenerSendWord(c, "BADCMD");  // the stack stays
    HMENU m = LiveMenu(c, 4);
    const int item = ListenerStackInt(c, 3);
    const bool byPosition = ListenerStackInt(c, 2) != 0;
    ListenerPop(c, 4);
    if (c->argRefused) return;
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE;
    info.fType = MFT_STRING;
    info.dwTypeData = const_cast<char*>(label.c_str());
    if (m && item >= 0) SetMenuItemInfo(m, static_cast<UINT>(item), byPosition, &info);
    return;
  }
  if (code == kDeleteMenu3) {
    HMENU m = LiveMenu(c, 3);
    const int item = ListenerStackInt(c, 2);
    const bool byPosition = ListenerStackInt(c, 1) != 0;
    ListenerPop(c, 3);
    if (m && item >= 0 && !c->argRefused) DeleteMenu(m, static_cast<UINT>(item), byPosition ? MF_BYPOSITION : 0);
    return;
  }
  const bool item = code == kNewMenuItem4;
  const int base = item ? 1 : 0;
  HMENU m = LiveMenu(c, 3 + base);
  const int position = ListenerStackInt(c, 2 + base);
  std::string label = ListenerStackString(c, 1 + base);
  const int id = item ? ListenerStackInt(c, 1) : 0;
  ListenerPop(c, 3 + base);
  if (c->argRefused) return item ? void() : PushMenu(c, nullptr);
  if (item && (id < 0 || id > 0xFFFF)) return ListenerSendWord(c, "BADARG");
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE | (item ? MIIM_ID : MIIM_SUBMENU);
  info.fType = MFT_STRING;
  info.dwTypeData = label.data();
  info.wID = static_cast<UINT>(id);
  // Positions below 0 or past the end append.
  const UINT at = position < 0 ? 0xFFFFFFFFu : static_cast<UINT>(position);
  if (item) {
    if (m) InsertMenuItem(m, at, TRUE, &info);
    return;
  }
  HMENU sub = m ? CreatePopupMenu() : nullptr;
  info.hSubMenu = sub;
  const bool inserted = sub && InsertMenuItem(m, at, TRUE, &info);
  // The menu holds the new one now; a failed insert leaves it to nobody.
  if (sub) DestroyMenu(sub);
  PushMenu(c, inserted ? sub : nullptr);
}

void MenuWord(ListenerClient* c, QilI* scene, int code) {
  switch (code) {
    case kInitMenu1: {
      HWND w = LiveWindow(c, 1);
      ListenerPop(c, 1);
      HMENU m = w ? reinterpret_cast<HMENU>(SendMessage(w, kMsgBuildPopup, 0, 0)) : nullptr;
      return PushMenu(c, IsMenu(m) ? m : nullptr);
    }
    case kNewSubMenu3:
    case kNewMenuItem4:
    case kDeleteMenu3:
    case kSetMenuName4: return EditWord(c, code);
    case kInitMenu:
      if (scene->mainWindow) ListenerInitMenu(scene, GetMenu(scene->mainWindow));
      return;
    case kTopMenu: return PushMenu(c, scene->mainWindow ? GetMenu(scene->mainWindow) : nullptr);
    case kMenuCount1: {
      HMENU m = LiveMenu(c, 1);
      ListenerPop(c, 1);
      return ListenerPushInt(c, m ? GetMenuItemCount(m) : 0);
    }
    case kFindTopMenu1: {
      const std::string label = ListenerStackString(c, 1);
      ListenerPop(c, 1);
      HMENU bar = scene->mainWindow ? GetMenu(scene->mainWindow) : nullptr;
      const int at = FindItemPosition(bar, label);
      return PushMenu(c, at >= 0 ? GetSubMenu(bar, at) : nullptr);
    }
    case kMenuPosByName2:
    case kMenuIdByName2:
    case kMenuIdByNameRec2: {
      HMENU m = LiveMenu(c, 2);
      const std::string label = ListenerStackString(c, 1);
      ListenerPop(c, 2);
      if (code == kMenuIdByNameRec2) return ListenerPushInt(c, FindMenuIdByName(m, label));
      const int at = FindItemPosition(m, label);
      if (code == kMenuPosByName2) return ListenerPushInt(c, at);
      return ListenerPushInt(c, at >= 0 ? static_cast<int>(ItemInfo(m, at, true, nullptr, 0).wID) : 0);
    }
    case kSubMenu2:
    case kMenuIdByPos2: {
      HMENU m = LiveMenu(c, 2);
      const int at = ListenerStackInt(c, 1);
      ListenerPop(c, 2);
      const bool inside = m && at >= 0 && at < GetMenuItemCount(m);
      if (code == kSubMenu2) return PushMenu(c, inside ? GetSubMenu(m, at) : nullptr);
      return ListenerPushInt(c, inside ? static_cast<int>(ItemInfo(m, at, true, nullptr, 0).wID) : 0);
    }
    case kRetrieveMenu1: {
      HMENU m = ListenerStackMenu(c, 1);
      ListenerPop(c, 1);
      char text[32];
      std::snprintf(text, sizeof text, "%016" PRIx64, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m)));
      return ListenerSendString(c, text);
    }
    case kConvert2Menu1: {
      const std::string text = ListenerStackString(c, 1);
      ListenerPop(c, 1);
      return PushMenu(c, ParseMenuText(text));
    }
    default: return ItemWord(c, code);
  }
}

}  // namespace

bool ListenerMenuCommand(ListenerClient* c, QilI* scene, int code) {
  if (!scene) return false;
  const bool served = (code >= kInitMenu && code <= kSetMenuGrayed4) || code == kRetrieveMenu1 || code == kConvert2Menu1;
  if (served) MenuWord(c, scene, code);
  return served;
}
