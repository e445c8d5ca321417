// The tab strip, drawn with the program's colour preferences.
#include "core/dialogs/tabber.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/base/alloc.h"
#include "core/base/globals.h"
#include "core/base/tab.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/text.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "ui/appcursor.h"
#include "ui/gradient.h"

namespace {

constexpr int kBackgroundColour = 88, kLineColour = 357, kTabBrushColour = 111, kTextColour = 112,
              kSelectedTextColour = 113, kShadowColour = 263, kGradientTop = 257, kGradientMiddle = 234;
constexpr int kTabPadding = 20;
constexpr UINT kLabelFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;

struct TabberState {
  int current = -1;
  int pressed = 0;
  Tab<char*> labels;
  Tab<int> widths;
  int measured = 0;
};

TabberState* StateOf(HWND hwnd) { return reinterpret_cast<TabberState*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

char* CopyLabel(const char* text) {
  size_t n = std::strlen(text ? text : "") + 1;
  char* copy;
  while (!(copy = static_cast<char*>(std::malloc(n)))) {
    if (!OutOfMemory()) return nullptr;
  }
  std::memcpy(copy, text ? text : "", n);
  return copy;
}

void Notify(HWND hwnd) {
  NMHDR header{hwnd, static_cast<uintptr_t>(GetDlgCtrlID(hwnd)), static_cast<UINT>(TCN_SELCHANGE)};
  SendMessage(GetParent(hwnd), WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID(hwnd)),
              reinterpret_cast<LPARAM>(&header));
}

// The tab under x: tab i covers [sum of the widths before it, that sum plus
// its width); -1 beyond the last.
int TabAt(const TabberState* s, int x) {
  int left = 0;
  for (int i = 0; i < s->widths.Count(); ++i) {
    if (x >= left && x < left + s->widths[i]) return i;
    left += s->widths[i];
  }
  return -1;
}

void Redraw(HWND hwnd) { RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }

void Paint(HWND hwnd, TabberState* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  int oldMode = SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, PrefFont::Get(PrefFont{99, 100, 0, 1.0}));
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(dc, &client, GetPrefBrush(kBackgroundColour));
  if (!s->measured) {
    s->widths.Clear();
    for (int i = 0; i < s->labels.Count(); ++i) {
      RECT r{0, 0, 0, 0};
      DrawText(dc, s->labels[i], -1, &r, DT_CALCRECT | DT_NOPREFIX);
      s->widths.Add(r.right - r.left + kTabPadding);
    }
    s->measured = 1;
  }
  HGDIOBJ oldPen = SelectObject(dc, GetPrefPen(kLineColour, 1));
  MoveToEx(dc, client.left, client.bottom - 1, nullptr);
  LineTo(dc, client.right, client.bottom - 1);
  COLORREF oldText = SetTextColor(dc, static_cast<COLORREF>(PrefColor(kTextColour)));
  HGDIOBJ oldBrush = SelectObject(dc, GetPrefBrush(kTabBrushColour));
  int x = 0;
  for (int i = 0; i < s->labels.Count() && i < s->widths.Count(); ++i) {
    RECT box{x, client.top, x + s->widths[i], client.bottom - 1};
    if (i == s->current) {
      FillGradient(dc, &box, static_cast<COLORREF>(PrefColor(kGradientTop)),
                   static_cast<COLORREF>(PrefColor(kGradientMiddle)),
                   static_cast<COLORREF>(PrefColor(kBackgroundColour)), 0.3);
      MoveToEx(dc, box.left, box.bottom, nullptr);
      LineTo(dc, box.left, box.top);
      LineTo(dc, box.right - 1, box.top);
      LineTo(dc, box.right - 1, box.bottom);
      SetTextColor(dc, static_cast<COLORREF>(PrefColor(kShadowColour)));
      RECT shadow{box.left + 1, box.top + 1, box.right + 1, box.bottom + 1};
      DrawText(dc, s->labels[i], -1, &shadow, kLabelFormat);
    }
    SetTextColor(dc, static_cast<COLORREF>(PrefColor(i == s->current ? kSelectedTextColour : kTextColour)));
    DrawText(dc, s->labels[i], -1, &box, kLabelFormat);
    x += s->widths[i];
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldFont);
  SetTextColor(dc, oldText);
  SetBkMode(dc, oldMode);
  EndPaint(hwnd, &ps);
}

void Select(HWND hwnd, TabberState* s, int tab) {
  s->current = tab;
  Notify(hwnd);
  Redraw(hwnd);
}

}  // namespace

LRESULT TabberWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    TabberState* s;
    while (!(s = new (std::nothrow) TabberState)) {
      if (!OutOfMemory()) return -1;
    }
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
    return 0;
  }
  TabberState* s = StateOf(hwnd);
  if (!s) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_DESTROY:
      for (char* label : s->labels) std::free(label);
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      delete s;
      return 0;
    case WM_SIZE:
      return 0;
    case TCM_INSERTITEM: {
      const TCITEM* item = reinterpret_cast<const TCITEM*>(lParam);
      if (char* label = CopyLabel(item ? item->pszText : nullptr)) s->labels.Add(label);
      s->measured = 0;
      return s->labels.Count() - 1;
    }
    case TCM_GETITEMCOUNT:
      return s->labels.Count();
    case TCM_GETCURSEL:
      return s->current;
    case TCM_SETCURSEL:
      s->current = static_cast<int>(wParam);
      if (lParam) Notify(hwnd);
      Redraw(hwnd);
      return 0;
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      if (!s->measured && !s->pressed) return 0;
      int tab = TabAt(s, GET_X_LPARAM(lParam));
      if (tab < 0) return 0;
      Select(hwnd, s, tab);
      SetCapture(hwnd);
      s->pressed = 1;
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->pressed) {
        int tab = TabAt(s, GET_X_LPARAM(lParam));
        if (tab >= 0 && tab != s->current) Select(hwnd, s, tab);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s->pressed) {
        ReleaseCapture();
        s->pressed = 0;
      }
      return 0;
    case WM_CAPTURECHANGED:
      s->pressed = 0;
      return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

void RegisterTabber() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = TabberWndProc;
  wc.hInstance = AppInstance;
  HCURSOR arrow = FindAppCursor(32512);
  wc.hCursor = arrow ? arrow : LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "Tabber";
  RegisterClass(&wc);
}
