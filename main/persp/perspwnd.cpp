// The window of a perspective view: the class, creation and destruction, the
// floating windows, and the message table with the mouse protocol of the
// active mode.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "camview/camhooks.h"
#include "core/base/globals.h"
#include "persp/permodes.h"
#include "persp/perspbars.h"
#include "persp/perspect.h"
#include "persp/perspentry.h"
#include "persp/persptiphook.h"
#include "persp/perspuihooks.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/glview.h"
#include "platform/kernel.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/timer.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/appcursor.h"
#include "ui/mouselog.h"
#include "ui/oglmovable.h"
#include "ui/mousefilter.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

constexpr char kPerspectClass[] = "Perspect";
// CS_DBLCLKS makes Windows send the double-click that opens a note for editing.
constexpr UINT kPerspectClassStyle = 40;  // CS_DBLCLKS | CS_OWNDC
constexpr DWORD kFloatingStyle = 0x10CD0000;
constexpr UINT kRedrawNow = 385;
constexpr UINT kRedrawLater = 1;
constexpr int kShiftFlag = 4, kControlFlag = 8;  // MK_SHIFT, MK_CONTROL
constexpr int kKeyZ = 90, kKeyC = 67, kKeyApostrophe = 222;
constexpr int kCrossCursor = 32515, kSizeAllCursor = 32646;

// Raised by OpenFloatingPerspective and lowered by OnDestroy; it also chooses the saved state and
// the kind of the next floating window.
int gFloatingCount = 0;

// The mode a held key put in place for one click or drag.
struct TemporaryMode {
  bool active = false;
  PerspectMode* previous = nullptr;
} gTemporary;

// The high bit means the key is down now; the low bit is masked out because it does not tell that.
bool KeyHeld(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

// Asks for the pointer's present place instead of the one stored in the message, so a move that
// waited in the queue acts on where the pointer is now.
POINT CursorClientPoint(HWND hwnd) {
  POINT p{0, 0};
  GetCursorPos(&p);
  ScreenToClient(hwnd, &p);
  return p;
}

// The application's own cursor comes first, then the system's. The cast passes the number as a
// resource id, as MAKEINTRESOURCE does.
HCURSOR CursorOf(int id) {
  HCURSOR c = FindAppCursor(id);
  return c ? c : LoadCursor(nullptr, reinterpret_cast<const char*>(static_cast<intptr_t>(id)));
}

void SetCursorPosClient(HWND hwnd, int x, int y) {
  POINT p{x, y};
  ClientToScreen(hwnd, &p);
  SetCursorPos(p.x, p.y);
}

constexpr UINT kTrackRightButton = 2;  // TPM_RIGHTBUTTON

// WM_CAPTURECHANGED counts as a mouse message so that losing the capture reaches OnMouse and
// cancels a running drag.
bool IsMouseMessage(UINT msg) {
  switch (msg) {
    case WM_MOUSEMOVE: case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_CAPTURECHANGED:
      return true;
    default:
      return false;
  }
}

// Asks once whether Alt/Command drags navigate Maya-style; Cancel asks again
// with the next click.
void AskMayaNavigation(QilI* scene) {
  const int answer = MessageBox(scene->mainWindow,
                                "Enable Maya-style alt/opt-Left/Middle/Right 3D navigation also? Normally, alt/opt "
                                "and control combinations select the orbit/pan/truck mode. You can change this via "
                                "the preferences.",
                                "Quillmere Perspective View", MB_YESNOCANCEL);
  if (answer != IDYES && answer != IDNO) return;
  if (!TheWFPrefs || !TheWFPStore) return;
  TheWFPrefs->Begin(QM_BEGIN_TAG);
  TheWFPrefs->SetInt(answer == IDYES ? 1 : 0, kPrefMayaNav);
  TheWFPStore->Accept("Maya navigation mode");
}

void RestoreTemporaryMode(Perspect* view) {
  if (!gTemporary.active) return;
  // Cleared before SetMode, so PerspTemporaryMode already answers null while the old mode is being
  // put back.
  gTemporary.active = false;
  view->SetMode(gTemporary.previous);
}

}  // namespace

int FloatingPerspectiveCount() { return gFloatingCount; }

// Gives the mode that will return after the drag, not the borrowed one, and null when nothing is
// borrowed.
PerspectMode* PerspTemporaryMode() { return gTemporary.active ? gTemporary.previous : nullptr; }

// Has to run before the first view is created, since CreateWindowEx finds the class by this name.
void RegisterPerspectClass() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.style = kPerspectClassStyle;
  wc.lpfnWndProc = PerspectWndProc;
  wc.hInstance = AppInstance;
  HCURSOR arrow = FindAppCursor(32512);
  wc.hCursor = arrow ? arrow : LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kPerspectClass;
  RegisterClass(&wc);
}

// The class name is checked before the cast, because another window's user data would not be a
// Perspect. The result is also null for a view whose object is not yet made or already deleted.
Perspect* PerspectOf(HWND hwnd) {
  char name[32] = {};
  if (!hwnd || !IsWindow(hwnd) || !GetClassName(hwnd, name, sizeof name) || std::strcmp(name, kPerspectClass))
    return nullptr;
  return reinterpret_cast<Perspect*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
}

// The view object is made on WM_CREATE and kept in the window's user data. Messages that come
// earlier, such as WM_NCCREATE, or after WM_DESTROY find null there and get the default handling.
LRESULT PerspectWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    auto* param = static_cast<const PerspectCreate*>(cs ? cs->lpCreateParams : nullptr);
    QilI* scene = param && param->scene ? param->scene : TheSceneInterface;
    // Returning -1 from WM_CREATE makes CreateWindowEx destroy the window and return null.
    if (!scene) return -1;
    // Windows made without parameters are kind 13; floating ones ask for 17 to 20.
    const int kind = param ? std::clamp(param->kind, 13, 20) : 13;
    auto* view = new Perspect(hwnd, scene, kind, nullptr);
    // Stored before the message is passed on, so that messages sent while OnCreate runs already
    // find the view.
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(view));
    return view->WindowProc(hwnd, msg, wParam, lParam);
  }
  auto* view = reinterpret_cast<Perspect*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (!view) return DefWindowProc(hwnd, msg, wParam, lParam);
  return view->WindowProc(hwnd, msg, wParam, lParam);
}

HWND OpenFloatingPerspective(QilI* scene) {
  // With this preference on, the command works as a toggle: if it closed a floating view it opens
  // none and returns null.
  if (PrefInt(kPrefOnly1CamPer) && CloseFloatingView(scene, kPerspectClass)) return nullptr;
  // The first window gets state 4 and kind 17, the fourth 7 and 20. Later ones share the fourth's
  // because n stops at 3.
  const int n = std::min(gFloatingCount++, 3);
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, kPerspectMenuId, 4 + n, 1, nullptr);
  RECT place{0, 0, 0, 0};
  state.GetPlacement(&place);
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT, w = CW_USEDEFAULT, h = CW_USEDEFAULT;
  // An empty rectangle means no place was saved, and Windows chooses position and size.
  if (place.right > place.left) {
    x = place.left;
    y = place.top;
    w = place.right - place.left;
    h = place.bottom - place.top;
  }
  PerspectCreate create{scene, 17 + n};
  HWND made = CreateWindowEx(0, kPerspectClass, "Perspective Window", kFloatingStyle, x, y, w, h,
                             scene->mainWindow, nullptr, AppInstance, &create);
  // A window that did not open does not count.
  if (!made && gFloatingCount > 0) --gFloatingCount;
  // A reader hears the view as the layouts name it, as a pane.
  if (made) SetAccessibleControl(made, kAccessCanvas, "Perspective");
  state.End();
  return made;
}

void Perspect::OnCreate(HWND hwnd) {
  hiResLevel = 0;
  RECT r{};
  GetClientRect(hwnd, &r);
  clientWidth = r.right - r.left;
  clientHeight = r.bottom - r.top;
  CreateGLResources(hwnd);
  UpdateToolbarStates();
  // Polls five times a second, because key messages go to the window with the focus, which need
  // not be this view.
  SetTimer(hwnd, kModifierTimer, 200, nullptr);
  // Paired with RemoveViewWindow in OnDestroy, under the same condition.
  if (isFloating) AddViewWindow(scene, hwnd);
}

void Perspect::OnDestroy(HWND hwnd) {
  KillTimer(hwnd, kModifierTimer);
  VuCache::CloseWindowState(&TheVuCache, hwnd);
  ReleaseGLResources();
  if (isFloating) {
    gFloatingCount = gFloatingCount <= 1 ? 0 : gFloatingCount - 1;
    RemoveViewWindow(scene, hwnd);
  }
  // Cleared before the object goes, so that later messages for the window do not reach freed
  // memory. After the delete no member may be touched; WindowProc returns straight after this
  // call.
  SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
  delete this;
}

// Packs the keys into bits, so Ctrl with Shift is 5, and acts only when the value changes. A view
// locked to a camera records the new state but is not redrawn for it.
void Perspect::ModifierWatch() {
  const int state = (KeyHeld(VK_CONTROL) ? 1 : 0) | (KeyHeld(VK_MENU) ? 2 : 0) | (KeyHeld(VK_SHIFT) ? 4 : 0);
  if (state == modifierState) return;
  modifierState = state;
  if (lockObject >= 0) return;
  UpdateToolbarStates();
  Redraw();
}

LRESULT Perspect::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The hook gets pointers, so it can rewrite the message as well as swallow it by returning
  // false.
  if (TheMouseFilterHook && !TheMouseFilterHook(hwnd, &msg, &wParam, &lParam)) return 0;
  if (tipHolder && msg != WM_DESTROY && ThePerspTipHook.message) ThePerspTipHook.message(tipHolder, hwnd, msg, wParam, lParam);
  if (IsMouseMessage(msg)) {
    LogMouseMessage(hwnd, msg, dragKind);
    // Toolbars get the mouse only between drags; otherwise a drag that crosses one would lose its
    // moves or its release.
    if (dragKind == 0 && PerspectToolbarMouse(this, msg, wParam, lParam)) return 0;
    // A press takes the keyboard focus; a mere move must not, or it would
    // take it from an open popup menu over the view.
    if ((msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) && ThePerspPanelHooks.grabFocus)
      ThePerspPanelHooks.grabFocus(hwnd, msg);
    return OnMouse(hwnd, msg, wParam, lParam);
  }
  switch (msg) {
    case WM_CREATE:
      OnCreate(hwnd);
      return 0;
    case WM_DESTROY:
      OnDestroy(hwnd);
      return 0;
    case WM_MOVE:
      if (glView) GLViewResize(glView);
      return 0;
    case WM_SIZE: {
      // A minimized window has no useful client area, so the last real size is kept.
      if (wParam == SIZE_MINIMIZED) return 0;
      if (glView) GLViewResize(glView);
      hiResLevel = 0;
      RECT r{};
      GetClientRect(hwnd, &r);
      clientWidth = r.right - r.left;
      clientHeight = r.bottom - r.top;
      if (toolbars) OGLMovableBars::OnViewResize(toolbars, clientWidth, clientHeight);
      RedrawWindow(hwnd, nullptr, nullptr, kRedrawLater);
      return 0;
    }
    case WM_PAINT:
      Paint();
      return 0;
    case WM_SETCURSOR:
      if (SetHandleCursor()) return 1;
      break;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE && dragKind != 0 && GetCapture() == hwnd) {
        ReleaseCapture();  // cancels the drag through WM_CAPTURECHANGED
        return 0;
      }
      // Other keys go on to the main window, so its handling of them also works while the view has
      // the focus.
      return scene->mainWindow ? SendMessage(scene->mainWindow, msg, wParam, lParam) : 0;
    case WM_COMMAND:
      // The command listener's clients see each command start and finish.
      UIEventNotes::Post(LOWORD(wParam), hwnd, 1);
      PerspectCommand(this, LOWORD(wParam), HIWORD(wParam));
      UIEventNotes::Post(LOWORD(wParam), hwnd, 2);
      return 0;
    case WM_TIMER:
      if (wParam == kModifierTimer) ModifierWatch();
      // These two timers belong to the active mode; 27 below fires once, for a delayed redraw.
      if (wParam == 39 || wParam == 49) activeMode->Timer(this, static_cast<int>(wParam));
      if (wParam == 27) {
        KillTimer(hwnd, 27);
        Redraw();
      }
      return 0;
    case WM_MOUSEWHEEL:
      return scene->mainWindow ? SendMessage(scene->mainWindow, msg, wParam, lParam) : 0;
    case WM_CONTEXTPOINT:
      // A still right click anywhere opens the view menu.
      return dragKind == 0 && viewMenu ? ContextPointAtCentre(hwnd, lParam) : 0;
    case WM_INITMENU:
      if (scene->mainWindow)
        SendMessage(scene->mainWindow, msg, reinterpret_cast<WPARAM>(GetMenu(scene->mainWindow)), lParam);
      return 0;
    case 1167:
      return 0;
    case WMU_PERSPWHEEL:
      OnWheel(wParam, lParam);
      return 1;
    case WMU_DROPGLMESHES:
      // GL frees textures in the current context, so this view's must be made current first.
      if (glView) GLViewMakeCurrent(glView);
      ReleaseMeshTextures();
      return 1;
    case WMU_SAVEVIEWSTATE: {
      VuState state;
      if (VuCache::SaveWindowState(&TheVuCache, &state, hwnd)) SaveSettings(&state);
      return 0;
    }
    case WMU_RELOADVIEWSTATE: {
      VuState state;
      if (VuCache::UpdateWindowState(&TheVuCache, &state, hwnd)) LoadSettings(&state);
      return 0;
    }
    case WMU_PREPAREVIEWMENU:
      PrepareViewMenu();
      // The sender gets the menu handle back once the items are up to date.
      return reinterpret_cast<LRESULT>(viewMenu);
    case WMU_PANELREFRESH:
      if (isFloating) Redraw();
      return 0;
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT Perspect::OnMouse(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_LBUTTONDBLCLK && msg != WM_RBUTTONDBLCLK && msg != WM_MBUTTONDBLCLK) {
    const POINT p = CursorClientPoint(hwnd);
    // Two-button navigation sees each message first, lost capture included, and ends the handling
    // when it takes one.
    if (TwoButtonNavigate(msg, p.x, p.y, wParam, CommandKeyDown())) return 0;
  }
  switch (msg) {
    case WM_MOUSEMOVE:
      MouseMove(wParam, lParam);
      return 0;
    case WM_LBUTTONDOWN:
      LeftDown(wParam);
      return 0;
    case WM_LBUTTONUP:
      LeftUp(wParam, false);
      return 0;
    case WM_LBUTTONDBLCLK: {
      const POINT p = CursorClientPoint(hwnd);
      // The first press of the double-click has already gone through StartNoteMove and been
      // released. Away from a note a double-click does nothing.
      const int note = HitPerspectNote(this, p.x, p.y, ViewFrame());
      if (note >= 0 && TheCamViewHooks().editNote) TheCamViewHooks().editNote(scene, hwnd, note);
      return 0;
    }
    case WM_RBUTTONDOWN:
      RightDown(wParam, lParam, false);
      // Drops a capture that no drag needs any more; the zoom and the time scrub set dragKind and
      // so keep theirs.
      if (dragKind == 0 && GetCapture() == hwnd) ReleaseCapture();
      return 0;
    // Losing the capture cancels like a right press during a drag. ReleaseCapture sends this
    // message at once, so code that ends a drag must clear dragKind first, or the finished drag
    // would be cancelled here.
    case WM_CAPTURECHANGED:
      RightDown(wParam, lParam, true);
      return 0;
    case WM_RBUTTONUP:
      RightUp(lParam);
      return 0;
    case WM_MBUTTONDOWN: {
      if (dragKind != 0) return 0;
      const POINT p = CursorClientPoint(hwnd);
      dragMoved = 0;
      // The mode is asked first; only if it declines does Ctrl start a time scrub.
      if (activeMode->NavigateDown(this, p.x, p.y, static_cast<int>(wParam))) {
        SetCapture(hwnd);
        savedCursor = SetCursor(CursorOf(kSizeAllCursor));
        dragKind = 2;
        dragStartX = p.x;
        dragStartY = p.y;
        // ShowCursor keeps a count, so each hide needs exactly one show, on release or on cancel.
        if (activeMode->NavigateHidesCursor()) ShowCursor(FALSE);
      } else if (wParam & kControlFlag) {
        dragKind = 55;
        TimeScrub::Begin(this, scene, hwnd, ObjRef{lockObject >= 0 ? lockObject : scene->activeObject.row}, wParam,
                         lParam, this);
      }
      return 0;
    }
    case WM_MBUTTONUP:
      if (dragKind == 55) {
        dragKind = 0;
        TimeScrub::End(this);
      } else if (dragKind == 2) {
        // A true result puts the pointer back where the button went down.
        if (activeMode->NavigateUp(this)) SetCursorPosClient(hwnd, dragStartX, dragStartY);
        dragKind = 0;
        dragMoved = 0;
        ReleaseCapture();
        SetCursor(savedCursor);
        if (activeMode->NavigateHidesCursor()) ShowCursor(TRUE);
      }
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

void Perspect::MouseMove(WPARAM wParam, LPARAM lParam) {
  const POINT p = CursorClientPoint(window);
  // Stays set once the pointer has gone more than 3 pixels along either axis, even if it comes
  // back. A shift of 3 is still a click, 4 is a drag.
  if (dragKind != 0 && (std::abs(p.x - dragStartX) > 3 || std::abs(p.y - dragStartY) > 3)) dragMoved = 1;
  switch (dragKind) {
    case 1: {
      // The mode answers 1 to redraw this view and 2 to redraw all of them.
      const int r = activeMode->Drag(this, p.x, p.y, static_cast<int>(wParam));
      if (r == 1) Redraw();
      if (r == 2) UpdateAllViews(scene, 0);
      break;
    }
    case 2:
      if (activeMode->NavigateDrag(this, p.x, p.y, static_cast<int>(wParam), CommandKeyDown()) == 2)
        UpdateAllViews(scene, 0);
      else
        Redraw();
      break;
    case 55:
      TimeScrub::Drag(this, wParam, lParam);
      return;
    case 42:
      MoveNote(p.x, p.y);
      if (!dragMoved) return;  // below the note's threshold
      break;
    case 3: case 4: case 5:
      // Each step writes the whole drag from the press again.
      scene->Cancel();
      scene->Begin(QM_BEGIN_TAG);
      DragPerspectHandle(this, dragKind, p.x, p.y);
      if (dragKind != 5 && ThePerspSpinal.drag) ThePerspSpinal.drag(scene);
      UpdateAllViews(scene, 0);
      break;
    case -1: {
      const int dy = p.y - dragStartY;
      // Small vertical tremor is ignored until the drag has started, so a still right click can
      // open the menu.
      if (std::abs(dy) <= 2 && !dragMoved) break;
      // Dragging up 100 pixels doubles the zoom and down 100 halves it. With Shift 20 pixels are
      // enough; with Ctrl it takes 1000.
      double exponent = -dy * std::log(2.0) / 100;
      if (wParam & kShiftFlag)
        exponent *= 5;
      else if (wParam & kControlFlag)
        exponent *= 0.1;
      const double oldZoom = zoom2D;
      // Computed from the zoom at the press, so going back to the press height brings the old zoom
      // back.
      zoom2D = savedZoom * std::exp(exponent);
      // The press point keeps its place in the view.
      const double px = dragStartX * 2.0 / std::max(1, clientWidth) - 1;
      const double py = dragStartY * 2.0 / std::max(1, clientHeight) - 1;
      // The offset moves by the press position times the change in 1 / zoom. A press at the right
      // edge (px = 1) while zooming from 1 to 2 moves it by 0.5; a press in the centre moves
      // nothing. oldZoom is the last step's value because the offset is built up step by step.
      const double k = 1 / oldZoom - 1 / zoom2D;
      offset2D[0] += px * k;
      offset2D[1] -= py * k;
      UpdateToolbarStates();
      Redraw();
      dragMoved = 1;
      break;
    }
    default:
      break;
  }
  if (!modeOwnsStatus && dragKind != -1) MouseStatus(p.x, p.y);
}

void Perspect::LeftDown(WPARAM wParam) {
  // -1 means the question is still open; this click is spent on asking it.
  if (PerspMayaNav() == -1) {
    AskMayaNavigation(scene);
    return;
  }
  if (dragKind != 0) return;
  const POINT p = CursorClientPoint(window);
  // Notes come before handles and handles before the mode, so a press on either never reaches
  // ButtonDown.
  if (StartNoteMove(p.x, p.y) || StartHandleDrag(p.x, p.y, wParam)) return;
  dragMoved = 0;
  if (PerspMayaNav() == 0 && (KeyHeld(kKeyZ) || KeyHeld(kKeyApostrophe))) {
    // SetMode returns the mode it replaces, which is kept for RestoreTemporaryMode.
    gTemporary = {true, SetMode(PerspectModeAt(kNavRow))};
  } else if (KeyHeld(kKeyC)) {
    gTemporary = {true, SetMode(PerspectModeAt(kAddPairRow))};
  }
  const int r = activeMode->ButtonDown(this, p.x, p.y, static_cast<int>(wParam));
  if (r) {
    // With the capture, moves and the release arrive even when the pointer leaves the window.
    SetCapture(window);
    savedCursor = SetCursor(CursorOf(kCrossCursor));
    dragKind = 1;
    // A mode may mark its drag moved itself, so that even a click ends in
    // its ButtonUp.
    if (r == 2) dragMoved = 1;
    dragStartX = p.x;
    dragStartY = p.y;
    if (activeMode->HidesCursor()) ShowCursor(FALSE);
  } else {
    // The mode declined the press, so no release will follow to end the loan.
    RestoreTemporaryMode(this);
  }
}

void Perspect::EndModeDrag(bool releaseCapture) {
  dragKind = 0;
  dragMoved = 0;
  if (releaseCapture && GetCapture() == window) ReleaseCapture();
  SetCursor(savedCursor);
  // Asked of the mode that hid the pointer; the borrowed mode is therefore handed back only
  // afterwards.
  if (activeMode->HidesCursor()) ShowCursor(TRUE);
  RestoreTemporaryMode(this);
}

void Perspect::LeftUp(WPARAM wParam, bool fromCaptureChange) {
  if (dragKind == 42) {
    EndNoteMove(dragMoved != 0);
    return;
  }
  if (dragKind >= 3 && dragKind <= 5) {
    EndHandleDrag(true);
    return;
  }
  if (dragKind != 1) return;
  const POINT p = CursorClientPoint(window);
  // When shouldLock is set even a click ends in the mode's ButtonUp and selects nothing.
  if (dragMoved || scene->ui.shouldLock) {
    const int r = activeMode->ButtonUp(this, p.x, p.y, static_cast<int>(wParam));
    // -1 leaves dragKind, capture and cursor just as they are.
    if (r == -1) return;
    if (r == 1) SetCursorPosClient(window, dragStartX, dragStartY);
    EndModeDrag(!fromCaptureChange);
    return;
  }
  // A click: the mode's drag is dropped (the pointer shown once) and the
  // click selects.
  dragKind = 0;
  if (!fromCaptureChange && GetCapture() == window) ReleaseCapture();
  activeMode->Cancel(this);
  SyncActiveObject(scene);
  SetCursor(savedCursor);
  if (activeMode->HidesCursor()) ShowCursor(TRUE);
  ClickSelect(wParam, KeyHeld(VK_MENU));
  UpdateAllViews(scene, 0);
  dragMoved = 0;
  RestoreTemporaryMode(this);
}

namespace {

// A drag remembers the note by its id and looks up the row at each step, because rows can shift
// while the id stays.
int NoteOfRuid(QilI* scene, int64_t id) {
  for (int n = 0, count = scene->GetSafeCount(A_NOTE); n < count; ++n) {
    int64_t at = 0;
    if (scene->GetSafeType(A_NOTE, n, NoteF::UniqueId) == DT_LONG) scene->Get(DT_LONG, &at, 8, A_NOTE, n, NoteF::UniqueId);
    if (at == id) return n;
  }
  return -1;
}

}  // namespace

// A press on a viewport note: the note editor follows it, and the drag
// moves it once the pointer has gone 4 points.
bool Perspect::StartNoteMove(int x, int y) {
  const int note = HitPerspectNote(this, x, y, ViewFrame());
  if (note < 0 || note >= scene->GetSafeCount(A_NOTE)) return false;
  noteRuid = 0;
  if (scene->GetSafeType(A_NOTE, note, NoteF::UniqueId) == DT_LONG)
    scene->Get(DT_LONG, &noteRuid, 8, A_NOTE, note, NoteF::UniqueId);
  if (TheCamViewHooks().showNote) TheCamViewHooks().showNote(scene, noteRuid);
  // Each step of the move is measured from this location, not from the last step.
  noteStart[0] = noteStart[1] = 0;
  if (scene->GetSafeType(A_NOTE, note, NoteF::Location) == DT_POINT)
    scene->Get(DT_POINT, noteStart, sizeof noteStart, A_NOTE, note, NoteF::Location);
  dragKind = 42;
  dragMoved = 0;
  dragStartX = x;
  dragStartY = y;
  // Stays open for the whole drag until EndNoteMove accepts or cancels it.
  scene->Begin(QM_BEGIN_TAG);
  UpdateAllViews(scene, 0);
  SetCapture(window);
  ShowCursor(FALSE);
  return true;
}

void Perspect::MoveNote(int x, int y) {
  // Adds both axes, so 2 across and 2 down is enough to start.
  if (!dragMoved && std::abs(x - dragStartX) + std::abs(y - dragStartY) < 4) return;
  dragMoved = 1;
  const int note = NoteOfRuid(scene, noteRuid);
  if (note < 0) return;
  const double w = std::max(1, clientWidth), h = std::max(1, clientHeight);
  // The view is 2 units wide and high: 80 pixels in a width of 800 make 0.2. A note that is not
  // stationary moves with the zoom, so at zoom 2 that becomes 0.1.
  double du = ((x + 0.5) - (dragStartX + 0.5)) * 2 / w, dv = ((y + 0.5) - (dragStartY + 0.5)) * 2 / h;
  const bool stationary =
      scene->GetSafeType(A_NOTE, note, NoteF::Stationary) == DT_INT && scene->GetInt(A_NOTE, note, NoteF::Stationary);
  if (!stationary) {
    du /= zoom2D;
    dv /= zoom2D;
  }
  // Each step writes the whole move from the press again.
  scene->Cancel();
  scene->Begin(QM_BEGIN_TAG);
  const double at[2] = {noteStart[0] + du, noteStart[1] + dv};
  scene->Set(DT_POINT, at, sizeof at, A_NOTE, note, NoteF::Location);
  UpdateAllViews(scene, 0);
}

// A press that never moved ends with keep false, so a mere click on a note leaves no step behind.
void Perspect::EndNoteMove(bool keep) {
  if (keep)
    scene->Accept("Moved note");
  else
    scene->Cancel();
  dragKind = 0;
  dragMoved = 0;
  UpdateAllViews(scene, 0);
  if (GetCapture() == window) ReleaseCapture();
  ShowCursor(TRUE);
}

// A press on a manipulator handle: a move handle moves the selection, or
// rotates it with Ctrl; an edge handle scales it from that edge.
bool Perspect::StartHandleDrag(int x, int y, WPARAM wParam) {
  const int code = HitPerspectHandle(this, x, y);
  if (code < 0) return false;
  const bool ctrl = (wParam & kControlFlag) != 0;
  SetCapture(window);
  int cursor = 0;
  // The low two bits tell the handles apart: 3 and 7 are edges, 4 to 6 are move handles.
  if ((code & 3) != 3) {
    dragKind = ctrl ? 4 : 3;
    cursor = ctrl ? 101 : 100;
  } else {
    BeginEdgeDrag(x, y, code, static_cast<int>(wParam));
    dragKind = 5;
    cursor = ctrl ? 101 : 102;
  }
  savedCursor = SetCursor(GetAppCursor(cursor, hiResLevel));
  dragStartX = x;
  dragStartY = y;
  dragMoved = 0;
  handleCode = code;
  scene->Begin(QM_BEGIN_TAG);
  // Passes 1 for a move and 2 for a rotation; edge scaling never involves these hooks.
  if (dragKind != 5 && ThePerspSpinal.begin) ThePerspSpinal.begin(scene, dragKind == 3 ? 1 : 2);
  return true;
}

// Over a handle of the selected meshes the pointer shows what a press would
// do: rotate (Ctrl), scale from an edge or move.
bool Perspect::SetHandleCursor() {
  if (dragKind != 0 || !showHandles || scene->GetSafeCount(A_SCENE, ScnF::MultiSelection) <= 0) return false;
  const POINT p = CursorClientPoint(window);
  const int code = HitPerspectHandle(this, p.x, p.y);
  if (code < 0) return false;
  // Uses the same cursors as StartHandleDrag, so the pointer before the press matches the one
  // during the drag. A false result above leaves the cursor to the default handling.
  const int cursor = KeyHeld(VK_CONTROL) ? 101 : (code & 3) == 3 ? 102 : 100;
  SetCursor(GetAppCursor(cursor, hiResLevel));
  return true;
}

void Perspect::EndHandleDrag(bool keep) {
  const int kind = dragKind;
  if (keep) {
    // Called while the step is still open, so what it changes belongs to the accepted step;
    // abandon runs only once the scene has been put back.
    if (kind != 5 && ThePerspSpinal.release) ThePerspSpinal.release(scene);
    scene->Accept(kind == 4 ? "3-D Rotate" : kind == 3 ? "3-D Move" : "Scale from edge");
  } else {
    scene->Cancel();
    if (kind != 5 && ThePerspSpinal.abandon) ThePerspSpinal.abandon(scene);
    SyncActiveObject(scene);
    UpdateAllViews(scene, 0);
  }
  dragKind = 0;
  dragMoved = 0;
  if (GetCapture() == window) ReleaseCapture();
  SetCursor(savedCursor);
  ShowCursor(TRUE);
}

PerspMeshSelection ThePerspMeshSelection;
PerspSpinal ThePerspSpinal;

void Perspect::ClickSelect(WPARAM wParam, bool alt) {
  scene->Begin(QM_BEGIN_TAG);
  const POINT p = CursorClientPoint(window);
  Thing* hit = PickPerspectThing(this, p.x, p.y, 0);
  // Three results: a name accepts the step under it, an empty string means the step is already
  // closed, and null cancels it with a beep. The picked item belongs to this method, which deletes
  // it after the selection.
  const char* step = SelectClicked(hit, p, (wParam & kShiftFlag) != 0, alt, wParam);
  delete hit;
  if (step && !*step) return;  // the hold went already
  if (step) {
    scene->Accept(step);
    return;
  }
  // Nothing to do for a Command-click: the alert, and no step.
  scene->Cancel();
  MessageBeep(0);
}

// Doubles as the cancel for whatever drag is running, and starts something new only when none is.
// fromCaptureChange means the capture is already gone and must not start a drag.
void Perspect::RightDown(WPARAM wParam, LPARAM lParam, bool fromCaptureChange) {
  switch (dragKind) {
    case 1:
      // Cleared before the capture is released, so the WM_CAPTURECHANGED this causes comes back
      // with nothing to cancel.
      dragKind = 0;
      if (!fromCaptureChange && GetCapture() == window) ReleaseCapture();
      activeMode->Cancel(this);
      SyncActiveObject(scene);
      UpdateAllViews(scene, 0);
      EndModeDrag(false);
      return;
    case 2:
      dragKind = 0;
      if (!fromCaptureChange && GetCapture() == window) ReleaseCapture();
      activeMode->NavigateCancel(this);
      SyncActiveObject(scene);
      UpdateAllViews(scene, 0);
      SetCursor(savedCursor);
      if (activeMode->NavigateHidesCursor()) ShowCursor(TRUE);
      return;
    case 55:
      dragKind = 0;
      TimeScrub::Cancel(this, wParam, lParam);
      return;
    case 42:
      EndNoteMove(false);
      return;
    case 3: case 4: case 5:
      EndHandleDrag(false);
      return;
    case 0:
      if (fromCaptureChange) return;
      if (PerspMayaNav() == 0 && (wParam & kControlFlag)) {
        dragKind = 55;
        const POINT p = CursorClientPoint(window);
        // Scrubs for the camera the view is locked to, or else for the active object.
        TimeScrub::Begin(this, scene, window, ObjRef{lockObject >= 0 ? lockObject : scene->activeObject.row},
                         wParam, MAKELPARAM(p.x, p.y), this);
        return;
      }
      {
        const POINT p = CursorClientPoint(window);
        SetCapture(window);
        ShowCursor(FALSE);
        // The zoom starts at once, but the release decides: without movement it becomes a click
        // that opens the menu.
        dragKind = -1;
        dragMoved = 0;
        dragStartX = p.x;
        dragStartY = p.y;
        savedZoom = zoom2D;
      }
      return;
    default:
      return;  // -1: the zoom ends with the button's release
  }
}

void Perspect::RightUp(LPARAM lParam) {
  if (dragKind == 55) {
    dragKind = 0;
    TimeScrub::End(this);
    return;
  }
  if (dragKind != -1) return;
  dragKind = 0;
  if (GetCapture() == window) ReleaseCapture();
  ShowCursor(TRUE);
  if (!dragMoved && viewMenu) {
    // Both halves are signed, since a point can lie left of or above the client area: 0xFFF6 is
    // -10, not 65526.
    POINT at{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
    ClientToScreen(window, &at);
    // SendMessage waits for the answer, so the items are up to date before the menu opens. The
    // chosen item then comes to this window as WM_COMMAND.
    SendMessage(window, WMU_PREPAREVIEWMENU, 0, 0);
    TrackPopupMenu(viewMenu, kTrackRightButton, at.x, at.y, 0, window, nullptr);
  }
  dragMoved = 0;
  UpdateToolbarStates();
  Redraw();
}
