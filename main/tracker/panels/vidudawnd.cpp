/*
 * Runs the window that shows tracker tiles: it creates and destroys the view object, routes its
 * messages, and keeps its layout in step with the window. The window procedure builds a VidudA on
 * WM_CREATE, stores it in the window's user data and passes later messages to HandleMessage, which
 * deletes the object on WM_DESTROY. Painting, tips, menus and the wheel share the tile geometry
 * `g`, the two offsets and the list `show`, which BuildTrackerList must refresh before a point is
 * looked up. Settings travel through the view cache, read in the constructor and written on
 * WMU_SAVEVIEWSTATE.
 */
#include "tracker/panels/vidudawnd.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/base/globals.h"
#include "platform/geometry.h"
#include "platform/glview.h"
#include "platform/keys.h"
#include "platform/message.h"
#include "platform/timer.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "platform/cursor.h"
#include "platform/menu.h"
#include "tracker/vidudadraw.h"
#include "tracker/vidudaedit.h"
#include "tracker/vidudaicons.h"
#include "tracker/vidudaworker.h"
#include "ui/appcursor.h"
#include "ui/oglerrlog.h"
#include "ui/panels/redit.h"
#include "ui/menuinit.h"
#include "ui/mousefilter.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"
#include "ui/vumgr.h"

namespace {

constexpr UINT WMU_WHEEL = 3840;
constexpr UINT kRedrawNow = 385;  // RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW
// Visible, with caption, system menu, sizing border and maximize box. AdjustWindowRect must be
// given the same style the window is created with, or the computed client area is off.
constexpr DWORD kFloatingStyle = 0x10CD0000;
constexpr UINT kStrobeTimer = 50;
constexpr UINT kKnobTimer = 2;
constexpr UINT kGhostTimer = 28;
constexpr int WMSZ_RIGHT = 2, WMSZ_BOTTOMRIGHT = 8;
// CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC
constexpr UINT kSimulClassStyle = 43;

// The words are sign-extended because points left of or above the origin are negative: a low word
// of 0xFFFB gives x = -5, not 65531.
POINT PointOf(LPARAM l) { return POINT{static_cast<int16_t>(LOWORD(l)), static_cast<int16_t>(HIWORD(l))}; }

// Tile and gutter sizes: normal, then big.
struct TilePrefs {
  int id, fallback;
};
constexpr TilePrefs kNormalSizes[4] = {{393, 96}, {394, 96}, {395, 12}, {396, 12}};
constexpr TilePrefs kBigSizes[4] = {{442, 144}, {443, 144}, {444, 16}, {445, 16}};

// A preference that is zero, negative or unavailable counts as unset and yields the fallback, so a
// pitch built from these sizes is never zero and can be divided by.
int TileSizePref(const TilePrefs& p) {
  const int v = TheWFPrefs ? TheWFPrefs->GetInt(p.id) : 0;
  return v > 0 ? v : p.fallback;
}

// One bit per instance number: instances 0 and 5 open give 0x21. The constructor sets the bit and
// the destructor clears it.
int gOpenInstances = 0;

const NSOpenGLPixelFormatAttribute kTileFormat[] = {NSOpenGLPFAAlphaSize, 8, NSOpenGLPFADoubleBuffer, 0};

// Pitch is tile plus gutter: with the fallbacks 96 + 12 = 108 normally and 144 + 16 = 160 for big
// tiles. It needs no view, so a window can be sized before it exists.
void ClientPitch(bool big, int* pitchX, int* pitchY) {
  const TilePrefs* p = big ? kBigSizes : kNormalSizes;
  *pitchX = TileSizePref(p[0]) + TileSizePref(p[2]);
  *pitchY = TileSizePref(p[1]) + TileSizePref(p[3]);
}

}  // namespace

int VidudAOpenInstances() { return gOpenInstances; }

VidudA::VidudA(QilI* s, HWND window, int instance) : hwnd(window), instance(instance), floating(instance > 3) {
  scene = s;
  // Instances 1 to 3 start with their own number as the stereo mode and the others with 0. A saved
  // "spouses" value overrides this and is clamped afterwards, since the cache may hold something
  // out of range.
  stereo = instance >= 1 && instance <= 3 ? instance : 0;
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, IDM_LAUNCH_VIDUDA, instance, floating, window);
  state.GetInt("xOffset", &xOffset, 0);
  state.GetInt("yOffset", &yOffset, 0);
  state.GetInt("spouses", &stereo, stereo);
  state.GetInt("showFom", &showFom, 1);
  state.GetInt("showErr", &showErr, 1);
  state.GetInt("bigTiles", &bigTiles, 0);
  state.GetInt("forceRow", &forceRow, 0);
  state.End();
  stereo = std::clamp(stereo, 0, 3);
  // Has to follow the reading of bigTiles, which selects the set of sizes.
  LoadTileSizes();
  if (TheWFPrefs) VidudAMenuGhost = TheWFPrefs->GetInt(kPrefMenuGhost) != 0;
  gOpenInstances |= 1 << instance;
}

VidudA::~VidudA() {
  gOpenInstances &= ~(1 << instance);
  delete shotRef;
  delete font;
}

char* VidudA::GetTipText(HWND wnd, POINT pt) {
  Str text;
  // SendMessage returns only after the window has handled the request, so a Str on this stack can
  // receive the text. The caller gets a malloc'ed copy that outlives it, or null when there is no
  // tip.
  if (!SendMessage(wnd, WMU_GETTIPTEXT, reinterpret_cast<WPARAM>(&text), MAKELPARAM(pt.x, pt.y))) return nullptr;
  return strdup(text.Text());
}

void VidudA::RedrawOwner() { RedrawWindow(hwnd, nullptr, nullptr, kRedrawNow); }
int VidudA::GetFrame() { return scene->currentFrame; }
void VidudA::SetFrame(int frame) { SetCurrentFrame(scene, frame); }
void VidudA::Refresh() { UpdateAllViews(scene, 0); }

// The tracker is filled in even when no frame lies under the point, so callers have to check both
// fields. `out` receives the raw hit whether or not a tile was found.
TileRef VidudA::TileUnder(int x, int y, TileHit* out) {
  TileRef tile;
  const TileHit hit = HitTestTiles(show.mode, g, xOffset, yOffset, x, y);
  if (out) *out = hit;
  if (hit.trackerSlot < 0 || hit.trackerSlot >= static_cast<int>(show.trackers.size())) return tile;
  // Past the last column of a grid lies no tile.
  if (show.mode != kTileRows && (x < 0 || x / g.pitchX >= std::max(1, g.columns))) return tile;
  tile.tracker = show.trackers[static_cast<size_t>(hit.trackerSlot)];
  std::vector<int> frames;
  BuildTrackerFrames(scene, show, tile.tracker, &frames);
  // In row mode the hit counts slots relative to the current frame's tile, so the current frame's
  // place in the list is added; in a grid the slot is already an index.
  const int slot = hit.frameSlot + (show.mode == kTileRows ? CurrentFrameSlot(frames, scene->currentFrame) : 0);
  if (slot >= 0 && slot < static_cast<int>(frames.size())) tile.frame = frames[static_cast<size_t>(slot)];
  return tile;
}

void VidudA::ShowPopupMenu(POINT p) {
  // The chosen command arrives later as WM_COMMAND without a position, so OnCommand finds the tile
  // again from this point, kept in client coordinates.
  lastRightClick = p;
  // The scene interface's right-click menus hold the popup; it is shared,
  // so it is filled again each time and never destroyed here.
  HMENU menu = scene->rightClickMenus ? GetSubMenu(scene->rightClickMenus, kTileViewPopup) : nullptr;
  if (!menu) return;
  SetMenuAccelerators(scene, menu, -6, -1, -1);
  BuildTrackerList();
  SetVidudAMenuStates(this, menu, TileUnder(p.x, p.y));
  POINT screen = p;
  ClientToScreen(hwnd, &screen);
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, screen.x, screen.y, 0, hwnd, nullptr);
}

LRESULT VidudA::OnCommand(int id) {
  UIEventNotes::Post(id, hwnd, 1);
  // The list is rebuilt because the scene may have changed since the menu opened, and TileUnder
  // works from `show`.
  BuildTrackerList();
  const TileRef tile = TileUnder(lastRightClick.x, lastRightClick.y);
  if (RunVidudACommand(this, id, tile)) {
    UpdateAllViews(scene, 0);
    // One delayed repaint 300 ms after the command; the timer handler kills the timer at its first
    // tick.
    if (VidudAMenuGhost) SetTimer(hwnd, kGhostTimer, 300, nullptr);
  }
  UIEventNotes::Post(id, hwnd, 2);
  return 0;
}

// Rounds to the nearest whole number of columns, keeping the left edge and the 12 pixel scroll
// strip. With a pitch of 108, a client width of 500 gives (500 - 12) / 108 = 4.5, so 5 columns and
// a client width of 552.
int VidudA::SnapWidth(int left, int right) {
  RECT frame{0, 0, 0, 0};
  AdjustWindowRect(&frame, kFloatingStyle, TRUE);
  const int extra = frame.right - frame.left;
  int pitchX, pitchY;
  ClientPitch(bigTiles != 0, &pitchX, &pitchY);
  const int columns = static_cast<int>(std::nearbyint(static_cast<double>(right - left - extra - 12) / pitchX));
  return left + extra + pitchX * std::max(0, columns) + 12;
}

void VidudA::LoadTileSizes() {
  const TilePrefs* p = bigTiles ? kBigSizes : kNormalSizes;
  SetTileSizes(&g, TileSizePref(p[0]), TileSizePref(p[1]), TileSizePref(p[2]), TileSizePref(p[3]));
}

void VidudA::SetupViewport() {
  RECT c;
  GetClientRect(hwnd, &c);
  SetClientSize(&g, c.right - c.left, c.bottom - c.top);
  if (!glView) return;
  GLViewMakeCurrent(glView);
  int bw = 0, bh = 0;
  GetGLViewBackingSize(hwnd, &bw, &bh);
  const int client = std::max(1, std::max(g.W, g.H));
  // Backing pixels per client unit, at least 1: a backing size of 1600 for a client of 800 gives
  // 2. Paint uses it as line width and point size, so both keep their apparent thickness on a
  // dense display.
  pixelScale = static_cast<float>(std::max(1.0, static_cast<double>(std::max(bw, bh)) / client));
  glViewport(0, 0, bw, bh);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit per client pixel with y growing downwards, so drawing uses the same coordinates as
  // the mouse and the hit tests.
  glOrtho(0, g.W, g.H - 1, -1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void VidudA::BuildTrackerList() {
  BuildTileShow(scene, stereo, forceRow != 0, g, &show);
  // The worker was given this same shotRef, so a change of the shown shot reaches it here.
  if (shotRef) shotRef->shot = show.shot;
}

void VidudA::Paint() {
  if (!glView) return;
  SetupViewport();
  const int rgb = PrefColor(kTileColourBackground);
  // The colour is packed with red in the lowest byte: 0x00FF8000 is red 0, green 128, blue 255.
  glClearColor((rgb & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, ((rgb >> 16) & 0xFF) / 255.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glLineWidth(pixelScale);
  glPointSize(pixelScale);
  // While a run holds the scene the view shows its background only.
  if (!scene->drawingSuspended) Draw();
  static const std::string tag = "at Main/vidudawnd line " + std::to_string(__LINE__);
  CheckOpenGLError(tag.c_str());
  GLViewSwapBuffers(glView);
}

LRESULT VidudA::HandleMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The hook gets pointers, so it can rewrite the message as well as swallow it by returning
  // false.
  if (TheMouseFilterHook && !TheMouseFilterHook(window, &msg, &wParam, &lParam)) return 0;
  OGLTip::HandleMessage(window, msg, wParam, lParam);
  GrabFocusOnMouse(window, msg);
  if (IsTileMouseMessage(msg)) return HandleMouse(msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE:
      glView = GLViewCreate(kTileFormat, window);
      if (glView) {
        // The font, texture and icon calls that follow need the context current.
        GLViewMakeCurrent(glView);
        font = new OGLFont{};
        OGLFont::LoadCurrent(font);
        glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
        EnsureTexture(256, 256);
        GLfloat range[2] = {1, 1};
        glGetFloatv(GL_POINT_SIZE_RANGE, range);
        maxPointSize = range[1];
        if (maxPointSize < 18) {
          const std::vector<unsigned char> strip = TileCapStrip(PrefColor(kTileColourKnob), PrefColor(kTileColourKnobHilite));
          OGLIcons::Load(&capIcons, strip.data(), strip.size(), kTileCapCell, kTileCapCell, nullptr, 0, 0);
        }
      }
      // The order matters: the worker takes the shotRef pointer, BuildTrackerList then puts the
      // shown shot in it, and only after that is the worker started.
      shotRef = new TileShotRef{scene, -1};
      worker = std::make_unique<VidudAWorker>(window, &VidudAWorker::LoadShotFrame, shotRef);
      SetupViewport();
      colourIndex = kTipColour;  // the tip's "Tool tip background"
      BuildTrackerList();
      if (floating) AddViewWindow(scene, window);
      SetTimer(window, kStrobeTimer, 50, nullptr);
      if (VidudAMenuGhost) SetTimer(window, kGhostTimer, 300, nullptr);
      worker->Start();
      return 0;
    case WM_DESTROY:
      VuCache::CloseWindowState(&TheVuCache, window);
      KillTimer(window, kStrobeTimer);
      // Must come before `delete this`: the destructor frees shotRef, which the worker's load
      // function is handed.
      worker.reset();  // waits for a load in progress
      if (glView) {
        // GL resources are released while their context is current; afterwards it is detached and
        // destroyed.
        GLViewMakeCurrent(glView);
        if (font) OGLFont::Release(font);
        ReleaseTileTexture();
        OGLIcons::Free(&capIcons);
        GLViewMakeCurrent(nullptr);
        GLViewDestroy(glView);
        glView = nullptr;
      }
      if (floating) RemoveViewWindow(scene, window);
      // Messages that still arrive after this, such as WM_NCDESTROY, find a null view and go to
      // DefWindowProc instead of a deleted object.
      SetWindowLongPtr(window, GWLP_USERDATA, 0);
      delete this;
      return 0;
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED) return 0;
      if (glView) GLViewResize(glView);
      // The knob's place belongs to the old size, so it is emptied until the next drawing sets it.
      knob = RECT{0, 0, -1, -1};
      SetupViewport();
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_MOVE:
      if (glView) GLViewResize(glView);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      Paint();
      EndPaint(window, &ps);
      return 0;
    }
    case WM_SETCURSOR:
      if (LOWORD(lParam) != HTCLIENT) break;
      SetCursor(AppArrowCursor());
      return 1;
    case WM_TIMER:
      // The strobe timer runs for the window's whole life, but it repaints only while strobing is
      // on.
      if (wParam == kStrobeTimer && strobing) RedrawWindow(window, nullptr, nullptr, kRedrawNow);
      if (wParam == kKnobTimer) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(window, &p);
        ScrollBarMouse(WM_TIMER, p);
      }
      if (wParam == kGhostTimer) {
        KillTimer(window, kGhostTimer);
        RedrawWindow(window, nullptr, nullptr, kRedrawNow);
      }
      return 0;
    case WM_KEYDOWN:
      // Escape during a drag only gives up the capture; other keys go to the main window, so its
      // shortcuts work with the focus here.
      if (wParam == VK_ESCAPE && dragMode != kTileIdle && GetCapture() == window) {
        ReleaseCapture();
        return 0;
      }
      return scene->mainWindow ? SendMessage(scene->mainWindow, msg, wParam, lParam) : 0;
    case WM_COMMAND:
      return OnCommand(LOWORD(wParam));
    case WM_INITMENU:
      if (scene->mainWindow) SendMessage(scene->mainWindow, msg, reinterpret_cast<WPARAM>(GetMenu(scene->mainWindow)), 0);
      return 0;
    case WM_SIZING: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      // Only drags of the right edge or the bottom right corner snap, because SnapWidth moves the
      // right edge and leaves the left one in place.
      if (!r || (wParam != WMSZ_RIGHT && wParam != WMSZ_BOTTOMRIGHT)) return 0;
      r->right = SnapWidth(r->left, r->right);
      return 1;
    }
    case 1167:
      return 0;
    case 3849:
      return 1;
    case WMU_GETTIPTEXT: {
      auto* out = reinterpret_cast<Str*>(wParam);
      BuildTrackerList();
      const int x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
      if (!out || x >= g.ScrollStart()) return 0;
      TileHit hit;
      const TileRef tile = TileUnder(x, y, &hit);
      // A point in the gutter belongs to a tile's cell but not to its image, so it gets no tip.
      if (tile.tracker < 0 || tile.frame < 0 || hit.px >= g.tileW || hit.py >= g.tileH) return 0;
      out->Set(BuildTileTipText(scene, tile.tracker, tile.frame, show.start, show.stop).c_str());
      return 1;
    }
    case WM_MOUSEWHEEL:
      if (scene->mainWindow) SendMessage(scene->mainWindow, msg, wParam, lParam);
      return 0;
    case WMU_WHEEL: {
      BuildTrackerList();
      POINT p = PointOf(lParam);
      ScreenToClient(window, &p);
      // Alt, or the pointer over the 12 pixels at the right edge, makes the wheel scroll the view
      // instead of stepping the frame.
      const bool scroll = (GetAsyncKeyState(VK_MENU) & 0x8000) || p.x >= g.W - 12;
      const int delta = static_cast<int16_t>(HIWORD(wParam));
      // A plain scroll concerns this window alone; a frame step, or a true result from TileWheel,
      // refreshes the other views too.
      if (TileWheel(scene, show, g, delta, scroll, &xOffset, &yOffset) || !scroll) UpdateAllViews(scene, 0);
      else RedrawWindow(window, nullptr, nullptr, kRedrawNow);
      return 1;
    }
    case WMU_TILEFRAMEREADY:
    case WMU_PANELREFRESH:
      RedrawWindow(window, nullptr, nullptr, kRedrawNow);
      return 0;
    case WMU_SAVEVIEWSTATE: {
      VuState state;
      if (!VuCache::SaveWindowState(&TheVuCache, &state, window)) return 0;
      // These names must match the ones the constructor reads, or a setting comes back as its
      // default.
      state.SetInt("xOffset", xOffset);
      state.SetInt("yOffset", yOffset);
      state.SetInt("spouses", stereo);
      state.SetInt("showFom", showFom);
      state.SetInt("showErr", showErr);
      state.SetInt("bigTiles", bigTiles);
      state.SetInt("forceRow", forceRow);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProc(window, msg, wParam, lParam);
}

void RegisterSimul() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.style = kSimulClassStyle;
  wc.lpfnWndProc = VidudAWndProc;
  wc.hInstance = AppInstance;
  wc.hCursor = AppArrowCursor();
  wc.lpszClassName = kSimulClass;
  RegisterClass(&wc);
}

VidudA* VidudAOf(HWND window) {
  char name[32] = {};
  // The class is checked before the user data is cast, since another class may keep something else
  // there. The result is also null before WM_CREATE and after WM_DESTROY.
  if (!window || !IsWindow(window) || !GetClassName(window, name, sizeof name) || std::strcmp(name, kSimulClass))
    return nullptr;
  return reinterpret_cast<VidudA*>(GetWindowLongPtr(window, GWLP_USERDATA));
}

LRESULT VidudAWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
    auto* param = static_cast<const VidudACreate*>(create->lpCreateParams);
    QilI* scene = param && param->scene ? param->scene : TheSceneInterface;
    // Returning -1 from WM_CREATE makes the window creation fail, so no window exists without a
    // scene.
    if (!scene) return -1;
    const int instance = param ? std::clamp(param->instance, 0, 9) : 0;
    auto* view = new VidudA(scene, window, instance);
    // Stored before WM_CREATE is handled, so messages sent during the set-up already reach the
    // view.
    SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<intptr_t>(view));
    return view->HandleMessage(window, msg, wParam, lParam);
  }
  auto* view = reinterpret_cast<VidudA*>(GetWindowLongPtr(window, GWLP_USERDATA));
  if (!view) return DefWindowProc(window, msg, wParam, lParam);
  return view->HandleMessage(window, msg, wParam, lParam);
}

HWND LaunchRivadAduro(QilI* scene) {
  // With this preference set the call works as a toggle: an open floating view is closed and null
  // returned, so null does not always mean a failure.
  if (TheWFPrefs && TheWFPrefs->GetInt(kPrefOnly1Misc)) {
    for (int i = 0; i < scene->floatingViewList.Count(); ++i) {
      HWND w = scene->floatingViewList[i];
      VidudA* open = VidudAOf(w);
      if (open && open->floating) {
        SendMessage(w, WM_CLOSE, 0, 0);
        return nullptr;
      }
    }
  }
  // Takes the lowest free number from 4 to 8: with 4 and 5 open it is 6. When all five are taken,
  // 9 is used whether or not it is open.
  int instance = 9;
  for (int i = 4; i <= 8; ++i) {
    if (!(gOpenInstances & (1 << i))) {
      instance = i;
      break;
    }
  }
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, IDM_LAUNCH_VIDUDA, instance, 1, nullptr);
  int big = 0;
  state.GetInt("bigTiles", &big, 0);
  int pitchX, pitchY;
  ClientPitch(big != 0, &pitchX, &pitchY);
  // Default client area of 8 by 6 tiles: at a pitch of 108 that is 876 by 648, then enlarged by
  // the frame.
  RECT size{0, 0, 8 * pitchX + 12, 6 * pitchY};
  AdjustWindowRect(&size, kFloatingStyle, TRUE);
  // An inverted rectangle stands for "no saved placement": unless GetPlacement replaces it, the
  // default size and position stay.
  RECT place{2, 2, -2, -2};
  state.GetPlacement(&place);
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT, w = size.right - size.left, h = size.bottom - size.top;
  if (place.left < place.right) {
    x = place.left;
    y = place.top;
    w = place.right - place.left;
    h = place.bottom - place.top;
  }
  state.End();
  // It can live on the stack because WM_CREATE, its only reader, is handled before CreateWindowEx
  // returns.
  VidudACreate create{scene, instance};
  return CreateWindowEx(0, kSimulClass, "RivadAduro", kFloatingStyle, x, y, w, h, scene->mainWindow, nullptr,
                        AppInstance, &create);
}

HWND CreateRivadAduroPane(QilI* scene, HWND parent, int paneType, const RECT& place) {
  // The range test comes first because it guards the index into kPaneTypes.
  if (!scene || paneType < 0 || paneType >= kPaneTypeCount || std::strcmp(kPaneTypes[paneType].windowClass, kSimulClass))
    return nullptr;
  // Panes are not entered in the view list: the view area's redraw reaches them.
  VidudACreate create{scene, kPaneTypes[paneType].param};
  return CreateWindowEx(0, kSimulClass, kPaneTypes[paneType].display, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                        place.left, place.top, place.right - place.left, place.bottom - place.top, parent, nullptr,
                        AppInstance, &create);
}
