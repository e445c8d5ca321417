// The kinds of a stereo camera pair, always named by its target camera:
// per-axis stereo solving modes, per-frame stereo locks, the lock values,
// and the duplication of one camera from the other.
#include "phase/phkinds.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/solverlog.h"

namespace {

// Changes how the two cameras of a stereo pair are tied together, using parameters stored on one
// phase row. Three of the phases are filters: a getter fetches the incoming mode, lock word or
// value, returns it unchanged for shots or axes that are not concerned, and otherwise replaces or
// blends it. The duplicate phase instead does its work in Compute, deriving one camera from the
// other over a frame range. Axis numbers 0 to 5 index parameters, lock bits and channels alike, so
// their order must stay the same throughout.
constexpr double kPi = 3.14159265358979323846;
// This order fixes the parameter indexes and lock bits below; vergence, for example, is axis 3
// everywhere.
constexpr int kStereoAxes = 6;  // IOD, direction, elevation, vergence, tilt, roll
constexpr const char* kNotStereo = "Not part of a stereo pair";

// The frame range parameters of the pair's shots, from the active shot.
void InitShotRange(KindPhase* phase, QilScene* scene, int shot, int start, int stop) {
  // With no active shot both frames become 0, and the negative row is never read.
  phase->SetParamInt(start, shot >= 0 ? scene->GetInt(A_SHOT, shot, ShotF::Start) : 0);
  phase->SetParamInt(stop, shot >= 0 ? scene->GetInt(A_SHOT, shot, ShotF::Stop) : 0);
}

// --- modes ---

constexpr const char* kModeGroup = "Stereo Mode Phase";
// Numbering starts at -1 and rises by one: Unchanged is -1, As-Is 0, Known 1, Fixed 2, Varying 3
// and Main 4. GetStereoAxisMode tests -1 and 4, and kVaryingMode relies on 3, so a new choice in
// the middle would shift them.
constexpr const char* kModeChoice = "-1=Unchanged|As-Is|Known|Fixed|Varying|Main";
const ParamDef kStereoModeDefs[] = {
    {13, PhzF::Target, "camera", "cam", "Camera", "0", "Change the modes of this camera pair", kModeGroup},
    {12, 256, "iodmode", kModeChoice, "IOD", "0",
     "Update the inter-ocular distance's stereo-solving mode for the camera pair.", kModeGroup},
    {12, 257, "dirmode", kModeChoice, "Direction", "0",
     "Update the direction channel's stereo-solving mode for the camera pair.", kModeGroup},
    {12, 258, "elevmode", kModeChoice, "Elevation", "0",
     "Update the elevation channel's stereo-solving mode for the camera pair.", kModeGroup},
    {12, 259, "vergmode", kModeChoice, "Vergence", "0",
     "Update the vergence angle's stereo-solving mode for the camera pair.", kModeGroup},
    {12, 260, "tiltmode", kModeChoice, "Tilt", "0", "Update the tilt angle's stereo-solving mode for the camera pair.",
     kModeGroup},
    {12, 261, "rollmode", kModeChoice, "Roll", "0", "Update the roll angle's stereo-solving mode for the camera pair.",
     kModeGroup},
};

// Parameter a holds the mode of axis a, which lets InitParams and the getter index by axis
// directly.
class StereoModePhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  int GetKind() override { return 31; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kStereoModeDefs, out); }
  void InitParams() override {
    StartInit();
    const ObjRef cam = ActiveCamera();
    SetTargetObject(&cam);
    // Every axis starts as Unchanged, so a new phase has no effect until a mode is chosen.
    for (int a = 0; a < kStereoAxes; ++a) SetParamInt(a, -1);
  }
  int GetStereoAxisMode(int axis, int shot) override {
    const int b = input->GetStereoAxisMode(axis, shot);
    // The axis is checked before it is used as a parameter index; one outside 0 to 5, or a shot
    // outside a stereo pair, gets the incoming mode.
    if (axis < 0 || axis >= kStereoAxes || !IsStereoPairShot(shot)) return b;
    const int r = GetParamInt(axis);
    if (r == -1) return b;
    // Main is looked up in the scene, while 0 to 3 are themselves the mode numbers. Choosing Fixed
    // returns 2 whatever came in.
    return r == 4 ? LeafPhase(scene).GetStereoAxisMode(axis, shot) : r;
  }
};

// --- locks ---

// Parameters: 0 mode, 1-6 the axes, 7 IOD hold, 8 vergence hold (lock
// word bit k is parameter k + 1), 9 start, 10 stop, 11 "vary".
enum LockParam { kLockMode = 0, kFirstBox = 1, kBoxes = 8, kLockStart = 9, kLockStop = 10, kVary = 11 };
// The holds are parameter indexes, so in the lock word they are bits 6 and 7.
constexpr int kIodHold = 7, kVergHold = 8, kVaryingMode = 3;

constexpr const char* kLockGroup = "Stereo Lock Phase";
// Rows are arranged for display, and the ids give the real order: iodaxis is 257, parameter 1, and
// verghold is 264, parameter 8.
const ParamDef kStereoLockDefs[] = {
    {13, PhzF::Target, "camera", "cam", "Camera", "0", "Change the mode of this object", kLockGroup},
    {12, 256, "mode", "0=Add|1=Remove|2=Restore", "Mode", "0",
     "Select what should be done to the selected axes's stereo locks.", kLockGroup},
    {10, -1, "getf0", "0", "Set 'in' frame", "", "Store the current frame# as the starting frame", kLockGroup},
    {4, 265, "start", "0 2000000000", "Start Frame", "0", "Starting frame of the region to be set or added", kLockGroup},
    {4, 266, "stop", "0 2000000000", "End Frame", "0", "Ending frame of the region to be set or added", kLockGroup},
    {10, -1, "getf1", "1", "Set 'out' frame", "", "Store the current frame# as the ending frame", kLockGroup},
    {7, 267, "vary", "", "Make 'Varying'", "0",
     "If checked, put the affected channels in stereo 'Varying' mode, as required for animated locks.", kLockGroup},
    {7, 257, "iodaxis", "", "IOD Axis", "0", "Affect the inter-ocular distance's stereo axis lock.", kLockGroup},
    {7, 258, "diraxis", "", "Direction Axis", "0", "Affect the direction channel's stereo axis lock.", kLockGroup},
    {7, 259, "elevaxis", "", "Elevation Axis", "0", "Affect the elevation channel's stereo axis lock.", kLockGroup},
    {7, 260, "vergaxis", "", "Vergence Axis", "0", "Affect the vergence angle's stereo axis lock.", kLockGroup},
    {7, 261, "tiltaxis", "", "Tilt Axis", "0", "Affect the tilt angle's stereo axis lock.", kLockGroup},
    {7, 262, "rollaxis", "", "Roll Axis", "0", "Affect the roll angle's stereo axis lock.", kLockGroup},
    {7, 263, "iodhold", "", "IOD Hold", "0", "Affect the IOD hold lock.", kLockGroup},
    {7, 264, "verghold", "", "Vergence Hold", "0", "Affect the vergence hold lock.", kLockGroup},
};

// Edits the per-frame lock word within a frame range and can also report the touched axes as
// Varying for the shot.
class StereoLockPhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  int GetKind() override { return 32; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kStereoLockDefs, out); }
  void GetTitle(Str* out) override {
    // Without a row there are no parameters to read, so the general title is used.
    if (row < 0) return KindPhase::GetTitle(out);
    static const char* const kTitles[] = {"Add Stereo Locks", "Remove Stereo Locks", "Restore Stereo Locks"};
    const int mode = GetParamInt(kLockMode);
    // The range check keeps an unexpected stored mode from indexing past the three titles.
    out->Set(mode >= 0 && mode <= 2 ? kTitles[mode] : "Stereo Locks");
  }
  void InitParams() override {
    StartInit();
    const ObjRef cam = ActiveCamera();
    SetTargetObject(&cam);
    SetParamInt(kLockMode, 0);
    // No box is ticked at first, which makes the mask 0 and leaves the locks as they came in.
    for (int k = 0; k < kBoxes; ++k) SetParamInt(kFirstBox + k, 0);
    InitShotRange(this, scene, ActiveShot(), kLockStart, kLockStop);
    // Varying is on from the start, but it acts only on axes whose boxes are ticked.
    SetParamInt(kVary, 1);
  }
  void OnParamButton(int button) override { SetFrameFromCurrent(button == 0 ? kLockStart : kLockStop); }

  // Builds a bit mask from the ticked boxes and applies it to the incoming lock word. Bits outside
  // the mask keep their incoming value in each mode.
  int GetShotFrameInt(int shot, int f) override {
    const int b = input->GetShotFrameInt(shot, f);
    if (!IsStereoPairShot(shot) || !InRange(f, kLockStart, kLockStop)) return b;
    // Box k sets bit k: direction (k = 1) and vergence (k = 3) ticked give 2 + 8 = 10.
    int mask = 0;
    for (int k = 0; k < kBoxes; ++k)
      if (GetParamInt(kFirstBox + k)) mask |= 1 << k;
    switch (GetParamInt(kLockMode)) {
      // With mask 10 and an incoming word of 3, adding gives 11.
      case 0: return b | mask;
      // Takes the masked bits from the main locks and the others from the input. With mask 10,
      // incoming 3 and a main word of 8, the result is 8 + 1 = 9.
      case 2: return (LeafPhase(scene).GetShotFrameInt(shot, f) & mask) | (b & ~mask);
      // Mode 1 lands here, as would any value other than 0 or 2. With mask 10 and an incoming word
      // of 3, removing leaves 1.
      default: return b & ~mask;
    }
  }
  // The mode belongs to the whole shot, so neither the frame range nor the add/remove/restore
  // choice is consulted; a ticked box is enough.
  int GetStereoAxisMode(int axis, int shot) override {
    const int b = input->GetStereoAxisMode(axis, shot);
    if (!GetParamInt(kVary) || axis < 0 || axis >= kStereoAxes || !IsStereoPairShot(shot)) return b;
    bool on = GetParamInt(kFirstBox + axis) != 0;
    // A hold has no axis of its own and counts for the axis it holds: IOD hold for axis 0,
    // vergence hold for axis 3.
    if (axis == 0) on = on || GetParamInt(kIodHold);
    if (axis == 3) on = on || GetParamInt(kVergHold);
    return on ? kVaryingMode : b;
  }
};

// --- duplication ---

constexpr const char* kDuplGroup = "Stereo Duplicate Phase";
const ParamDef kStereoDuplDefs[] = {
    {13, PhzF::Target, "camera", "cam", "Camera", "0", "Work on this camera's stereo pair", kDuplGroup},
    {12, 256, "dir", "1=L->R|-1=R->L|0=Average", "Direction", "0",
     "Duplicate and offset from the left to right camera or vice versa, or work out from the average of the two.",
     kDuplGroup},
    {10, -1, "getf0", "0", "Set 'in' frame", "", "Store the current frame# as the starting frame", kDuplGroup},
    {4, 257, "start", "0 2000000000", "Start Frame", "0", "Starting frame of the region to be set or added", kDuplGroup},
    {4, 258, "stop", "0 2000000000", "End Frame", "0", "Ending frame of the region to be set or added", kDuplGroup},
    {10, -1, "getf1", "1", "Set 'out' frame", "", "Store the current frame# as the ending frame", kDuplGroup},
};

// Passes queries through without overrides of its own; its effect comes from Compute, which must
// run for the duplication to happen.
class StereoDuplPhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  enum { kDir = 0, kStart = 1, kStop = 2 };
  int GetKind() override { return 33; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kStereoDuplDefs, out); }
  void InitParams() override {
    StartInit();
    const ObjRef cam = ActiveCamera();
    SetTargetObject(&cam);
    // The default direction is 1, left to right.
    SetParamInt(kDir, 1);
    InitShotRange(this, scene, ActiveShot(), kStart, kStop);
  }
  void OnParamButton(int button) override { SetFrameFromCurrent(button == 0 ? kStart : kStop); }

  // Every stereo value is taken as this phase sees it (store flag 2, all
  // axes from the channels).
  int Compute() override {
    ObjRef target = GetTargetObject();
    // The row is tested first so that IsStereo is never asked about a missing target. Failure is
    // logged and returned as 0.
    if (target.row < 0 || !IsStereo(&target)) {
      SolverLogAppend(Qi(), kNotStereo);
      return 0;
    }
    // The direction goes through as stored: 1 for left to right, -1 for right to left, 0 for the
    // average.
    DeriveStereoPartner(TargetShot(), GetParamInt(kStart), GetParamInt(kStop), GetParamInt(kDir), 2, -1);
    return 1;
  }
};

// --- values ---

// Parameters: axis a's value is 2a (animated; degrees for the five
// angles), its mode 2a + 1; 12 the blend (animated).
constexpr int kBlend = 12;
constexpr const char* kValueGroup = "Stereo Value Phase";
// Numbering starts at -1 again, so This is 0 and Main is 1, the two values the getter compares
// with.
constexpr const char* kValueChoice = "-1=Unchanged|This|Main";
constexpr const char* kAngleTip = "Stereo inter-camera direction lock-to value ('This' mode)";
// The ids follow the pairing of value and mode: vergence, axis 3, has its value at 262 (parameter
// 6) and its mode at 263 (parameter 7). The blend is 268, parameter 12.
const ParamDef kStereoValueDefs[] = {
    {13, PhzF::Target, "camera", "cam", "Camera", "0", "Change the mode of this camera", kValueGroup},
    {12, 257, "iodmode", kValueChoice, "IOD Mode", "0",
     "Whether or how to update the inter-ocular distance's stereo lock value for the camera pair.", kValueGroup},
    {12, 259, "dirmode", kValueChoice, "Direction Mode", "0",
     "Whether or how to update the direction channel's stereo lock value for the camera pair.", kValueGroup},
    {12, 261, "elevmode", kValueChoice, "Elevation", "0",
     "Whether or how to update the elevation channel's stereo lock value for the camera pair.", kValueGroup},
    {12, 263, "vergmode", kValueChoice, "Vergence", "0",
     "Whether or how to update the vergence angle's stereo lock value for the camera pair.", kValueGroup},
    {12, 265, "tiltmode", kValueChoice, "Tilt Mode", "0",
     "Whether or how to update the tilt angle's stereo lock value for the camera pair.", kValueGroup},
    {12, 267, "rollmode", kValueChoice, "Roll Mode", "0",
     "Whether or how to update the roll angle's stereo lock value for the camera pair.", kValueGroup},
    {3, 268, "wei", "0 1 0.01", "Blend", "1",
     "Blending factor in This mode, from unchanged(0) to use these exclusively(1)", kValueGroup},
    {11, -1, "", "", "The following values used for the corresponding 'this' mode:", "", "", kValueGroup},
    {5, 256, "iod", "0 1000 0.02", "IOD", "0.065", "Stereo inter-ocular distance lock-to value ('This' mode)",
     kValueGroup},
    {3, 258, "dir", "-270 270 0.05", "Direction", "0", kAngleTip, kValueGroup},
    {3, 260, "elev", "-270 270 0.05", "Elevation", "0", kAngleTip, kValueGroup},
    {3, 262, "verg", "-270 270 0.05", "Vergence", "0", kAngleTip, kValueGroup},
    {3, 264, "tilt", "-270 270 0.05", "Tilt", "0", kAngleTip, kValueGroup},
    {3, 266, "roll", "-270 270 0.05", "Roll", "0", kAngleTip, kValueGroup},
};

// Supplies the values that stereo locks pull towards, per axis and per frame, mixing its own
// animated values with the incoming ones.
class StereoValuePhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  int GetKind() override { return 34; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kStereoValueDefs, out); }
  void InitParams() override {
    StartInit();
    const ObjRef cam = ActiveCamera();
    SetTargetObject(&cam);
    for (int a = 0; a < kStereoAxes; ++a) {
      // Values that can be animated are set up with InitParam, while the modes are plain integers.
      InitParam(2 * a, 0);
      SetParamInt(2 * a + 1, -1);
    }
    InitParam(kBlend, 1);
  }
  // Rows from before the blend held the five angles in radians.
  int UpgradeParams() override {
    // The parameter count is the only mark of an old row: up to 12 parameters means no blend yet.
    // Adding the blend below is what keeps the angles from being converted again.
    if (ParamCount() > kBlend) return 0;
    // The loop starts at 1 because axis 0, the IOD, is a distance and not an angle. An old key of
    // 0.1 radians becomes about 5.73 degrees.
    for (int a = 1; a < kStereoAxes; ++a) ScaleParamKeys(2 * a, 180 / kPi);
    // A blend of 1 uses this phase's values alone, which leaves no share for the incoming value in
    // an upgraded row.
    InitParam(kBlend, 1);
    return 1;
  }
  // The shot's stereo value channels are this phase's to sample.
  int GetOverrideFlags(double*, const int*, int, int, int, int, int) override { return 1; }

  // Fetches the incoming value first, since every early exit but the Main one returns it.
  double GetShotStereoParamAt(int axis, int shot, int f) override {
    const double d = input->GetShotStereoParamAt(axis, shot, f);
    ObjRef target = GetTargetObject();
    if (target.row < 0 || !IsStereo(&target)) {
      // Said once per phase object: a solve asks thousands of times.
      if (!warned) SolverLogAppend(Qi(), kNotStereo);
      // Set on each failed query and never cleared, so the message is not repeated even if the
      // target is later changed to another camera without a partner.
      warned = true;
      return d;
    }
    // The target is known to be stereo by now, so the shot only has to belong to its pair.
    if (axis < 0 || axis >= kStereoAxes || !IsPairShot(shot)) return d;
    const int mode = GetParamInt(2 * axis + 1);
    if (mode == 1) return LeafPhase(scene).GetShotStereoParamAt(axis, shot, f);
    // Leaves Unchanged (-1) and any unknown mode with the incoming value; only mode 0 goes on to
    // the blend.
    if (mode != 0) return d;
    // The blend is sampled at the frame, so it can fade in over time. The factor k turns stored
    // degrees into the radians used by the channels and leaves the IOD unscaled.
    const double m = GetParamAt(kBlend, f), k = axis == 0 ? 1.0 : kPi / 180;
    // With a blend of 0.25, a vergence of 4 degrees and an incoming 0.1, the result is 0.25 *
    // 0.0698 + 0.75 * 0.1, about 0.0925 radians. Blend 0 returns the incoming value.
    return m * GetParamAt(2 * axis, f) * k + (1 - m) * d;
  }

 private:
  bool warned = false;
};

}  // namespace

Phase* MakeStereoModePhase(QilScene* scene, int row) { return new StereoModePhase(scene, row); }
Phase* MakeStereoLockPhase(QilScene* scene, int row) { return new StereoLockPhase(scene, row); }
Phase* MakeStereoDuplPhase(QilScene* scene, int row) { return new StereoDuplPhase(scene, row); }
Phase* MakeStereoValuePhase(QilScene* scene, int row) { return new StereoValuePhase(scene, row); }

// The counts include rows without parameters, such as buttons and the text line, so the lock table
// counts 15 rows for 12 parameters.
void StereoKindTables(KindTablePush push) {
  push(KindTable{"stereomode_phase", kStereoModeDefs, 7});
  push(KindTable{"stereolock_phase", kStereoLockDefs, 15});
  push(KindTable{"stereodupl_phase", kStereoDuplDefs, 6});
  push(KindTable{"stereoval_phase", kStereoValueDefs, 15});
}
