// The "RadOr" window class: creation and destruction of the view, the
// messages of the window itself, and the floating "Camera View" windows.
#include <cstring>
#include <iterator>

#include "camview/camfollow.h"
#include "camview/camhooks.h"
#include "camview/camgl.h"
#include "camview/cammenu.h"
#include "camview/camtoolbar.h"
#include "camview/camview.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/menu.h"
#include "platform/glview.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/offscreen.h"
#include "scene/qili.h"
#include "ui/appcursor.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

uint32_t FloatingCamViewInstances = 0;

namespace {

constexpr char kClassName[] = "RadOr";

// What a reader calls a camera view: a pane by the name the layout
// manager gives it, a floating view by its title.
const char* const kPaneNames[] = {"Camera", "Camera B", "LCamera", "RCamera"};

// A pane of the main window is one of its tab stops (its focus mark drawn
// by the layer); focused, it takes the keys the key map gives camera views
// and asks for none (WM_GETDLGCODE 0), so Tab leaves it.
void MakeKeyboardReachable(CamView* view) {
  const int instance = view->instance;
  if (!view->floating && (GetWindowLong(view->hwnd, GWL_STYLE) & WS_CHILD)) {
    SetWindowLong(view->hwnd, GWL_STYLE, GetWindowLong(view->hwnd, GWL_STYLE) | WS_TABSTOP);
  }
  const bool pane = !view->floating && instance >= 0 && instance < static_cast<int>(std::size(kPaneNames));
  SetAccessibleControl(view->hwnd, kAccessCanvas, pane ? kPaneNames[instance] : "Camera View");
}

// The view's own handling of WM_CREATE: the saved state, the software
// drawing surface, the floating registration and the first geometry.
void FinishCreate(CamView* view) {
  MakeKeyboardReachable(view);
  SendMessage(view->hwnd, WMU_RESTOREVIEWSTATE, 0, 0);
  CamViewMade(view);
  if (view->scene->oglCamera) view->CreateGL(view->hwnd);
  if (!view->glView) {
    view->offscreen = new OffscreenDC;
    view->offscreen->Begin(view->hwnd);
  }
  if (view->floating) {
    AddViewWindow(view->scene, view->hwnd);
    FloatingCamViewInstances |= 1u << view->instance;
  }
  view->UpdateImageGeometry(0, 0);
  CreateCamViewToolbars(view);
  if (view->bars) {
    // The saved arrangement is in the size it was saved at; the resize
    // moves it into this one.
    OGLMovableBars::ApplySettings(view->bars, view->barSettings);
    OGLMovableBars::OnViewResize(view->bars, view->clientW, view->clientH);
  }
  // The "CamView" popup of the scene's right-click menus, shared by every
  // camera view of the scene.
  if (!view->contextMenu && view->scene->rightClickMenus)
    view->contextMenu = GetSubMenu(view->scene->rightClickMenus, kPopupCamView);
}

// The bars take the mouse messages over them, top-most first.
bool BarsTakeMouse(CamView* view, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!view->bars) return false;
  LRESULT result = 0;
  for (int i = 0; i < view->bars->bars.Count(); ++i) {
    OGLMovableBar* bar = view->bars->bars[i];
    if (bar->visible && OGLMovableBar::HandleCamMouse(bar, wnd, msg, wParam, lParam, &result))
      return true;
  }
  return false;
}

void Destroy(CamView* view) {
  VuCache::CloseWindowState(&TheVuCache, view->hwnd);
  if (view->floating) {
    RemoveViewWindow(view->scene, view->hwnd);
    FloatingCamViewInstances &= ~(1u << view->instance);
  }
  SetWindowLongPtr(view->hwnd, GWLP_USERDATA, 0);
  delete view;
}

void Repaint(HWND hwnd) { RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }

// Packs a client point the way mouse messages do.
LPARAM PackPoint(int x, int y) {
  return static_cast<LPARAM>((static_cast<uint32_t>(y & 0xffff) << 16) |
                             static_cast<uint32_t>(x & 0xffff));
}

}  // namespace

void RegisterCamView() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = CamViewWndProc;
  wc.hInstance = AppInstance;
  wc.hCursor = AppArrowCursor();
  wc.lpszClassName = kClassName;
  RegisterClass(&wc);
}

LRESULT CamViewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
    auto* params = static_cast<const CamViewCreate*>(create->lpCreateParams);
    if (!params || !params->scene) return -1;
    auto* view = new CamView(params->scene, hwnd, params->instance);
    VuState state;
    VuCache::OpenWindowState(&TheVuCache, &state, kCamViewMenuId, view->instance, view->floating,
                             hwnd);
    state.End();
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(view));
    return view->HandleMessage(hwnd, msg, wParam, lParam);
  }
  auto* view = reinterpret_cast<CamView*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (!view) return DefWindowProc(hwnd, msg, wParam, lParam);
  return view->HandleMessage(hwnd, msg, wParam, lParam);
}

LRESULT CamView::HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (gl && gl->tip && msg != WM_DESTROY) gl->tip->HandleMessage(wnd, msg, wParam, lParam);
  if (msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONUP) {
    const auto& hooks = TheCamViewHooks();
    if (hooks.filterMouse && !hooks.filterMouse(wnd, &msg, &wParam, &lParam)) return 0;
  }
  if (LRESULT relayed = 0; TTipBase::RelayToolTipMessage(this, wnd, msg, wParam, lParam, &relayed))
    return relayed;
  switch (msg) {
    case WM_DROPFILES:
      if (scene->mainWindow) PostMessage(scene->mainWindow, msg, wParam, lParam);
      return 0;
    case WM_CONTEXTPOINT:
      return ContextPoint(lParam);
    case WM_INITMENU:
      if (scene->mainWindow)
        SendMessage(scene->mainWindow, msg, reinterpret_cast<WPARAM>(GetMenu(scene->mainWindow)), 0);
      return 0;
    case WM_CREATE:
      FinishCreate(this);
      return 0;
    case WM_DESTROY:
      if (glView) DestroyGL(wnd);
      Destroy(this);
      return 0;
    case WM_CLOSE:
      if (scene->playState == 1) {
        scene->playState = 2;  // asks the playback to stop; the window stays
        return 0;
      }
      DestroyWindow(wnd);
      return 0;
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED) return 0;
      OnResize(static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
      if (gl) GLViewResize(gl->view);
      if (bars) OGLMovableBars::OnViewResize(bars, clientW, clientH);
      Repaint(wnd);
      return 0;
    case WM_MOVE:
      if (gl) GLViewResize(gl->view);
      Repaint(wnd);
      return 0;
    case WM_PAINT:
      if (glView)
        PaintGL(wnd);
      else
        Paint(wnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_KILLFOCUS:
      ErrorLog::ShowStatus(TheErrorLog, "");
      return 0;
    case WM_MOUSEWHEEL: {
      if (!floating) return DefWindowProc(wnd, msg, wParam, lParam);
      int delta = std::clamp(static_cast<int>(static_cast<int16_t>(HIWORD(wParam))), -120, 120);
      if (PrefInt(kPrefReverseWheel)) delta = -delta;
      LPARAM at = GetCursorClientPos(wnd);
      ZoomAt(delta, static_cast<int16_t>(LOWORD(at)), static_cast<int16_t>(HIWORD(at)));
      return 0;
    }
    case WMU_CAMZOOM: {
      LPARAM at = GetCursorClientPos(wnd);
      ZoomAt(static_cast<int16_t>(HIWORD(wParam)), static_cast<int16_t>(LOWORD(at)),
             static_cast<int16_t>(HIWORD(at)));
      return 0;
    }
    case WMU_CAMMENUSTATE:
      RefreshContextMenu(this, contextMenu);
      return reinterpret_cast<LRESULT>(contextMenu);
    case WM_COMMAND:
      // The listener's snooping clients see the view's commands like the menu's.
      UIEventNotes::Post(LOWORD(wParam), wnd, 1);
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      UIEventNotes::Post(LOWORD(wParam), wnd, 2);
      return 0;
    case WMU_SAVEVIEWSTATE:
      SaveState();
      return 0;
    case WMU_RESTOREVIEWSTATE:
      RestoreState();
      return 0;
    case WMU_PANELREFRESH:
      Repaint(wnd);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEMOVE:
      // While a drag runs the bars see nothing of the mouse.
      if (scene->camDrag.mouseMode == 0 && BarsTakeMouse(this, wnd, msg, wParam, lParam)) return 0;
      [[fallthrough]];
    case WM_CAPTURECHANGED:
    case WM_SETCURSOR:
    case WM_KEYDOWN: {
      LRESULT result = 0;
      if (OnMouseMessage(msg, wParam, lParam, &result)) return result;
      return DefWindowProc(wnd, msg, wParam, lParam);
    }
    default:
      return DefWindowProc(wnd, msg, wParam, lParam);
  }
}

bool IsCamViewWindow(HWND hwnd, CamView** out) {
  char name[16] = "";
  if (hwnd && GetClassName(hwnd, name, sizeof name) && strcmp(name, kClassName) == 0) {
    *out = reinterpret_cast<CamView*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    return true;
  }
  *out = nullptr;
  return false;
}

LPARAM GetCursorClientPos(HWND hwnd) {
  POINT pt{0, 0};
  GetCursorPos(&pt);
  ScreenToClient(hwnd, &pt);
  return PackPoint(pt.x, pt.y);
}

HWND OpenCameraView(QilI* scene) {
  if (PrefInt(kPrefOnly1CamPer)) {
    for (int n = kFirstFloatingCamView; n <= kLastFloatingCamView; ++n) {
      if (!(FloatingCamViewInstances & (1u << n))) continue;
      // The command toggles: the open floating view closes.
      CloseFloatingCamViews(scene);
      return nullptr;
    }
  }
  int instance = -1;
  for (int n = kFirstFloatingCamView; n <= kLastFloatingCamView && instance < 0; ++n) {
    if (!(FloatingCamViewInstances & (1u << n))) instance = n;
  }
  if (instance < 0) return nullptr;
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, kCamViewMenuId, instance, 1, nullptr);
  RECT place{0, 0, 0, 0};
  state.GetPlacement(&place);
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT, w = 800, h = 400;
  if (place.left < place.right) {
    x = place.left;
    y = place.top;
    w = place.right - place.left;
    h = place.bottom - place.top;
  }
  state.End();
  CamViewCreate params{scene, instance};
  HWND hwnd = CreateWindowEx(0, kClassName, "Camera View",
                             WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX,
                             x, y, w, h, scene->mainWindow, nullptr, AppInstance, &params);
  return hwnd;
}

void CloseFloatingCamViews(QilI* scene) {
  Tab<CamViewRef> views;
  FindCamViews(scene, &views);
  for (int k = 0; k < views.Count(); ++k) {
    CamView* view = nullptr;
    if (IsCamViewWindow(views[k].window, &view) && view && view->floating)
      DestroyWindow(views[k].window);
  }
}

int FindCamViews(QilI* scene, Tab<CamViewRef>* out) {
  out->SetCount(0);
  for (CamView* view : LiveCamViews()) {
    if (view->scene != scene) continue;
    out->Add(CamViewRef{view->hwnd, view->instance >= kFirstFloatingCamView ? 1 : 0});
  }
  return out->Count();
}
