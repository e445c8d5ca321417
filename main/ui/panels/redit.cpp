#include "ui/panels/redit.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "core/base/crashtrail.h"
#include "core/base/localefree.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/macwindow.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "ui/appcursor.h"
#include "ui/ctlutil.h"
#include "ui/shorttext.h"

namespace {
constexpr UINT kWheelFromMain = 3840;

REdit* RecordOf(HWND hwnd) { return hwnd ? static_cast<REdit*>(hwnd->userData) : nullptr; }

void Notify(REdit* r) {
  SendMessage(r->parent, kREditChanged, static_cast<WPARAM>(GetWindowLong(r->window, GWL_ID)),
              reinterpret_cast<LPARAM>(r->window));
}

// The field's text; true when it differs from the committed one, which it
// then becomes.
bool Commit(REdit* r) {
  if (!r->edit) return false;
  const int n = static_cast<int>(SendMessage(r->edit, WM_GETTEXTLENGTH, 0, 0));
  std::vector<char> buffer(n + 1);
  GetWindowText(r->edit, buffer.data(), n + 1);
  if (std::strcmp(buffer.data(), r->text.Text()) == 0) return false;
  r->text = buffer.data();
  return true;
}

bool IsClass(HWND hwnd, const char* name) {
  char cls[256];
  GetClassName(hwnd, cls, sizeof cls);
  return AsciiCaseCompare(cls, name) == 0;
}

LRESULT ChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  REdit* r = RecordOf(hwnd);
  if (!r || !r->editProc) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_GETDLGCODE: {
      // Return is the field's own (it commits); Tab walks on from the field
      // as from any stop of its window (leaving it commits); Escape is the
      // dialog's, to cancel it.
      const LRESULT code = CallWindowProc(r->editProc, hwnd, msg, wParam, lParam);
      return wParam == VK_RETURN ? code | DLGC_WANTALLKEYS : code;
    }
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) {
        SendMessage(r->window, kREditReturn, 0, 0);
        return 0;
      }
      break;
    case WM_KEYUP:
    case WM_CHAR:
      if (wParam == VK_RETURN) return 0;
      break;
    default:
      break;
  }
  return CallWindowProc(r->editProc, hwnd, msg, wParam, lParam);
}

void Place(REdit* r) {
  if (!r->edit) return;
  RECT c;
  GetClientRect(r->window, &c);
  SendMessage(r->edit, WM_SETFONT,
              reinterpret_cast<WPARAM>(PrefFont::Get(PrefFont{99, 100, 0, 1.0})), 0);
  MoveWindow(r->edit, 0, 0, c.right, c.bottom, TRUE);
}

void Create(HWND hwnd) {
  auto* r = new REdit{hwnd, nullptr, GetParent(hwnd)};
  hwnd->userData = r;
  const DWORD style = GetWindowLong(hwnd, GWL_STYLE);
  DWORD editStyle = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
  editStyle |= (style & 4) ? ES_CENTER : (style & 2) ? ES_LEFT : ES_RIGHT;
  if (style & 0x10) editStyle |= ES_PASSWORD;
  // The field draws the border its template asks for: in the panel colours
  // an empty field would not show at all.
  if (style & WS_BORDER) editStyle |= WS_BORDER;
  RECT c;
  GetClientRect(hwnd, &c);
  r->edit = CreateWindowEx(0, "EDIT", "", editStyle, 0, 0, c.right, c.bottom, hwnd, nullptr,
                           nullptr, nullptr);
  if (!r->edit) return;
  SendMessage(r->edit, WM_SETFONT,
              reinterpret_cast<WPARAM>(PrefFont::Get(PrefFont{99, 100, 0, 1.0})), 0);
  r->edit->userData = r;
  r->editProc = r->edit->wndProc;
  r->edit->wndProc = ChildProc;
}
}  // namespace

void REdit::SetText(REdit* r, const char* text) {
  r->text = text ? text : "";
  if (r->edit) {
    SetWindowText(r->edit, r->text.Text());
    RedrawWindow(r->edit, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  }
}

REdit* REditOf(HWND hwnd) {
  return IsWindow(hwnd) && hwnd->wndProc == REditWndProc ? RecordOf(hwnd) : nullptr;
}

LRESULT REditWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    Create(hwnd);
    return 0;
  }
  REdit* r = RecordOf(hwnd);
  if (!r) {
    if (msg == WM_GETTEXT) {
      // A late question to an editor that is gone answers an empty text,
      // and the crash trail keeps who asked.
      Str crumb;
      crumb.Printf("GETTEXT to dead editor, wID %d\n", GetDlgCtrlID(hwnd));
      AddBreadcrumb(crumb, 0);
      if (char* out = reinterpret_cast<char*>(lParam); out && wParam > 0) out[0] = 0;
      return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
  }
  switch (msg) {
    case WM_DESTROY:
      // The editor goes first, while its chain is whole: putting its own
      // procedure back would cut out whatever subclassed it later (a
      // tooltip), which then never heard WM_DESTROY and kept its record.
      if (r->edit && IsWindow(r->edit)) DestroyWindow(r->edit);
      r->edit = nullptr;
      hwnd->userData = nullptr;
      delete r;
      return 0;
    case WM_SIZE:
      Place(r);
      return 0;
    case WM_ENABLE:
      return r->edit ? SendMessage(r->edit, WM_ENABLE, wParam, lParam) : 0;
    case WM_SETTEXT:
      REdit::SetText(r, reinterpret_cast<const char*>(lParam));
      return 1;
    case WM_GETTEXT:
      return CopyCaptionText(r->text.Text(), std::strlen(r->text.Text()), wParam, lParam);
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(std::strlen(r->text.Text()));
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case EM_GETSEL:
    case EM_SETSEL:
      return r->edit ? SendMessage(r->edit, msg, wParam, lParam) : 0;
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lParam) != r->edit) return 0;
      switch (HIWORD(wParam)) {
        case EN_CHANGE:
          if (!r->reportsAtEnd && Commit(r)) Notify(r);
          return 0;
        case EN_KILLFOCUS:
          if (Commit(r)) Notify(r);
          return 0;
        case EN_RETURN:
          return SendMessage(hwnd, kREditReturn, 0, 0);
        default:
          return 0;
      }
    case kREditReturn:
      if (Commit(r)) {
        Notify(r);
        if (r->edit) SendMessage(r->edit, EM_SETSEL, 0, -1);
      } else {
        SetFocus(nullptr);
      }
      return 0;
    case WM_SETFOCUS:
      // The field, reached by Tab or given the focus, types and reads as
      // the text entry it wraps.
      if (r->edit && IsWindowVisible(r->edit)) SetFocus(r->edit);
      return 0;
    case kREditSetNotify:
      REdit::SetText(r, reinterpret_cast<const char*>(lParam));
      Notify(r);
      return 0;
    case WM_CTLCOLOREDIT:
      SetTextColor(reinterpret_cast<HDC>(wParam), PrefColor(97));
      SetBkColor(reinterpret_cast<HDC>(wParam), PrefColor(96));
      return reinterpret_cast<LRESULT>(GetPrefBrush(96));
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

void GrabFocusOnMouse(HWND hwnd, UINT msg) {
  switch (msg) {
    case WM_MOUSEMOVE: {
      HWND focus = GetFocus();
      if (focus == hwnd) return;
      if (focus && IsWindow(focus) && (IsClass(focus, "REdit") || IsClass(focus, "EDIT"))) return;
      SetFocus(hwnd);
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case kWheelFromMain:
      SetFocus(hwnd);
      return;
    default:
      return;
  }
}

void RegisterREdit() {
  RegisterControlClass("REdit", REditWndProc, 0, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
}
