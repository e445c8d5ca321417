// The kinds that run or prepare a solve: Solve, Align and Clean Start.
#include <cmath>

#include "phase/phkinds.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/crank.h"

namespace {

// Runs the solver over the scene as a phase presents it, or prepares what a later solve will see.
// The Solve and Align phases share RunCrank: their Compute passes the phase itself to a Crank, and
// their overrides decide which steps run, whether constraints apply and which mode each object
// has. Clean Start computes nothing; it answers queries with neutral values wherever the incoming
// mode says the object is about to be solved. Such getters must agree with each other, since one
// that let an old value through would mix it with blanked ones.
constexpr double kPi = 3.14159265358979323846;

// Reads a scene-wide integer, giving 0 when GetSafeType reports nothing for the field, so a scene
// without the setting counts as off.
int Setting(QilScene* s, int field) { return s->GetSafeType(A_SCENE, field) ? s->GetInt(A_SCENE, field) : 0; }

// Parameters of the Solve phase.
enum SolveParam { kAutoplace, kFilter, kZwt, kMocap, kLight, kFlex, kTexture, kWantCns, kPostAlign, kSure };

constexpr const char* kSolverGroup = "Solver Phase";
// Row order is display order only. The ids tie rows to SolveParam: 256 is kAutoplace (0) and 265
// is kSure (9), so a new enum entry belongs at the end, where it leaves the existing indexes
// alone.
const ParamDef kSolverDefs[] = {
    {7, 265, "sure", "", "Slow/Sure", "0", "Slow but sure --- more effort finding an initial seed", kSolverGroup},
    {7, 256, "autoplace", "", "Autoplace", "0", "Run autoplace after completing solve", kSolverGroup},
    {7, 263, "wantcns", "", "Constrain", "0", "Apply constraints to scene, see Solver panel", kSolverGroup},
    {7, 264, "postalign", "", "Post-align", "0",
     "Run alignment to constraints after solve. Relevant only if 'constrain' is off.", kSolverGroup},
    {7, 257, "filter", "", "Filter", "0", "Filter path, distance, and/or FOV, see Solver panel", kSolverGroup},
    {7, 258, "zwt", "", "Run ZWTs", "0", "Run ZWTs after completing solve", kSolverGroup},
    {7, 262, "texture", "", "Run textures", "0", "Run textures after completing solve", kSolverGroup},
    {7, 259, "mo-cap", "", "Run motion-capture", "0",
     "Run motion-capture solve for tracker paths after completing solve", kSolverGroup},
    {7, 260, "light", "", "Run lights", "0", "Run light calculations after completing solve", kSolverGroup},
    {7, 261, "flex", "", "Run flexes", "0", "Run flexes after completing solve", kSolverGroup},
};

constexpr const char* kAlignGroup = "Align Phase";
const ParamDef kAlignDefs[] = {
    {13, PhzF::Target, "object", "both", "Object", "0", "Align this object (and maybe its stereo twin)", kAlignGroup},
    {7, 256, "enforce", "", "Enforce", "0", "Enforce constraints, rather than trying solely to match them.",
     kAlignGroup},
};

const ParamDef kCleanStartDefs[] = {
    {7, 256, "unlock", "", "Unlock trackers", "0",
     "If checked, all tracker locks to coordinate values are removed.", "Clean Start Phase"},
};

// The solve over the scene as the phase presents it.
int RunCrank(Phase* phase, int* stop) {
  // A new Crank is made for each run, so no solver state carries over from one Compute to the
  // next.
  Crank crank;
  crank.Setup(phase, stop);
  // Setup must come first and may fail; Solve is then skipped and 0 is returned as the result.
  if (crank.setupFailed) return 0;
  return crank.Solve();
}

class SolverPhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  int GetKind() override { return 1; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kSolverDefs, out); }

  void InitParams() override {
    StartInit();
    // Autoplace comes from the preferences, textures and constraints from the scene settings, and
    // the rest from fixed defaults. The comparison reduces any nonzero preference to 1.
    SetParamInt(kAutoplace, PrefInt(kPrefAutoplace) != 0);
    SetParamInt(kFilter, 1);
    SetParamInt(kZwt, 1);
    SetParamInt(kMocap, 1);
    SetParamInt(kLight, 1);
    SetParamInt(kFlex, 1);
    SetParamInt(kTexture, Setting(scene, ScnF::RunTextures));
    SetParamInt(kWantCns, Setting(scene, ScnF::Constrain));
    SetParamInt(kPostAlign, 1);
    SetParamInt(kSure, 0);
  }

  // The address of the shared stop flag is passed, not its value, so the solver holds the flag
  // itself for the whole run. AlignPhase passes the same one.
  int Compute() override { return RunCrank(this, &Qi()->solveStop); }

  // Maps the solver's step numbers to this phase's checkboxes. The step order differs from the
  // parameter order: step 1 is kZwt (parameter 2), while step 6 is kAutoplace (parameter 0).
  int WantsSolveStep(int step, int) override {
    switch (step) {
      case 1: return GetParamInt(kZwt) != 0;
      case 2: return GetParamInt(kMocap) != 0;
      case 3: return GetParamInt(kLight) != 0;
      case 4: return GetParamInt(kFlex) != 0;
      case 5: return GetParamInt(kTexture) != 0;
      case 6: return GetParamInt(kAutoplace) != 0;
      case 7: return GetParamInt(kFilter) != 0;
      // Step 8 has no checkbox and is always wanted.
      case 8: return 1;
      case 9: return GetParamInt(kPostAlign) != 0;
      // Unlisted steps run below 100 and are refused from 100 up: step 10 gives 1, step 100 gives
      // 0.
      default: return step < 100;
    }
  }

  int GetConstrain() override { return GetParamInt(kWantCns); }
  // The checkbox can only switch slow/sure on. Left clear, it passes the incoming setting through,
  // so an earlier phase may still have it on.
  int GetSlowSure(const ObjRef* obj) override { return GetParamInt(kSure) ? 1 : input->GetSlowSure(obj); }

  // A known lens (mode 0 in the scene) reports its FOV at the seed value.
  int GetSolvedFOVKey(const ObjRef* obj, int f, double* fov) override {
    // The call goes through this phase's own seed getter. The fallback below names BasePhase
    // because an unqualified call would re-enter this override without end.
    if (KnownLens(obj)) return GetSeedFOVKey(obj, f, fov);
    return BasePhase::GetSolvedFOVKey(obj, f, fov);
  }
  // Uses the same test as GetSolvedFOVKey, so flag and value come from the same source, seed or
  // solved.
  int GetSolvedFOVFlag(const ObjRef* obj, int f) override {
    if (KnownLens(obj)) return GetSeedFOVFlag(obj, f);
    return BasePhase::GetSolvedFOVFlag(obj, f);
  }

 private:
  // Looks up the object's camera, since a moving object has no lens setting of its own to go by.
  // The mode is read from the scene row, not from GetLensMode, so a lens mode set by an earlier
  // phase does not enter into it. An object without a camera is not Known.
  bool KnownLens(const ObjRef* obj) {
    const ObjRef cam = scene->GetObjCamera(*obj);
    return cam.row >= 0 && scene->GetInt(A_OBJ, cam.row, ObjF::LensMode) == 0;
  }
};

// Runs the solver with only the alignment step wanted out of steps 1 to 9, with constraints on,
// and with the target and its partner held in a refine mode.
class AlignPhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  int GetKind() override { return 21; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kAlignDefs, out); }

  void InitParams() override {
    StartInit();
    const ObjRef active = ActiveObject();
    SetTargetObject(&active);
    SetParamInt(0, 0);
  }

  int Compute() override {
    // GetSolveMode reads this flag, so it has to be set before the solver is set up and cleared
    // once the solve returns. If it stayed at 1, later queries would see the other objects as
    // disabled.
    running = 1;
    const int ok = RunCrank(this, &Qi()->solveStop);
    running = 0;
    return ok;
  }

  // Steps 1 to 8 are refused and 9 is granted; the rest follow the same limit of 100 as the Solve
  // phase.
  int WantsSolveStep(int step, int) override {
    if (step >= 1 && step <= 8) return 0;
    if (step == 9) return 1;
    return step < 100;
  }
  int GetConstrain() override { return 1; }

  int GetSolveMode(const ObjRef* obj) override {
    const int m = input->GetSolveMode(obj);
    // The target and its partner always report a refine mode, whether or not a solve is running.
    // Tripod and Refine Tripod become Refine Tripod, and any other mode, Disabled included,
    // becomes Refine.
    if (IsTargetOrPartner(obj)) return m == kModeTripod || m == kModeRefineTripod ? kModeRefineTripod : kModeRefine;
    // Other objects are disabled during the alignment only; at other times they show their
    // incoming mode.
    return running ? static_cast<int>(kModeDisabled) : m;
  }

 private:
  int running = 0;  // 1 only while Compute solves
};

// Hides every solution of the objects the coming solve will solve.
class CleanStart : public KindPhase {
 public:
  using KindPhase::KindPhase;
  int GetKind() override { return 2; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kCleanStartDefs, out); }

  void InitParams() override {
    StartInit();
    SetParamInt(0, 0);
  }
  // Gives a row stored without parameters its unlock setting, cleared. Returns 1 if it changed the
  // row and 0 if there was nothing to do, so a second call has no effect.
  int UpgradeParams() override {
    if (ParamCount() > 0) return 0;
    SetParamInt(0, 0);
    return 1;
  }

  // A refining mode needs an existing solution, which this phase hides, so each becomes its
  // from-scratch counterpart: Refine turns into Automatic and Refine Tripod into Tripod.
  int GetSolveMode(const ObjRef* obj) override {
    const int m = input->GetSolveMode(obj);
    if (m == kModeRefine) return kModeAutomatic;
    if (m == kModeRefineTripod) return kModeTripod;
    return m;
  }

  // --- the object's own solution ---
  double GetRMSError(const ObjRef* obj) override { return Idle(obj) ? input->GetRMSError(obj) : 0; }
  // A question that accepts a seed path is passed on even for an object to be solved, because
  // seeds stay visible. Only the solved-path question is answered with false.
  bool HasPath(const ObjRef* obj, bool orSeed) override {
    return Idle(obj) || orSeed ? input->HasPath(obj, orSeed) : false;
  }
  // The out pointer is written without a check when the path is hidden, so it must not be null.
  int GetPathKey(const ObjRef* obj, int f, HexKey* out, int which) override {
    if (Idle(obj)) return input->GetPathKey(obj, f, out, which);
    // A request for the solved path or else the seed is narrowed to the seed. Passed on as it
    // came, it would return the solved path that is being hidden.
    if (which == kPathSeed || which == kPathSolvedElseSeed) return input->GetPathKey(obj, f, out, kPathSeed);
    *out = HexKey{0, 0, 0, 0, 0, 0, 0, 63};
    return 0;
  }

  // --- camera values: passed only when object and camera are both idle ---
  bool HasSolvedFOV(const ObjRef* obj) override { return CameraIdle(obj) ? input->HasSolvedFOV(obj) : false; }
  int GetSolvedFOVKey(const ObjRef* obj, int f, double* fov) override {
    if (CameraIdle(obj)) return input->GetSolvedFOVKey(obj, f, fov);
    // Callers may pass null to ask only whether a key exists; otherwise they get 0 along with the
    // return value 0.
    if (fov) *fov = 0;
    return 0;
  }
  double GetQuadratic(const ObjRef* obj) override { return CameraIdle(obj) ? input->GetQuadratic(obj) : 0; }
  double GetCubic(const ObjRef* obj) override { return CameraIdle(obj) ? input->GetCubic(obj) : 0; }
  double GetQuartic(const ObjRef* obj) override { return CameraIdle(obj) ? input->GetQuartic(obj) : 0; }
  Point GetLensCenter(const ObjRef* obj) override {
    return CameraIdle(obj) ? input->GetLensCenter(obj) : Point{0, 0};
  }
  // The neutral value here is 1, not 0, as it is for the squash slope below.
  double GetEccentricity(const ObjRef* obj) override { return CameraIdle(obj) ? input->GetEccentricity(obj) : 1; }
  double GetZoomSquashFOV(const ObjRef* obj) override {
    // Pi / 3 is about 1.047, or 60 degrees in radians.
    return CameraIdle(obj) ? input->GetZoomSquashFOV(obj) : kPi / 3;
  }
  double GetZoomSquashSlope(const ObjRef* obj) override {
    return CameraIdle(obj) ? input->GetZoomSquashSlope(obj) : 1;
  }
  double GetSolvedRolling(const ObjRef* obj) override { return CameraIdle(obj) ? input->GetSolvedRolling(obj) : 0; }
  // The neutral value depends on the lens type, which is asked of this phase, and not on the
  // frame.
  double GetAdvLensParamAt(int i, const ObjRef* obj, int f) override {
    if (CameraIdle(obj)) return input->GetAdvLensParamAt(i, obj, f);
    return NeutralAdvLensParam(GetAdvLensType(obj), i);
  }

  // --- trackers of objects the solve will solve ---
  Vector GetSolvedPos3D(const int* trk) override {
    return TrackerIdle(trk) ? input->GetSolvedPos3D(trk) : Vector{0, 0, 0};
  }
  int GetFramePos3D(const int* trk, int j, Vector* out) override {
    if (TrackerIdle(trk)) return input->GetFramePos3D(trk, j, out);
    *out = Vector{0, 0, 0};
    return 0;
  }
  int FramePos3DCount(const int* trk) override { return TrackerIdle(trk) ? input->FramePos3DCount(trk) : 0; }
  double GetTrackerError(const int* trk) override { return TrackerIdle(trk) ? input->GetTrackerError(trk) : 0; }
  int IsSolved(const int* trk) override { return TrackerIdle(trk) ? input->IsSolved(trk) : 0; }
  // A tracker about to be solved reports the wanted far state in place of the one reached by the
  // old solve.
  int GetGotFar(const int* trk) override { return TrackerIdle(trk) ? input->GetGotFar(trk) : GetWantFar(trk); }

  int GetAxisLocks(const int* trk) override {
    // With unlock on, a tracker without an opposite loses its locks, even if its object is idle.
    // One whose opposite is 0 or more keeps its incoming locks.
    if (GetParamInt(0) && GetOpposite(trk) < 0) return 0;
    return input->GetAxisLocks(trk);
  }

 private:
  // Modes the coming solve leaves alone: Disabled, Individual Mocap, GeoHTrack.
  bool Idle(const ObjRef* obj) {
    // Asks the input, not this phase's own getter. The three modes tested are ones GetSolveMode
    // leaves unchanged.
    const int m = input->GetSolveMode(obj);
    return m == kModeDisabled || m == kModeMocap || m == kModeGeoHTrack;
  }
  bool CameraIdle(const ObjRef* obj) {
    if (!Idle(obj)) return false;
    const ObjRef cam = scene->GetObjCamera(*obj);
    // An object that is its own camera has been tested already. A disabled moving object on a
    // camera set to Automatic fails here, because that camera's lens values are about to be solved
    // anew.
    return cam.row == obj->row || Idle(&cam);
  }
  bool TrackerIdle(const int* trk) {
    // A tracker follows the object that owns it, so trk must point to a valid tracker row.
    const ObjRef owner{scene->GetInt(A_TRACKER, *trk, TrkF::Owner)};
    return Idle(&owner);
  }
  // The value of a lens without distortion: the squash terms of the
  // anamorphic types and the fisheyes' scale terms are 1.
  static double NeutralAdvLensParam(int type, int i) {
    // The comparisons yield true or false, which convert to 1.0 or 0.0. For type 4, index 3 gives
    // 1 and index 5 gives 0; an unlisted type gives 0 for every index.
    switch (type) {
      case 3: case 7: return i == 20 || i == 21;
      case 4: return i == 3 || i == 4;
      case 5: case 8: return i == 11 || i == 12;
      case 9: case 10: case 11: case 12: return i == 4 || i == 5;
      default: return 0;
    }
  }
};

}  // namespace

Phase* MakeSolverPhase(QilScene* scene, int row) { return new SolverPhase(scene, row); }
Phase* MakeAlignPhase(QilScene* scene, int row) { return new AlignPhase(scene, row); }
Phase* MakeCleanStart(QilScene* scene, int row) { return new CleanStart(scene, row); }

// As in the setting kinds, each number is the table's row count and must change with it.
void SolveKindTables(KindTablePush push) {
  push(KindTable{"solver_phase", kSolverDefs, 10});
  push(KindTable{"align_phase", kAlignDefs, 2});
  push(KindTable{"cleanstart_phase", kCleanStartDefs, 1});
}
