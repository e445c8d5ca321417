/*
 * Window states are child presets of the scene source's "Viewport Settings", while a static list
 * remembers which window uses which kind and instance. OpenWindowState fills that list;
 * SaveWindowState, UpdateWindowState and CloseWindowState look the window up in it, so they have
 * no effect on a window that was not opened first. The setters of a VuState call Hold before they
 * write, and its destructor accepts the transaction if Hold began one. ResetSceneViewportSettings
 * works on the whole holder instead, emptying it or replacing its children by the user source's.
 */
#include "ui/vucache_standin.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/geometry.h"
#include "platform/message.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {
constexpr int kPrefVucacheMode = 332;
constexpr char kSettingsName[] = "Viewport Settings";
constexpr char kSettingsType[] = "Viewport Settings";

WFPreset* SettingsOf(int src, int noCreate) {
  WFPreset* current = TheWFPStore->FindChild(TheWFPStore->Source(src), "Current", "CompletePreset", noCreate);
  return TheWFPStore->FindChildOfType(current, kSettingsName, kSettingsType, noCreate);
}
}  // namespace

void ResetSceneViewportSettings(VuCache*, QilI* scene, int force) {
  if (!TheWFPStore || TheWFPStore->NSource() <= WFSRC_SCENE || !TheWFPStore->MayCreate()) return;
  const int mode = PrefInt(kPrefVucacheMode);
  if (!force && mode == 0) {
    // Looked up without creating: a scene that has no settings needs no holder made just to be
    // emptied.
    WFPreset* mine = SettingsOf(WFSRC_SCENE, 1);
    if (mine)
      for (int i = mine->ChildCount() - 1; i >= 0; --i) mine->DeleteChild(i);
    return;
  }
  bool foreign = false;
  // A scene without a writer id of type long leaves foreign false, so in mode 2 without force it
  // keeps its settings.
  if (mode == 2 && scene->GetSafeType(A_SCENE, ScnF::WriterId) == DT_LONG) {
    int64_t writer = 0;
    scene->Get(DT_LONG, &writer, 8, A_SCENE, ScnF::WriterId);
    foreign = writer != InstallationId();
  }
  if (!(force || mode == 1 || foreign)) return;
  WFPreset* user = SettingsOf(WFSRC_USER, 1);
  // The scene's holder is created only when there is something to copy. Without user settings an
  // existing holder is emptied below, last child first so that the remaining indices stay valid.
  WFPreset* mine = SettingsOf(WFSRC_SCENE, user ? 0 : 1);
  if (!mine) return;
  if (user) {
    mine->CopyChildrenFrom(user, 1, 0);
  } else {
    for (int i = mine->ChildCount() - 1; i >= 0; --i) mine->DeleteChild(i);
  }
}

// ---- window states ----

VuCache TheVuCache;

namespace {
// One window that has opened its state. Kind and instance together give the name of its preset;
// the preset itself is looked up again at each use, so no pointer to it is kept here.
struct OpenState {
  HWND window;
  int kind, instance;
};
std::vector<OpenState>& OpenStates() {
  static std::vector<OpenState> states;
  return states;
}

// Kind 40079 with instance -2 gives the child name "40079.-2".
WFPreset* StatePreset(int kind, int instance, int noCreate) {
  if (!TheWFPStore || TheWFPStore->NSource() <= WFSRC_SCENE) return nullptr;
  WFPreset* settings = SettingsOf(WFSRC_SCENE, noCreate);
  Str name;
  name.Printf("%d.%d", kind, instance);
  return TheWFPStore->FindChild(settings, name, "WindowState", noCreate);
}

// Returns right after the erase, which shifts the later entries. One removal is enough because
// OpenWindowState calls this before it adds an entry, so a handle is listed at most once.
bool Forget(HWND window) {
  auto& states = OpenStates();
  for (size_t i = 0; i < states.size(); ++i) {
    if (states[i].window == window) {
      states.erase(states.begin() + static_cast<long>(i));
      return true;
    }
  }
  return false;
}
}  // namespace

VuState::~VuState() {
  if (opened) TheWFPStore->Accept("Window state");
}

// Inside someone else's transaction, or in no-undo mode, opened stays 0 and the destructor leaves
// accepting to whoever began it.
void VuState::Hold() {
  if (!TheWFPStore || TheWFPStore->holding || TheWFPStore->noUndo) return;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  opened = 1;
}

int VuState::GetInt(const char* name, int fallback) const {
  int v = fallback;
  if (preset) preset->GetInt(name, &v);
  return v;
}

POINT VuState::GetPoint(const char* name, POINT fallback) const {
  POINT pt = fallback;
  if (preset) preset->GetPnt(name, &pt);
  return pt;
}

void VuState::GetString(const char* name, Str* out) const {
  out->Empty();
  if (preset) preset->GetStr(name, out);
}

// A "placement" of another type counts as absent and leaves out untouched. The casts cut toward
// zero: 10.7 reads as 10 and -10.7 as -10.
bool VuState::GetPlacement(RECT* out) const {
  WFValue* v = preset ? preset->FindValuePtr("placement") : nullptr;
  if (!v || v->valuetype != WFVT_rect) return false;
  const double* r = v->Array();
  *out = RECT{static_cast<LONG>(r[0]), static_cast<LONG>(r[1]), static_cast<LONG>(r[2]),
              static_cast<LONG>(r[3])};
  return true;
}

int VuState::FindOrAddValue(const char* name, int type) {
  if (!preset) return -1;
  for (int i = 0; i < preset->ValueCount(); ++i) {
    WFValue* v = preset->Value(i);
    if (v->name && !strcmp(v->name, name) && v->valuetype == type) return i;
  }
  // Reached only when the search failed, so finding an existing value opens no transaction. The
  // caller must give the new value its type, or the next search for that type misses it and
  // appends another.
  Hold();
  WFValue* v = new WFValue;
  v->SetName(name);
  v->valuetype = WFVT_null;
  preset->AppendValue(v);
  return preset->ValueCount() - 1;
}

void VuState::SetPoint(const char* name, POINT pt) {
  if (!preset) return;
  Hold();
  const double xy[2] = {static_cast<double>(pt.x), static_cast<double>(pt.y)};
  preset->PutValue(WFValue::NewArray(WFVT_pnt, name, xy, 2));
}

void VuState::SetDouble(const char* name, double value) {
  if (!preset) return;
  Hold();
  preset->PutValue(WFValue::NewDbl(name, value));
}

void VuState::SetString(const char* name, const char* text) {
  if (!preset) return;
  Hold();
  preset->PutValue(WFValue::NewStr(name, text));
}

namespace {
// The first instance from -1 downwards that no other window holds open.
int FreeInstance(int kind, HWND window) {
  // With -1 and -2 held by other windows of the kind the result is -3. The window's own entry and
  // entries with a null window do not count as held.
  for (int instance = -1;; --instance) {
    bool held = false;
    for (const OpenState& s : OpenStates())
      held |= s.window && s.window != window && s.kind == kind && s.instance == instance;
    if (!held) return instance;
  }
}
}  // namespace

bool VuCache::OpenWindowState(VuCache*, VuState* state, int kind, int instance, int create,
                              HWND window) {
  if (instance < 0) instance = FreeInstance(kind, window);
  // Tried without creating first, so opening an existing state starts no transaction. Hold must
  // come before the MayCreate test, since creation needs an open transaction or no-undo mode.
  state->preset = StatePreset(kind, instance, 1);
  if (!state->preset && create) {
    state->Hold();
    if (TheWFPStore && TheWFPStore->MayCreate()) state->preset = StatePreset(kind, instance, 0);
  }
  if (!state->preset) return false;
  // Replaces the window's earlier entry only once a preset is there; a failed open keeps the old
  // entry.
  Forget(window);
  OpenStates().push_back({window, kind, instance});
  return true;
}

bool VuCache::SaveWindowState(VuCache*, VuState* state, HWND window) {
  for (const OpenState& s : OpenStates()) {
    if (s.window != window) continue;
    state->Hold();
    // Creates the preset again if it has gone since the window opened it, as when
    // ResetSceneViewportSettings emptied the holder.
    state->preset = StatePreset(s.kind, s.instance, 0);
    if (!state->preset) return false;
    RECT r;
    GetWindowRect(window, &r);
    const double box[4] = {double(r.left), double(r.top), double(r.right), double(r.bottom)};
    state->preset->PutValue(WFValue::NewArray(WFVT_rect, "placement", box, 4));
    return true;
  }
  return false;
}

bool VuCache::UpdateWindowState(VuCache*, VuState* state, HWND window) {
  for (const OpenState& s : OpenStates()) {
    // A null window is refused because entries opened with a null handle may be in the list.
    if (s.window != window || !window) continue;
    state->preset = StatePreset(s.kind, s.instance, 1);
    return state->preset != nullptr;
  }
  return false;
}

// There is no layout save yet to ask the open windows for their states, so
// a window gives its state as it closes.
void VuCache::CloseWindowState(VuCache*, HWND window) {
  for (const OpenState& s : OpenStates()) {
    if (s.window == window) {
      // SendMessage returns after the window has handled the message, so the entry is still listed
      // when the handler calls SaveWindowState. The break matters: the handler may change the
      // list, and the loop must not go on over it.
      SendMessage(window, kMsgSaveWindowState, 0, 0);
      break;
    }
  }
  Forget(window);
}
