// The lock-controls window's edits: the lock buttons, the copies of the
// solved path, field of view and distance into the seeds, the key steps
// and the spinner edit protocol. Every scene change is one named undo step.
#include <cmath>

#include "camview/camgroup.h"
#include "core/base/str.h"
#include "panels/lockctl.h"
#include "panels/lockctl_pvt.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "panels/spinal.h"
#include "ui/viewrefresh.h"

// Masks of single rows match one bit each. The group rows are their sums: position is 1 + 2 + 4 =
// 7, rotation is 8 + 16 + 32 = 56, and 63 covers both. The field-of-view and distance bits stay
// outside "All locks", so they have to be switched separately.
const LockBitRow kLockBits[] = {
    {IDC_LOCK_LR, 1, false, "Solver X-Axis Lock"},
    {IDC_LOCK_FB, 2, false, "Solver Y-Axis Lock"},
    {IDC_LOCK_UD, 4, false, "Solver Z-Axis Lock"},
    {IDC_LOCK_TILT, 8, false, "Solver Tilt-Axis Lock"},
    {IDC_LOCK_PAN, 16, false, "Solver Pan-Axis Lock"},
    {IDC_LOCK_ROLL, 32, false, "Solver Roll-Axis Lock"},
    {IDC_LOCK_FOV, 64, true, "Solver FOV-Axis Lock"},
    {IDC_LOCK_DIST, 128, false, "Solver Distance Lock"},
    {IDC_LOCK_ZWF, 512, false, "Solver Zero-Weight Frame"},
    {IDC_LOCK_POS, 7, false, "All Position locks"},
    {IDC_LOCK_ROT, 56, false, "All Rotation locks"},
    {IDC_LOCK_ALL, 63, false, "All locks"},
};
const int kLockBitCount = static_cast<int>(sizeof kLockBits / sizeof kLockBits[0]);

// Bit i of the mask selects weight channel i, so 0x38 writes channels 3, 4 and 5 in one edit. The
// first text names the undo step of a value edit, the second that of a key deletion.
const LockWeightRow kLockWeights[] = {
    {IDC_LOCK_LRWEIGHT, 0x01, "L/R Weight", "Deleted L/R Weight Key"},
    {IDC_LOCK_FBWEIGHT, 0x02, "F/B Weight", "Deleted F/B Weight Key"},
    {IDC_LOCK_UDWEIGHT, 0x04, "U/D Weight", "Deleted U/D Weight Key"},
    {IDC_LOCK_POSWEIGHT, 0x07, "Position Weight", "Deleted Position Weight Keys"},
    {IDC_LOCK_TILTWEIGHT, 0x08, "Tilt Weight", "Deleted Tilt Weight Key"},
    {IDC_LOCK_PANWEIGHT, 0x10, "Pan Weight", "Deleted Pan Weight Key"},
    {IDC_LOCK_ROLLWEIGHT, 0x20, "Roll Weight", "Deleted Roll Weight Key"},
    {IDC_LOCK_ROTWEIGHT, 0x38, "Rotation Weight", "Deleted Rotation Weight Keys"},
    {IDC_LOCK_ALLWEIGHT, 0x3f, "All Weights", "Deleted All Weight Keys"},
    {IDC_LOCK_FOVWEIGHT, 0x40, "Focal Weight", "Deleted FOV/FL Weight Key"},
    {IDC_LOCK_DISTWEIGHT, 0x80, "Distance Weight", "Deleted Distance Weight Key"},
};
const int kLockWeightCount = static_cast<int>(sizeof kLockWeights / sizeof kLockWeights[0]);

namespace {

constexpr int kKeyState = 2;
constexpr int kInterpolatedState = 1;
constexpr int kNewSeedKeyFlags = 0x3f3f;  // every channel linear and not keyed
// These two masks are the unions of the SeedNotKeyedBit flags: 0x100, 0x200 and 0x400 for
// position, 0x800, 0x1000 and 0x2000 for the angles. Y up only swaps two flags inside the position
// group, so the masks hold in each axis mode.
constexpr int kPositionNotKeyed = 0x700;
constexpr int kAngleNotKeyed = 0x3800;

bool ControlHeld() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }
bool ShiftHeld() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }
// How a right click deletes keys of an animated channel: every key (8),
// the keys from this frame on (4), or the key at this frame (0).
int DeleteMode() { return ControlHeld() ? 8 : ShiftHeld() ? 4 : 0; }

// Both ends are inclusive: the copy loops run up to and including last.
void ShotRange(QilI* s, ObjRef o, int* first, int* last) {
  const int shot = s->GetInt(A_OBJ, o.row, ObjF::Shot);
  *first = s->GetInt(A_SHOT, shot, ShotF::Start);
  *last = s->GetInt(A_SHOT, shot, ShotF::Stop);
}

// The field type is tested before the read; an object whose name is not a string gives an empty
// caption.
Str NameOf(QilI* s, ObjRef o) {
  Str name;
  if (s->GetSafeType(A_OBJ, o.row, ObjF::Name) == DT_STR) s->GetString(&name, A_OBJ, o.row, ObjF::Name);
  return name;
}

// Closes the undo step the caller opened with Begin, then redraws. Callers must have begun a step
// before they get here.
void Finish(QilI* s, const char* label) {
  s->Accept(label);
  UpdateAllViews(s, 0);
}

// --- lock buttons ---

void ToggleLockBits(QilI* s, ObjRef o, const LockBitRow& l, int code) {
  // The field-of-view lock is held on the root camera even when a moving object is examined, so
  // the word is read from and written to that camera.
  const ObjRef t = l.onCamera ? s->GetObjCamera(o) : o;
  const int f = s->currentFrame;
  s->Begin(QM_BEGIN_TAG);
  // The word packs two 12-bit sets: lock values in bits 0 to 11, and in bits 12 to 23 which of
  // them are keyed at this frame. For example 0x3005 unpacks to locks 5 and keys 3.
  const int w = LockWord(s, t, f), locks = w & 0xfff, keys = (w >> 12) & 0xfff;
  // The modifiers are tested before the notification code, so Ctrl and Shift clear keys on a left
  // click as well as on a right click.
  if (ControlHeld()) {
    s->ClearObjSoftLockKeys(t, 0, l.mask);
  } else if (ShiftHeld()) {
    s->ClearObjSoftLockKeys(t, f, l.mask);
  } else if (code != 0) {
    // A right click deletes the keys here: the bits take the carried value.
    s->SetObjSoftLockBits(t, f, locks, keys & ~l.mask);
  } else {
    // A group switches as one: off when any of its bits is on. For a single
    // bit this is a toggle.
    const int value = (locks & l.mask) ? locks & ~l.mask : locks | l.mask;
    // With the position mask 7, locks 2 become 0 and locks 0 become 7. Every bit of the group is
    // marked keyed, also those whose value did not change.
    s->SetObjSoftLockBits(t, f, value, keys | l.mask);
  }
  Finish(s, l.label);
}

// --- key steps ---

void StepToLockKey(QilI* s, ObjRef o, int step) {
  int first = 0, last = 0;
  ShotRange(s, o, &first, &last);
  const int end = step < 0 ? first : last;
  int f = s->currentFrame;
  // Only the side being stepped towards is tested. A frame beyond the opposite end can still step,
  // and walks back into the shot.
  if (step < 0 ? f <= end : f >= end) return;  // at the end, or outside the shot
  // The walk also stops at the shot's end when no key is found. In a shot of 0 to 100 with a
  // single key at 40, "next" goes from 10 to 40 and then from 40 to 100.
  for (f += step; f != end && !s->IsObjSoftLockKeyedAt(o, f); f += step) {
  }
  SetCurrentFrame(s, f);
  CenterAllCamViews(s);
  UpdateAllViews(s, 0);
}

// --- copies of the solved values into the seeds ---

enum GetWhat { kGetPath, kGetFov, kGetDistance };
enum GetScope { kGetFrame, kGetShot, kGetPlayback };

// One row per copy button. RunGet picks the copy from what and the frames from scope; a null
// question is allowed only for single-frame rows, since the other scopes show it in a message box.
struct GetRow {
  int id;
  GetWhat what;
  GetScope scope;
  const char* question;  // asked before a range copy
  const char* label;
};
const GetRow kGets[] = {
    {IDC_LOCK_PATHGET1, kGetPath, kGetFrame, nullptr, "Get 1f solved path and save as seed path"},
    {IDC_LOCK_PATHGET, kGetPath, kGetShot, "Get solved path and save as seed path?",
     "Get solved path and save as seed path"},
    {IDC_LOCK_PATHGETPB, kGetPath, kGetPlayback, "Get solved path and save as seed path?",
     "Get solved path and save as seed path"},
    {IDC_LOCK_FOVGET1, kGetFov, kGetFrame, nullptr, "Get 1f solved FOV and save as seed FOV"},
    {IDC_LOCK_FOVGET, kGetFov, kGetShot, "Get solved FOV and save as seed FOV?", "Get solved FOV and save as seed FOV"},
    {IDC_LOCK_FOVGETPB, kGetFov, kGetPlayback, "Get solved FOV and save as seed FOV?",
     "Get solved FOV and save as seed FOV"},
    {IDC_LOCK_DISTGET1, kGetDistance, kGetFrame, nullptr, "Get 1f solved distance and save as constraint"},
    {IDC_LOCK_DISTGET, kGetDistance, kGetShot, "Get solved distance and save as constraint?",
     "Get solved distance and save as constraint"},
    {IDC_LOCK_DISTGETPB, kGetDistance, kGetPlayback, "Get solved distance and save as constraint?",
     "Get solved distance and save as constraint"},
};

// Whether the list a solved read takes its entry from reaches the frame:
// reads past the end give the last entry, which is no value of this frame.
bool SolvedListReaches(QilI* s, ObjRef o, int solvedField, int seedField, int f) {
  // An empty solved list hands the limit over to the seed list, matching the solved-else-seed
  // read. With 50 solved and 100 seed entries, frame 60 is refused; with none solved, it is
  // accepted.
  const int solved = s->GetCount(A_OBJ, o.row, solvedField);
  return f < (solved > 0 ? solved : s->GetCount(A_OBJ, o.row, seedField));
}

// Each copy returns how many frames it keyed; with none the seed is left
// as it is, so the step records nothing.
int CopySolvedPath(QilI* s, ObjRef o, int first, int last) {
  int copied = 0;
  for (int f = first; f <= last; ++f) {
    HexKey k;
    if (!SolvedListReaches(s, o, ObjF::SolvedPath, ObjF::SeedPath, f)) continue;
    // Only frames with a key state are copied. Interpolated or unsolved frames are left out
    // instead of being turned into seed keys.
    if (s->GetObjPathKey(o, f, &k, kPathSolvedElseSeed) != kKeyState) continue;
    s->SetObjPathKey(o, f, &k, kPathSeed);
    ++copied;
  }
  // One interpolation pass after the loop is enough, as it has to see all the new keys; running it
  // per frame would repeat the work.
  if (copied) s->InterpolateObjPath(o, 1, 0);
  return copied;
}

// Takes the root camera, not the examined object: both the solved and the seed field of view are
// read and written there.
int CopySolvedFov(QilI* s, ObjRef camera, int first, int last) {
  int copied = 0;
  for (int f = first; f <= last; ++f) {
    double fov = 0;
    if (!SolvedListReaches(s, camera, ObjF::SolvedFov, ObjF::SeedFov, f)) continue;
    if (s->GetObjFOV(camera, f, &fov) != kKeyState) continue;
    s->SetObjSeedFOV(camera, f, kKeyState, fov);
    ++copied;
  }
  if (copied) s->InterpolateObjFOV(camera, 1, 0);
  return copied;
}

// A camera's distance from the origin, an object's from its camera.
int CopySolvedDistance(QilI* s, ObjRef o, ObjRef camera, int first, int last) {
  const bool isCamera = s->IsCamera(o);
  int copied = 0;
  for (int f = first; f <= last; ++f) {
    // c starts at zero and is filled only for a moving object, so the same subtraction gives a
    // camera its distance from the origin. An object at (3, 4, 12) with its camera at (0, 0, 0)
    // gets 13.
    HexKey k, c{};
    if (!SolvedListReaches(s, o, ObjF::SolvedPath, ObjF::SeedPath, f)) continue;
    if (s->GetObjPathKey(o, f, &k, kPathSolvedElseSeed) != kKeyState) continue;
    if (!isCamera) s->GetObjPathKey(camera, f, &c, kPathSolvedElseSeed);
    const double dx = k.x - c.x, dy = k.y - c.y, dz = k.z - c.z;
    s->SetObjDistanceConstraintKey(o, f, std::sqrt(dx * dx + dy * dy + dz * dz));
    ++copied;
  }
  return copied;
}

// The shot's frames, cut to the playback range when asked; false when
// nothing is left.
bool GetRange(QilI* s, ObjRef o, GetScope scope, int* first, int* last) {
  ShotRange(s, o, first, last);
  // A shot of 0 to 200 with playback 50 to 300 gives 50 to 200. Playback 300 to 400 gives 300 to
  // 200, which is empty and reported as false.
  if (scope == kGetPlayback) {
    if (s->playStart > *first) *first = s->playStart;
    if (s->playStop < *last) *last = s->playStop;
  }
  return *first <= *last;
}

void RunGet(QilI* s, ObjRef o, const GetRow& g) {
  const ObjRef camera = s->GetObjCamera(o);
  int first = s->currentFrame, last = first;
  if (g.scope != kGetFrame) {
    // The caption names the object whose seed will be overwritten, which for the field of view is
    // the camera.
    const Str caption = NameOf(s, g.what == kGetFov ? camera : o);
    if (MessageBox(s->mainWindow, g.question, caption.Text(), MB_OKCANCEL) == IDCANCEL) return;
    if (!GetRange(s, o, g.scope, &first, &last)) return;
  }
  // The step is opened only after the question and the range check, so declining or having no
  // frames in range leaves without touching the undo state.
  s->Begin(QM_BEGIN_TAG);
  if (g.what == kGetPath)
    CopySolvedPath(s, o, first, last);
  else if (g.what == kGetFov)
    CopySolvedFov(s, camera, first, last);
  else
    CopySolvedDistance(s, o, camera, first, last);
  Finish(s, g.label);
}

// --- spinner edits ---

const LockWeightRow* WeightRowOf(int id) {
  // Null means the id is no weight spinner; callers use this both as the test and as the lookup.
  for (const LockWeightRow& w : kLockWeights)
    if (w.id == id) return &w;
  return nullptr;
}

bool IsSeedFovSpinner(int id) { return id == IDC_LOCK_SEEDFOV || id == IDC_LOCK_SEEDFL; }
// The axis mode changes which flag an id maps to but not whether it has one, so mode 0 serves for
// this test.
bool IsSeedPathSpinner(int id) { return SeedNotKeyedBit(id, 0) != 0; }

bool KnownSpinner(int id) {
  return WeightRowOf(id) || id == IDC_LOCK_DISTVALUE || IsSeedPathSpinner(id) || IsSeedFovSpinner(id);
}

// Expects an id that passed KnownSpinner; the only one left for the default is the focal-length
// spinner.
const char* EndLabel(int id) {
  if (const LockWeightRow* w = WeightRowOf(id)) return w->label;
  switch (id) {
    case IDC_LOCK_DISTVALUE: return "Distance Value";
    case IDC_LOCK_SEEDX: return "L/R Value";
    case IDC_LOCK_SEEDY: return "F/B Value";
    case IDC_LOCK_SEEDZ: return "U/D Value";
    case IDC_LOCK_SEEDPAN: return "Pan Value";
    case IDC_LOCK_SEEDTILT: return "Tilt Value";
    case IDC_LOCK_SEEDROLL: return "Roll Value";
    case IDC_LOCK_SEEDFOV: return "Field of View";
    default: return "Focal Length";
  }
}

// The edited value keys its whole group (position or angles) at the frame.
void SetSeedValue(QilI* s, ObjRef o, int id, double v) {
  const int f = s->currentFrame, axes = LockAxisMode(s);
  // Starting from the existing entry keeps the values of the channels that are not being edited.
  HexKey k = SeedEntry(s, o, f);
  if (k.state != kKeyState) {
    // A new key starts with every channel not keyed, and the edited group's flags are cleared
    // below. A position edit therefore leaves 0x383f and an angle edit 0x073f, so the other group
    // is not keyed by accident.
    k.keyTypes = kNewSeedKeyFlags;
    k.state = kKeyState;
  }
  if (id == IDC_LOCK_SEEDX || id == IDC_LOCK_SEEDY || id == IDC_LOCK_SEEDZ) {
    // The edit goes through shown coordinates because a spinner need not match the internal axis
    // of the same letter. In axis mode 1, typing 5 into Z stores y = -5.
    double shown[3];
    PositionToShown(axes, k, shown);
    shown[id == IDC_LOCK_SEEDX ? 0 : id == IDC_LOCK_SEEDY ? 1 : 2] = v;
    ShownToPosition(axes, shown, &k);
    k.keyTypes &= ~kPositionNotKeyed;
  } else {
    (id == IDC_LOCK_SEEDTILT ? k.tilt : id == IDC_LOCK_SEEDPAN ? k.pan : k.roll) = v;
    k.keyTypes &= ~kAngleNotKeyed;
  }
  s->SetObjPathKey(o, f, &k, kPathSeed);
  s->InterpolateObjPath(o, 1, 0);
}

// Opens no undo step itself; LockSpinnerEdit has one open around the call.
void ApplySpinner(QilI* s, ObjRef o, int id, double v) {
  const int f = s->currentFrame;
  const ObjRef camera = s->GetObjCamera(o);
  if (const LockWeightRow* w = WeightRowOf(id)) {
    for (int c = 0; c < 8; ++c)
      if (w->channels & (1 << c)) s->SetObjSoftWeightKey(c, c == kFovWeightChannel ? camera : o, f, v);
    return;
  }
  if (id == IDC_LOCK_DISTVALUE) return s->SetObjDistanceConstraintKey(o, f, v);
  if (IsSeedPathSpinner(id)) return SetSeedValue(s, o, id, v);
  // Both field-of-view spinners store an angle in radians. A focal length is converted first:
  // width 36 and focal length 18 give 2 * atan(1), which is 90 degrees.
  const double fov = id == IDC_LOCK_SEEDFOV ? v : FovFromFocal(LockBackPlateWidth(s, camera), v);
  s->SetObjSeedFOV(camera, f, kKeyState, fov);
  s->InterpolateObjFOV(camera, 1, 0);
}

// Each branch opens and closes its own undo step. The modifier keys matter only for weights and
// the distance; seed path and field-of-view deletions act on the current frame alone.
void DeleteKeys(QilI* s, ObjRef o, int id) {
  const int f = s->currentFrame;
  const ObjRef camera = s->GetObjCamera(o);
  if (const LockWeightRow* w = WeightRowOf(id)) {
    s->Begin(QM_BEGIN_TAG);
    for (int c = 0; c < 8; ++c)
      if (w->channels & (1 << c)) s->DeleteObjSoftWeightKeys(c, c == kFovWeightChannel ? camera : o, f, DeleteMode());
    return Finish(s, w->deleted);
  }
  if (id == IDC_LOCK_DISTVALUE) {
    s->Begin(QM_BEGIN_TAG);
    s->DeleteObjDistanceConstraintKeys(o, f, DeleteMode());
    return Finish(s, "Deleted Distance Constraint Key");
  }
  if (IsSeedPathSpinner(id)) {
    s->Begin(QM_BEGIN_TAG);
    HexKey k = SeedEntry(s, o, f);
    // Only the clicked channel loses its key, unlike an edit, which keys the whole group. The axis
    // mode is needed here to pick the flag of the internal axis behind the shown one.
    k.keyTypes |= SeedNotKeyedBit(id, LockAxisMode(s));
    s->SetObjPathKey(o, f, &k, kPathSeed);
    s->InterpolateObjPath(o, 1, 0);
    return Finish(s, "Deleted seed path key");
  }
  double fov = 0;
  // Leaves before Begin when there is no key here, so no empty undo step appears.
  if (s->GetObjSeedFOV(camera, f, &fov) != kKeyState) return;
  s->Begin(QM_BEGIN_TAG);
  s->SetObjSeedFOV(camera, f, kInterpolatedState, fov);
  s->InterpolateObjFOV(camera, 1, 0);
  Finish(s, "Deleted FOV key");
}

}  // namespace

// --- shared reads ---

int LockWord(QilI* s, ObjRef o, int frame) {
  const int n = s->GetCount(A_OBJ, o.row, ObjF::SoftLocks);
  return frame >= 0 && frame < n ? s->GetInt(A_OBJ, o.row, ObjF::SoftLocks, frame) : 0;
}

// Every mode other than 1 and 2 falls back to 0, so the conversions below only have three cases to
// handle.
int LockAxisMode(QilI* s) {
  const int mode = s->GetInt(A_SCENE, ScnF::AxisMode);
  return mode == 1 || mode == 2 ? mode : 0;
}

HexKey SeedEntry(QilI* s, ObjRef o, int frame) {
  HexKey k{};
  s->GetObjPathKey(o, frame, &k, kPathSeed);
  return k;
}

// Shown X = x, Y = a y + b z, Z = a z + c y; Z up has a = 1, b = c = 0, the
// two Y-up modes a = 0, b = 1 and c = -1 (right-handed) or 1.
void PositionToShown(int axisMode, const HexKey& k, double shown[3]) {
  // For the position (1, 2, 3), mode 0 shows (1, 2, 3), mode 1 shows (1, 3, -2) and mode 2 shows
  // (1, 3, 2).
  const double a = axisMode == 0 ? 1 : 0, b = axisMode == 0 ? 0 : 1, c = axisMode == 1 ? -1 : axisMode == 2 ? 1 : 0;
  shown[0] = k.x;
  shown[1] = a * k.y + b * k.z;
  shown[2] = a * k.z + c * k.y;
}

void ShownToPosition(int axisMode, const double shown[3], HexKey* k) {
  // The inverse is the transpose, so b and c trade places compared with PositionToShown. Mode 1
  // turns (1, 3, -2) back into (1, 2, 3). Change both functions together.
  const double a = axisMode == 0 ? 1 : 0, b = axisMode == 0 ? 0 : 1, c = axisMode == 1 ? -1 : axisMode == 2 ? 1 : 0;
  k->x = shown[0];
  k->y = a * shown[1] + c * shown[2];
  k->z = a * shown[2] + b * shown[1];
}

// In Y up the shown Y is the internal z and the shown Z the internal y, so their two flags are
// exchanged.
int SeedNotKeyedBit(int id, int axisMode) {
  const bool yUp = axisMode != 0;
  switch (id) {
    case IDC_LOCK_SEEDX: return 0x100;
    case IDC_LOCK_SEEDY: return yUp ? 0x400 : 0x200;
    case IDC_LOCK_SEEDZ: return yUp ? 0x200 : 0x400;
    case IDC_LOCK_SEEDTILT: return 0x800;
    case IDC_LOCK_SEEDPAN: return 0x1000;
    case IDC_LOCK_SEEDROLL: return 0x2000;
    default: return 0;
  }
}

double FocalFromFov(double backPlateWidth, double fovRad) { return 0.5 * backPlateWidth / std::tan(fovRad / 2); }
double FovFromFocal(double backPlateWidth, double focal) { return 2 * std::atan(0.5 * backPlateWidth / focal); }

double LockBackPlateWidth(QilI* s, ObjRef camera) {
  return s->GetShotBackPlateWidth(s->GetInt(A_OBJ, camera.row, ObjF::Shot));
}

// --- entry points ---

void LockCommand(QilI* s, HWND, int id, int code) {
  const ObjRef o = GetExaminedObject(s);
  // Every command needs an examined object whose row still exists, including the display toggle
  // that does not use it.
  if (!o.Ok() || o.row >= s->GetCount(A_OBJ)) return;
  for (int i = 0; i < kLockBitCount; ++i)
    if (kLockBits[i].id == id) return ToggleLockBits(s, o, kLockBits[i], code);
  for (const GetRow& g : kGets)
    if (g.id == id) return RunGet(s, o, g);
  switch (id) {
    case IDC_LOCK_SHOW:
      // A display switch, changed outside any undo step.
      s->showSeedPath = !s->showSeedPath;
      UpdateAllViews(s, 0);
      return;
    case IDC_LOCK_PREVKEY: return StepToLockKey(s, o, -1);
    case IDC_LOCK_NEXTKEY: return StepToLockKey(s, o, 1);
    default: return;
  }
}

void LockSpinnerEdit(QilI* s, HWND hwnd, WPARAM wParam) {
  const int id = LOWORD(wParam);
  // The low word is the control id and the bits above it are event flags. They are tested one by
  // one, so a single message may carry several, handled in the order begin, change, end, cancel,
  // key click.
  const WPARAM flags = wParam & ~WPARAM{0xFFFF};
  const ObjRef o = GetExaminedObject(s);
  if (!o.Ok() || o.row >= s->GetCount(A_OBJ) || !KnownSpinner(id)) return;
  const bool spinal = IsSeedFovSpinner(id);
  if (flags & SPN_DRAGBEGIN) {
    s->solverDragSpinner = id;
    s->Begin(QM_BEGIN_TAG);
    if (spinal) SpinalBegin(s, kSpinalSeedFov);
  }
  if (flags & SPN_CHANGED) {
    // Each change applies to the scene as it was before the drag.
    if (s->holding) s->Cancel();
    // Dragging from 10 through 12 to 15 thus applies 15 to the original scene, and one undo
    // returns to 10.
    s->Begin(QM_BEGIN_TAG);
    if (Spinner* sp = SpinnerOf(GetDlgItem(hwnd, id))) ApplySpinner(s, o, id, sp->value);
    if (spinal) SpinalDrag(s);
  }
  if (flags & SPN_DRAGEND) {
    if (spinal) SpinalRelease(s);
    // Accept needs an open step, and holding tells whether there is one. The solver drag is
    // released first so that its results belong to the same step.
    if (s->holding) s->Accept(EndLabel(id));
    s->solverDragSpinner = 0;
  }
  if (flags & SPN_DRAGCANCEL) {
    if (spinal) SpinalCancel(s);
    if (s->holding) s->Cancel();
    s->solverDragSpinner = 0;
    // The controls still show the dragged value, so they are reloaded from the restored scene.
    RefreshLockControls(s, hwnd);
  }
  if (flags & SPN_KEYCLICK) DeleteKeys(s, o, id);
  UpdateAllViews(s, 0);
}
