// The catalogue of the phase kinds, the conventions every kind shares, and
// the start-up registration of the tables.
#include <algorithm>
#include <cstring>
#include <utility>

#include "core/base/assert.h"
#include "phase/phkinds.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/solverlog.h"
#include "ui/viewrefresh.h"

namespace {

// A new kind goes at the end, with this count raised. An entry put in the middle would give later
// kinds the wrong texts, as GetKind returns fixed numbers such as 11 for AutoplacePhase. With too
// many entries the array does not compile; with too few the last ones are empty. The assertion
// text in KindCatalogue repeats the number.
constexpr int kKindCount = 52;

// Index = kind number - 1.
const KindInfo kCatalogue[kKindCount] = {
    {"SolverPhase", "Solver", "Solve", "Full Solve, subject to enables for various portions", "solver_phase", 10},
    {"CleanStart", "Solver", "Clean Start", "Clean Start: remove existing solve, remove 'refine' solver modes", "cleanstart_phase", 1},
    {"SolverModePhase", "Solver", "Set Solver Mode", "Sets an object's solver mode", "solvermode_phase", 18},
    {"FrameRangePhase", "Solver", "Set Frame Range", "Sets the object's frame range to be solved", "framerange_phase", 5},
    {"TrackerSelectPhase", "Tracker", "Select Trackers", "Select stored trackers within the solve pipeline", "trksel_phase", 3},
    {"TrackerAdjSelectPhase", "Tracker", "Select/Invert trackers", "Select all or invert select trackers in the solve pipeline", "adjtrksel_phase", 2},
    {"LensModePhase", "Solver", "Set Lens Mode", "Sets a camera's lens mode", "lensmode_phase", 8},
    {"ChgPosLockPhase", "Tracker", "Enable/Disable Position Locks", "Suppresses or reintroduces position locks on trackers", "chgposlock_phase", 4},
    {"ChgPathLockPhase", "Solver", "Add/Clear Path Locks", "Changes path locks on an object, either as a whole or in a specified frame range.", "chgpathlock_phase", 15},
    {"SetDistortPhase", "Solver", "Set Distortion", "Sets pre-existing distortion values or lens center; adjusts whether they are calculated or not.", "setdistort_phase", 10},
    {"AutoplacePhase", "Solver", "Autoplace", "Run the autoplace algorithm to pick a coordinate system", "autoplace_phase", 2},
    {"SolverOptPhase", "Solver", "Solver Seeding", "Set solving seeding options for an object", "solveropt_phase", 14},
    {"TrkModePhase", "Tracker", "Tracker Modes", "Change the modes of selected trackers", "trkmode_phase", 7},
    {"TrkConstrainPhase", "Tracker", "Tracker Constraints", "Change the coordinate system setup of selected trackers", "trkconstrain_phase", 11},
    {"TrkSolvePhase", "Tracker", "Tracker Solve Status", "Change the solve mode of selected trackers", "trksolve_phase", 1},
    {"FilterPhase", "Edit", "Filter Path/Dist/FOV", "Filters an object's path, distance from camera, or FOV", "filterphase_ui", 18},
    {"SpliceObjPhase", "Edit", "Splice Path", "Splice together several solves of one object", "splice_phase", 5},
    {"HoldAdjPhase", "Solver", "Add/Clear hold", "Adds, removes, or reintroduces hold frame ranges on an camera", "holdadj_phase", 6},
    {"FlattenFOVPhase", "Edit", "Flatten FOV", "Flatten a portion of the FOV channel of a camera", "flattenfov_phase", 9},
    {"FlattenPathPhase", "Edit", "Flatten Path", "Flatten a portion of the path of an object", "flattenpath_phase", 12},
    {"AlignPhase", "Solver", "Align", "Align object, based on tracker and object constraints. Selected object(s) change to 'Refine' mode.", "align_phase", 2},
    {"SelTkByTypePhase", "Tracker", "Select by Type", "Select trackers by their type: solved, far, etc", "seltkbyty_phase", 4},
    {"RunZWTPhase", "Solver", "Run ZWTs", "Update ZWT locations", "runzwt_phase", 2},
    {"TrackerKeepDistPhase", "Coordinates", "Preserve Distance", "Adjust each tracker/tracker distance value to its current distance", "keepdist_phase", 3},
    {"BlendPathPhase", "Edit", "Blend Path", "Blend together two solves of one object. Does NOT do the other half of any stereo pair by design, use another Blender", "blendpath_phase", 5},
    {"MultiplexPhase", "Edit", "Multiplex", "Pull each object from the specified one of the inputs. Leave unused objects and inputs alone!", "muxphase", 4},
    {"ObjMotAnlPhase", "Coordinates", "Moving-Obj Path", "Moving-object scaling based on stationary or linear motion", "obmotanl_phase", 8},
    {"MObjMatchPhase", "Coordinates", "Moving-Obj Position", "Scale a moving object so some of its trackers match a world-coordinate tracker or position in one or all axes", "mobjmatch_phase_ui", 13},
    {"DropOnMeshPhase", "Tracker", "Drop onto Mesh", "Drop selected trackers onto a mesh in 3D, producing mo-cap-style animated paths for the trackers.", "droponmesh_phase", 2},
    {"PathLockTypePhase", "Solver", "Path Lock Type", "Changes path locks on an object to hard locks, or restores them to the type given from the main Solver Locking panel.", "pathlocktypephase", 14},
    {"StereoModePhase", "Stereo", "Stereo Modes", "Change the per-axis stereo solving modes of a camera pair", "stereomode_phase", 7},
    {"StereoLockPhase", "Stereo", "Stereo Locks", "Add or remove locks to a stereo camera pair", "stereolock_phase", 15},
    {"StereoDuplPhase", "Stereo", "Stereo Duplicate", "Duplicate and reposition one camera in a stereo pair relative to the other, using the inter-camera stereo lock values", "stereodupl_phase", 6},
    {"StereoValuePhase", "Stereo", "Stereo Values", "Animate the inter-camera stereo lock values for a shot", "stereoval_phase", 15},
    {"GrabFOVPhase", "Edit", "Grab FOV/Distort", "Replace the field of view and/or distortion value (only!) of the specified object from those the FIRST input. Everything else flows through from the SECOND input.", "grabfov_phase", 3},
    {"SeedFromMeshPhase", "Tracker", "Seed From Mesh", "Create seed coordinates for selected trackers by dropping them onto a mesh in 3D on a single frame ", "seedfrommesh_phase", 5},
    {"CamTravelPhase", "Coordinates", "Travel of Cam/Obj", "Scale the scene based on the straight-line travel distance of the cam/obj between two frames", "camtravel_phase", 7},
    {"CamHeightPhase", "Coordinates", "Camera Height", "Scale the scene to achieve a certain camera height", "camheight_phase", 4},
    {"CamTkDisPhase", "Coordinates", "Distance to Tracker", "Scale the scene to achieve a certain camera to tracker distance", "camtrkdist", 8},
    {"SlidePosnPhase", "Coordinates", "Slide Into Position", "Slide the scene so tracker(s) are at a specific location. If no stored trackers, slide by the given XYZ.", "slideposn_phase", 7},
    {"SetTkHeadingPhase", "Coordinates", "Set Heading", "Set 'heading' of two trackers --- their relative orientation on the ground plane.", "setheading", 6},
    {"SetHorizonPhase", "Coordinates", "Set Horizon", "Set horizon from two trackers --- their relative orientation on the ground plane.", "sethorizon", 9},
    {"RollShutPhase", "Solver", "Rolling Shutter", "Sets a shot's rolling shutter controls", "rollshut_phase", 5},
    {"Tk2TkDisPhase", "Coordinates", "Tracker/Tracker Distance", "Scale the scene to achieve a certain tracker to tracker distance", "trk2trkdist", 7},
    {"LinearPathPhase", "Edit", "Linearize Path", "Linearize a portion of the path of an object", "linearpath_phase", 7},
    {"SetPathPhase", "Edit", "Set Path 1f", "Set the solved path on one frame for a camera or object", "setpathphase", 18},
    {"AnimPathPhase", "Edit", "Animate Path", "Replace the seed or solved camera/object path with hand-animated values, with animated blend transitions.", "animpath", 21},
    {"AnimFOVPhase", "Edit", "Animate FOV", "Replace the seed or solved field of view with a hand-animated curve, with animated blend transitions.", "animfov_phase", 6},
    {"AnimDistPhase", "Edit", "Animate Distance", "Hand-animate the distance to the camera along the line of sight, with animated blend transitions.", "animdist_phase", 8},
    {"TransformScenePhase", "Edit", "Transform Scene", "Transform the camera/object by given values. Doesn't affect meshes or tracker distance constraint values.", "transformscene", 10},
    {"DuzeRuzurPhase", "DuzeRuzur", "DuzeRuzur", "Run the DuzeRuzurer to produce a new movie or image sequence", "duzeruzur_phase", 19},
    {"SetAnamorphPhase", "Solver", "Set Anamorphic", "Sets pre-existing anamorphic distortion values; adjusts whether they are calculated or not.", "setanamorph_phase", 8},
};

}  // namespace

const KindInfo& KindCatalogue(int kind) {
  // Kinds count from 1, so 1 reads entry 0 and 52 reads entry 51. The check stands before the
  // lookup because 0 or 53 would index outside the array.
  if (kind < 1 || kind > kKindCount) AssertFail("kind >= 1 && kind <= 52");
  return kCatalogue[kind - 1];
}

// --- texts ---

void KindPhase::GetTitle(Str* out) {
  const int kind = GetKind();
  // Kinds 6 and 8 do one of two opposite things depending on parameter 0, so the title names the
  // current choice. A phase without a row or parameters shows the catalogue title, and a parameter
  // 0 that is not stored as an integer counts as 0.
  if ((kind == 6 || kind == 8) && row >= 0 && ParamCount() > 0) {
    const bool first = ParamOr(0, 0) == 0;
    if (kind == 6) out->Set(first ? "Select all" : "Invert selection");
    if (kind == 8) out->Set(first ? "Disable Position Locks" : "Enable Position Locks");
    return;
  }
  out->Set(KindCatalogue(kind).title);
}

// Input numbers start at 0, so kind 25 shows In0, In1 and so on. Kind 26 names only its first
// input and kind 35 its first two; further inputs, and other kinds, take the base class's label.
void KindPhase::GetInputLabel(int i, Str* out) {
  const int kind = GetKind();
  if (kind == 25)
    out->Printf("In%d", i);
  else if (kind == 26 && i == 0)
    out->Set("Main");
  else if (kind == 35 && i <= 1)
    out->Set(i == 0 ? "Main input" : "FOV input");
  else
    Phase::GetInputLabel(i, out);
}
void KindPhase::GetCategory(Str* out) { out->Set(KindCatalogue(GetKind()).category); }
void KindPhase::GetDescription(Str* out) { out->Set(KindCatalogue(GetKind()).description); }

// --- row conventions ---

QilI* KindPhase::Qi() { return static_cast<SceneAccess*>(scene)->Qil(); }

// A kind's InitParams, as in RunZWTPhase, calls this before it stores its own parameters. It
// clears the mark that the phase has run, touching the field only if it exists and is not zero
// already, and sets the first input to 0.
void KindPhase::StartInit() {
  if (scene->GetSafeType(A_PHASE, row, PhzF::HasBeenRun) && scene->GetInt(A_PHASE, row, PhzF::HasBeenRun) != 0)
    scene->SetInt(0, A_PHASE, row, PhzF::HasBeenRun);
  const int64_t none = 0;
  scene->Set(DT_LONG, &none, sizeof none, A_PHASE, row, PhzF::Inputs, 0);
}

ObjRef KindPhase::ActiveObject() {
  // The row is checked against the table's present size, so an active object that lies outside the
  // table gives -1, which callers can test for.
  const ObjRef o = Qi()->activeObject;
  return o.row >= 0 && o.row < scene->GetCount(A_OBJ) ? o : ObjRef{-1};
}

// A negative reference comes back unchanged, so ActiveCamera gives a negative row when
// ActiveObject does, and PhaseHostCamera is not called for it.
ObjRef KindPhase::CameraOf(const ObjRef& obj) { return obj.row < 0 ? obj : PhaseHostCamera(this, &obj); }

ObjRef KindPhase::ActiveCamera() { return CameraOf(ActiveObject()); }

int KindPhase::ActiveShot() {
  const ObjRef o = ActiveObject();
  return o.row < 0 ? -1 : scene->GetInt(A_OBJ, o.row, ObjF::Shot);
}

int KindPhase::ActiveShotStart() {
  const int shot = ActiveShot();
  return shot >= 0 ? scene->GetInt(A_SHOT, shot, ShotF::Start) : 0;
}
int KindPhase::ActiveShotStop() {
  const int shot = ActiveShot();
  return shot >= 0 ? scene->GetInt(A_SHOT, shot, ShotF::Stop) : 0;
}

bool KindPhase::IsTarget(const ObjRef* obj) {
  const ObjRef t = GetTargetObject();
  // The test on t.row keeps an unset target from matching an object reference whose row is also
  // -1.
  return t.row >= 0 && obj->row == t.row;
}

// Gives -1 both for no target and for a target that is not stereo, so callers test the row before
// they use it.
ObjRef KindPhase::TargetPartner() {
  ObjRef t = GetTargetObject();
  if (t.row < 0 || !IsStereo(&t)) return ObjRef{-1};
  return GetStereoPartner(&t);
}

bool KindPhase::IsTargetOrPartner(const ObjRef* obj) {
  if (IsTarget(obj)) return true;
  const ObjRef p = TargetPartner();
  return p.row >= 0 && obj->row == p.row;
}

int KindPhase::TargetShot() {
  const ObjRef t = GetTargetObject();
  return t.row < 0 ? -1 : scene->GetInt(A_OBJ, t.row, ObjF::Shot);
}

// The partner's shot is read from the partner's own row, so the pair may span two shots. The row
// test has to come before that read, as a target without a partner gives -1.
bool KindPhase::IsPairShot(int shot) {
  if (shot == TargetShot()) return true;
  const ObjRef p = TargetPartner();
  return p.row >= 0 && shot == scene->GetInt(A_OBJ, p.row, ObjF::Shot);
}

// Stricter than IsPairShot, which also accepts the shot of a target that is not stereo.
bool KindPhase::IsStereoPairShot(int shot) {
  ObjRef t = GetTargetObject();
  return t.row >= 0 && IsStereo(&t) && IsPairShot(shot);
}

int KindPhase::ShotFrameCount(int shot) {
  const int n = scene->GetInt(A_SHOT, shot, ShotF::FrameCount);
  // Interlace values 1 and 2 double the count, so a shot of 100 frames gives 200. A shot without
  // the field is treated as 0 and keeps its plain count.
  const int interlace = scene->GetSafeType(A_SHOT, shot, ShotF::Interlace) ? scene->GetInt(A_SHOT, shot, ShotF::Interlace) : 0;
  return interlace == 1 || interlace == 2 ? 2 * n : n;
}

// Fits a start and a stop parameter to the target shot's length. With 100 frames, 120 and 150
// become 99 and 99. If start lies after stop, start gives way: 50 and 30 become 30 and 30. Without
// a target shot the values stay as they are.
void KindPhase::ClampRange(int startParam, int stopParam) {
  const int shot = TargetShot();
  if (shot < 0) return;
  const int n = ShotFrameCount(shot);
  if (GetParamInt(startParam) < 0) SetParamInt(startParam, 0);
  if (GetParamInt(startParam) > GetParamInt(stopParam)) SetParamInt(startParam, GetParamInt(stopParam));
  // Frames count from 0, so the last one is n - 1. Start and stop are capped at the same limit,
  // which keeps start from ending up after stop.
  if (GetParamInt(startParam) >= n) SetParamInt(startParam, n - 1);
  if (GetParamInt(stopParam) < GetParamInt(startParam)) SetParamInt(stopParam, GetParamInt(startParam));
  if (GetParamInt(stopParam) >= n) SetParamInt(stopParam, n - 1);
}

void KindPhase::SetFrameFromCurrent(int param) {
  QilI* qi = Qi();
  // The write has to stand between Begin and Accept, which make it one named unit. The views are
  // refreshed afterwards, when the new value is in place.
  qi->Begin(QM_BEGIN_TAG);
  SetParamInt(param, qi->currentFrame);
  qi->Accept("Set frame from current");
  UpdateAllViews(qi, 0);
}

bool KindPhase::InRange(int f, int startParam, int stopParam) {
  // Both ends belong to the range: 10 to 20 covers 11 frames. If start is greater than stop, no
  // frame is in range.
  return f >= GetParamInt(startParam) && f <= GetParamInt(stopParam);
}

// The count is tested before the type, so no field is looked up for a parameter the phase does not
// have. A value that is not stored as an integer gives def as well.
int KindPhase::ParamOr(int i, int def) {
  return ParamCount() > i && scene->GetSafeType(A_PHASE, row, Field(i)) == DT_INT ? GetParamInt(i) : def;
}

// --- tables whose Y and Z records follow the axis mode ---

AxisSwappedTable::AxisSwappedTable(const ParamDef* defs, int count) : plain(defs) {
  if (count > static_cast<int>(sizeof swapped / sizeof swapped[0])) AssertFail("count <= 24");
  int y = -1, z = -1;
  for (int i = 0; i < count; ++i) {
    swapped[i] = defs[i];
    // A label may be null, which strcmp does not accept, so the pointer is tested first.
    if (defs[i].label && std::strcmp(defs[i].label, "Y Axis") == 0) y = i;
    if (defs[i].label && std::strcmp(defs[i].label, "Z Axis") == 0) z = i;
  }
  if (y < 0 || z < 0) AssertFail("Y and Z records");
  // Only the name and the field change places; the label and the position stay. The row labelled Y
  // Axis then uses the Z record's field, and the other way round. The values come from defs,
  // because swapped[y] is already overwritten when swapped[z] is filled.
  swapped[y].name = defs[z].name;
  swapped[y].field = defs[z].field;
  swapped[z].name = defs[y].name;
  swapped[z].field = defs[y].field;
}

namespace {

// Name and field move together, so a name still leads to the same field after the swap.
void SwapKeyAndField(ParamDef* a, ParamDef* b) {
  std::swap(a->name, b->name);
  std::swap(a->field, b->field);
}

}  // namespace

AxisPositionTables::AxisPositionTables(const ParamDef* defs, int count, int yRow, int zRow, int yEnable,
                                       int zEnable) {
  if (count > static_cast<int>(sizeof modes[0] / sizeof modes[0][0])) AssertFail("count <= 24");
  static const char* const kZRange[3] = {"-1.0e10 1.0e10 0.1 1.0", "-1.0e10 1.0e10 0.1 -1.0",
                                         "-1.0e10 1.0e10 0.1 1.0"};
  for (int m = 0; m < 3; ++m) {
    ParamDef* t = modes[m];
    // Each mode starts from a fresh copy of defs, so the swap for mode 2 does not undo the one for
    // mode 1.
    std::copy(defs, defs + count, t);
    // Mode 0 keeps the order given; modes 1 and 2 swap Y with Z. With yRow 3 and zRow 4, row 3
    // then carries the name and field of record 4 under its own label.
    if (m > 0) {
      SwapKeyAndField(&t[yRow], &t[zRow]);
      // A table without enable records passes a negative index for them. Where both exist they are
      // swapped like the values, so that each enable still matches the value row it belongs to.
      if (yEnable >= 0 && zEnable >= 0) SwapKeyAndField(&t[yEnable], &t[zEnable]);
    }
    // Set by row after the swap, so the text goes to the row at zRow whichever field that row now
    // carries. It replaces the text from defs in mode 0 too; only mode 1 gets the negative last
    // number.
    t[zRow].controlText = kZRange[m];
  }
}

int RecordWithLabel(const ParamDef* defs, int count, const char* label) {
  // The first match wins, and records without a label are passed over. A label that is not found
  // counts as a programming error and asserts, so callers can use the result as an index without
  // testing it.
  for (int i = 0; i < count; ++i)
    if (defs[i].label && std::strcmp(defs[i].label, label) == 0) return i;
  AssertFail("0");
  return -1;
}
