// The life of a window's view state: opening, saving, closing, and the
// floating windows closed before another scene and opened again after one.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpreset.h"
#include "scene/qili.h"
#include "ui/vucache.h"
#include "ui/vucache_pvt.h"
#include "ui/vudisplays.h"

namespace {

VuOpeners gOpeners;

void Crumb(const char* category, int menuId) {
  if (gOpeners.breadcrumb) gOpeners.breadcrumb(category, menuId);
}

WFPreset* NewViewState(int menuId, const char* name) {
  WFPreset* p = new WFPreset;
  Str title;
  VuCache::WindowKindName(menuId, name, &title);
  p->SetName(title);
  p->SetType("Viewport Setting");
  return p;
}

// A live window named by the view state's "HWND", or null.
HWND LiveWindowOf(const VuState& s) {
  HWND h = nullptr;
  s.GetHwnd(&h);
  return h && IsWindow(h) ? h : nullptr;
}

int IntValue(const VuState& s, const char* name, int fallback) {
  int v;
  s.GetInt(name, &v, fallback);
  return v;
}

// Opens `p` (an existing view state, or a new one that is appended) and
// marks it open for the window.
void OpenOn(VuState* state, WFPreset* holder, WFPreset* p, bool isNew, const char* label,
            int floating, HWND window) {
  if (isNew) {
    state->Begin("Opening window state", p);
    holder->InsertChild(p, -1);
  } else {
    state->Begin(label, p);
    state->SetInt("FloatingState", floating ? 2 : 0);
    state->SetHwnd(window);
  }
  if (floating) state->FitPlacementToScreen();
}
// The scene source's holder. A new scene makes it; should it be missing
// all the same, it is made in a unit of its own.
WFPreset* MadeHolder() {
  if (WFPreset* holder = SceneVuHolder()) return holder;
  WFPStoreUnit unit("Opening window state");
  return VuHolder(WFSRC_SCENE);
}
}  // namespace

WFPreset* SceneVuHolder() { return VuHolder(WFSRC_SCENE, 1); }

void DeleteAllViewStates(WFPreset* holder) {
  for (int i = holder ? holder->ChildCount() - 1 : -1; i >= 0; --i) holder->DeleteChild(i);
}

void InstallVuOpeners(const VuOpeners& openers) { gOpeners = openers; }

namespace {
// Opens the view state of a kind (by instance, or by secondary name when
// `name` is set), creating it at the end of the holder when missing.
bool OpenKind(VuState* state, int menuId, int instance, const char* name, int floating,
              HWND window) {
  WFPreset* holder = MadeHolder();
  if (!holder) return false;
  const int at = VuCache::FindWindowKindState(holder, menuId, instance, name);
  if (at >= 0) {
    OpenOn(state, holder, holder->Child(at), false,
           name ? "Opening window view state" : "Opening window state", floating, window);
    return true;
  }
  WFPreset* p = NewViewState(menuId, name);
  VuState fresh;  // a preset outside the store records nothing
  fresh.Attach(p);
  fresh.SetInt("MenuID", menuId);
  if (name) fresh.SetString("SecondaryName", name);
  fresh.SetInt("InstanceNumber", instance);
  fresh.SetHwnd(window);
  fresh.SetInt("FloatingState", floating ? 2 : 0);
  OpenOn(state, holder, p, true, nullptr, floating, window);
  return true;
}

// Begins `state` on view state `at` of the holder; false when there is none.
bool BeginAt(VuState* state, WFPreset* holder, int at, const char* label) {
  if (at < 0) return false;
  state->Begin(label, holder->Child(at));
  return true;
}
}  // namespace

bool VuCache::OpenWindowState(VuCache*, VuState* state, int menuId, int instance, int floating,
                              HWND window) {
  Crumb("opening", menuId);
  return OpenKind(state, menuId, instance, nullptr, floating, window);
}

bool VuCache::OpenNamedWindowState(VuCache*, VuState* state, const char* name, int menuId,
                                   int floating, HWND window) {
  Str category("opening_");
  category.Append(name);
  Crumb(category, menuId);
  return OpenKind(state, menuId, -1, name ? name : "", floating, window);
}

bool VuCache::ExamineWindowState(VuCache*, VuState* state, int menuId, int instance,
                                 const char* name) {
  WFPreset* holder = SceneVuHolder();
  return BeginAt(state, holder, FindWindowKindState(holder, menuId, instance, name),
                 "Examine view state");
}

bool VuCache::UpdateWindowState(VuCache*, VuState* state, HWND window) {
  WFPreset* holder = SceneVuHolder();
  return BeginAt(state, holder, FindWindowState(holder, window), "Updating view state");
}

bool VuCache::SaveWindowState(VuCache*, VuState* state, HWND window) {
  WFPreset* holder = SceneVuHolder();
  const int at = FindWindowState(holder, window);
  if (at < 0) return false;
  state->Begin("Saving view state", holder->Child(at));
  HWND live = LiveWindowOf(*state);
  const int floating = IntValue(*state, "FloatingState", 0);
  state->RemoveSettings();
  if (floating != 0 && live) {
    RECT r;
    GetWindowRect(live, &r);
    const POINT c{LONG((int64_t(r.left) + r.right) / 2), LONG((int64_t(r.top) + r.bottom) / 2)};
    state->SetRect("placement", r);
    state->SetRect("monitor", DisplayBoundsAt(c));
    state->SetRect("usable", WorkAreaAt(c));
    // 96 per unit of the window system's scale (192 under GDK_SCALE=2).
    const double scale = GetWindowBackingScale(live);
    state->SetDouble("dpi", 96.0 * (scale >= 1 ? scale : 1));
  }
  state->SetInt("FloatingState", floating);
  return true;
}

void VuCache::SaveAllWindowStates(VuCache*) {
  WFPStoreUnit unit("Save all window state");
  WFPreset* holder = SceneVuHolder();
  std::vector<HWND> open;
  for (int i = 0; holder && i < holder->ChildCount(); ++i) {
    VuState s;
    s.Attach(holder->Child(i));
    if (HWND h = LiveWindowOf(s)) open.push_back(h);
    s.Attach(nullptr);
  }
  for (HWND h : open)
    if (IsWindow(h)) SendMessage(h, WMU_SAVEVIEWSTATE, 0, 0);
}

int VuCache::CloseWindowState(VuCache*, HWND window) {
  WFPreset* holder = SceneVuHolder();
  const int at = FindWindowState(holder, window);
  if (at < 0) return 0;
  VuState state;
  state.Begin("Closing", holder->Child(at));
  if (IntValue(state, "FloatingState", 0) == 2) state.SetInt("FloatingState", 1);
  SendMessage(window, WMU_SAVEVIEWSTATE, 0, 0);
  Crumb("closing", IntValue(state, "MenuID", 0));
  state.SetHwnd(nullptr);
  return 0;
}

void VuCache::CloseAllFloatingWindows(VuCache*, QilI* scene) {
  if (PrefInt(kPrefVucacheMode) == 0) return;
  if (scene) scene->floatPanel = 0;
  WFPStoreUnit unit("Close all floating windows");
  WFPreset* holder = SceneVuHolder();
  if (!holder) return;
  std::vector<HWND> floating;
  for (int i = 0; i < holder->ChildCount(); ++i) {
    VuState s;
    s.Attach(holder->Child(i));
    HWND h = LiveWindowOf(s);
    if (h && IntValue(s, "FloatingState", 0) != 0 && IntValue(s, "MenuID", 0) != kVuMainWindow)
      floating.push_back(h);
    s.Attach(nullptr);
  }
  for (HWND h : floating)
    if (IsWindow(h)) DestroyWindow(h);
  for (int i = 0; i < holder->ChildCount(); ++i) {
    VuState s;
    s.Attach(holder->Child(i));
    if (IntValue(s, "MenuID", 0) != kVuMainWindow) s.SetHwnd(nullptr);
    s.Attach(nullptr);
  }
}

namespace {
// The main window from its view state: its placement when it is at least
// 101 by 61, the whole work area when it nearly fills it.
void PlaceMainWindow(QilI* scene, VuState* s) {
  s->FitPlacementToScreen();
  RECT p;
  if (!s->GetPlacement(&p) || Width(p) < 101 || Height(p) < 61) return;
  const RECT w = WorkAreaAt(CentreDown(p));
  if (Width(p) > 0.95 * Width(w) && Height(p) > 0.9 * Height(w)) p = w;
  if (scene && scene->mainWindow)
    MoveWindow(scene->mainWindow, p.left, p.top, p.right - p.left, p.bottom - p.top, TRUE);
}

// Opens the window of a view state recorded open; false when its kind no
// longer exists and the view state is to go.
bool Relaunch(QilI* scene, VuState* s, int menuId) {
  Str name;
  switch (menuId) {
    case kVuAdvancedFeatures:
      if (gOpeners.openAdvancedFeatures) gOpeners.openAdvancedFeatures(scene);
      return true;
    case kVuContentView:
      if (gOpeners.openContentView)
        gOpeners.openContentView(
            scene, IntValue(*s, "PrimaryPanel", -1),
            scene && scene->floatPanel ? IntValue(*s, "SecondaryPanel", -1) : -99);
      return true;
    case kVuScriptBar:
      s->GetString("SecondaryName", &name, "");
      return !gOpeners.openScriptBar || gOpeners.openScriptBar(scene, name) >= 0;
    case kVuScriptDialog:
      s->GetString("SecondaryName", &name, "");
      return !gOpeners.openToolScript || gOpeners.openToolScript(scene, name) >= 0;
    case kVuAssistant:
      if (IntValue(*s, "windowstate", 1) != 0) return true;
      if (gOpeners.openAssistant)
        gOpeners.openAssistant(scene);
      else if (scene && scene->mainWindow)
        SendMessage(scene->mainWindow, WM_COMMAND, kVuAssistant, 0);
      return true;
  }
  // A scene file from elsewhere names what it likes: only the window kinds
  // of the table are opened, never another command (Exit, an exporter).
  if (WindowKindTableName(menuId) && scene && scene->mainWindow)
    SendMessage(scene->mainWindow, WM_COMMAND, static_cast<WPARAM>(menuId & 0xFFFF), 0);
  return true;
}
}  // namespace

void VuCache::LaunchFloatingWindows(VuCache*, QilI* scene) {
  WFPStoreUnit unit("Launch all floating windows");
  WFPreset* holder = SceneVuHolder();
  if (!holder) return;
  std::vector<WFPreset*> gone;
  // The windows opened here append view states of their own; those are
  // open already and need nothing.
  const int count = holder->ChildCount();
  for (int i = 0; i < count && i < holder->ChildCount(); ++i) {
    WFPreset* p = holder->Child(i);
    VuState s;
    s.Begin("Launch floating", p);
    const int menuId = IntValue(s, "MenuID", 0);
    if (menuId == kVuMainWindow) {
      PlaceMainWindow(scene, &s);
      continue;
    }
    if (IntValue(s, "FloatingState", 0) != 2 || LiveWindowOf(s)) continue;
    s.SetInt("FloatingState", 1);
    if (!Relaunch(scene, &s, menuId)) gone.push_back(p);
  }
  for (int i = holder->ChildCount() - 1; i >= 0; --i) {
    for (WFPreset* p : gone)
      if (holder->Child(i) == p) {
        holder->DeleteChild(i);
        break;
      }
  }
}

namespace {
constexpr int64_t kLeastPlacedSide = 16;
}  // namespace

void VuState::FitPlacementToScreen() {
  RECT p;
  if (!GetRect("placement", &p, RECT{0, 0, 0, 0})) return;
  const int64_t w = Width(p), h = Height(p);
  if (w == 0) return;
  // A small window keeps its place, a one-button script bar (shorter than
  // 50 pixels) too; only a rectangle too small to be a window is dropped.
  if (w >= kLeastPlacedSide && h >= kLeastPlacedSide) {
    const RECT a = WorkAreaAt(CentreDown(p));
    if (Width(a) <= 0 || Height(a) <= 0) return;  // no display to fit to
    const int64_t fw = std::min(w, Width(a)), fh = std::min(h, Height(a));
    int64_t left = p.left, top = p.top;
    if (left < a.left) left = a.left;
    if (top < a.top) top = a.top;
    if (left + fw > a.right) left = a.right - fw;
    if (top + fh > a.bottom) top = a.bottom - fh;
    SetRect("placement", RECT{LONG(left), LONG(top), LONG(left + fw), LONG(top + fh)});
    return;
  }
  for (int i = 0; i < preset->ValueCount(); ++i) {
    const WFValue* v = preset->Value(i);
    if (v->valuetype == WFVT_rect && v->name && std::strcmp(v->name, "placement") == 0) {
      preset->DeleteValue(i);
      return;
    }
  }
}
