// The "AxisCtl" window: creation and view state, geometry, the mouse, keys,
// wheel and commands. Painting is axisdraw.cpp.
#include "tools/axisctl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/base/globals.h"
#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/offscreen.h"
#include "scene/qili.h"
#include "tools/axiscmds.h"
#include "tools/axisctl_pvt.h"
#include "tools/axisrows.h"
#include "tools/axistrk.h"
#include "ui/actions.h"
#include "ui/appcursor.h"
#include "ui/mouselog.h"
#include "ui/menuinit.h"
#include "ui/mousefilter.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

int AxisDefaultWidths[kAxisColumns + 1] = {};
int AxisWheelRemainder = 0;
int AxisAnchorRow = 0;

namespace {

constexpr char kClassName[] = "AxisCtl";
constexpr int kBarWidth = 12;
constexpr int kCursorSizeWE = 32644;
constexpr int kCursorUpArrow = 32516;
constexpr int kPrevTrackerAction = 30000, kNextTrackerAction = 30001;

HFONT (*gFont)(int style) = nullptr;

POINT PointOf(LPARAM l) { return POINT{static_cast<int16_t>(LOWORD(l)), static_cast<int16_t>(HIWORD(l))}; }

void Redraw(HWND w) { RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }

void Flash(QilI* s, int t) { FlashTrackers(s, &t, 1); }

}  // namespace

HFONT AxisFont(int style) { return gFont ? gFont(style) : nullptr; }
void InstallAxisCtlFont(HFONT (*font)(int style)) { gFont = font; }

void AxisBoundariesFrom(const int* widths, int* b) {
  b[0] = 2;
  for (int k = 1; k <= kAxisColumns; ++k) b[k] = b[k - 1] + widths[k - 1];
}

// ---- life ---------------------------------------------------------------

AxisCtl::AxisCtl(QilI* s, HWND window) : hwnd(window) {
  TimeScrub::scene = s;
  AxisBoundariesFrom(AxisDefaultWidths, bounds);
}

AxisCtl::~AxisCtl() {
  if (offscreen) offscreen->End();
  delete offscreen;
}

void RegisterAxisCtl() {
  static const int kWidths[kAxisColumns + 1] = {40, 60, 180, 70, 180, 70, 0};
  std::copy(kWidths, kWidths + kAxisColumns + 1, AxisDefaultWidths);
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = AxisCtlWndProc;
  wc.hInstance = AppInstance;
  wc.hCursor = AppArrowCursor();
  wc.lpszClassName = kClassName;
  RegisterClass(&wc);
}

AxisCtl* AxisCtlOf(HWND window) {
  char name[32] = {};
  if (!window || !IsWindow(window) || !GetClassName(window, name, sizeof name) || std::strcmp(name, kClassName))
    return nullptr;
  return reinterpret_cast<AxisCtl*>(GetWindowLongPtr(window, GWLP_USERDATA));
}

LRESULT AxisCtlWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
    auto* scene = static_cast<QilI*>(create->lpCreateParams);
    if (!scene) scene = TheSceneInterface;
    if (!scene) return -1;
    auto* view = new AxisCtl(scene, window);
    SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<intptr_t>(view));
    return view->HandleMessage(window, msg, wParam, lParam);
  }
  auto* view = reinterpret_cast<AxisCtl*>(GetWindowLongPtr(window, GWLP_USERDATA));
  if (!view) return DefWindowProc(window, msg, wParam, lParam);
  return view->HandleMessage(window, msg, wParam, lParam);
}

HWND OpenConstrainedPointsView(QilI* scene) {
  if ((!TheWFPrefs || TheWFPrefs->GetInt(kPrefOnly1Misc)) && CloseFloatingView(scene, kClassName)) return nullptr;
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, IDM_LAUNCH_AXISCTL_VIEW, 1, 1, nullptr);
  RECT place{0, 0, 0, 0};
  state.GetPlacement(&place);
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT, w = 800, h = 600;
  if (place.left < place.right) {
    x = place.left;
    y = place.top;
    w = place.right - place.left;
    h = place.bottom - place.top;
  }
  HWND window = CreateWindowEx(0, kClassName, "Constrained Points View",
                               WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX, x, y, w, h,
                               scene->mainWindow, nullptr, AppInstance, scene);
  state.End();
  return window;
}

// ---- geometry -----------------------------------------------------------

int AxisCtl::VisibleHeight() {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return rc.bottom - rc.top - headerHeight;
}

RECT AxisCtl::StripRect() {
  RECT rc;
  GetClientRect(hwnd, &rc);
  rc.left = rc.right - kBarWidth;
  rc.top += headerHeight;
  return rc;
}

void AxisCtl::RedrawNow() { Redraw(hwnd); }
int AxisCtl::GetFrame() { return Scene()->currentFrame; }
void AxisCtl::SetFrame(int frame) { SetCurrentFrame(Scene(), frame); }
void AxisCtl::Refresh() { UpdateAllViews(Scene(), 0); }

int AxisCtl::BuildRows() {
  std::vector<int> rows;
  BuildAxisRows(Scene(), showSeeds, sortMode, &rows);
  rowCount = static_cast<int>(rows.size());
  return rowCount;
}

int AxisCtl::RowAt(int y) {
  const int dy = y - panY - headerHeight;
  if (dy < 0) return -1;
  const int r = dy / rowHeight;
  return r < BuildRows() ? r : -1;
}

int AxisCtl::BoundaryAt(int x) {
  for (int k = 1; k <= kAxisColumns; ++k)
    if (std::abs(x - (bounds[k] + panX)) <= 2) return k;
  return 0;
}

void AxisCtl::Rescale(double limit) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  const double f = std::min(static_cast<double>(rc.right - rc.left - 14) / bounds[kAxisColumns], limit);
  for (int k = 1; k <= kAxisColumns; ++k) bounds[k] = static_cast<int>(std::lround(f * bounds[k]));
  for (int k = 1; k <= kAxisColumns; ++k) bounds[k] = std::max(bounds[k], bounds[k - 1] + AxisDefaultWidths[k - 1]);
}

void AxisCtl::ScrollIntoView(int row) {
  const int top = row * rowHeight, page = VisibleHeight(), position = ScrollPosition();
  if (top < position) SetScrollPosition(top);
  else if (top + rowHeight > position + page) SetScrollPosition(top + rowHeight - page);
}

// ---- the row steps, commands -------------------------------------------

namespace {
int TrackerOfRow(AxisCtl* v, int row) {
  std::vector<int> rows;
  BuildAxisRows(v->Scene(), v->showSeeds, v->sortMode, &rows);
  return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row)] : -1;
}
}  // namespace

void AxisCtl::StepRow(bool down) {
  QilI* s = Scene();
  std::vector<int> rows;
  BuildAxisRows(s, showSeeds, sortMode, &rows);
  const int n = static_cast<int>(rows.size());
  rowCount = n;
  if (n == 0) {
    DoAction(s, down ? kNextTrackerAction : kPrevTrackerAction, 1);
    return;
  }
  std::vector<int> all;
  AxisActiveTrackers(s, &all);
  int current = -1, selectedCount = 0;
  for (int t : all)
    if (AxisTrk(s, t).selected && selectedCount++ == 0) current = t;
  const auto at = std::find(rows.begin(), rows.end(), current);
  const bool listed = current >= 0 && at != rows.end();
  const int i = listed ? static_cast<int>(at - rows.begin()) : n;
  int next;
  if (down) next = !listed || i + 1 >= n ? 0 : i + 1;
  else next = !listed || i == 0 ? n - 1 : i - 1;
  const int t = rows[static_cast<size_t>(next)];
  s->Begin(QM_BEGIN_TAG);
  if (selectedCount > 1) s->DeselectAll();
  if (current >= 0) s->SetSelected(current, 0);
  s->SetSelected(t, 1);
  s->Accept(down ? "Next constrained point" : "Prior constrained point");
  ScrollIntoView(next);
  Flash(s, t);
  UpdateAllViews(s, 0);
}

void AxisCtl::OnCommand(int id) {
  QilI* s = Scene();
  const int context = TrackerOfRow(this, contextRow);
  if (!RunAxisCommand(s, id, context, &showSeeds)) {
    switch (id) {
      case IDM_AXC_SORT_NAME: sortMode = 0; break;
      case IDM_AXC_SORT_ERROR: sortMode = 1; break;
      case IDM_AXC_SHOW_SEEDS: showSeeds = !showSeeds; break;
      case IDM_AXC_RESCALE: Rescale(1000); break;
      case IDM_AXC_HOME: ScrollIntoView(0); break;
      case IDM_AXC_END: ScrollIntoView(std::max(0, BuildRows() - 1)); break;
      default:
        if (s->mainWindow) SendMessage(s->mainWindow, WM_COMMAND, static_cast<WPARAM>(id), 0);
        break;
    }
  }
  UpdateAllViews(s, 0);
  contextRow = -1;
}

// ---- mouse --------------------------------------------------------------

void AxisCtl::CancelDrag() {
  const int was = mode;
  mode = 0;
  switch (was) {
    case 2:
      panX = panAtPress.x;
      panY = panAtPress.y;
      SetCursor(savedCursor);
      UpdateAllViews(Scene(), 0);
      break;
    case 10:
      std::copy(boundsAtPress, boundsAtPress + kAxisColumns + 1, bounds);
      SetCursor(savedCursor);
      UpdateAllViews(Scene(), 0);
      break;
    case 20:
      Scene()->Cancel();
      SetCursor(savedCursor);
      UpdateAllViews(Scene(), 0);
      break;
    case 55:
      TimeScrub::Cancel(this, 0, 0);
      break;
    default:
      break;
  }
}

namespace {

void SelectRow(AxisCtl* v, int row, WPARAM keys, bool press) {
  QilI* s = v->Scene();
  // One build for the whole range: a drag runs this at every move.
  std::vector<int> rows;
  BuildAxisRows(s, v->showSeeds, v->sortMode, &rows);
  const int n = static_cast<int>(rows.size());
  if (row < 0 || row >= n) return;
  const int t = rows[static_cast<size_t>(row)];
  const bool shift = keys & MK_SHIFT, ctrl = keys & MK_CONTROL;
  if (ctrl) {
    s->SetSelected(t, AxisTrk(s, t).selected ? 0 : 1);
  } else if (shift && press) {
    s->SetSelected(t, 1);
  } else if (shift) {
    const int lo = std::max(0, std::min(AxisAnchorRow, row)), hi = std::min(n - 1, std::max(AxisAnchorRow, row));
    for (int r = lo; r <= hi; ++r) s->SetSelected(rows[static_cast<size_t>(r)], 1);
  } else {
    s->DeselectAll();
    s->SetSelected(t, 1);
  }
}

}  // namespace

LRESULT AxisCtl::HandleMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  const bool mouse = msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK;
  if (mouse && TheMouseFilterHook && !TheMouseFilterHook(window, &msg, &wParam, &lParam)) return 0;
  if (IsTrailMessage(msg)) LogMouseMessage(window, msg, mode);
  if (mode == 0 && (RScroll::HandleMouse(window, msg, wParam, lParam) ||
                    RScroll::HandleMessage(window, msg, wParam, lParam)))
    return 0;
  if (mouse && msg != WM_MOUSEMOVE && GetFocus() != window) SetFocus(window);
  QilI* s = Scene();
  const POINT p = PointOf(lParam);
  switch (msg) {
    case WM_CREATE: {
      offscreen = new OffscreenDC;
      offscreen->Begin(window);
      floating = (GetWindowLong(window, GWL_STYLE) & WS_CAPTION) != 0;
      if (s->rightClickMenus) contextMenu = GetSubMenu(s->rightClickMenus, kPopupAxisControl);
      VuState state;
      VuCache::OpenWindowState(&TheVuCache, &state, IDM_LAUNCH_AXISCTL_VIEW, floating, floating, window);
      POINT pan{panX, panY};
      state.GetPoint("pan", &pan, pan);
      panX = std::min(0, static_cast<int>(pan.x));
      panY = std::min(0, static_cast<int>(pan.y));
      state.GetInt("show_seeds", &showSeeds, showSeeds);
      if (state.GetInt("axc_sort_mode", &sortMode, sortMode)) {
        int widths[kAxisColumns + 1] = {};
        for (int k = 0; k < kAxisColumns; ++k) {
          char name[16];
          std::snprintf(name, sizeof name, "column%d", k);
          double wk = AxisDefaultWidths[k];
          state.GetDouble(name, &wk, AxisDefaultWidths[k]);
          // A damaged value falls back to the default width.
          if (!std::isfinite(wk) || wk > 1e6) wk = AxisDefaultWidths[k];
          widths[k] = static_cast<int>(std::lround(std::max(wk, static_cast<double>(AxisDefaultWidths[k]))));
        }
        AxisBoundariesFrom(widths, bounds);
      } else {
        Rescale(2);
      }
      state.End();
      if (floating) AddViewWindow(s, window);
      return 0;
    }
    case WM_DESTROY:
      // A selection drag's step is still open: it goes with the window.
      if (mode == 20) s->Cancel();
      VuCache::CloseWindowState(&TheVuCache, window);
      SetWindowLongPtr(window, GWLP_USERDATA, 0);
      if (floating) RemoveViewWindow(s, window);
      delete this;
      return 0;
    case WM_SIZE:
      if (offscreen) {
        offscreen->End();
        offscreen->Begin(window);
      }
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETCURSOR:
      if (mode == 0) {
        POINT c;
        GetCursorPos(&c);
        ScreenToClient(window, &c);
        if (BoundaryAt(c.x)) {
          SetCursor(GetAppCursor(kCursorSizeWE));
          return 1;
        }
      }
      return DefWindowProc(window, msg, wParam, lParam);
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE && mode && GetCapture() == window) {
        ReleaseCapture();
        if (mode) CancelDrag();
        return 0;
      }
      if (wParam == VK_UP || wParam == VK_DOWN) {
        StepRow(wParam == VK_DOWN);
        return 0;
      }
      return s->mainWindow ? SendMessage(s->mainWindow, msg, wParam, lParam) : 0;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      UIEventNotes::Post(id, window, 1);
      OnCommand(id);
      UIEventNotes::Post(id, window, 2);
      return 0;
    }
    case WM_INITMENU:
      return s->mainWindow
                 ? SendMessage(s->mainWindow, msg, reinterpret_cast<WPARAM>(GetMenu(s->mainWindow)), lParam)
                 : 0;
    case WM_MOUSEWHEEL:
      return s->mainWindow ? SendMessage(s->mainWindow, msg, wParam, lParam) : 0;
    case WMU_AXC_WHEEL: {
      const int t = static_cast<int16_t>(HIWORD(wParam)) + AxisWheelRemainder;
      AxisWheelRemainder = t % 120;
      panY = std::min(0, panY + (t / 120) * rowHeight);
      UpdateAllViews(s, 0);
      return 0;
    }
    case WMU_SAVEVIEWSTATE: {
      VuState state;
      if (!VuCache::SaveWindowState(&TheVuCache, &state, window)) return 0;
      state.SetInt("show_seeds", showSeeds);
      state.SetInt("axc_sort_mode", sortMode);
      state.SetPoint("pan", POINT{panX, panY});
      for (int k = 0; k < kAxisColumns; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "column%d", k);
        state.SetDouble(name, bounds[k + 1] - bounds[k]);
      }
      return 0;
    }
    case WMU_AXC_GETCONTEXTMENU:
      contextRow = -1;
      if (contextMenu) SetAxisMenuStates(s, contextMenu, -1, sortMode, showSeeds);
      return reinterpret_cast<LRESULT>(contextMenu);
    case WMU_PANELREFRESH:
      Redraw(window);
      return 0;
    case WM_LBUTTONDOWN: {
      if (mode) return 0;
      if (const int k = BoundaryAt(p.x)) {
        mode = 10;
        dragBoundary = k;
        std::copy(bounds, bounds + kAxisColumns + 1, boundsAtPress);
        pressX = p.x;
        savedCursor = SetCursor(GetAppCursor(kCursorSizeWE));
        SetCapture(window);
        return 0;
      }
      if (p.y < headerHeight) {
        if (p.x >= bounds[1] + panX && p.x < bounds[2] + panX) sortMode = 0;
        if (p.x >= bounds[5] + panX && p.x < bounds[6] + panX) sortMode = 1;
        UpdateAllViews(s, 0);
        return 0;
      }
      const int row = RowAt(p.y);
      if (row < 0) return 0;
      AxisAnchorRow = row;
      s->Begin(QM_BEGIN_TAG);
      SelectRow(this, row, wParam, true);
      s->RefreshSelection();
      UpdateAllViews(s, 0);
      mode = 20;
      savedCursor = SetCursor(GetAppCursor(kCursorUpArrow));
      SetCapture(window);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (mode == 10) {
        std::copy(boundsAtPress, boundsAtPress + kAxisColumns + 1, bounds);
        const int k = dragBoundary;
        const int width = std::max(boundsAtPress[k] - boundsAtPress[k - 1] + (p.x - pressX), AxisDefaultWidths[k - 1]);
        const int change = boundsAtPress[k - 1] + width - boundsAtPress[k];
        for (int j = k; j <= kAxisColumns; ++j) bounds[j] += change;
        UpdateAllViews(s, 0);
      } else if (mode == 20) {
        s->Cancel();
        s->Begin(QM_BEGIN_TAG);
        const int row = RowAt(p.y);
        if (row >= 0) SelectRow(this, row, wParam, false);
        UpdateAllViews(s, 0);
      } else if (mode == 2) {
        panX = std::min(0, static_cast<int>(panAtPress.x + p.x - anchor.x));
        panY = std::min(0, static_cast<int>(panAtPress.y + p.y - anchor.y));
        UpdateAllViews(s, 0);
        int ax = anchor.x, ay = anchor.y;
        WrapCursorAtScreenEdge(window, 3, lParam, &ax, &ay);
        anchor = POINT{ax, ay};
      } else if (mode == 55) {
        TimeScrub::Drag(this, wParam, lParam);
      }
      return 0;
    case WM_LBUTTONUP:
      if (mode == 20) {
        s->RefreshSelection();
        if (s->SelectedCount() == 1) {
          const int t = s->GetSelected(0);
          const int link = AxisTrk(s, t).link;
          Flash(s, link >= 0 && p.x > bounds[2] + panX ? link : t);
        }
        s->Accept("Change selection");
        SetCursor(savedCursor);
        mode = 0;
        ReleaseCapture();
        UpdateAllViews(s, 0);
      } else if (mode == 10) {
        SetCursor(savedCursor);
        mode = 0;
        ReleaseCapture();
      }
      return 0;
    case WM_MBUTTONDOWN:
      if (mode) return 0;
      if (wParam & MK_CONTROL) {
        mode = 55;
        TimeScrub::Begin(this, s, window, s->activeObject, wParam, lParam, nullptr);
        return 0;
      }
      anchor = p;
      SetCapture(window);
      savedCursor = SetCursor(AppSizeAllCursor());
      mode = 2;
      panAtPress = POINT{panX, panY};
      return 0;
    case WM_MBUTTONUP:
      if (mode == 55) TimeScrub::End(this);
      if (mode == 2) {
        ReleaseCapture();
        SetCursor(savedCursor);
      }
      if (mode == 55 || mode == 2) mode = 0;
      return 0;
    case WM_RBUTTONDOWN:
    case WM_CAPTURECHANGED:
      if (mode) {
        // Releasing the capture below reports its loss: the drag is
        // cancelled once, here.
        CancelDrag();
        if (msg == WM_RBUTTONDOWN && GetCapture() == window) ReleaseCapture();
      }
      return 0;
    case WM_RBUTTONUP: {
      if (mode) return 0;
      contextRow = RowAt(p.y);
      if (!contextMenu) return 0;
      SetAxisMenuStates(s, contextMenu, TrackerOfRow(this, contextRow), sortMode, showSeeds);
      SetMenuAccelerators(s, contextMenu, -9, -1, -1);
      POINT screen = p;
      ClientToScreen(window, &screen);
      TrackPopupMenu(contextMenu, TPM_RIGHTBUTTON, screen.x, screen.y, 0, window, nullptr);
      return 0;
    }
    default:
      return DefWindowProc(window, msg, wParam, lParam);
  }
}
