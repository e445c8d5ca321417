// The view area: its pane table, built from the current viewport layout,
// the panes' geometry and the pane windows.
#include "panels/quadview.h"

#include <cmath>
#include <map>
#include <vector>

#include "core/globals.h"
#include "panels/prefbrush_standin.h"
#include "platform/gdi.h"
#include "platform/draw.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/wfpstore.h"
#include "scene/qili.h"
#include "ui/appcursor.h"
#include "ui/vumgr.h"

namespace {

constexpr char kClassName[] = "QuadView";
constexpr UINT kDropMeshData = 3849;  // sent on to every pane
constexpr UINT kPaneNotice = 1167;

std::map<QilI*, std::vector<QuadPane>> Panes;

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

// The layout the view area shows: the one of the scene's layout name, else
// the first; a missing or empty set first gets the splash layout.
bool CurrentLayout(QilI* scene, ViewLayouts* c) {
  ViewLayouts::Open(c);
  if (!c->set || ViewLayouts::LayoutCount(c) == 0) {
    scene->UseSplashLayout();
    ViewLayouts::Open(c);
    if (!c->set || ViewLayouts::LayoutCount(c) == 0) return false;
  }
  if (ViewLayouts::SelectLayout(c, scene->layoutName.Text())) return true;
  return ViewLayouts::SelectLayout(c, ViewLayouts::LayoutName(c, 0)) != nullptr;
}

}  // namespace

void RegisterQuadView() {
  WNDCLASS wc{};
  wc.lpfnWndProc = QuadViewProc;
  wc.hInstance = AppInstance;
  wc.hCursor = AppArrowCursor();
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  wc.lpszClassName = kClassName;
  RegisterClass(&wc);
}

void LayoutPanes(QilI* scene, int w, int h) {
  constexpr int g = 3;
  for (QuadPane& p : Panes[scene]) {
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

void ReloadViewportLayouts(QilI* scene) {
  std::vector<QuadPane>& panes = Panes[scene];
  DestroyPanes(&panes);
  HWND quad = scene->contentWindow;
  ViewLayouts c;
  if (!quad || !IsWindow(quad) || !CurrentLayout(scene, &c)) return;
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
  RECT r{};
  GetClientRect(quad, &r);
  LayoutPanes(scene, r.right, r.bottom);
  for (QuadPane& p : panes) {
    const PaneType& kind = kPaneTypes[p.type];
    PaneCreate pair{scene, kind.param};
    void* param = PlainCreation(p.type) ? static_cast<void*>(scene) : static_cast<void*>(&pair);
    p.window = CreateWindowEx(0, kind.windowClass, kind.stored, WS_CHILD | WS_VISIBLE, p.frame[0], p.frame[1],
                              p.frame[2] - p.frame[0], p.frame[3] - p.frame[1], quad, nullptr, AppInstance,
                              param);
  }
  RedrawWindow(quad, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void ChangeViewLayout(QilI* scene, const char* name) {
  scene->layoutName.Set(name);
  ReloadViewportLayouts(scene);
}

int QuadPaneCount(QilI* scene) {
  auto it = Panes.find(scene);
  return it == Panes.end() ? 0 : static_cast<int>(it->second.size());
}

const QuadPane* QuadPaneAt(QilI* scene, int index) {
  auto it = Panes.find(scene);
  if (it == Panes.end() || index < 0 || index >= static_cast<int>(it->second.size())) return nullptr;
  return &it->second[index];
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
      ReloadViewportLayouts(scene);
      ShowWindow(hwnd, SW_SHOW);
      return 0;
    }
    case WM_DESTROY:
      // The pane windows are children and go with the view area.
      if (scene) Panes.erase(scene);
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
    case kDropMeshData:
    case kPaneNotice:
      if (scene)
        for (const QuadPane& p : Panes[scene])
          if (p.window) SendMessage(p.window, msg, wParam, lParam);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}
