/*
 * Keeps the state of one 3-D view: building it, restoring and saving its settings, the frame it
 * shows, its mouse mode and its camera lock. The constructor sets starting values and LoadSettings
 * then replaces them from the view state, under the same keys SaveSettings writes. Objects are
 * stored there by id but held in the view as row numbers, so both directions translate. A freeze
 * frame of 0 or more keeps frame changes inside this view; otherwise they go to the scene. While
 * an object is locked, SyncToLockedCamera copies its camera over the view's own.
 */
#include "persp/perspect.h"
#include "persp/perspbars.h"
#include "persp/perspsample.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "core/analyticsfields.h"
#include "core/base/assert.h"
#include "persp/permodes.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfpreset.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "ui/analytics.h"
#include "ui/oglmovable.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

constexpr UINT kRedrawNow = 385;  // invalidate, all children, update now
constexpr int kLineIndexCount = 4096;
constexpr double kPi = 3.14159265358979323846;

// Bits of the scene's viewFlags that give new views their defaults.
constexpr unsigned kFlagSolid = 1u << 4, kFlagImage = 1u << 9, kFlagOutline = 1u << 20, kFlagToon = 1u << 21;

bool ObjectRow(QilI* scene, int row) { return row >= 0 && row < scene->GetSafeCount(A_OBJ); }

// Gives 0 for a row out of range or without a 64-bit id, so a view with no locked or grid object
// saves 0.
int64_t ObjectRuid(QilI* scene, int row) {
  if (!ObjectRow(scene, row) || scene->GetSafeType(A_OBJ, row, ObjF::UniqueId) != DT_LONG) return 0;
  int64_t id = 0;
  scene->Get(DT_LONG, &id, 8, A_OBJ, row, ObjF::UniqueId);
  return id;
}

// The reverse of ObjectRuid at load time: the id is looked up afresh, so the reference survives a
// change of row order. A missing key or an empty object table gives -1, meaning no object.
int ObjectOfRuid(QilI* scene, const VuState* state, const char* key) {
  int64_t id = 0;
  if (!state->GetI64(key, &id, 0) || scene->GetSafeCount(A_OBJ) <= 0) return -1;
  return FindRowByRuid(scene, id, A_OBJ, ObjF::UniqueId);
}

// The integer switches of the saved settings, in their saving order after
// the grid values.
struct Switch {
  const char* key;
  int Perspect::*member;
};
// LoadSettings and SaveSettings both walk this table, so one entry here makes a switch persistent.
// It also needs a value in SwitchDefaults, because loading passes the member's current value as
// the default.
const Switch kSwitches[] = {
    {"show_grid", &Perspect::showGrid},
    {"show_pins_as_lines", &Perspect::showPinsAsLines},
    {"show_handles", &Perspect::showHandles},
    {"show_bones", &Perspect::showBones},
    {"show_wedge", &Perspect::showWedge},
    {"show_rotomask", &Perspect::showRotoMask},
    {"show_only_locked", &Perspect::showOnlyLocked},
    {"show_solid", &Perspect::showSolid},
    {"isolate_layer", &Perspect::isolateLayer},
    {"isolate_rgb", &Perspect::isolateRGB},
    {"outline_solid", &Perspect::outlineSolid},
    {"toon_view", &Perspect::toonView},
    {"lightwire", &Perspect::lightWire},
    {"occludewire", &Perspect::occludeWire},
    {"show_image", &Perspect::showImage},
    {"show_horizon", &Perspect::showHorizon},
    {"lock_pos_only", &Perspect::lockPosOnly},
    {"nav_modifier", &Perspect::navModifier},
    {"panToFollow", &Perspect::panToFollow},
    {"show_stereo", &Perspect::showStereo},
};

// The defaults of the switches for a view of this scene, read at creation.
void SwitchDefaults(QilI* scene, Perspect* v) {
  // The preferences and flag bits are reduced to 0 or 1 here, so a set bit such as 1 << 9 is held
  // as 1.
  const unsigned flags = scene->viewFlags;
  v->showGrid = 1;
  v->showPinsAsLines = PrefInt(kPrefShowLinePins) != 0;
  v->showHandles = v->showBones = v->showWedge = 1;
  v->showRotoMask = v->showOnlyLocked = v->isolateLayer = v->isolateRGB = 0;
  v->showSolid = (flags & kFlagSolid) != 0;
  v->outlineSolid = (flags & kFlagOutline) != 0;
  v->toonView = (flags & kFlagToon) != 0;
  v->lightWire = PrefInt(kPrefLightWire) != 0;
  v->occludeWire = 0;
  v->showImage = (flags & kFlagImage) != 0;
  v->showHorizon = PrefInt(kPrefHorizon) != 0;
  v->lockPosOnly = v->navModifier = 0;
  v->panToFollow = scene->ui.panToFollow;
  v->showStereo = 0;
}

}  // namespace

int PerspMayaNav() { return PrefInt(kPrefMayaNav); }

int64_t PerspClockNow() {
  // The monotonic clock is unaffected by changes to the wall time, so differences between two
  // readings are real durations.
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // The seconds are widened before the multiplication so that it is done in 64 bits: 2 s and
  // 500000000 ns give 2500000000.
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double PerspClockSeconds(int64_t from, int64_t to) { return static_cast<double>(to - from) * 1e-9; }

Perspect::Perspect(HWND hwnd, QilI* s, int kind, Perspect* source)
    : scene(s), sourceView(source), window(hwnd) {
  // Panes 13 to 16 become instances 0 to 3 and floating windows 17 to 20 become 4 to 7, which
  // keeps their view states apart.
  paneInstance = kind - 13;
  isFloating = kind >= 17 && hwnd ? 1 : 0;
  modeSwitchTime = PerspClockNow();
  activeMode = PerspectModeAt(kNavRow);
  // With the preference off, the widths keep their member defaults of 0 and 1.
  if (PrefInt(kPrefAntiAliasPersp)) {
    aaLineWidth = static_cast<float>(PrefDouble(kPrefAALineWidth));
    wireLineWidth = static_cast<float>(PrefDouble(kPrefAAWireWidth));
  }
  lineIndexBuffer.assign(kLineIndexCount, 0);
  VuState state;
  if (hwnd)
    VuCache::OpenWindowState(&TheVuCache, &state, kPerspectMenuId, paneInstance, isFloating, hwnd);
  else
    VuCache::ExamineWindowState(&TheVuCache, &state, kPerspectMenuId, paneInstance, nullptr);
  LoadSettings(&state);
  // GetSubMenu returns a handle that still belongs to the scene's menu, so the view must not
  // destroy it.
  if (scene->rightClickMenus) viewMenu = GetSubMenu(scene->rightClickMenus, kPopupPerspect);
  state.End();
}

Perspect::~Perspect() {
  // The shadow frame buffer goes with the GL resources at WM_DESTROY.
  if (shadowFbo) AssertFailAt("!shadoFBO", __FILE__, __LINE__);
  delete toolbarSettings;
  delete toolbars;  // a view without a window keeps the set it was given
  FreePerspectToolbarModes(this);
}

// Frame 0 is a valid freeze frame; only a negative value means that the view follows the scene.
int Perspect::ViewFrame() { return freezeFrame >= 0 ? freezeFrame : scene->currentFrame; }
int Perspect::GetFrame() { return ViewFrame(); }

int Perspect::GetSubframeFOV(int object, int frame, double* out) {
  // The leading :: is required: without it the name would resolve to this member, which takes
  // different arguments.
  return ::GetSubframeFOV(scene, subframeOffset, object, frame, out);
}
int Perspect::GetSubframePose(int object, int frame, Transform* pose) {
  return ::GetSubframePose(scene, subframeOffset, object, frame, pose);
}
void Perspect::GetSubframeMeshTransform(int mesh, int frame, Transform* out) {
  ::GetSubframeMeshTransform(scene, subframeOffset, mesh, frame, out);
}

// A frozen view moves only its own frame and leaves the scene's current frame alone. Refresh makes
// the same distinction, repainting one view or all of them.
void Perspect::SetFrame(int frame) {
  if (freezeFrame >= 0)
    freezeFrame = frame;
  else
    SetCurrentFrame(scene, frame);
}

void Perspect::Refresh() {
  if (freezeFrame >= 0)
    Redraw();
  else
    UpdateAllViews(scene, 0);
}

void Perspect::Redraw() {
  if (window) RedrawWindow(window, nullptr, nullptr, kRedrawNow);
}

void Perspect::LoadSettings(VuState* st) {
  // Navigation is set first so that it remains when the stored mode name is missing or matches no
  // mode.
  activeMode = PerspectModeAt(kNavRow);
  Str name;
  int which = 0;
  if (st->GetString("actPMode", &name, "Navigate")) {
    st->GetInt("actWhich", &which, 0);
    if (PerspectMode* m = FindPerspectMode(name.Text(), which)) activeMode = m;
  }
  st->GetInt("lockFrame", &freezeFrame, -1);
  lockObject = ObjectOfRuid(scene, st, "lockObj_ruid");
  st->GetInt("lockToHost", &lockToHost, PrefInt(kPrefLockToHost) != 0);
  st->GetI64("restoreLockRUID", &restoreLockRuid, 0);
  // Three axes, then the position: right is +X, up is +Z and backward is -Y, so the camera stands
  // at (0, -100, 10) and looks along +Y.
  static const double kHome[12] = {1, 0, 0, 0, 0, 1, 0, -1, 0, 0, -100, 10};
  st->GetXform("vuloc", viewLocation, kHome);
  // The preference is in degrees but the member is in radians: 45 becomes about 0.785.
  st->GetDouble("vufov", &fov, PrefDouble(kPrefPerspectFOV) * kPi / 180);
  st->GetDoublePoint("peroffset", &offset2D[0], &offset2D[1], 0, 0);
  st->GetDouble("perzoom", &zoom2D, 1);
  st->GetInt("grid_mode", &gridMode, 0);
  st->GetDouble("grid_pos", &gridPos, 0);
  gridObject = ObjectOfRuid(scene, st, "gridObj_ruid");
  // Must run before the loop below, which uses each member's present value as the default for a
  // key that is absent.
  SwitchDefaults(scene, this);
  for (const Switch& s : kSwitches) st->GetInt(s.key, &(this->*s.member), this->*s.member);
  if (st->preset) OGLMovableBars::ReadSettings(st->preset, &toolbarSettings);
}

void Perspect::SaveSettings(VuState* st) {
  st->SetString("actPMode", activeMode ? activeMode->GetName() : "Navigate");
  st->SetInt("actWhich", activeMode ? activeMode->GetWhich() : 0);
  st->SetInt("lockFrame", freezeFrame);
  st->SetI64("lockObj_ruid", ObjectRuid(scene, lockObject));
  st->SetInt("lockToHost", lockToHost);
  st->SetI64("restoreLockRUID", restoreLockRuid);
  st->SetXform("vuloc", viewLocation);
  st->SetDouble("vufov", fov);
  st->SetDoublePoint("peroffset", offset2D[0], offset2D[1]);
  st->SetDouble("perzoom", zoom2D);
  st->SetInt("grid_mode", gridMode);
  st->SetDouble("grid_pos", gridPos);
  st->SetI64("gridObj_ruid", ObjectRuid(scene, gridObject));
  for (const Switch& s : kSwitches) st->SetInt(s.key, this->*s.member);
  // The live toolbars are written into toolbarSettings first, then that goes to the preset.
  // Without live toolbars, the settings read at load are stored again.
  if (toolbars) OGLMovableBars::SaveSettings(toolbars, &toolbarSettings);
  if (st->preset && toolbarSettings) OGLMovableBars::StoreSettings(toolbarSettings, st->preset);
}

// Choosing the mode that is already active writes no record and leaves its start time running, but
// still updates the buttons and repaints.
PerspectMode* Perspect::SetMode(PerspectMode* mode) {
  PerspectMode* previous = activeMode;
  if (mode != previous) {
    const int64_t now = PerspClockNow();
    AnalyticsFields fields;
    fields.Add("Mode", previous ? previous->GetName() : "(none)");
    fields.Add("DurationSec", "%.1lf", PerspClockSeconds(modeSwitchTime, now));
    fields.Add("NextMode", mode ? mode->GetName() : "(none)");
    // The recorder keeps the record locally; it is sent only with consent.
    Analytics::Write(&TheAnalytics, "PerspectMode", fields, nullptr);
    modeSwitchTime = now;
  }
  activeMode = mode;
  UpdateToolbarStates();
  Redraw();
  return previous;
}

// A row that does not exist releases the lock. The id of the last locked object stays in
// restoreLockRuid either way, so the lock can be found again.
void Perspect::SetLockObject(int object) {
  if (ObjectRow(scene, object)) {
    lockObject = object;
    restoreLockRuid = ObjectRuid(scene, object);
    // Following the host must end here, or the next SyncToLockedCamera would move the lock back to
    // the active object.
    if (object != scene->activeObject.row) lockToHost = 0;
    if (PrefInt(kPrefAutoPosOnly)) {
      const int shot = scene->GetSafeType(A_OBJ, object, ObjF::Shot) == DT_INT ? scene->GetInt(A_OBJ, object, ObjF::Shot) : -1;
      // The shot row is checked before it is read. Only the lowest bit counts: a mode of 3 turns
      // position-only on, 2 turns it off. Without a usable shot, lockPosOnly keeps its value.
      if (shot >= 0 && shot < scene->GetSafeCount(A_SHOT) && scene->GetSafeType(A_SHOT, shot, ShotF::VrMode) == DT_INT)
        lockPosOnly = scene->GetInt(A_SHOT, shot, ShotF::VrMode) & 1;
    }
    return;
  }
  if (ObjectRow(scene, lockObject)) restoreLockRuid = ObjectRuid(scene, lockObject);
  lockObject = -1;
}

void Perspect::SyncToLockedCamera() {
  const int frame = ViewFrame();
  if (lockObject < 0) return;
  if (lockToHost && scene->activeObject.row != lockObject) {
    // The active row may be negative, which releases the lock here while restoreLockRuid keeps the
    // former object's id.
    lockObject = scene->activeObject.row;
    if (lockObject < 0) return;
    restoreLockRuid = ObjectRuid(scene, lockObject);
  }
  // LockedCamera needs an existing row, so a lock beyond the end of the object table stops here.
  if (lockObject >= scene->GetSafeCount(A_OBJ)) return;
  Transform pose;
  const int camera = LockedCamera();
  GetSubframePose(camera, frame, &pose);
  // Elements 9 to 11 are the position. Copying only those leaves the view's own orientation and
  // field of view as the user set them.
  if (lockPosOnly) {
    std::copy(pose.m + 9, pose.m + 12, viewLocation + 9);
  } else {
    std::copy(pose.m, pose.m + 12, viewLocation);
    GetSubframeFOV(camera, frame, &fov);
  }
}
