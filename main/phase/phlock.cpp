// The kinds that change an object's path locks over a frame range: path
// locks per axis, their type (hard or as the Solver Locking panel says),
// and a camera's hold frames.
#include "phase/phkinds.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// SoftAnyLockFold shifts by 12 because this mask is twelve bits wide. A wider mask would make its
// two halves overlap.
constexpr int kLockBits = 0xFFF;  // the axis bits and the hold flag
// The flag lies just above the eight axis bits 0 to 7. An AxisMask is at most 0xFF, so the
// path-lock kinds never touch holds, and HoldAdjPhase touches nothing else.
constexpr int kHoldBit = 0x100;

// Parameters of the two path-lock kinds: axis a (X, Y, Z, tilt, pan, roll,
// FOV, distance) is parameter a + 1 and lock bit 1 << a.
enum LockParam { kMode = 0, kFirstAxis = 1, kAxes = 8, kStart = 9, kStop = 10, kSolveToSeed = 11 };

constexpr const char* kPathGroup = "Change Path Lock Phase";
// Rows stand in the order of the panel, not of the parameters; the second column, 256 plus the
// parameter number, ties them together, so 265 is kStart. Button rows have -1 there, and their "0"
// and "1" match the numbers OnParamButton tells apart.
const ParamDef kChgPathLockDefs[] = {
    {13, PhzF::Target, "object", "both", "Object", "0", "Change path locks on this object", kPathGroup},
    {12, 256, "mode", "0=Clear|Add|Restore", "Mode", "1",
     "What to do to the path locks. If restoring, they come from the overall scene", kPathGroup},
    {10, -1, "getf0", "0", "Set 'in' frame", "", "Store the current frame# as the starting frame", kPathGroup},
    {4, 265, "start", "0 2000000000", "Start Frame", "0", "Starting frame of the region to be set or added", kPathGroup},
    {4, 266, "stop", "0 2000000000", "End Frame", "0", "Ending frame of the region to be set or added", kPathGroup},
    {10, -1, "getf1", "1", "Set 'out' frame", "", "Store the current frame# as the ending frame", kPathGroup},
    {7, 267, "solve2seed", "", "Solve to Seed", "0",
     "Copy the solved path to the seed path for these frames, to serve as the lock path", kPathGroup},
    {7, 257, "xpos", "", "X Axis", "0", "Suppress or reintroduce X constraint", kPathGroup},
    {7, 258, "ypos", "", "Y Axis", "0", "Suppress or reintroduce Y constraint", kPathGroup},
    {7, 259, "zpos", "", "Z Axis", "0", "Suppress or reintroduce Z constraint", kPathGroup},
    {7, 260, "tilt", "", "Tilt Axis", "0", "Suppress or reintroduce TILT constraint", kPathGroup},
    {7, 261, "pan", "", "Pan Axis", "0", "Suppress or reintroduce PAN constraint", kPathGroup},
    {7, 262, "roll", "", "Roll Axis", "0", "Suppress or reintroduce ROLL constraint", kPathGroup},
    {7, 263, "fov", "", "FOV", "0", "Suppress or reintroduce FOV constraint. CAMERAS only!", kPathGroup},
    {7, 264, "distance", "", "Object Distance", "0", "Suppress or reintroduce object distance constraint",
     kPathGroup},
};

constexpr const char* kTypeGroup = "Path Lock Type Phase";
// Frames and axes use the same parameter numbers as in kChgPathLockDefs, which lets PathLockKind
// serve both tables. Parameter 11 does not exist here.
const ParamDef kPathLockTypeDefs[] = {
    {13, PhzF::Target, "object", "both", "Object", "0", "Change path locks on this object", kTypeGroup},
    {12, 256, "mode", "0=Make Hard Lock|Restore", "Mode", "0",
     "What to do to the path locks. Either force them to be hard, or if being restored, they are restored to what "
     "is called for from the Solver Locking panel.",
     kTypeGroup},
    {10, -1, "getf0", "0", "Set 'in' frame", "", "Store the current frame# as the starting frame", kTypeGroup},
    {4, 265, "start", "0 2000000000", "Start Frame", "0", "Starting frame of the region to be set or added", kTypeGroup},
    {4, 266, "stop", "0 2000000000", "End Frame", "0", "Ending frame of the region to be set or added", kTypeGroup},
    {10, -1, "getf1", "1", "Set 'out' frame", "", "Store the current frame# as the ending frame", kTypeGroup},
    {7, 257, "xpos", "", "X Axis", "0", "Suppress or reintroduce X constraint", kTypeGroup},
    {7, 258, "ypos", "", "Y Axis", "0", "Suppress or reintroduce Y constraint", kTypeGroup},
    {7, 259, "zpos", "", "Z Axis", "0", "Suppress or reintroduce Z constraint", kTypeGroup},
    {7, 260, "tilt", "", "Tilt Axis", "0", "Suppress or reintroduce TILT constraint", kTypeGroup},
    {7, 261, "pan", "", "Pan Axis", "0", "Suppress or reintroduce PAN constraint", kTypeGroup},
    {7, 262, "roll", "", "Roll Axis", "0", "Suppress or reintroduce ROLL constraint", kTypeGroup},
    {7, 263, "fov", "", "FOV", "0", "Suppress or reintroduce FOV constraint. CAMERAS only!", kTypeGroup},
    {7, 264, "distance", "", "Object Distance", "0", "Suppress or reintroduce object distance constraint",
     kTypeGroup},
};

constexpr const char* kHoldGroup = "Hold Adjustment Phase";
// The range is in parameters 1 and 2 here, not 9 and 10, so this kind needs its own enum and
// cannot use the LockParam numbers.
const ParamDef kHoldAdjDefs[] = {
    {13, PhzF::Target, "camera", "cam", "Camera", "0", "Change the hold channel of this camera", kHoldGroup},
    {12, 256, "mode", "0=Clear|Add|Restore", "Mode", "1",
     "Add to, or clear, holds over the specified frames. Restore sets the hold channel to the main scene's version.",
     kHoldGroup},
    {10, -1, "getf0", "0", "Set 'in' frame", "", "Store the current frame# as the starting frame", kHoldGroup},
    {4, 257, "start", "0 2000000000", "Start Frame", "0", "Starting frame of the region to be set or added", kHoldGroup},
    {4, 258, "stop", "0 2000000000", "End Frame", "0", "Ending frame of the region to be set or added", kHoldGroup},
    {10, -1, "getf1", "1", "Set 'out' frame", "", "Store the current frame# as the ending frame", kHoldGroup},
};

// Bits `mask` cleared (mode 0), set (1) or taken from the regular scene's
// (2); any other stored mode leaves the incoming bits.
int ChangeBits(int in, int mask, int mode, int main) {
  // With in = 0x105 and mask = 0x007, clearing gives 0x100 and adding gives 0x107. Restoring from
  // a scene value of 0x002 gives 0x102. Bits outside the mask survive in every mode.
  switch (mode) {
    case 0: return in & ~mask;
    case 1: return in | mask;
    case 2: return (main & mask) | (in & ~mask);
    default: return in;
  }
}

// The bits locked on some frame of the target's shot, and above them,
// shifted by 12, those locked on some frames but not all.
int SoftAnyLockFold(KindPhase* phase, const ObjRef* obj, int shot) {
  // The questions go to the phase itself, not to its input, so the fold sees the bits after the
  // phase's own change.
  const int s = phase->GetShotStart(shot), e = phase->GetShotStop(shot);
  int any = phase->GetSoftLockBits(obj, s) & kLockBits, all = any;
  // With a single frame nothing can be locked on only part of the shot, so the upper half stays 0.
  if (e <= s) return any;
  for (int f = s + 1; f <= e; ++f) {
    const int b = phase->GetSoftLockBits(obj, f) & kLockBits;
    any |= b;
    all &= b;
  }
  // A bit in `any` but not in `all` was missing on some frame. Three frames with bits 3, 1 and 1
  // give any = 3 and all = 1, so the result is 0x2003: two axes locked somewhere, the second only
  // partly.
  return any | ((any ^ all) << 12);
}

// What the two path-lock kinds share: the table of the axis mode, the
// range buttons, the start of InitParams and the mask of checked axes.
class PathLockKind : public KindPhase {
 public:
  using KindPhase::KindPhase;
  // Every button other than 0 sets the end frame.
  void OnParamButton(int button) override { SetFrameFromCurrent(button == 0 ? kStart : kStop); }
  int GetParamTable(const ParamDef** out, int axisMode) override {
    *out = Tables().Get(axisMode);
    return Count();
  }

 protected:
  // The tables come from the derived kind because the two differ in rows and texts. They must
  // outlive the call, since GetParamTable hands out a pointer into them.
  virtual const AxisSwappedTable& Tables() = 0;
  virtual int Count() = 0;
  // Each derived InitParams calls this first and then adds what is its own. The caller gives the
  // starting mode because the numbers differ in meaning: 1 is Add in one kind and Restore in the
  // other.
  void InitLockParams(int mode) {
    StartInit();
    const ObjRef active = ActiveObject();
    SetTargetObject(&active);
    SetParamInt(kMode, mode);
    // The comparison stores 1 for X, Y and Z and 0 for the angles, the FOV and the distance.
    for (int a = 0; a < kAxes; ++a) SetParamInt(kFirstAxis + a, a < 3);
    const int shot = ActiveShot();
    // The shot is that of the active object, and its range is copied once. Without a shot both
    // frames are 0.
    SetParamInt(kStart, shot >= 0 ? scene->GetInt(A_SHOT, shot, ShotF::Start) : 0);
    SetParamInt(kStop, shot >= 0 ? scene->GetInt(A_SHOT, shot, ShotF::Stop) : 0);
  }
  // Turns the check boxes into lock bits: X, Z and pan checked give 1 + 4 + 16 = 21.
  int AxisMask() {
    int h = 0;
    for (int a = 0; a < kAxes; ++a)
      if (GetParamInt(kFirstAxis + a)) h |= 1 << a;
    return h;
  }
  // The test each change starts with. Where it fails, the input's answer must be returned
  // untouched.
  bool Applies(const ObjRef* obj, int f) { return IsTarget(obj) && InRange(f, kStart, kStop); }
};

class ChgPathLockPhase : public PathLockKind {
 public:
  using PathLockKind::PathLockKind;
  int GetKind() override { return 9; }
  void GetTitle(Str* out) override {
    // Without a row there are no parameters to read, so the catalogue's title has to do. With a
    // row whose mode is outside the list, *out is left as the caller passed it.
    if (row < 0) return KindPhase::GetTitle(out);
    static const char* const kTitles[] = {"Clear Path Locks", "Add Path Locks", "Restore Path Locks"};
    const int mode = GetParamInt(kMode);
    if (mode >= 0 && mode <= 2) out->Set(kTitles[mode]);
  }
  void InitParams() override {
    InitLockParams(1);
    SetParamInt(kSolveToSeed, 0);
  }
  // kSolveToSeed is number 11, so a row with eleven parameters or fewer lacks it. It is added as
  // 0, with which GetPathKey passes the seed path on unchanged.
  int UpgradeParams() override {
    if (ParamCount() > kSolveToSeed) return 0;
    SetParamInt(kSolveToSeed, 0);
    return 1;
  }

  // Applies keeps the change to the target and the range. The regular scene is asked only in
  // Restore, the one mode in which ChangeBits looks at its last argument.
  int GetSoftLockBits(const ObjRef* obj, int f) override {
    const int r = input->GetSoftLockBits(obj, f);
    if (!Applies(obj, f)) return r;
    const int mode = GetParamInt(kMode);
    return ChangeBits(r, AxisMask(), mode, mode == 2 ? LeafPhase(scene).GetSoftLockBits(obj, f) : 0);
  }
  // For the target the input's summary cannot be passed on: the range may cover part of the shot
  // and turn a full lock into a partial one, so every frame is folded again.
  int GetSoftAnyLock(const ObjRef* obj) override {
    return IsTarget(obj) ? SoftAnyLockFold(this, obj, TargetShot()) : input->GetSoftAnyLock(obj);
  }

  // With "Solve to Seed" the seed (lock) path of the range is the solved
  // path (Add) or the regular scene's seed path (Restore).
  int GetPathKey(const ObjRef* obj, int f, HexKey* out, int which) override {
    // The seed can also be reached indirectly: a request for "solved, else seed" falls back to it
    // when the object has no solved path. Without the second half the lock path would be missed in
    // that case.
    const bool seedAsked = which == kPathSeed || (which == kPathSolvedElseSeed && !HasPath(obj, false));
    if (!seedAsked) return BasePhase::GetPathKey(obj, f, out, which);
    const int mode = GetParamInt(kMode);
    if (Applies(obj, f) && GetParamInt(kSolveToSeed)) {
      if (mode == 2) return LeafPhase(scene).GetPathKey(obj, f, out, kPathSeed);
      // The base class is named explicitly because a plain call would come back into this
      // override. The request is for the solved path, so what is returned as the seed is the
      // solution itself.
      if (mode == 1) return BasePhase::GetPathKey(obj, f, out, kPathSolved);
    }
    // Reached for other objects, frames outside the range, mode Clear and an unchecked box. The
    // request goes on as it came, so the input makes its own choice between solved and seed.
    return input->GetPathKey(obj, f, out, which);
  }

 protected:
  const AxisSwappedTable& Tables() override {
    // Built at the first call and shared by all objects of the kind. AxisSwappedTable has room for
    // 24 records, which these 15 must not outgrow.
    static const AxisSwappedTable tables(kChgPathLockDefs, Count());
    return tables;
  }
  int Count() override { return static_cast<int>(sizeof kChgPathLockDefs / sizeof kChgPathLockDefs[0]); }
};

class PathLockTypePhase : public PathLockKind {
 public:
  using PathLockKind::PathLockKind;
  int GetKind() override { return 30; }
  void GetTitle(Str* out) override {
    // As in ChgPathLockPhase, the catalogue answers when there is no row, and a mode outside the
    // list leaves *out alone.
    if (row < 0) return KindPhase::GetTitle(out);
    const int mode = GetParamInt(kMode);
    if (mode == 0) out->Set("To Hard Locks");
    if (mode == 1) out->Set("Restore Lock Type");
  }
  void InitParams() override { InitLockParams(0); }

  double GetSoftWeightAt(int axis, const ObjRef* obj, int f) override {
    const double w = input->GetSoftWeightAt(axis, obj, f);
    // The range test on the axis must come before the parameter is read: axis 8 would otherwise
    // take parameter 9, the start frame, for a check box.
    if (!Applies(obj, f) || axis < 0 || axis >= kAxes || !GetParamInt(kFirstAxis + axis)) return w;
    // A weight of 0 is what makes the lock hard. Any mode other than 0 takes the weight from the
    // scene itself, bypassing whatever phases before this one did to it.
    return GetParamInt(kMode) == 0 ? 0.0 : scene->GetObjSoftWeight(axis, *obj, f);
  }
  // The soft-lock weight channels are this phase's to sample.
  int GetOverrideFlags(double*, const int*, int, int, int, int, int) override { return 4; }

 protected:
  const AxisSwappedTable& Tables() override {
    static const AxisSwappedTable tables(kPathLockTypeDefs, Count());
    return tables;
  }
  int Count() override { return static_cast<int>(sizeof kPathLockTypeDefs / sizeof kPathLockTypeDefs[0]); }
};

class HoldAdjPhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  enum { kHoldMode = 0, kHoldStart = 1, kHoldStop = 2 };
  int GetKind() override { return 18; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kHoldAdjDefs, out); }
  void GetTitle(Str* out) override {
    if (row < 0) return KindPhase::GetTitle(out);
    static const char* const kTitles[] = {"Clear hold", "Add hold", "Restore Hold"};
    const int mode = GetParamInt(kHoldMode);
    if (mode >= 0 && mode <= 2) out->Set(kTitles[mode]);
  }
  // Holds belong to cameras, so the target is the host camera of the active object, while the
  // range comes from the active object's shot.
  void InitParams() override {
    StartInit();
    const ObjRef cam = ActiveCamera();
    SetTargetObject(&cam);
    SetParamInt(kHoldMode, 1);
    const int shot = ActiveShot();
    SetParamInt(kHoldStart, shot >= 0 ? scene->GetInt(A_SHOT, shot, ShotF::Start) : 0);
    SetParamInt(kHoldStop, shot >= 0 ? scene->GetInt(A_SHOT, shot, ShotF::Stop) : 0);
  }
  void OnParamButton(int button) override { SetFrameFromCurrent(button == 0 ? kHoldStart : kHoldStop); }

  // Only the hold flag can change: clearing it in 0x107 leaves 0x007, with the three position
  // locks still there.
  int GetSoftLockBits(const ObjRef* obj, int f) override {
    const int r = input->GetSoftLockBits(obj, f);
    if (!IsTarget(obj) || !InRange(f, kHoldStart, kHoldStop)) return r;
    const int mode = GetParamInt(kHoldMode);
    return ChangeBits(r, kHoldBit, mode, mode == 2 ? LeafPhase(scene).GetSoftLockBits(obj, f) : 0);
  }
  // A hold on part of the shot shows in both halves of the fold, as 0x100100; one on every frame
  // gives 0x100 alone.
  int GetSoftAnyLock(const ObjRef* obj) override {
    return IsTarget(obj) ? SoftAnyLockFold(this, obj, TargetShot()) : input->GetSoftAnyLock(obj);
  }
};

}  // namespace

Phase* MakeChgPathLockPhase(QilScene* scene, int row) { return new ChgPathLockPhase(scene, row); }
Phase* MakePathLockTypePhase(QilScene* scene, int row) { return new PathLockTypePhase(scene, row); }
Phase* MakeHoldAdjPhase(QilScene* scene, int row) { return new HoldAdjPhase(scene, row); }

// The unswapped tables are registered, the ones used for axis mode 0. The counts include button
// rows and must follow the arrays.
void LockKindTables(KindTablePush push) {
  push(KindTable{"chgpathlock_phase", kChgPathLockDefs, 15});
  push(KindTable{"pathlocktypephase", kPathLockTypeDefs, 14});
  push(KindTable{"holdadj_phase", kHoldAdjDefs, 6});
}
