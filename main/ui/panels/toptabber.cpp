/*
 * Draws and runs the strip of room tabs. UpdateRoomTabs refills the TopTabber held in the window's
 * user data from RoomMgr and marks the tabs as lit or selected. The widths are then stale until
 * the next paint or TotalWidth measures them, and drawing, hit testing and accessibility all add
 * up these same widths from the left. Clicks, drags and arrow keys do not switch rooms here; they
 * send WMU_ROOMTABCLICK to the parent and redraw afterwards. That parent may change the press
 * state or even the window during the send, so the handlers look again before going on.
 */
#include "ui/panels/toptabber.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/str.h"
#include "core/base/globals.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/roomgr.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/text.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/qili.h"
#include "ui/panels/translate.h"
#include "ui/gradient.h"
#include "ui/panels/winproc.h"

namespace {

constexpr int kFloatMany = 2;
constexpr int kUIBackground = 88, kUnselText = 112, kSelText = 113, kButtonInterior = 234, kButtonTop = 257,
              kButtonShadow = 263, kBottomBar = 357;
// The translations of the rooms' names are looked up under this context.
constexpr char kRoomTipsContext[] = "roomtips";

const PrefFont kNormalFont{99, 100, 0, 1.0};
const PrefFont kBoldFont{99, 100, 1, 1.0};

// Null becomes an empty string, so a tab made by MakeTab has strings that can be read and freed
// without a test.
char* Dup(const char* s) { return strdup(s ? s : ""); }

// RDW_UPDATENOW has a visible bar painted before this returns, which also measures its tabs again.
void Redraw(HWND w) { RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }

// The coordinate is a signed 16-bit value: under capture the mouse can be left of the bar, and
// 0xFFFE must read as -2 and not as 65534.
int X(LPARAM lParam) { return static_cast<short>(lParam & 0xFFFF); }

void DrawTabs(TopTabber* t, HWND hwnd, HDC dc, const RECT& client) {
  HGDIOBJ oldPen = SelectObject(dc, GetPrefPen(kBottomBar, 0));
  // Drawn before the tabs, so that the gradient of a lit tab covers its stretch of the line and
  // the tab looks open at the bottom.
  MoveToEx(dc, client.left, client.bottom - 1, nullptr);
  LineTo(dc, client.right, client.bottom - 1);
  int x = 0;
  for (int i = 0; i < t->tabs.Count(); ++i) {
    const RoomTab& tab = t->tabs[i];
    RECT text{x, client.top, x + tab.width, client.bottom};
    UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    if (t->HasIcon(i)) {
      format = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
      // The icon takes pixels 3 to 18 of the tab, so the text starts just after it, left-aligned
      // instead of centred.
      text.left += 21;
    }
    if (tab.lit) {
      RECT whole{x, client.top, x + tab.width, client.bottom};
      FillGradient(dc, &whole, PrefColor(kButtonTop), PrefColor(kButtonInterior), PrefColor(kUIBackground), 0.3);
      MoveToEx(dc, x, client.bottom, nullptr);
      LineTo(dc, x, client.top);
      LineTo(dc, x + tab.width, client.top);
      LineTo(dc, x + tab.width, client.bottom);
    }
    SelectObject(dc, PrefFont::Get(tab.lit ? kBoldFont : kNormalFont));
    // In mode 1 a tab with an icon shows no name; tabs without an icon still do.
    if (!(t->mode == 1 && t->HasIcon(i))) {
      if (tab.lit) {
        RECT shadow = text;
        OffsetRect(&shadow, 1, 1);
        SetTextColor(dc, static_cast<COLORREF>(PrefColor(kButtonShadow)));
        DrawText(dc, tab.name, -1, &shadow, format);
      }
      SetTextColor(dc, static_cast<COLORREF>(PrefColor(tab.selected ? kSelText : kUnselText)));
      DrawText(dc, tab.name, -1, &text, format);
    }
    x += tab.width;
  }
  // The icons are drawn in a second pass so that one memory context serves all tabs.
  if (t->mode != 0 && t->icons) {
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ oldBitmap = SelectObject(src, t->icons);
    x = 0;
    for (int i = 0; i < t->tabs.Count(); ++i) {
      if (t->HasIcon(i)) {
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        // The bitmap is a row of 16 by 16 pictures, so icon 3 starts at x 48. In mode 1 the tab is
        // 31 wide, and the offset 8 about centres the picture.
        AlphaBlend(dc, x + (t->mode == 1 ? 8 : 3), client.bottom - 18, 16, 16, src, 16 * t->tabs[i].icon, 0, 16, 16,
                   blend);
      }
      x += t->tabs[i].width;
    }
    // The bitmap must be out of the context before that is deleted. It belongs to the scene and is
    // not freed here.
    SelectObject(src, oldBitmap);
    DeleteDC(src);
  }
  SelectObject(dc, oldPen);
  (void)hwnd;
}

void Paint(TopTabber* t, HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, PrefFont::Get(kNormalFont));
  const COLORREF oldText = GetTextColor(dc);
  RECT client{};
  GetClientRect(hwnd, &client);
  FillRect(dc, &client, GetPrefBrush(kUIBackground));
  // Measured with the normal font selected above, although lit tabs are drawn bold, so a tab keeps
  // its width when it becomes lit.
  if (!t->measured) TopTabber::MeasureTabs(t, dc);
  DrawTabs(t, hwnd, dc, client);
  SetTextColor(dc, oldText);
  SelectObject(dc, oldFont);
  SetBkMode(dc, oldMode);
  EndPaint(hwnd, &ps);
}

void EndPress(TopTabber* t) {
  t->pressed = 0;
  t->current = -1;
}

void LeftDown(TopTabber* t, HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // Takes the focus so that the arrow keys reach KeyDown.
  SetFocus(hwnd);
  const int x = X(lParam);
  // Without measured widths TabAt has nothing to go by, so a click before the first paint is
  // ignored.
  if (!(t->measured || t->pressed) || x < 0) return;
  const int i = t->TabAt(x);
  if (i < 0) return;
  int left = 0;
  for (int k = 0; k < i; ++k) left += t->tabs[k].width;
  // The first 20 pixels of the tab count as its icon. With widths 70 and 81 a click at x 85 is 15
  // pixels into the second tab and so on its icon.
  const bool iconClick = t->mode == 2 && t->HasIcon(i) && x - left < 20;
  const int panelOnly =
      (wParam & MK_SHIFT) || PrefInt(kPrefNoLayoutOnRoom) || (iconClick && PrefInt(kPrefNoLayoutOnIcon)) ? 1 : 0;
  // Set before the message goes out, since the parent's handler may end the press; setting it
  // afterwards would undo that.
  t->current = i;
  t->pressed = 1;
  // The low word is the tab and the high word the panel-only flag: a Shift click on tab 3 sends
  // 0x10003.
  SendMessage(GetParent(hwnd), WMU_ROOMTABCLICK, static_cast<WPARAM>(panelOnly << 16 | i),
              reinterpret_cast<LPARAM>(hwnd));
  Redraw(hwnd);
  // The room switch may have reset the press.
  if (t->pressed) SetCapture(hwnd);
}

// Left and Right (Home and End) go to the room beside (the first, the
// last), as the arrows move between a tab strip's pages.
void KeyDown(TopTabber* t, HWND hwnd, WPARAM key) {
  const int n = t->tabs.Count();
  if (n == 0 || t->pressed) return;
  // Stays -1 when no tab is selected; Left then goes to the last tab and Right to the first. The
  // ends wrap: with four tabs, Right on tab 3 gives 0.
  int at = -1;
  for (int i = 0; i < n; ++i) {
    if (t->tabs[i].selected) at = i;
  }
  int next;
  switch (key) {
    case VK_LEFT: next = at <= 0 ? n - 1 : at - 1; break;
    case VK_RIGHT: next = at < 0 || at >= n - 1 ? 0 : at + 1; break;
    case VK_HOME: next = 0; break;
    case VK_END: next = n - 1; break;
    default: return;
  }
  SendMessage(GetParent(hwnd), WMU_ROOMTABCLICK, static_cast<WPARAM>(next), reinterpret_cast<LPARAM>(hwnd));
  // The parent's handler may have destroyed the bar, and t with it, so nothing may be touched
  // before this test.
  if (!IsWindow(hwnd)) return;
  // The room's new panel takes nothing from the keyboard: the bar keeps it
  // for the next arrow.
  SetFocus(hwnd);
  Redraw(hwnd);
}

void Drag(TopTabber* t, HWND hwnd, LPARAM lParam) {
  const int x = X(lParam);
  if (!t->pressed || x < 0) return;
  const int j = t->TabAt(x);
  // One message for each tab entered. Without the comparison with current, each mouse move inside
  // a tab would ask for the switch again.
  if (j < 0 || j == t->current) return;
  t->current = j;
  SendMessage(GetParent(hwnd), WMU_ROOMTABCLICK, static_cast<WPARAM>(j), reinterpret_cast<LPARAM>(hwnd));
  Redraw(hwnd);
}

LRESULT RightUp(TopTabber* t, HWND hwnd, LPARAM lParam) {
  // A right release during a left press cancels the press and opens no menu.
  if (t->pressed) {
    EndPress(t);
    ReleaseCapture();
    Redraw(hwnd);
    return 0;
  }
  const int x = X(lParam);
  if (x < 0) {
    t->current = -1;
  } else {
    const int i = t->TabAt(x);
    // Count() stands for the empty stretch after the last tab, -1 for a point left of the bar.
    // This is set before the menu message is sent.
    t->current = i >= 0 ? i : t->tabs.Count();
  }
  return SendMessage(GetParent(hwnd), WMU_ROOMTABMENU, static_cast<WPARAM>(lParam), reinterpret_cast<LPARAM>(hwnd));
}

// The tab array grows by 20 while small, then by three eighths.
void Reserve(Tab<RoomTab>* tabs) {
  if (tabs->Count() < tabs->Capacity()) return;
  const int c = tabs->Capacity();
  // The step changes at a capacity of 56. From 0 it grows to 20, 40, 60, 82 and 112.
  tabs->Reserve(3 * c < 168 ? c + 20 : c + 3 * c / 8);
}

// The strings are copied because room and tip are short-lived. The copies belong to the tab array
// once the tab is appended, and ClearTabs frees them.
RoomTab MakeTab(const RoomMgr::Room& room) {
  RoomTab tab;
  Str tip;
  tab.name = Dup(room.name.Text());
  // The tip is the translated text where there is one, else the room's own; description keeps the
  // untranslated text for GetTipText.
  tab.tip = Dup(LookupTranslation(kRoomTipsContext, room.name.Text(), &tip, nullptr) ? tip.Text()
                                                                                      : room.tooltip.Text());
  tab.description = Dup(room.tooltip.Text());
  tab.panel = room.panel_id;
  tab.button = room.button_id;
  tab.icon = room.icon_id;
  return tab;
}

// The first tab that shows the panel with a button, or -1.
int TabOfPanel(const TopTabber* t, int panel) {
  for (int i = 0; i < t->tabs.Count(); ++i)
    if (t->tabs[i].panel == panel && t->tabs[i].button > 0) return i;
  return -1;
}

void RebuildTabs(QilI* scene, TopTabber* t) {
  RoomMgr rooms(scene, -1);
  t->mode = PrefInt(kPrefTabMode);
  t->icons = t->mode != 0 ? scene->panelIcons : nullptr;
  TopTabber::ClearTabs(t);
  const int n = rooms.RoomCount();
  for (int i = 0; i < n; ++i) {
    RoomMgr::Room room;
    rooms.GetRoom(i, &room);
    t->Append(MakeTab(room));
  }
  // The names, icons or mode may have changed, so the old widths are no longer valid.
  t->measured = 0;
  // With many floating panels a tab is lit for each open panel; selected marks just the current
  // room.
  if (scene->floatPanel == kFloatMany) {
    for (int k = 0; k < kPanelCount; ++k) {
      const int i = TabOfPanel(t, k);
      if (i >= 0) t->tabs[i].lit = (scene->panelWindows[k] || k == scene->currentPanel) ? 1 : 0;
    }
  }
  // A stored index past the end, such as 5 with four rooms, is reset in the scene too; the current
  // panel's first tab with a button is then used, if there is one.
  if (scene->roomIndex >= n) scene->roomIndex = -1;
  int chosen = scene->roomIndex;
  if (chosen < 0 && scene->currentPanel >= 0) chosen = TabOfPanel(t, scene->currentPanel);
  // Comes after the loop above, which could otherwise switch the chosen tab's light off again.
  if (chosen >= 0) t->tabs[chosen].selected = t->tabs[chosen].lit = 1;
  Redraw(scene->roomTabBar);
}

// In the many-floating mode the current room's panel window ends in "***".
void RetitleFloatingPanels(QilI* scene) {
  for (int k = 0; k < kPanelCount; ++k) {
    HWND panel = scene->panelWindows[k];
    if (!panel || !IsWindow(panel)) continue;
    HWND parent = GetParent(panel);
    // A parent with WS_CHILD is no floating window, so its title is left alone.
    if (!parent || (GetWindowLongPtr(parent, GWL_STYLE) & WS_CHILD)) continue;
    char title[256] = {};
    GetWindowText(parent, title, sizeof title);
    char* star = std::strchr(title, '*');
    if (k == scene->currentPanel) {
      // The test for an existing star keeps repeated calls from adding more, and the length limit
      // leaves room in the buffer for the three stars and the terminator.
      if (!star && std::strlen(title) <= 199 && scene->floatPanel == kFloatMany) {
        std::strcat(title, "***");
        SetWindowText(parent, title);
      }
    } else if (star) {
      *star = 0;
      SetWindowText(parent, title);
    }
  }
}

}  // namespace

TopTabber::~TopTabber() {
  ClearTabs(this);
  tabs.Clear();
}

// Frees the strings and sets the count to 0, so a second call finds nothing to free.
void TopTabber::ClearTabs(TopTabber* t) {
  for (int i = 0; i < t->tabs.Count(); ++i) {
    std::free(t->tabs[i].name);
    std::free(t->tabs[i].tip);
    std::free(t->tabs[i].description);
  }
  t->tabs.SetCount(0);
}

void TopTabber::Append(const RoomTab& tab) {
  Reserve(&tabs);
  tabs.Append(tab);
}

int TopTabber::TabAt(int x) const {
  int left = 0;
  for (int i = 0; i < tabs.Count(); ++i) {
    // The right edge belongs to the next tab: with widths 70 and 81, x 69 is tab 0, 70 to 150 is
    // tab 1 and 151 is none.
    if (x >= left && x < left + tabs[i].width) return i;
    left += tabs[i].width;
  }
  return -1;
}

void TopTabber::MeasureTabs(TopTabber* t, HDC dc) {
  for (int i = 0; i < t->tabs.Count(); ++i) {
    RoomTab& tab = t->tabs[i];
    if (t->mode == 1 && t->HasIcon(i)) {
      tab.width = 20;
    } else {
      RECT r{0, 0, 0, 0};
      DrawText(dc, tab.name, -1, &r, DT_CALCRECT | DT_NOPREFIX);
      // A name 50 pixels wide gives 70, or 81 with an icon; a tab showing its icon alone is 20 +
      // 11 = 31.
      tab.width = (r.right - r.left) + 20;
    }
    if (t->HasIcon(i)) tab.width += 11;
  }
  t->measured = 1;
}

// Measures by itself when needed, so the width can be asked before the first paint. It selects the
// same font as Paint, so both get equal widths.
int TopTabber::TotalWidth(TopTabber* t, HWND window) {
  if (!t) return 0;
  if (!t->measured) {
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, PrefFont::Get(kNormalFont));
    MeasureTabs(t, dc);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
  }
  int sum = 0;
  for (int i = 0; i < t->tabs.Count(); ++i) sum += t->tabs[i].width;
  return sum;
}

int TopTabber::GetTipText(HWND, POINT pt, Str* out) {
  const int i = pt.x < 0 ? -1 : TabAt(pt.x);
  if (i < 0) return 0;
  // A negative result from GetAsyncKeyState means the key is down now. A room without a
  // description shows its tip either way.
  const bool own = tabs[i].description[0] && (GetAsyncKeyState(VK_SHIFT) < 0 || GetAsyncKeyState(VK_CONTROL) < 0);
  out->Set(own ? tabs[i].description : tabs[i].tip);
  return 1;
}

// Null before WM_CREATE has stored the object and after WM_DESTROY has cleared it.
TopTabber* TopTabberOf(HWND hwnd) { return reinterpret_cast<TopTabber*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

namespace {
// A reader hears the rooms as the pages of a tab strip, the current one
// selected.
int AccessTabCount(HWND hwnd) {
  const TopTabber* t = TopTabberOf(hwnd);
  return t ? t->tabs.Count() : 0;
}
void AccessTabText(HWND hwnd, int i, char* buffer, int size) {
  const TopTabber* t = TopTabberOf(hwnd);
  buffer[0] = 0;
  if (t && i >= 0 && i < t->tabs.Count() && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "%s", t->tabs[i].name);
}
bool AccessTabSelected(HWND hwnd, int i) {
  const TopTabber* t = TopTabberOf(hwnd);
  return t && i >= 0 && i < t->tabs.Count() && t->tabs[i].selected;
}
void AccessTabRect(HWND hwnd, int i, RECT* rect) {
  const TopTabber* t = TopTabberOf(hwnd);
  // Starts from the whole client area, which stays the answer for an index out of range; for a tab
  // just the left and right edges are replaced.
  GetClientRect(hwnd, rect);
  if (!t || i < 0 || i >= t->tabs.Count()) return;
  int left = 0;
  for (int k = 0; k < i; ++k) left += t->tabs[k].width;
  rect->left = left;
  rect->right = left + t->tabs[i].width;
}
const AccessItemSource kRoomTabs{AccessTabCount, AccessTabText, AccessTabSelected, AccessTabRect};
}  // namespace

LRESULT TopTabberWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TopTabber* t = TopTabberOf(hwnd);
  LRESULT relayed = 0;
  // The hover tips see each message first once the object exists, and a message they answer goes
  // no further.
  if (t && TTipBase::RelayToolTipMessage(t, hwnd, msg, wParam, lParam, &relayed)) return relayed;
  if (msg == WM_CREATE) {
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(new TopTabber));
    SetAccessibleItems(hwnd, kAccessPageTabList, kAccessPageTab, "Rooms", &kRoomTabs);
    return 0;
  }
  if (!t) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_DESTROY:
      // Cleared before the delete, so a message arriving later finds null and goes to
      // DefWindowProc.
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      delete t;
      return 0;
    case WM_MOVE:
      // The tabs have shifted under the mouse, so a press is ended here instead of letting the
      // drag pick another room.
      if (t->pressed) {
        t->pressed = 0;
        ReleaseCapture();
        t->current = -1;
      }
      return 0;
    // The widths are taken anew at the next paint; until then new clicks are ignored.
    case WM_SIZE: t->measured = 0; return 0;
    case WM_PAINT: Paint(t, hwnd); return 0;
    case WM_MOUSEMOVE: Drag(t, hwnd, lParam); return 0;
    case WM_LBUTTONDOWN: LeftDown(t, hwnd, wParam, lParam); return 0;
    case WM_LBUTTONUP:
      if (t->pressed) {
        ReleaseCapture();
        EndPress(t);
      }
      return 0;
    case WM_RBUTTONUP: return RightUp(t, hwnd, lParam);
    // Arrives when another window takes the capture and also from ReleaseCapture here; either way
    // the drag is over.
    case WM_CAPTURECHANGED: t->pressed = 0; return 0;
    case WM_KEYDOWN: KeyDown(t, hwnd, wParam); return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

void RegisterTopTabber() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = TopTabberWndProc;
  wc.hInstance = AppInstance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "TopTabber";
  RegisterClass(&wc);
}

// Does nothing for a null scene. The titles of floating panels are updated even when there is no
// tab bar.
void UpdateRoomTabs(QilI* scene) {
  if (!scene) return;
  if (TopTabber* t = scene->roomTabBar && IsWindow(scene->roomTabBar) ? TopTabberOf(scene->roomTabBar) : nullptr)
    RebuildTabs(scene, t);
  RetitleFloatingPanels(scene);
}
