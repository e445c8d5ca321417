// The "PhaseView" window class: creation with the saved view state, resize
// about the centre, painting, and the mouse, key and command messages handed
// to the view.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "panels/phaseview.h"
#include "platform/cursor.h"
#include "platform/dc.h"
#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/qili.h"
#include "ui/appcursor.h"
#include "ui/panels/redit.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"
#include "ui/mouselog.h"
#include "ui/mousefilter.h"

namespace {

// The window procedure turns messages into calls on a PhaView whose pointer sits in the window's
// user data from WM_CREATE to WM_DESTROY; outside that span messages take the default path. Mouse
// messages first pass the filter, which can rewrite them, then the tooltip relay and the trail
// log, and reach the view last. Pan and zoom survive resizes and reopening as a Framing, which
// does not depend on the window's size. FloatingView ties creation and destruction to the open
// command's toggle.
constexpr char kClassName[] = "PhaseView";
constexpr int kViewKind = 40612;  // the main menu's command, which names the view state
HWND FloatingView = nullptr;  // the open floating view the toggle closes
constexpr UINT kMsgWheelZoom = 3840;  // the main window forwards the wheel as this

// The signed cast matters while the mouse is captured: 10 pixels left of the client area arrives
// as 65526 and must read as -10.
int16_t X(LPARAM l) { return static_cast<int16_t>(LOWORD(l)); }
int16_t Y(LPARAM l) { return static_cast<int16_t>(HIWORD(l)); }

// The zoom relative to the smaller client dimension and the graph point at
// the centre: what a resize and the view state keep.
struct Framing {
  double sidpi, cx, cy;
};

Framing CurrentFraming(const PhaView* v) {
  // The floor of 1 keeps the division defined for an empty client area.
  const int m = std::max(1, std::min(v->width, v->height));
  const Point c = v->ToGraph(v->width >> 1, v->height >> 1);
  return Framing{v->scale / m, c.x, c.y};
}

// Inverse of CurrentFraming for the present client size. A view 800 by 600 at scale 72 has sidpi
// 0.12; at 400 by 300 the scale becomes 36, and a centre cx of 5 gives originX 200 - 180 = 20.
void ApplyFraming(PhaView* v, const Framing& f) {
  const int m = std::max(1, std::min(v->width, v->height));
  v->scale = std::clamp(m * f.sidpi, kPhaMinScale, kPhaMaxScale);
  // The origin is derived from the clamped scale, so the centre point stays put even when the zoom
  // hits a limit.
  v->originX = static_cast<int>(std::lrint(v->width / 2.0 - v->scale * f.cx));
  v->originY = static_cast<int>(std::lrint(v->height / 2.0 - v->scale * f.cy));
}

void ReadClientSize(PhaView* v) {
  RECT rc{};
  GetClientRect(v->hwnd, &rc);
  v->SetClientSize(rc.right - rc.left, rc.bottom - rc.top);
}

void Create(HWND hwnd, QilI* qi) {
  auto* view = new PhaView(qi, hwnd);
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(view));
  // The size has to be known before the framing is read or applied below, since both divide or
  // multiply by it.
  ReadClientSize(view);
  // WS_CAPTION is made of two style bits, so the test compares for both; a window with only a
  // plain border does not count as floating.
  view->floating = (GetWindowLong(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
  VuState state;
  bool stored = false;
  if (VuCache::OpenWindowState(&TheVuCache, &state, kViewKind, 0, view->floating, hwnd)) {
    int vertical = 0;
    // The "vertical" entry doubles as the sign that a state was stored; without it the view is
    // fitted by FillView instead.
    if (state.GetInt("vertical", &vertical, view->vertical)) {
      stored = true;
      view->vertical = vertical;
      state.GetInt("manhattan", &view->manhattan, view->manhattan);
      Framing f = CurrentFraming(view);
      state.GetDouble("sidpi", &f.sidpi, f.sidpi);
      state.GetDoublePoint("sicenter", &f.cx, &f.cy, f.cx, f.cy);
      ApplyFraming(view, f);
    }
  }
  state.End();
  if (!stored) view->FillView();
  if (view->floating) {
    AddViewWindow(qi, hwnd);
    FloatingView = hwnd;
  }
}

void SaveState(PhaView* v) {
  VuState state;
  if (!VuCache::SaveWindowState(&TheVuCache, &state, v->hwnd)) return;
  const Framing f = CurrentFraming(v);
  state.SetInt("vertical", v->vertical);
  state.SetInt("manhattan", v->manhattan);
  state.SetDouble("sidpi", f.sidpi);
  state.SetDoublePoint("sicenter", f.cx, f.cy);
}

void Destroy(PhaView* v) {
  VuCache::CloseWindowState(&TheVuCache, v->hwnd);
  // Messages that still arrive after WM_DESTROY, such as WM_NCDESTROY, then find a null pointer
  // and go to DefWindowProc rather than to the deleted view.
  SetWindowLongPtr(v->hwnd, GWLP_USERDATA, 0);
  if (v->floating) RemoveViewWindow(v->qi, v->hwnd);
  // Several floating views can be open when the preference is off, and the variable holds the
  // latest one created, so closing another must leave it alone.
  if (FloatingView == v->hwnd) FloatingView = nullptr;
  delete v;
}

bool IsMouseMessage(UINT msg) {
  switch (msg) {
    case WM_MOUSEMOVE: case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: case WM_MBUTTONDOWN: case WM_MBUTTONUP: return true;
    default: return false;
  }
}


}  // namespace

PhaView* GetPhaView(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) return nullptr;
  char name[32] = "";
  GetClassName(hwnd, name, sizeof name);
  // User data of other window classes means something else, so the class name is checked before
  // the cast.
  if (std::string_view(name) != kClassName) return nullptr;
  return reinterpret_cast<PhaView*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
}

void RegisterPhaseViewClass() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  // Without CS_DBLCLKS Windows would send a second WM_LBUTTONDOWN in place of WM_LBUTTONDBLCLK.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = PhaViewWndProc;
  wc.hInstance = AppInstance;
  wc.hCursor = AppArrowCursor();
  wc.lpszClassName = kClassName;
  RegisterClass(&wc);
}

HWND OpenPhaseViewWindow(QilI* qi) {
  if (PrefInt(kPrefOnly1Misc)) {
    if (FloatingView && IsWindow(FloatingView)) {
      // WM_DESTROY is handled before DestroyWindow returns, which also clears FloatingView. The
      // null result here means closed, not failed.
      DestroyWindow(FloatingView);
      return nullptr;
    }
  }
  RECT place{0, 0, 0, 0};
  VuState state;
  if (VuCache::ExamineWindowState(&TheVuCache, &state, kViewKind, 0, nullptr)) state.GetPlacement(&place);
  state.End();
  // The rectangle stays all zero when no placement was found, which selects the default position
  // and 800 by 600.
  const bool valid = place.left < place.right;
  HWND made = CreateWindowEx(0, kClassName, "Phase View", 0x10cd0000, valid ? place.left : CW_USEDEFAULT,
                             valid ? place.top : CW_USEDEFAULT, valid ? place.right - place.left : 800,
                             valid ? place.bottom - place.top : 600, qi->mainWindow, nullptr, AppInstance, qi);
  // A reader hears the view as the layouts name it, as a pane.
  if (made) SetAccessibleControl(made, kAccessCanvas, "Phase View");
  return made;
}

LRESULT PhaViewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    auto* qi = static_cast<QilI*>(cs->lpCreateParams);
    // Returning -1 from WM_CREATE makes CreateWindowEx destroy the window and return null.
    if (!qi) return -1;
    Create(hwnd, qi);
    return 0;
  }
  auto* view = reinterpret_cast<PhaView*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (!view) return DefWindowProc(hwnd, msg, wParam, lParam);
  // Alt with the left button may stand for the middle one.
  if (IsMouseMessage(msg) && TheMouseFilterHook && !TheMouseFilterHook(hwnd, &msg, &wParam, &lParam)) return 0;
  LRESULT relayed = 0;
  if (TTipBase::RelayToolTipMessage(view, hwnd, msg, wParam, lParam, &relayed)) return relayed;
  if (IsMouseMessage(msg)) GrabFocusOnMouse(hwnd, msg);
  if (IsTrailMessage(msg)) LogMouseMessage(hwnd, msg, view->dragMode);
  switch (msg) {
    case WM_SIZE: {
      // The framing must be taken before the new size is set; afterwards the old scale would be
      // measured against the new dimensions and the zoom would not follow the window.
      const Framing f = CurrentFraming(view);
      view->SetClientSize(X(lParam), Y(lParam));
      ApplyFraming(view, f);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      view->Paint(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    // Nonzero reports the background as erased, which leaves the whole client area to Paint and
    // avoids flicker.
    case WM_ERASEBKGND: return 1;
    case WM_KILLFOCUS: ErrorLog::ShowStatus(TheErrorLog, ""); return 0;
    case WMU_SAVEVIEWSTATE: SaveState(view); return 0;
    // RDW_UPDATENOW paints before this returns instead of waiting for the message queue.
    case WMU_PANELREFRESH: RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); return 0;
    case WM_SETCURSOR:
      if (view->dragMode == kPhaDragNone) {
        POINT p{};
        // WM_SETCURSOR carries a hit-test code but no position, so the pointer is asked for.
        GetCursorPos(&p);
        ScreenToClient(hwnd, &p);
        view->SetCursorAt(p.x, p.y);
        // TRUE keeps DefWindowProc from putting the class arrow back.
        if (view->target >= 0) return TRUE;
      }
      break;
    case WM_MOUSEMOVE: view->MouseMove(X(lParam), Y(lParam), wParam); return 0;
    case WM_LBUTTONDOWN: view->LeftDown(X(lParam), Y(lParam), wParam); return 0;
    case WM_LBUTTONUP: view->LeftUp(X(lParam), Y(lParam), wParam); return 0;
    case WM_LBUTTONDBLCLK: view->DoubleClick(X(lParam), Y(lParam)); return 0;
    case WM_RBUTTONDOWN: view->RightDown(X(lParam), Y(lParam)); return 0;
    case WM_RBUTTONUP: view->RightUp(X(lParam), Y(lParam)); return 0;
    case WM_MBUTTONDOWN: view->MiddleDown(X(lParam), Y(lParam), wParam); return 0;
    case WM_MBUTTONUP: view->MiddleUp(X(lParam), Y(lParam)); return 0;
    case WM_CAPTURECHANGED:
      // lParam names the window gaining the capture; it is null on a plain release, which
      // therefore also reaches CancelDrag.
      if (reinterpret_cast<HWND>(lParam) != hwnd) view->CancelDrag(true);
      return 0;
    case WM_CONTEXTPOINT: return view->ContextPoint(lParam);
    case kMsgWheelZoom: view->Zoom(static_cast<int>(wParam), X(lParam), Y(lParam)); return 0;
    case WM_KEYDOWN:
      // Escape is consumed only during a drag that holds the capture; otherwise it goes to the
      // main window like other keys.
      if (wParam == VK_ESCAPE && view->dragMode != kPhaDragNone && GetCapture() == hwnd) {
        view->CancelDrag(false);
        return 0;
      }
      if (view->qi->mainWindow) return SendMessage(view->qi->mainWindow, msg, wParam, lParam);
      return 0;
    case WM_INITMENU:
      if (view->qi->mainWindow) return SendMessage(view->qi->mainWindow, msg, wParam, lParam);
      return 0;
    case WM_COMMAND:
      // The notes bracket the command, 1 before it runs and 2 after.
      UIEventNotes::Post(LOWORD(wParam), hwnd, 1);
      view->OnCommand(LOWORD(wParam));
      UIEventNotes::Post(LOWORD(wParam), hwnd, 2);
      return 0;
    case WM_DESTROY: Destroy(view); return 0;
    default: break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}
