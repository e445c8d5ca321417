// The view area: its window, the pane table built from the current viewport
// layout, the panes' geometry and windows, the pane buttons and their menu.
#include "panels/quadview.h"

#include <strings.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "core/base/globals.h"
#include "panels/factorylayouts.h"
#include "ui/prefcolors.h"
#include "panels/quadview_pvt.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/text.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"
#include "scene/qili.h"
#include "ui/appcursor.h"
#include "ui/vumgr.h"

namespace {

constexpr char kClassName[] = "QuadView";
constexpr char kPlaceholderClass[] = "QuadPlaceholder";
constexpr UINT kDropMeshData = 3849;  // sent on to every pane
constexpr UINT kPaneNotice = 1167;
constexpr char kSplash[] = "Splash";

std::map<QilI*, QuadState> States;

// What a pane's window is made with: the scene and the pane kind's variant,
// or (plain) the scene alone.
struct PaneCreate {
  QilI* scene;
  int variant;
};

bool PlainCreation(int type) {
  switch (type) {
    case 7: case 8: case 9: case 10: case 17: case 18: case 25: case 26:
      return true;
    default:
      return false;
  }
}

void DestroyPanes(std::vector<QuadPane>* panes) {
  for (QuadPane& p : *panes)
    if (p.window && IsWindow(p.window)) DestroyWindow(p.window);
  panes->clear();
}

// A missing or empty layout set gets the one-pane "Splash" layout, in a
// change of its own unless the caller's is open.
void AddSplashLayout(QilI* scene) {
  WFPStoreUnit unit("Reset splash layout");
  ViewLayouts c;
  ViewLayouts::Open(&c);
  if (c.set && ViewLayouts::LayoutCount(&c) == 0) {
    ViewLayouts::AddLayout(&c, kSplash);
    const double whole[4] = {0, 0, 1, 1};
    ViewLayouts::AppendPane(&c, 26, whole, whole);
  }
  scene->layoutName.Set(kSplash);
}

// The layout the view area shows: the one of the scene's layout name, else
// the first.
bool ShownLayout(QilI* scene, ViewLayouts* c) {
  AddFactoryLayout(scene->layoutName.Text());
  ViewLayouts::Open(c);
  if (!c->set || ViewLayouts::LayoutCount(c) == 0) {
    AddSplashLayout(scene);
    ViewLayouts::Open(c);
    if (!c->set || ViewLayouts::LayoutCount(c) == 0) return false;
  }
  if (ViewLayouts::SelectLayout(c, scene->layoutName.Text())) return true;
  c->layout = c->set->Child(0);
  return true;
}

LRESULT PlaceholderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_ERASEBKGND) {
    RECT r{};
    GetClientRect(hwnd, &r);
    FillRect(reinterpret_cast<HDC>(wParam), &r, GetPrefBrush(88));
    return 1;
  }
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    char title[64] = "";
    GetWindowText(hwnd, title, sizeof title);
    RECT r{};
    GetClientRect(hwnd, &r);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, static_cast<COLORREF>(PrefColor(89)));
    DrawText(dc, title, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The view panes besides the camera's (which makes itself one): tab stops,
// each read as a canvas named as the layout names it unless the view reads
// as something of its own (the hierarchy view's list). Each passes the keys
// it does not use to the key map and claims none (WM_GETDLGCODE 0), so Tab
// leaves it.
constexpr struct {
  const char* windowClass;
  bool canvas;
} kKeyboardPanes[] = {{"Viewport", true},  {"Perspect", true},  {"Gredit", true},   {"PhaseView", true},
                      {"Simul", true},     {"SolverOut", true}, {"AxisCtl", true},  {"HierView", false}};

// A view pane is a tab stop, its focus mark drawn by the layer.
void MakePaneReachable(HWND pane, const PaneType& kind) {
  for (const auto& k : kKeyboardPanes) {
    if (std::strcmp(kind.windowClass, k.windowClass) != 0) continue;
    SetWindowLong(pane, GWL_STYLE, GetWindowLong(pane, GWL_STYLE) | WS_TABSTOP);
    if (k.canvas) SetAccessibleControl(pane, kAccessCanvas, kind.display);
    return;
  }
}

HWND MakePaneWindow(QilI* scene, HWND quad, const QuadPane& p) {
  const PaneType& kind = kPaneTypes[p.type];
  PaneCreate pair{scene, kind.param};
  void* param = PlainCreation(p.type) ? static_cast<void*>(scene) : static_cast<void*>(&pair);
  const int w = p.frame[2] - p.frame[0], h = p.frame[3] - p.frame[1];
  HWND made = CreateWindowEx(0, kind.windowClass, kind.stored, WS_CHILD | WS_VISIBLE, p.frame[0], p.frame[1], w,
                             h, quad, nullptr, AppInstance, param);
  if (made) {
    MakePaneReachable(made, kind);
    return made;
  }
  // A pane whose view class is not registered (or would not open) still
  // shows what it is.
  return CreateWindowEx(0, kPlaceholderClass, kind.display, WS_CHILD | WS_VISIBLE, p.frame[0], p.frame[1], w, h,
                        quad, nullptr, AppInstance, nullptr);
}

// The pane buttons' image, made once: a downward triangle (the type menu)
// above a square (maximise), white with alpha, bottom-up BGRA rows.
HBITMAP PaneButtonImage() {
  static HBITMAP image = [] {
    constexpr int w = kPaneButtonW, h = kPaneButtonH, half = h / 2;
    std::vector<uint8_t> bgra(static_cast<size_t>(w * h * 4), 0);
    auto set = [&](int x, int yFromTop) {
      uint8_t* px = &bgra[static_cast<size_t>(((h - 1 - yFromTop) * w + x) * 4)];
      px[0] = px[1] = px[2] = 0xD0;
      px[3] = 0xFF;
    };
    for (int y = 1; y < half - 1; ++y)
      for (int x = 2 + (y - 1); x < w - 2 - (y - 1); ++x) set(x, y);
    for (int y = half + 1; y < h - 1; ++y)
      for (int x = 3; x < w - 3; ++x)
        if (y == half + 1 || y == h - 2 || x == 3 || x == w - 4) set(x, y);
    return CreateBitmap(w, h, 1, 32, bgra.data());
  }();
  return image;
}

void PaintQuad(QilI* scene, HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  SetBkMode(dc, TRANSPARENT);
  HDC images = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(images, PaneButtonImage());
  const int shift = QuadStateOf(scene).hiDpi, w = kPaneButtonW << shift, half = (kPaneButtonH << shift) / 2;
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  for (const QuadPane& p : QuadStateOf(scene).panes) {
    AlphaBlend(dc, p.frame[0], p.frame[1] - half, w, half, images, 0, 0, kPaneButtonW, kPaneButtonH / 2, blend);
    AlphaBlend(dc, p.frame[2] - w, p.frame[1] - half, w, half, images, 0, kPaneButtonH / 2, kPaneButtonW,
               kPaneButtonH / 2, blend);
  }
  SelectObject(images, old);
  DeleteDC(images);
  // The pane windows are child views drawn in the same frame as this one;
  // painting them from here would start a second frame inside this one.
  EndPaint(hwnd, &ps);
}

void SetCursorForHit(QilI* scene, HWND hwnd) {
  POINT pt;
  GetCursorPos(&pt);
  ScreenToClient(hwnd, &pt);
  int pane = -1;
  int64_t id;
  switch (HitTestQuad(scene, pt.x, pt.y, &pane)) {
    case 1: id = 32644; break;  // IDC_SIZEWE
    case 2: id = 32645; break;  // IDC_SIZENS
    case 3: id = 100; break;
    case 4: id = 109; break;
    case 5: id = 110; break;
    default: id = 32512; break;  // IDC_ARROW
  }
  SetCursor(GetAppCursor(id, QuadStateOf(scene).hiDpi));
}

}  // namespace

// Handlers of the mouse in quaddrag.cpp and of the type menu in
// quadlayouts.cpp.
LRESULT QuadMouse(QilI* scene, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void QuadPaneTypeCommand(QilI* scene, HWND hwnd, int command);

QuadState& QuadStateOf(QilI* scene) { return States[scene]; }

void RegisterQuadView() {
  WNDCLASS wc{};
  wc.lpfnWndProc = QuadViewProc;
  wc.hInstance = AppInstance;
  wc.hCursor = AppSizeAllCursor();
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  wc.lpszClassName = kClassName;
  RegisterClass(&wc);
  WNDCLASS placeholder{};
  placeholder.lpfnWndProc = PlaceholderProc;
  placeholder.hInstance = AppInstance;
  placeholder.hCursor = AppArrowCursor();
  placeholder.lpszClassName = kPlaceholderClass;
  RegisterClass(&placeholder);
}

void LayoutPanes(QilI* scene, int w, int h) {
  const int g = 3 << QuadStateOf(scene).hiDpi;
  for (QuadPane& p : QuadStateOf(scene).panes) {
    const double* f = p.place;
    p.split[0] = static_cast<int>(std::nearbyint(f[0] * w));
    p.split[1] = static_cast<int>(std::nearbyint(f[1] * h));
    p.split[2] = static_cast<int>(std::nearbyint(f[2] * w));
    p.split[3] = static_cast<int>(std::nearbyint(f[3] * h));
    p.frame[0] = p.split[0] + (f[0] != 0 ? g : 0);
    p.frame[1] = p.split[1] + (f[1] != 0 ? g : 2 * g);
    p.frame[2] = p.split[2] - (f[2] != 1 ? g : 0);
    p.frame[3] = p.split[3] - (f[3] != 1 ? g : 0);
    if (p.window)
      MoveWindow(p.window, p.frame[0], p.frame[1], p.frame[2] - p.frame[0], p.frame[3] - p.frame[1], TRUE);
  }
}

void RelayoutPanes(QilI* scene) {
  RECT r{};
  if (scene->contentWindow) GetClientRect(scene->contentWindow, &r);
  LayoutPanes(scene, r.right, r.bottom);
}

void ReloadViewportLayouts(QilI* scene) {
  std::vector<QuadPane>& panes = QuadStateOf(scene).panes;
  DestroyPanes(&panes);
  HWND quad = scene->contentWindow;
  ViewLayouts c;
  if (!quad || !IsWindow(quad) || !ShownLayout(scene, &c)) return;
  for (int i = 0, n = ViewLayouts::PaneCount(&c); i < n; ++i) {
    ViewPane v;
    if (!ViewLayouts::GetPane(&c, i, &v)) continue;
    QuadPane p;
    p.type = v.type;
    for (int k = 0; k < 4; ++k) {
      p.place[k] = v.placement[k];
      p.home[k] = v.saved[k];
    }
    panes.push_back(p);
  }
  RelayoutPanes(scene);
  for (QuadPane& p : panes) p.window = MakePaneWindow(scene, quad, p);
  RedrawWindow(quad, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

int QuadPaneCount(QilI* scene) {
  auto it = States.find(scene);
  return it == States.end() ? 0 : static_cast<int>(it->second.panes.size());
}

const QuadPane* QuadPaneAt(QilI* scene, int index) {
  auto it = States.find(scene);
  if (it == States.end() || index < 0 || index >= static_cast<int>(it->second.panes.size())) return nullptr;
  return &it->second.panes[index];
}

LRESULT QuadViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* scene = reinterpret_cast<QilI*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
      scene = static_cast<QilI*>(cs ? cs->lpCreateParams : nullptr);
      if (!scene) return -1;
      SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(scene));
      scene->contentWindow = hwnd;
      QuadStateOf(scene).hiDpi = GetWindowBackingScale(hwnd) >= 2 ? 1 : 0;
      ReloadViewportLayouts(scene);
      ShowWindow(hwnd, SW_SHOW);
      return 0;
    }
    case WM_DESTROY:
      // The pane windows are children and go with the view area.
      if (scene) States.erase(scene);
      return 0;
    case WM_SIZE:
      if (scene) LayoutPanes(scene, LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_ERASEBKGND: {
      RECT r{};
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, GetPrefBrush(95));
      return 1;
    }
    case WM_PAINT:
      if (!scene) break;
      PaintQuad(scene, hwnd);
      return 0;
    case WM_SETCURSOR:
      if (!scene) break;
      SetCursorForHit(scene, hwnd);
      return 1;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_CAPTURECHANGED:
      if (!scene) break;
      return QuadMouse(scene, hwnd, msg, wParam, lParam);
    case WM_COMMAND:
      // The pane-type menu's choice; a pane's control notification (it
      // names its window) is no choice of type.
      if (!scene || lParam != 0) break;
      QuadPaneTypeCommand(scene, hwnd, LOWORD(wParam));
      return 0;
    case kDropMeshData:
    case kPaneNotice:
      if (scene)
        for (const QuadPane& p : QuadStateOf(scene).panes)
          if (p.window) SendMessage(p.window, msg, wParam, lParam);
      return 0;
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}
