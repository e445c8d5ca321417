// The view area's mouse: what a point is on, the gutter drags (one store
// transaction from the press to the release, each step reverted and tried
// again), the restore of the home placements and the pane buttons.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "panels/quadview.h"
#include "panels/quadview_pvt.h"
#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/wfpstore.h"
#include "scene/qili.h"
#include "ui/appcursor.h"
#include "ui/viewrefresh.h"

// The pane buttons (in quadlayouts.cpp).
void QuadPaneMenu(QilI* scene, HWND hwnd, int pane, POINT at);
void QuadMaximise(QilI* scene, int pane);

namespace {

constexpr int kLeft = 0, kTop = 1, kRight = 2, kBottom = 3;
constexpr int kCrossCursor = 100;

int X(LPARAM l) { return static_cast<short>(LOWORD(l)); }
int Y(LPARAM l) { return static_cast<short>(HIWORD(l)); }
int Nearest(double v) { return static_cast<int>(std::nearbyint(v)); }

// An edge of the pane that is not on the view area's border.
bool Inner(const QuadPane& p, int edge) { return edge < 2 ? p.place[edge] != 0 : p.place[edge] != 1; }

void StartDrag(QilI* scene, HWND hwnd, int mode) {
  QuadState& st = QuadStateOf(scene);
  st.savedCursor = SetCursor(GetAppCursor(kCrossCursor, st.hiDpi));
  SetCapture(hwnd);
  st.dragMode = mode;
  if (mode == 0) {
    ReleaseCapture();
    SetCursor(st.savedCursor);
    return;
  }
  if (mode == 1) SetCursor(GetAppCursor(32644, st.hiDpi));  // IDC_SIZEWE
  if (mode == 2) SetCursor(GetAppCursor(32645, st.hiDpi));  // IDC_SIZENS
  // The transaction stays open over the whole drag; each step reverts the
  // writes of the one before (the store's sub-start mark).
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPStore->Put(new WFPUndoViewportLayout);
  TheWFPStore->SetSubStart();
}

// Candidate edges of every pane for a drag from (x0, y0) to (x, y); the
// growth of each pane along x and y (+1 grows, -1 shrinks).
void MoveEdges(std::vector<QuadPane>& panes, int x0, int y0, int x, int y, int g, bool aroundPointOnly,
               std::vector<int>* growX, std::vector<int>* growY) {
  for (size_t i = 0; i < panes.size(); ++i) {
    QuadPane& p = panes[i];
    for (int k = 0; k < 4; ++k) p.work[k] = p.split[k];
    int* w = p.work;
    if (aroundPointOnly && !(w[kLeft] - g <= x0 && x0 < w[kRight] + g && w[kTop] - g <= y0 && y0 < w[kBottom] + g))
      continue;
    if (Inner(p, kLeft) && std::abs(w[kLeft] - x0) <= g) {
      (*growX)[i] = w[kLeft] > x ? 1 : w[kLeft] < x ? -1 : 0;
      w[kLeft] = x;
    }
    if (Inner(p, kRight) && std::abs(w[kRight] - x0) <= g) {
      (*growX)[i] = w[kRight] < x ? 1 : w[kRight] > x ? -1 : 0;
      w[kRight] = x;
    }
    if (Inner(p, kTop) && std::abs(w[kTop] - y0) <= g) {
      (*growY)[i] = w[kTop] > y ? 1 : w[kTop] < y ? -1 : 0;
      w[kTop] = y;
    }
    if (Inner(p, kBottom) && std::abs(w[kBottom] - y0) <= g) {
      (*growY)[i] = w[kBottom] < y ? 1 : w[kBottom] > y ? -1 : 0;
      w[kBottom] = y;
    }
  }
}

bool Empty(const int* r) { return r[kRight] <= r[kLeft] || r[kBottom] <= r[kTop]; }

bool Overlap(const int* a, const int* b) {
  return std::max(a[kLeft], b[kLeft]) < std::min(a[kRight], b[kRight]) &&
         std::max(a[kTop], b[kTop]) < std::min(a[kBottom], b[kBottom]);
}

// A shrinking pane below the minimum, or two panes over each other.
bool Refused(const std::vector<QuadPane>& panes, const std::vector<int>& growX, const std::vector<int>& growY,
             int minW, int minH) {
  for (size_t i = 0; i < panes.size(); ++i) {
    const int* w = panes[i].work;
    if (growX[i] < 0 && w[kRight] - w[kLeft] < minW) return true;
    if (growY[i] < 0 && w[kBottom] - w[kTop] < minH) return true;
  }
  for (size_t i = 0; i < panes.size(); ++i)
    for (size_t j = i + 1; j < panes.size(); ++j)
      if (!Empty(panes[i].work) && !Empty(panes[j].work) && Overlap(panes[i].work, panes[j].work)) return true;
  return false;
}

void DragStep(QilI* scene, HWND hwnd, WPARAM keys, int x, int y) {
  QuadState& st = QuadStateOf(scene);
  const int x0 = st.dragPoint.x, y0 = st.dragPoint.y;
  if (x == x0 && y == y0) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  const int W = client.right, H = client.bottom, g = 3 << st.hiDpi;
  std::vector<int> growX(st.panes.size(), 0), growY(st.panes.size(), 0);
  const bool control = (keys & MK_CONTROL) != 0;
  MoveEdges(st.panes, x0, y0, x, y, g, (keys & (MK_SHIFT | MK_CONTROL)) != 0, &growX, &growY);
  // A tenth of the view area, at least 16 pixels; 16 with Control.
  int minW = control ? 16 : Nearest(0.1 * W), minH = control ? 16 : Nearest(0.1 * H);
  if (minW < 17) minW = 16;
  if (minH < 17) minH = 16;
  st.dragPoint = {x, y};
  if (W <= 0 || H <= 0 || Refused(st.panes, growX, growY, minW, minH)) return;
  // Only an accepted step replaces the writes of the one before: reverting
  // for a refused one too would leave the store behind the panes shown.
  TheWFPStore->RevertToSubStart();
  for (QuadPane& p : st.panes) {
    const double size[4] = {double(W), double(H), double(W), double(H)};
    for (int k = 0; k < 4; ++k) {
      p.place[k] = p.work[k] / size[k];
      p.split[k] = p.work[k];
    }
  }
  SavePanePlacements(scene);
  RelayoutPanes(scene);
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  UpdateAllViews(scene, 0);
}

void EndDrag(QilI* scene, bool accepted, bool release) {
  QuadState& st = QuadStateOf(scene);
  st.dragMode = 0;
  if (accepted) {
    TheWFPStore->Put(new WFPUndoViewportLayout);
    TheWFPStore->Accept("Drag layout gutters");
  } else {
    TheWFPStore->Cancel();
  }
  if (release) ReleaseCapture();
  if (!accepted) {
    ReloadViewportLayouts(scene);
    SetCursor(st.savedCursor);
  }
}

void RestorePlacements(QilI* scene) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPStore->Put(new WFPUndoViewportLayout);
  ViewLayouts c;
  if (OpenCurrentLayout(scene, &c)) {
    for (int i = 0, n = ViewLayouts::PaneCount(&c); i < n; ++i) {
      ViewPane v;
      if (!ViewLayouts::GetPane(&c, i, &v)) continue;
      for (int k = 0; k < 4; ++k) v.placement[k] = v.saved[k];
      ViewLayouts::SetPane(&c, i, v);
    }
  }
  TheWFPStore->Put(new WFPUndoViewportLayout);
  TheWFPStore->Accept("Restore pane placements");
  ReloadViewportLayouts(scene);
}

}  // namespace

int HitTestQuad(QilI* scene, int x, int y, int* pane) {
  const QuadState& st = QuadStateOf(scene);
  const int g = 3 << st.hiDpi, bw = kPaneButtonW << st.hiDpi, strip = 6 << st.hiDpi;
  int code = 0;
  for (size_t i = 0; i < st.panes.size(); ++i) {
    const QuadPane& p = st.panes[i];
    const int* s = p.split;
    if ((Inner(p, kLeft) && std::abs(s[kLeft] - x) <= g) || (Inner(p, kRight) && std::abs(s[kRight] - x) <= g))
      code |= 1;
    if ((Inner(p, kTop) && std::abs(s[kTop] - y) <= g) || (Inner(p, kBottom) && std::abs(s[kBottom] - y) <= g))
      code |= 2;
    const int* f = p.frame;
    if (f[kTop] - strip - 1 <= y && y <= f[kTop]) {
      if (f[kLeft] <= x && x < f[kLeft] + bw) {
        if (pane) *pane = static_cast<int>(i);
        return 4;
      }
      if (f[kRight] - bw <= x && x < f[kRight]) {
        if (pane) *pane = static_cast<int>(i);
        return 5;
      }
    }
  }
  return code;
}

LRESULT QuadMouse(QilI* scene, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  QuadState& st = QuadStateOf(scene);
  const int x = X(lParam), y = Y(lParam);
  switch (msg) {
    case WM_LBUTTONDOWN: {
      if (st.dragMode != 0 || !TheWFPStore) return 0;
      st.dragPoint = {x, y};
      SetFocus(hwnd);
      int pane = -1;
      const int hit = HitTestQuad(scene, x, y, &pane);
      if (hit <= 3) {
        StartDrag(scene, hwnd, hit);
        return 0;
      }
      SetCursor(GetAppCursor(32512, st.hiDpi));  // IDC_ARROW
      if (hit == 4) {
        POINT at{x, y};
        ClientToScreen(hwnd, &at);
        QuadPaneMenu(scene, hwnd, pane, at);
      } else {
        QuadMaximise(scene, pane);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (st.dragMode != 0) DragStep(scene, hwnd, wParam, x, y);
      return 0;
    case WM_LBUTTONUP:
      if (st.dragMode != 0) EndDrag(scene, true, true);
      return 0;
    case WM_RBUTTONDOWN:
      if (st.dragMode != 0)
        EndDrag(scene, false, true);
      else if (TheWFPStore)
        RestorePlacements(scene);
      return 0;
    case WM_CAPTURECHANGED:
      if (st.dragMode != 0) EndDrag(scene, false, false);
      return 0;
    default:
      return 0;
  }
}
