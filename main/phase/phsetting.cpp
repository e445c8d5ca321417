// The kinds that change one solver setting: solver mode, frame range,
// rolling shutter and lens mode.
#include "phase/phkinds.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/crank.h"

namespace {

// Overrides solver settings for a target object, camera or shot and passes other queries on to the
// phase that feeds it. Each getter answers from its own parameters, from its input, or from a
// temporary LeafPhase over the scene when the main user interface value is wanted. InitParams
// fills a new row from whatever is active, and the getters later read the same parameters by
// index, so table, InitParams and getters must agree on those indexes. The Make functions create
// the phases, and SettingKindTables hands their tables to a callback.
constexpr const char* kModeGroup = "Solver Mode Phase";
// The second column less 256 is the parameter index the class reads: 256 is parameter 0, 257 is
// parameter 1. Rows that share an id are alternative values of one parameter, and rows with -1
// have none. The numbers in the mode rows are tested or returned by GetSolveMode, so renumbering
// one changes what a stored row means.
const ParamDef kSolverModeDefs[] = {
    {13, PhzF::Target, "object", "both", "Object", "0", "Change the mode of this object", kModeGroup},
    {8, 256, "mode", "7", "Disabled", "7", "The object won't be solved for; any existing solution is unchanged.",
     kModeGroup},
    {9, 256, "mode", "0", "Automatic (3-D)", "0", "Normal automatic solving mode.", kModeGroup},
    {9, 256, "mode", "1", "Refine", "1",
     "The object's solution will be refined starting from the current values, ie those coming down the pipe..",
     kModeGroup},
    {9, 256, "mode", "2", "Tripod", "2", "A nodal tripod solution will be generated for the camera.", kModeGroup},
    {9, 256, "mode", "3", "Refine Tripod", "3", "The incoming tripod solution will be refined further.", kModeGroup},
    {9, 256, "mode", "4", "From Seed Points", "4", "The incoming tracker seed positions will be used to start the solve.",
     kModeGroup},
    {9, 256, "mode", "5", "From Path", "5", "The incoming camera/object seed path will start the solve.", kModeGroup},
    {9, 256, "mode", "8", "Stereo", "8", "Used for both cameras of a stereo shot to start using shared trackers",
     kModeGroup},
    {9, 256, "mode", "6", "Indirectly", "6",
     "Used for the non-dominant camera of a stereo shot; solves based on tracker coordinates from an automatic solve "
     "on the dominant",
     kModeGroup},
    {9, 256, "mode", "9", "Individual Mocap", "9", "Mocap solution for individual trackers.", kModeGroup},
    {9, 256, "mode", "10", "GeoHTrack", "10", "GeoH Tracking mode --- treated as disabled by the solver.", kModeGroup},
    {9, 256, "mode", "-1", "Unchanged", "-1", "Leave this object's mode unchanged (possibly isolate others).",
     kModeGroup},
    {9, 256, "mode", "-2", "Restore to Main", "-2", "Set the solve mode to the value in the main user interface.",
     kModeGroup},
    {11, -1, "", "", "Objects affected:", "", "", kModeGroup},
    {8, 257, "isolate", "0", "Normal", "0", "This object's mode is set; others left unchanged.", kModeGroup},
    {9, 257, "isolate", "1", "Isolate", "1", "This object's mode is set; others are DISABLED.", kModeGroup},
    {9, 257, "isolate", "2", "Restore all", "2", "Restore ALL object's modes to the main user interface values.",
     kModeGroup},
};

constexpr const char* kRangeGroup = "Frame Range Phase";
const ParamDef kFrameRangeDefs[] = {
    {13, PhzF::Target, "object", "cam", "Object", "0",
     "Change the mode of this shot: camera and all moving objects on it", kRangeGroup},
    {10, -1, "getf0", "0", "Set 'in' frame", "", "Store the current frame# as the starting frame", kRangeGroup},
    {4, 256, "start", "0 2000000000", "Start Frame", "0", "Starting frame in the region to be solved", kRangeGroup},
    {4, 257, "stop", "0 2000000000", "End Frame", "0", "Ending frame in the region to be solved", kRangeGroup},
    {10, -1, "getf1", "1", "Set 'out' frame", "", "Store the current frame# as the ending frame", kRangeGroup},
};

constexpr const char* kRollGroup = "Rolling Shutter Phase";
// Parameter 0 is the mode and parameter 1 the shutter fraction, which counts only while the mode
// is 1.
const ParamDef kRollShutDefs[] = {
    {13, PhzF::Target, "object", "cam", "Object", "0",
     "Change the mode of this shot: camera and all moving objects on it", kRollGroup},
    {8, 256, "mode", "0", "NO Rolling Shutter", "0", "Turn rolling shutter compensation off", kRollGroup},
    {9, 256, "mode", "1", "Rolling Shutter, this", "1", "Turn rolling shutter compensation on, at this value below",
     kRollGroup},
    {9, 256, "mode", "2", "Rolling Shutter, main", "2",
     "Turn rolling shutter compensation on, at the value from the main shot setup panel", kRollGroup},
    {3, 257, "rollingShutter", "-1.0 1.0 0.0005", "Shutter #", "0.9",
     "This rolling shutter fraction is used in 'this' mode", kRollGroup},
};

constexpr const char* kLensGroup = "Lens Mode Phase";
// Values of 0 and up are lens modes returned as they stand. Negative values are commands that the
// class resolves: -1 and -2 both report Known and differ only in the FOV handed out as the seed.
const ParamDef kLensModeDefs[] = {
    {13, PhzF::Target, "camera", "cam", "Camera", "0", "Change the lens mode of this camera", kLensGroup},
    {8, 256, "mode", "0", "Known @ Seed input", "0", "Set the lens mode to Known, and use the incoming Seed FOV.",
     kLensGroup},
    {9, 256, "mode", "-1", "Known @ Solved input", "-1", "Set the lens mode to Known, and use the incoming Solve FOV.",
     kLensGroup},
    {9, 256, "mode", "-2", "Known @ main seed", "-2",
     "Set the lens mode to Known, and use the main user interface Seed FOV.", kLensGroup},
    {9, 256, "mode", "1", "Fixed, Unknown", "1", "Set the lens mode to Fixed, Unknown.", kLensGroup},
    {9, 256, "mode", "3", "Guess", "3", "Set the lens mode to Guess (fixed, starting from the incoming seed).",
     kLensGroup},
    {9, 256, "mode", "2", "Zoom Lens", "2", "Set the lens mode to Zoom.", kLensGroup},
    {9, 256, "mode", "-3", "Restore to Main", "-3", "Set the lens mode to the setting from the main user interface.",
     kLensGroup},
};

// Answers for other objects as well as the target, because the isolate parameter can disable or
// restore them too.
class SolverModePhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  int GetKind() override { return 3; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kSolverModeDefs, out); }

  void InitParams() override {
    StartInit();
    const ObjRef active = ActiveObject();
    SetTargetObject(&active);
    // Begins with the mode stored in the scene for the active object. With nothing active the row
    // is negative and must not be read, so the mode becomes 0, the Automatic choice.
    SetParamInt(0, active.row >= 0 ? scene->GetInt(A_OBJ, active.row, ObjF::SolverMode) : 0);
    SetParamInt(1, 0);
  }

  // The tests run from the widest claim to the narrowest: restore all, then the target, then its
  // stereo partner, then isolation, and last the incoming mode. Changing their order changes which
  // objects isolation reaches.
  int GetSolveMode(const ObjRef* obj) override {
    LeafPhase main(scene);
    const int isolate = GetParamInt(1);
    // Restore all ignores the target and the mode parameter, so every object gets its main value.
    if (isolate == 2) return main.GetSolveMode(obj);
    const ObjRef partner = TargetPartner();
    int r = GetParamInt(0);
    // Both commands are resolved for the queried object, not for the target. When the partner is
    // asked about, r is therefore the partner's own incoming or main mode, and the partner test
    // below judges that value.
    if (r == -1) r = input->GetSolveMode(obj);
    else if (r == -2) r = main.GetSolveMode(obj);
    if (IsTarget(obj)) return r;
    // The partner shares only these four modes. With Stereo (8) on the target both cameras report
    // 8; with Tripod (2) the partner keeps its incoming mode, or is disabled if isolation is on.
    if (partner.row >= 0 && obj->row == partner.row &&
        (r == kModeRefine || r == kModeRefineTripod || r == kModeStereo || r == kModeMocap))
      return r;
    // The target has already returned above, so isolation cannot disable it.
    if (isolate == 1) return kModeDisabled;
    return input->GetSolveMode(obj);
  }
};

class FrameRangePhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  int GetKind() override { return 4; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kFrameRangeDefs, out); }

  void InitParams() override {
    StartInit();
    const ObjRef cam = ActiveCamera();
    SetTargetObject(&cam);
    const int shot = ActiveShot();
    // Without an active shot both ends of the range are 0.
    SetParamInt(0, shot >= 0 ? scene->GetInt(A_SHOT, shot, ShotF::Start) : 0);
    SetParamInt(1, shot >= 0 ? scene->GetInt(A_SHOT, shot, ShotF::Stop) : 0);
  }
  // Start and stop must use the same shot test; otherwise a shot could combine a start from here
  // with a stop from the input.
  int GetShotStart(int shot) override { return IsPairShot(shot) ? GetParamInt(0) : input->GetShotStart(shot); }
  int GetShotStop(int shot) override { return IsPairShot(shot) ? GetParamInt(1) : input->GetShotStop(shot); }
  // Button 0 writes the start frame, parameter 0; any other button writes the stop frame,
  // parameter 1.
  void OnParamButton(int button) override { SetFrameFromCurrent(button == 0 ? 0 : 1); }
  void OnParamChanged() override { ClampRange(0, 1); }
};

// Splits the setting over two queries, on/off and fraction, and affects the target's shot alone,
// where the frame range phase uses the wider IsPairShot test.
class RollShutPhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  int GetKind() override { return 43; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kRollShutDefs, out); }

  void InitParams() override {
    StartInit();
    const ObjRef cam = ActiveCamera();
    SetTargetObject(&cam);
    // A new row is in 'this' mode, with the fraction copied below from the main value of the
    // active shot.
    SetParamInt(0, 1);
    const int shot = ActiveShot();
    LeafPhase main(scene);
    SetParamDouble(1, shot >= 0 ? main.GetRollingShutter(shot) : 0);
  }
  // Modes 1 and 2 both count as on; they differ only in where GetRollingShutter finds the
  // fraction.
  int GetEnableRolling(int shot) override {
    return shot == TargetShot() ? GetParamInt(0) != 0 : input->GetEnableRolling(shot);
  }
  double GetRollingShutter(int shot) override {
    const double in = input->GetRollingShutter(shot);
    if (shot != TargetShot()) return in;
    switch (GetParamInt(0)) {
      case 1: return GetParamDouble(1);
      case 2: return LeafPhase(scene).GetRollingShutter(shot);
      // Mode 0 still returns the incoming fraction, not 0. That compensation is off is told by
      // GetEnableRolling alone, so a caller has to ask both.
      default: return in;
    }
  }
};

// Changes the reported lens mode and, for two of the commands, the seed FOV that goes with it.
// Both overrides must accept the same objects, or a camera would be called Known while offering
// the wrong FOV.
class LensModePhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  int GetKind() override { return 7; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kLensModeDefs, out); }

  void InitParams() override {
    StartInit();
    const ObjRef cam = ActiveCamera();
    SetTargetObject(&cam);
    // Copies the lens mode stored for the active camera, or 0 (Known) when there is none.
    SetParamInt(0, cam.row >= 0 ? scene->GetInt(A_OBJ, cam.row, ObjF::LensMode) : 0);
  }
  int GetLensMode(const ObjRef* obj) override {
    if (!IsTargetOrPartner(obj)) return input->GetLensMode(obj);
    const int mode = GetParamInt(0);
    if (mode == -3) return LeafPhase(scene).GetLensMode(obj);
    // Only -1 and -2 can be negative here among the table's choices, and both become 0, Known. For
    // example, mode 3 returns 3 while mode -2 returns 0.
    return mode >= 0 ? mode : 0;
  }
  // Swaps the source of the seed FOV while keeping the object and frame: -2 reads the main seed,
  // -1 the incoming solved FOV. Other modes, and other cameras, get the incoming seed.
  int GetSeedFOVKey(const ObjRef* obj, int f, double* fov) override {
    if (IsTargetOrPartner(obj)) {
      const int mode = GetParamInt(0);
      if (mode == -2) return LeafPhase(scene).GetSeedFOVKey(obj, f, fov);
      if (mode == -1) return input->GetSolvedFOVKey(obj, f, fov);
    }
    return input->GetSeedFOVKey(obj, f, fov);
  }
};

}  // namespace

Phase* MakeSolverModePhase(QilScene* scene, int row) { return new SolverModePhase(scene, row); }
Phase* MakeFrameRangePhase(QilScene* scene, int row) { return new FrameRangePhase(scene, row); }
Phase* MakeRollShutPhase(QilScene* scene, int row) { return new RollShutPhase(scene, row); }
Phase* MakeLensModePhase(QilScene* scene, int row) { return new LensModePhase(scene, row); }

// Each count must equal the number of rows in its table. It is written by hand, so adding or
// removing a row means changing the number here as well.
void SettingKindTables(KindTablePush push) {
  push(KindTable{"solvermode_phase", kSolverModeDefs, 18});
  push(KindTable{"framerange_phase", kFrameRangeDefs, 5});
  push(KindTable{"rollshut_phase", kRollShutDefs, 5});
  push(KindTable{"lensmode_phase", kLensModeDefs, 8});
}
