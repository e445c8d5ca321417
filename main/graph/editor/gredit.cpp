// The graph editor window: class, creation and destruction, settings in the
// view state, the floating windows and the message table.
#include "graph/editor/gredit.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/assert.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "graph/chanroot.h"
#include "graph/errorcurve.h"
#include "graph/editor/greditpix.h"
#include "ui/prefcolors.h"
#include "platform/cursor.h"
#include "platform/glview.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/timer.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/appcursor.h"
#include "ui/mouselog.h"
#include "ui/oglerrlog.h"
#include "ui/panels/redit.h"
#include "ui/mousefilter.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

// Keeps one Gredit object per window: GreditWndProc builds it on WM_CREATE, stores its pointer in
// the window's user data and forwards later messages to Gredit::WndProc, which deletes the object
// on WM_DESTROY. Settings are layered: member defaults, then the values of the last destroyed
// window, then the window's view state, then range checks. SaveSettings writes the same keys that
// ReadSettings reads, so the two must change together. OpenGL objects are created and freed in
// WndProc while the window's context is current, not in the constructor or destructor. A
// process-wide mask of floating views lets LaunchFloatingGredit choose a free view number.
constexpr UINT WMU_WHEEL = 3840;
constexpr UINT kRedrawNow = 0x181;  // invalidate, children, update now
// Runs once per window: WM_CREATE starts it when menuGhosts is set, and its first tick kills it
// and redraws the window.
constexpr UINT kGhostTimer = 26;
constexpr int kColourBackground = 192;
constexpr DWORD kFloatingStyle = 0x10CD0000;
// CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC
constexpr UINT kGreditClassStyle = 0x2B;
constexpr int kTrackerGroupKind = 254;
constexpr int kMaxGutter = 1 << 15;

const NSOpenGLPixelFormatAttribute kGreditFormat[] = {NSOpenGLPFAAlphaSize, 8,
                                                      NSOpenGLPFADoubleBuffer, 0};

// Bit n stands for view n. The constructor sets it and WM_DESTROY clears it, so both must test the
// same floating flag.
uint64_t gFloatingViews = 0;
// Every editor's GreditCore gets a pointer to this one object, so what one window changes in it
// the others see.
GreditScene gSharedState;

// "G", "C", "M", view: the last mode of a closed window of that view.
int32_t LastModeId(int view) {
  // The view fills the low byte: view 3 gives 0x47434D03. The constructor reads the scratch of
  // this id and WM_DESTROY writes it.
  return static_cast<int32_t>(('G' << 24) | ('C' << 16) | ('M' << 8) | (view & 0xFF));
}

int PrefInt(int id, int fallback) { return TheWFPrefs ? TheWFPrefs->GetInt(id) : fallback; }

bool Finite(double v) { return std::isfinite(v); }

}  // namespace

// The order matters: the destructor and ReadSettings pair the first twelve rows with
// GreditLastSettings::v by index, so a new inherited setting needs both loops and that array
// enlarged. The names are the keys in the view state; renaming one loses its stored value.
const GreditIntSetting kGreditIntSettings[13] = {
    // The first twelve are what the next window inherits from the last.
    {"graff", &Gredit::graff, 0, 1, -1},
    {"canvas_mode", &Gredit::canvasMode, 0, 7, -1},
    {"yard_mode", &Gredit::yardMode, 10, 13, -1},
    {"show_number_zone", &Gredit::showNumberZone, 0, 1, -1},
    {"sort_alpha", &Gredit::sortMode, 0, 3, -1},
    {"only_selected", &Gredit::onlySelected, 0, 1, -1},
    {"show_selected_nodes", &Gredit::showSelectedNodes, 0, 1, -1},
    {"show_time_slider", &Gredit::showTimeSlider, 0, 1, -1},
    {"squish", &Gredit::squish, 0, 2, -1},
    {"color_bkg", &Gredit::colorBkg, 0, 1, -1},
    {"snap_grid", &Gredit::snapGrid, 0, 1, -1},
    {"toolbox_mode", &Gredit::toolboxMode, 0, 2, -1},
    // Only 0 and 1 mean anything; another value is the per-shot range.
    {"timerange_mode", &Gredit::timerangeMode, 0, 1, 0},
};

GreditLastSettings& GreditLast() {
  static GreditLastSettings last;
  return last;
}

RECT& GreditLastFloatingRect() {
  // Equal left and right edges mean that no floating window has been closed yet;
  // LaunchFloatingGredit tests for that.
  static RECT r{0, 0, 0, 0};
  return r;
}

uint64_t GreditFloatingViews() { return gFloatingViews; }

// The values set before ReadSettings are only starting points, since it passes each member's
// current value as the default for a missing key. chanScale has no initialiser in the class, so it
// must be filled before that call.
Gredit::Gredit(QilI* s, HWND window, int v)
    : GreditCore{&gSharedState, v, 1, s}, hwnd(window), view(v), floating(v != 0) {
  TimeScrub::scene = s;
  TimeScrub::window = nullptr;
  std::fill(std::begin(chanScale), std::end(chanScale), 1.0);
  sortMode = s->trackerSortMode;
  // 1. The mode of the last window of this view, else the preference.
  NodeScratch* last = s->FindScratch(LastModeId(view), A_TRACKER);
  graff = last ? (last->value != 0) : (PrefInt(kPrefStartInGraph, 1) != 0);
  // 2. The active object's trackers start exposed.
  const int32_t exposed = ChannelScratchId(kScratchExposed, kTrackerGroupKind, view);
  // Written only when absent, so a group the user has collapsed in this view stays collapsed when
  // the window is opened again.
  if (!s->FindScratch(exposed, A_TRACKER)) s->SetScratchInt(exposed, 1, A_TRACKER);
  // 3. The current shot's axis.
  actShotRuid = s->GetShotUniqueID(s->activeShot);
  ReadSettings();
  errorCurve = new ErrorCurve(s);
  trackerErrors = new TkErrorCache(s);
  if (floating) gFloatingViews |= uint64_t{1} << view;
}

// Runs from the delete in WM_DESTROY, when the OpenGL context is already gone. The font's OpenGL
// side must therefore have been released there; only its memory is freed here.
Gredit::~Gredit() {
  GreditLastSettings& last = GreditLast();
  for (int i = 0; i < 12; ++i) last.v[i] = this->*kGreditIntSettings[i].field;
  last.set = true;
  delete errorCurve;
  delete trackerErrors;
  delete font;
}

// Needs hwnd, view and db set. Stored numbers are treated as untrusted input: each one used for
// layout or scaling is brought into range here, except the time axis, which WM_CREATE checks once
// the canvas width is known.
void Gredit::ReadSettings() {
  gutterX = showNumberZone ? 306 : 200;
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, kGreditWindowKind, view, floating, hwnd);
  const GreditLastSettings& last = GreditLast();
  if (last.set)
    for (int i = 0; i < 12; ++i) this->*kGreditIntSettings[i].field = last.v[i];
  for (const GreditIntSetting& s : kGreditIntSettings) {
    int v = this->*s.field;
    state.GetInt(s.name, &v, v);
    // With fallback -1 the value goes to the nearer limit: a canvas_mode of 9 becomes 7.
    // timerange_mode has fallback 0, so a stored 5 becomes 0 and not 1.
    if (v < s.low || v > s.high) v = s.fallback >= 0 ? s.fallback : std::clamp(v, s.low, s.high);
    this->*s.field = v;
  }
  state.GetI64("actShot_ruid", &actShotRuid, actShotRuid);
  state.GetInt("gutter.x", &gutterX, gutterX);
  state.GetInt("numZoneWid", &numZoneWid, numZoneWid);
  state.GetInt("xOffset", &xOffset, xOffset);
  state.GetInt("yOffset", &yOffset, yOffset);
  state.GetDouble("nrm_z", &savedNrmZ, 0);
  state.GetDouble("nrm_o", &savedNrmO, 0);
  // A hand-edited state must not put the gutter or the list outside the
  // window or scroll the list below its first row.
  RECT client{0, 0, 0, 0};
  GetClientRect(hwnd, &client);
  const int width = client.right - client.left;
  // A client 800 wide allows 20 to 779. At 41 or less, which includes a window that has no size
  // yet, the upper limit is kMaxGutter, so a stored gutter isn't squeezed to fit a temporary size.
  gutterX = std::clamp(gutterX, 20, width > 41 ? width - 21 : kMaxGutter);
  // A gutter of 306 allows a zone up to 279. The inner max keeps the upper limit from going below
  // 0 for a narrow gutter, since std::clamp needs its limits in order.
  numZoneWid =
      std::clamp(numZoneWid, 0, std::max(0, gutterX - 27));  // the list keeps its left edge
  xOffset = std::clamp(xOffset, -kMaxGutter, kMaxGutter);
  yOffset = std::min(0, std::max(yOffset, -(1 << 24)));
  // Scrolls by whole rows. The remainder has the sign of yOffset, so this rounds towards 0: -50
  // has remainder -14 and becomes -36, two rows of 18.
  yOffset -= yOffset % kGreditLineHeight;
  state.RestoreScratch(db);
  // The first missing index ends the list, so the entries must be numbered from 0 without gaps, as
  // SaveSettings writes them.
  for (int i = 0;; ++i) {
    char name[48];
    std::snprintf(name, sizeof name, "shotrange_shotID%d", i);
    int64_t id = 0;
    if (!state.GetI64(name, &id, 0)) break;
    GreditShotRange r{id, 1.0, 0.0};
    std::snprintf(name, sizeof name, "shotrange_nrm_z%d", i);
    state.GetDouble(name, &r.zoom, 1.0);
    std::snprintf(name, sizeof name, "shotrange_nrm_o%d", i);
    state.GetDouble(name, &r.offset, 0.0);
    // Written as !(zoom > 0) so that a NaN, for which every comparison is false, is rejected along
    // with zero and negative zooms.
    if (!(r.zoom > 0) || !Finite(r.offset)) r = GreditShotRange{id, 1.0, 0.0};
    shotRanges.push_back(r);
  }
  for (int i = 0; i < kGreditRangeIndexes; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "chan_scale%d", i);
    double z = chanScale[i];
    state.GetDouble(name, &z, z);
    // A channel's zoom multiplies and divides in ChannelMapping, so zero, negative or non-finite
    // values fall back to 1.
    chanScale[i] = z > 0 && Finite(z) ? z : 1.0;
  }
  for (int i = 0;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "chan_offset%d", i);
    double o = 0;
    if (!state.GetDouble(name, &o, 0)) break;
    // A bad offset is replaced and not dropped, because the position in the array is the channel's
    // offset index.
    chanOffset.push_back(Finite(o) ? o : 0.0);
  }
  menuGhosts = PrefInt(kPrefMenuGhost, 0);
  if (db->rightClickMenus)
    for (int i = 0; i < 4; ++i)
      popups[i] = GetSubMenu(db->rightClickMenus, kPopupGreditHierGraff + i);
  UpdateGLColorTable();
}

// Does nothing when the cache has no state to give for this window. Indexed keys count from 0
// upwards because ReadSettings stops at the first gap.
void Gredit::SaveSettings() {
  VuState state;
  if (!VuCache::SaveWindowState(&TheVuCache, &state, hwnd)) return;
  for (const GreditIntSetting& s : kGreditIntSettings) state.SetInt(s.name, this->*s.field);
  state.SetI64("actShot_ruid", actShotRuid);
  state.SetInt("gutter.x", gutterX);
  state.SetInt("numZoneWid", numZoneWid);
  state.SetInt("xOffset", xOffset);
  state.SetInt("yOffset", yOffset);
  // The axis is stored independent of the window's size. At 20 pixels per frame on a canvas 800
  // wide, with timeOffset 400, nrm_z is 0.025 and nrm_o is 20 frames; WM_CREATE multiplies them
  // back. A canvas without width is skipped, as it would divide by zero.
  if (canvas.right - canvas.left > 0) {
    state.SetDouble("nrm_z", pixPerFrame / (canvas.right - canvas.left));
    state.SetDouble("nrm_o", timeOffset / pixPerFrame);
  }
  char name[48];
  for (size_t i = 0; i < shotRanges.size(); ++i) {
    std::snprintf(name, sizeof name, "shotrange_shotID%zu", i);
    state.SetI64(name, shotRanges[i].shot);
    std::snprintf(name, sizeof name, "shotrange_nrm_z%zu", i);
    state.SetDouble(name, shotRanges[i].zoom);
    std::snprintf(name, sizeof name, "shotrange_nrm_o%zu", i);
    state.SetDouble(name, shotRanges[i].offset);
  }
  for (int i = 0; i < kGreditRangeIndexes; ++i) {
    std::snprintf(name, sizeof name, "chan_scale%d", i);
    state.SetDouble(name, chanScale[i]);
  }
  for (size_t i = 0; i < chanOffset.size(); ++i) {
    std::snprintf(name, sizeof name, "chan_offset%zu", i);
    state.SetDouble(name, chanOffset[i]);
  }
  // This view's exposed, drawn and included scratches, any kind byte.
  int n = 0;
  // The result of each call is passed to the next, so the count runs on across the three letters.
  for (int letter : {kScratchExposed, kScratchDrawn, kScratchIncluded})
    n = state.SaveScratch(db, ChannelScratchId(letter, 0, view), 0xFF00, n, nullptr);
}

char* Gredit::GetTipText(HWND wnd, POINT pt) {
  Str text;
  // SendMessage returns only after the message is handled, so the address of the local Str stays
  // valid for the handler. WndProc passes the request to MouseDispatch, whose result says whether
  // a text was set.
  if (!SendMessage(wnd, kGreditTipText, reinterpret_cast<WPARAM>(&text), MAKELPARAM(pt.x, pt.y)))
    return nullptr;
  // The caller owns the copy and must release it with free, not delete.
  return strdup(text.Text());
}

void Gredit::RedrawOwner() { RedrawWindow(hwnd, nullptr, nullptr, kRedrawNow); }
int Gredit::GetFrame() { return db->currentFrame; }
void Gredit::Refresh() { UpdateAllViews(db, 0); }

// Needs the window's context current. Each resource is freed before it is loaded, so a repeated
// call replaces the set without leaking the old one.
void Gredit::CreateGLResources() {
  if (font) OGLFont::Release(font);
  delete font;
  font = new OGLFont{};
  OGLFont::LoadCurrent(font);
  // Preset to 1 so that maxPointSize keeps a usable value if the query writes nothing.
  GLfloat range[2] = {1, 1};
  glGetFloatv(GL_POINT_SIZE_RANGE, range);
  maxPointSize = range[1];
  OGLIcons::Free(&listIcons);
  const std::vector<unsigned char> icons = GreditListIcons();
  OGLIcons::Load(&listIcons, icons.data(), icons.size(), kGreditIconCell, kGreditIconCell, nullptr,
                 0, 1);
  OGLIcons::Free(&knobIcons);
  // The caps are round points of up to 36 pixels where the driver allows it; below that maximum
  // they come from icons. The old icons are freed in both cases.
  if (maxPointSize / 2 < 18) BuildKnobIcons();
  OGLIcons::Free(&timeIcons);
  const std::vector<unsigned char> time = GreditTimeIcons();
  OGLIcons::Load(&timeIcons, time.data(), time.size(), kGreditTimeCell, kGreditTimeCell, nullptr, 0, 1);
  const std::vector<unsigned char> tools = GreditToolIcons();
  for (OGLButtonGrid& strip : strips) {
    OGLButtonGrid::Free(&strip);
    // Nearest texels: the flat faces keep their colours, no blend with the
    // background at their edges.
    OGLIcons::Load(&strip.icons, tools.data(), tools.size(), kGreditToolCell, kGreditToolCell,
                   nullptr, 0, 0);
    // Scales the picture to the button: 32 pixels at displayShift 0, 64 at 1. The cell size and
    // the centring offset below use the same shift and must stay in step with it.
    strip.scaleX = strip.scaleY = (32 << displayShift) / static_cast<double>(kGreditToolCell);
    strip.owner = hwnd;
    strip.cellWidth = strip.cellHeight = 32 << displayShift;
    strip.drawOffsetX = strip.drawOffsetY = (32 << displayShift) / 2;
  }
  // Comes last because the strips were just cleared and need their icons and cell sizes before
  // buttons are added.
  BuildToolbars();
}

void Gredit::BuildKnobIcons() {
  OGLIcons::Free(&knobIcons);
  const int cell = 24 << displayShift;
  // Two sizes of the same strip are made, 48 and 24 pixels per cell at displayShift 0, and both
  // are tinted alike.
  const std::vector<unsigned char> big = GreditKnobStrip(2 * cell), small = GreditKnobStrip(cell);
  const std::vector<unsigned char> bigTinted =
      TintIconStrip(big.data(), big.size(), PrefColor(230), PrefColor(229));
  const std::vector<unsigned char> smallTinted =
      TintIconStrip(small.data(), small.size(), PrefColor(230), PrefColor(229));
  OGLIcons::Load(&knobIcons, bigTinted.data(), bigTinted.size(), 2 * cell, 2 * cell,
                 smallTinted.data(), smallTinted.size(), 1);
}

// BeginPaint and EndPaint run even without a GL view, since an update region that is never
// validated would bring WM_PAINT back without end. The tree lives for this one paint and is
// deleted on the single way out, so an early return would leak it.
void Gredit::Paint() {
  PAINTSTRUCT ps;
  BeginPaint(hwnd, &ps);
  // While a worker replaces what the tree would read, no tree is built: the
  // window shows its background only.
  const bool blocked = db->drawingSuspended != 0;
  ChannelRoot* root = blocked ? nullptr : GetRoot();
  Layout(hwnd);
  if (glView) {
    const int rgb = PrefColor(kColourBackground);
    // Colours are 0x00BBGGRR, so red is the low byte.
    glClearColor((rgb & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, ((rgb >> 16) & 0xFF) / 255.0f,
                 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (root) DrawAll(root);
    GLViewSwapBuffers(glView);
    static const std::string tag = "at Main/gredit line " + std::to_string(__LINE__);
    CheckOpenGLError(tag.c_str());
  }
  EndPaint(hwnd, &ps);
  delete root;
}

// The order at the top matters: the hook may change the message or swallow it, then the tooltip
// and the focus see what is left. After WM_DESTROY the object no longer exists, so nothing may
// touch a member once that case has run.
LRESULT Gredit::WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (TheMouseFilterHook && !TheMouseFilterHook(window, &msg, &wParam, &lParam)) return 0;
  OGLTip::HandleMessage(window, msg, wParam, lParam);
  GrabFocusOnMouse(window, msg);
  switch (msg) {
    case WM_CREATE: {
      // May be null; painting, resizing and cleanup each test glView, and the window still works
      // as a message target.
      glView = GLViewCreate(kGreditFormat, window);
      if (glView) {
        GLViewMakeCurrent(glView);
        glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
        CreateGLResources();
      }
      // Must precede the axis code, which needs the canvas width.
      Layout(window);
      // A stored axis that is not a number or would give one frame more
      // than the canvas width is fitted afresh.
      const double zoom = savedNrmZ, offset = savedNrmO;
      // A zoom of 1 means one frame fills the canvas. NaN fails these comparisons, and so does the
      // 0 that ReadSettings leaves for a missing key; both lead to ResetHor.
      if (zoom > 0 && zoom <= 1 && std::fabs(offset) <= 1e9) {
        pixPerFrame = std::max(1e-6, CanvasWidth() * zoom);
        timeOffset = std::nearbyint(pixPerFrame * offset);
      } else {
        ResetHor(0);
      }
      if (floating) AddViewWindow(db, window);
      if (menuGhosts) SetTimer(window, kGhostTimer, 300, nullptr);
      return 0;
    }
    case WM_DESTROY: {
      // Closed during a zoom or pan drag: the pointer comes back.
      if (cursorHidden) ShowCursor(TRUE);
      cursorHidden = false;
      // Closed during a tool's drag: its undo hold goes, and what it did.
      if (toolHold) db->Cancel();
      toolHold = false;
      dragMode = 0;
      VuCache::CloseWindowState(&TheVuCache, window);
      // The next window of this view reads this in its constructor, ahead of the preference.
      db->SetScratchInt(LastModeId(view), graff, A_TRACKER);
      if (glView) {
        // The frees below delete objects of the current context, so this window's must be selected
        // first, and released again before it is destroyed.
        GLViewMakeCurrent(glView);
        for (OGLButtonGrid& strip : strips) OGLButtonGrid::Free(&strip);
        OGLIcons::Free(&listIcons);
        OGLIcons::Free(&knobIcons);
        OGLIcons::Free(&timeIcons);
        if (font) OGLFont::Release(font);
        GLViewMakeCurrent(nullptr);
        GLViewDestroy(glView);
        glView = nullptr;
      }
      if (floating) {
        // Taken while the window still exists; LaunchFloatingGredit uses it when a view has no
        // stored placement.
        GetWindowRect(window, &GreditLastFloatingRect());
        RemoveViewWindow(db, window);
        gFloatingViews &= ~(uint64_t{1} << view);
      }
      // Cleared before the delete, so that messages still arriving after WM_DESTROY find no editor
      // and go to DefWindowProc.
      SetWindowLongPtr(window, GWLP_USERDATA, 0);
      delete this;
      return 0;
    }
    case WM_MOVE:
      if (glView) GLViewResize(glView);
      return 0;
    case WM_SIZE: {
      // A minimised window would give a useless canvas width, and rescaling to it would lose the
      // time axis.
      if (wParam == SIZE_MINIMIZED) return 0;
      if (glView) GLViewResize(glView);
      thumb = RECT{0, 0, -1, -1};
      // The visible frames stay: pixels per frame follow the canvas width.
      const double ratio = timeOffset / pixPerFrame, oldWidth = CanvasWidth();
      Layout(window);
      pixPerFrame = std::clamp(pixPerFrame / oldWidth * CanvasWidth(), 1e-6, CanvasWidth());
      timeOffset = pixPerFrame * ratio;
      RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE);
      return 0;
    }
    case WM_PAINT:
      Paint();
      return 0;
    case WM_SETCURSOR:
      if (MouseDispatch(window, msg, wParam, lParam)) return 1;
      if (LOWORD(lParam) != HTCLIENT) return DefWindowProc(window, msg, wParam, lParam);
      SetCursor(AppArrowCursor());
      return 1;
    case WM_KEYDOWN:
      // Escape only gives up the capture. The WM_CAPTURECHANGED that follows reaches MouseDispatch
      // below, where the drag in progress gets it.
      if (wParam == VK_ESCAPE && dragMode != 0 && GetCapture() == window) {
        LogMouseMessage(window, msg, dragMode);
        ReleaseCapture();
        return 0;
      }
      // Keys not used here go to the main window, so its shortcuts work while the editor has the
      // focus.
      return db->mainWindow ? SendMessage(db->mainWindow, msg, wParam, lParam) : 0;
    case WM_COMMAND:
      return OnCommand(wParam);
    case WM_TIMER:
      if (wParam == kGhostTimer) {
        KillTimer(window, kGhostTimer);
        RedrawWindow(window, nullptr, nullptr, kRedrawNow);
      } else {
        MouseDispatch(window, msg, wParam, lParam);
      }
      return 0;
    case WM_CONTEXTPOINT:
      return ContextPoint(lParam);
    case WM_INITMENU:
      if (db->mainWindow)
        SendMessage(db->mainWindow, msg, reinterpret_cast<WPARAM>(GetMenu(db->mainWindow)), 0);
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_CAPTURECHANGED:
      LogMouseMessage(window, msg, dragMode);
      MouseDispatch(window, msg, wParam, lParam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
      LogMouseMessage(window, msg, dragMode);
      // A second press during a drag is logged but not dispatched, so it can't start another drag
      // over the state of the first. Releases and right presses above still go through, because
      // the drag needs them.
      if (!dragMode) MouseDispatch(window, msg, wParam, lParam);
      return 0;
    case WM_MOUSEWHEEL:
      if (db->mainWindow) SendMessage(db->mainWindow, msg, wParam, lParam);
      return 0;
    case WMU_WHEEL:
      return Wheel(wParam, lParam);
    case 3849:  // WMU_DROPGLMESHES: nothing cached
      return 1;
    case kGreditTipText:
      // The result must be returned unchanged: GetTipText reads 0 as no text.
      return MouseDispatch(window, msg, wParam, lParam);
    case WMU_SAVEVIEWSTATE:
      SaveSettings();
      return 0;
    case 1167:
      return 0;
    case WMU_PANELREFRESH:
      RedrawWindow(window, nullptr, nullptr, kRedrawNow);
      return 0;
    default:
      break;
  }
  return DefWindowProc(window, msg, wParam, lParam);
}

void RegisterGreditClass() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  // Without CS_DBLCLKS in this style the window would never receive WM_LBUTTONDBLCLK.
  wc.style = kGreditClassStyle;
  wc.lpfnWndProc = GreditWndProc;
  wc.hInstance = AppInstance;
  wc.hCursor = AppArrowCursor();
  wc.lpszClassName = kGreditClass;
  RegisterClass(&wc);
}

// The class name is checked before the cast because another class may keep something else in its
// user data. The result is also null for a Gredit window whose editor is already deleted.
Gredit* GreditOf(HWND window) {
  char name[32] = {};
  if (!window || !IsWindow(window) || !GetClassName(window, name, sizeof name) ||
      AsciiCaseCompare(name, kGreditClass))
    return nullptr;
  return reinterpret_cast<Gredit*>(GetWindowLongPtr(window, GWLP_USERDATA));
}

LRESULT GreditWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
    auto* param = static_cast<const GreditCreate*>(create->lpCreateParams);
    QilI* scene = param && param->scene ? param->scene : TheSceneInterface;
    // Returning -1 from WM_CREATE makes CreateWindowEx destroy the window and return null.
    if (!scene) return -1;
    // The clamp also keeps the shift in the view mask below 64 bits.
    const int view = param ? std::clamp(param->view, 0, kGreditFloatingViews) : 0;
    auto* editor = new Gredit(scene, window, view);
    // Stored before WM_CREATE is handled, so that messages sent to the window during its creation
    // already reach the editor.
    SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<intptr_t>(editor));
    return editor->WndProc(window, msg, wParam, lParam);
  }
  auto* editor = reinterpret_cast<Gredit*>(GetWindowLongPtr(window, GWLP_USERDATA));
  // Some messages arrive before WM_CREATE and some after WM_DESTROY; neither have an editor.
  if (!editor) return DefWindowProc(window, msg, wParam, lParam);
  return editor->WndProc(window, msg, wParam, lParam);
}

// A null result can mean that an open window was closed instead, not only that creation failed.
HWND LaunchFloatingGredit(QilI* scene, int) {
  if (PrefInt(kPrefOnly1Misc, 1) && CloseFloatingView(scene, kGreditClass)) return nullptr;
  int view = kGreditFloatingViews;
  // Takes the lowest free number: with views 1 and 2 open the new one is 3. When 1 to 59 are all
  // in use, it stays at 60.
  for (int n = 1; n < kGreditFloatingViews; ++n) {
    if (!(gFloatingViews & (uint64_t{1} << n))) {
      view = n;
      break;
    }
  }
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, kGreditWindowKind, view, 1, nullptr);
  RECT place{0, 0, 0, 0};
  state.GetPlacement(&place);
  state.End();
  const RECT& last = GreditLastFloatingRect();
  // The view's own stored placement wins, then the frame of the last floating window closed; with
  // neither, the system chooses position and size.
  if (place.left >= place.right && last.left != last.right) place = last;
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT, w = CW_USEDEFAULT, h = CW_USEDEFAULT;
  if (place.left < place.right) {
    x = place.left;
    y = place.top;
    w = place.right - place.left;
    h = place.bottom - place.top;
  }
  // May live on the stack, since WM_CREATE reads it before CreateWindowEx returns.
  GreditCreate create{scene, view};
  HWND made = CreateWindowEx(0, kGreditClass, "Graph Editor", kFloatingStyle, x, y, w, h, scene->mainWindow,
                             nullptr, AppInstance, &create);
  // A reader hears the view as the layouts name it, as a pane.
  if (made) SetAccessibleControl(made, kAccessCanvas, "Graph Editor");
  return made;
}

std::vector<unsigned char> TintIconStrip(const unsigned char* bmp, size_t size, int rightColour,
                                         int leftColour) {
  std::vector<unsigned char> out(bmp, bmp + size);
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    // memcpy because the header's 32-bit fields lie at offsets that aren't multiples of 4, such as
    // 18 and 22.
    std::memcpy(&v, bmp + at, 4);
    return v;
  };
  // The size test comes first so that bytes 28 and 29 are read only when they exist.
  if (size < 54 || (bmp[28] | bmp[29] << 8) != 32) {
    AssertFail("sbmih->biBitCount == 32");
  }
  const int width = static_cast<int32_t>(u32(18));
  // A BMP stored top-down has a negative height. Row order doesn't matter here, as every row is
  // tinted alike.
  const int height = std::abs(static_cast<int32_t>(u32(22)));
  const size_t pixels = u32(10) ? u32(10) : 54;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      // Rows of 32-bit pixels need no padding, so the offset is plain row times width. If the data
      // ends early, the next line returns the copy with the pixels tinted so far.
      const size_t at = pixels + (static_cast<size_t>(row) * width + col) * 4;
      if (at + 4 > size) return out;
      // The halves are of the whole strip, not of each icon. With an odd width the middle column
      // goes to the right: width 5 gives columns 0 and 1 the left colour.
      const int c = col < width / 2 ? leftColour : rightColour;
      // BMP pixels are stored blue, green, red, alpha, so colour 0x00336699 is written as 33, 66,
      // 99 in hex. The fourth byte is left as copied.
      out[at] = static_cast<unsigned char>((c >> 16) & 0xFF);
      out[at + 1] = static_cast<unsigned char>((c >> 8) & 0xFF);
      out[at + 2] = static_cast<unsigned char>(c & 0xFF);
    }
  }
  return out;
}
