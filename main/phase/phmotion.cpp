// The coordinate kinds that pick a moving object's scale, which its solve
// against its camera cannot know: the scale at which some of its trackers
// stand still or move straight at constant speed in the world over a range
// of frames, or the one that best brings them onto a solved camera tracker
// or a given point. The scale is found with a bounded one-parameter
// minimiser and applied to the object with everything that depends on it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/base/errorlog.h"
#include "core/varmet.h"
#include "phase/phkinds.h"
#include "platform/dialog.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/viewrefresh.h"

namespace {

// The search covers a factor of ten either way. An object whose true scale lies outside gets a
// scale no further than the nearer bound.
constexpr double kLowScale = 0.1, kHighScale = 10;
constexpr const char* kFrameRange = "0 2000000000";

constexpr const char* kAnlGroup = "Object Motion Analysis Phase";
// Fields 256 to 258 are kMotion, kAnlStart and kAnlStop. The buttons have no field, and their
// fourth entry is the number tested in OnParamButton, so they can be moved on the panel without
// renumbering.
const ParamDef kObjMotAnlDefs[] = {
    {12, 256, "motion", "0=Stationary|1=Linear", "Motion", "0",
     "What the object is doing during this range of frames.IMPORTANT: operation of this phase "
     "requires both valid camera and object solves!",
     kAnlGroup},
    {10, -1, "getf0", "3", "Set 'in' frame", "", "Store the current frame# as the starting frame",
     kAnlGroup},
    {4, 257, "start", kFrameRange, "Start Frame", "0",
     "Starting frame in the stationary or linear-motion period", kAnlGroup},
    {4, 258, "stop", kFrameRange, "End Frame", "0",
     "Ending frame in the stationary or linear-motion period", kAnlGroup},
    {10, -1, "getf1", "4", "Set 'out' frame", "", "Store the current frame# as the ending frame",
     kAnlGroup},
    {10, -1, "store", "0", "Store trackers", "",
     "Store the currently-selected trackers belonging to the moving object to be scaled",
     kAnlGroup},
    {10, -1, "flash", "1", "Flash trackers", "",
     "Flash the stored trackers in the scene so you can identify them", kAnlGroup},
    {10, -1, "select", "2", "Select trackers", "",
     "Select the stored trackers in the scene so you can identify them", kAnlGroup},
};

constexpr const char* kMatchGroup = "Moving-Object Position Matching Phase";
// Field 259, the target tracker (kTargetTracker), has no record: it is set and cleared only
// through buttons. Field 263 is the status text that UpdateStatus writes.
const ParamDef kMObjMatchDefs[] = {
    {10, -1, "getf0", "0", "Set 'in' frame", "", "Store the current frame# as the starting frame",
     kMatchGroup},
    {4, 256, "start", kFrameRange, "Start Frame", "0", "Starting frame in the period to be aligned",
     kMatchGroup},
    {4, 257, "stop", kFrameRange, "End Frame", "0", "Ending frame in the period to be aligned",
     kMatchGroup},
    {10, -1, "getf1", "1", "Set 'out' frame", "", "Store the current frame# as the ending frame",
     kMatchGroup},
    {15, 263, "", "", "", "", "", kMatchGroup},
    {10, -1, "store", "2", "Store trackers", "",
     "Store the currently-selected trackers: either on the moving object to be scaled, or on the "
     "camera, to be matched.",
     kMatchGroup},
    {10, -1, "flash", "3", "Flash trackers", "",
     "Flash the stored trackers in the scene so you can identify them", kMatchGroup},
    {10, -1, "select", "4", "Select trackers", "",
     "Select the stored trackers back into the scene so you can identify them. Selects the object "
     "trackers if the object is active, or the camera match tracker if the camera is active.",
     kMatchGroup},
    {10, -1, "clear", "5", "Clear target", "",
     "Clear the camera-space reference tracker, so the coordinates will be used instead.",
     kMatchGroup},
    {12, 258, "axes", "1=X|2=Y|4=Z|7=XYZ|3=XY|5=XZ|6=YZ", "Axes", "0",
     "What axes of the moving-object trackers we are trying tomatch to the target camera tracker "
     "or "
     "coordinates.",
     kMatchGroup},
    {5, 260, "xpos", "-1.0e10 1.0e10 0.1", "Target X", "0",
     "X coordinate used if no target tracker is present", kMatchGroup},
    {5, 261, "ypos", "-1.0e10 1.0e10 0.1", "Target Y", "0",
     "Y coordinate used if no target tracker is present", kMatchGroup},
    {5, 262, "zpos", "-1.0e10 1.0e10 0.1", "Target Z", "0",
     "Z coordinate used if no target tracker is present", kMatchGroup},
};
constexpr int kMatchRecords = sizeof kMObjMatchDefs / sizeof kMObjMatchDefs[0];

// The Y and Z rows exchanged in the Y-up modes, and the axis choices named
// for the axes as shown there (the stored bits stay Z up).
class MatchTables {
 public:
  MatchTables() {
    // The rows are found by label, so records may be reordered freely, but renaming "Target Y",
    // "Target Z" or "Axes" in the table has to be repeated here.
    const AxisPositionTables rows(kMObjMatchDefs, kMatchRecords,
                                  RecordWithLabel(kMObjMatchDefs, kMatchRecords, "Target Y"),
                                  RecordWithLabel(kMObjMatchDefs, kMatchRecords, "Target Z"));
    const int axes = RecordWithLabel(kMObjMatchDefs, kMatchRecords, "Axes");
    for (int m = 0; m < 3; ++m) {
      // The records are copied because the text of the axis choice is then changed for the Y-up
      // modes. The number beside each name is still the internal bit mask: "XY" becomes 5, X plus
      // internal Z, which is what the objective tests.
      std::copy(rows.Get(m), rows.Get(m) + kMatchRecords, modes[m]);
      if (m > 0) modes[m][axes].controlText = "1=X|4=Y|2=Z|7=XYZ|5=XY|3=XZ|6=YZ";
    }
  }
  const ParamDef* Get(int axisMode) const {
    // Any mode other than 1 or 2 gets the Z-up table.
    return modes[axisMode == 1 || axisMode == 2 ? axisMode : 0];
  }

 private:
  ParamDef modes[3][kMatchRecords];
};
const MatchTables& TheMatchTables() {
  // Kept for the life of the program, so the pointers returned by GetParamTable remain valid.
  static const MatchTables tables;
  return tables;
}

// Points are row vectors: m[0] to m[8] hold the images of the three axes one after another, and
// m[9] to m[11] the translation, which is therefore where the origin lands.
Vector Apply(const Transform& t, const Vector& p) {
  return Vector{p.x * t.m[0] + p.y * t.m[3] + p.z * t.m[6] + t.m[9],
                p.x * t.m[1] + p.y * t.m[4] + p.z * t.m[7] + t.m[10],
                p.x * t.m[2] + p.y * t.m[5] + p.z * t.m[8] + t.m[11]};
}
double Length(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

}  // namespace

// The working data of both objectives: the stored trackers' solved
// positions in the object, and per valid frame the camera's pose and the
// object's pose relative to it.
class ScaleVarMet : public VarMet {
 public:
  // These overrides describe the single parameter, the scale, to the minimiser. The bounds are the
  // same constants that Scale() and Solve() clamp to, so all three have to agree.
  double ParamLow(int) override { return kLowScale; }
  double ParamHigh(int) override { return kHighScale; }
  int DerivMode(int) override { return 2; }
  double DerivStep() override { return 5e-6; }
  int MaxIterations() override { return 120; }
  int Restarts() override { return 5; }

  // The world position of stored point p at valid frame k for scale s.
  Vector TrackerWorldPos(int p, int k, double s) const {
    // The point is first taken into camera space and scaled there, so it slides along its ray from
    // the camera: (1,0,4) at scale 2 becomes (2,0,8), in the same direction. Scaling after the
    // camera's pose would instead move it about the world origin and change its image.
    const Vector r = Apply(relative[k], points[p]);
    return Apply(cameras[k], Vector{s * r.x, s * r.y, s * r.z});
  }
  // The scale minimising the objective from 1, within the bounds.
  double Solve() {
    // Has to come first, because centre and halfRange are read on the next line. The points and
    // poses must already be filled in, since Minimize evaluates the objective on them.
    Setup(1);
    // The minimiser works on a normalised variable, so scale 1 is converted on the way in and back
    // on the way out. With a centre of 5.05 and a half range of 4.95, the start is -4.05 / 4.95,
    // about -0.818, which maps back to 1.
    double u = (1 - centre[0]) / halfRange[0];
    Minimize(&u);
    // Clamped just as Scale() does, so the result is the scale at which the objective was judged
    // for that point.
    return std::clamp(halfRange[0] * u + centre[0], kLowScale, kHighScale);
  }

  // Filled by Collect with the solved trackers only, so it can be shorter than the stored list.
  std::vector<Vector> points;
  // Parallel lists: entry k of both belongs to the same frame. Frames without both poses are
  // missing, so k is not an offset from the start frame.
  std::vector<Transform> cameras, relative;

 protected:
  // The scale the objective is evaluated at: the minimiser's point may
  // leave the bounds, the scale never does.
  double Scale() const { return std::clamp(params[0], kLowScale, kHighScale); }
};

// Measures how far the trackers are from the assumed motion, summed over consecutive valid frames.
// Suppose the camera moves from x = 0 to 1 while a tracker's x relative to it goes from 2 to 1.5.
// The world step is 1 - 0.5s, so scale 1 gives 0.5 and scale 2 gives 0: the tracker stands still
// at x = 4.
class ObjMotAnlVarMet : public ScaleVarMet {
 public:
  double Evaluate() override {
    const double s = Scale();
    const int n = static_cast<int>(cameras.size());
    double sum = 0;
    for (int p = 0; p < static_cast<int>(points.size()); ++p) {
      Vector step{0, 0, 0};
      if (linear) {
        const Vector a = TrackerWorldPos(p, 0, s), b = TrackerWorldPos(p, n - 1, s);
        // The expected step is the average from the first to the last valid frame, at the scale
        // being tried. It divides by n - 1, so Compute has to refuse short ranges before Solve.
        step = Vector{(b.x - a.x) / (n - 1), (b.y - a.y) / (n - 1), (b.z - a.z) / (n - 1)};
      }
      Vector prev = TrackerWorldPos(p, 0, s);
      for (int k = 1; k < n; ++k) {
        const Vector w = TrackerWorldPos(p, k, s);
        // For a stationary object step stays zero, so the same sum then measures all movement.
        sum += Length(w.x - prev.x - step.x, w.y - prev.y - step.y, w.z - prev.z - step.z);
        prev = w;
      }
    }
    // World distances grow with the scale, so the sum is taken relative to it; otherwise a small
    // scale could look better merely by shrinking the object's share of the motion. Scale() is at
    // least 0.1, so the divisor is never zero.
    const double fom = sum / s;
    DebugLog("ObjMotAnlVarMet scl %lg FOM %lg\n", s, fom);
    return fom;
  }
  bool linear = false;
};

// Sums squared distances from a fixed world target over every tracker and valid frame, so several
// trackers settle on a compromise. The sum is not divided by the scale, because the target does
// not scale with the object.
class MObjMatchVarMet : public ScaleVarMet {
 public:
  double Evaluate() override {
    const double s = Scale();
    double sum = 0;
    for (int p = 0; p < static_cast<int>(points.size()); ++p)
      for (int k = 0; k < static_cast<int>(cameras.size()); ++k) {
        const Vector w = TrackerWorldPos(p, k, s);
        const double d[3] = {w.x - target.x, w.y - target.y, w.z - target.z};
        for (int a = 0; a < 3; ++a)
          if (axes & (1 << a)) sum += d[a] * d[a];
      }
    DebugLog("MObjMatchVarMet scl %lg FOM %lg\n", s, sum);
    return sum;
  }
  int axes = 7;
  Vector target{0, 0, 0};
};

namespace {

// Parameter indices, each the field number in the tables less 256.
enum { kMotion = 0, kAnlStart = 1, kAnlStop = 2 };
enum { kMatchStart = 0, kMatchStop = 1, kAxes = 2, kTargetTracker = 3, kTargetX = 4, kStatus = 7 };

// The messages of one kind's failures, in the order they are checked.
struct ScaleMessages {
  const char* multiple;
  const char* noTrackers;
  const char* onCamera;
};

// What both kinds share: the frame buttons, the stored trackers' object and
// positions, the frames, the failures and the delivery of the scale.
class ScaleKind : public CoordinateKind {
 public:
  using CoordinateKind::CoordinateKind;

 protected:
  void SetFrame(int param, const char* label) {
    QilI* qi = Qi();
    // The write lies between Begin and Accept so that it forms one labelled change; the views are
    // refreshed once it is accepted.
    qi->Begin(QM_BEGIN_TAG);
    SetParamInt(param, qi->currentFrame);
    qi->Accept(label);
    UpdateAllViews(qi, 0);
  }
  // The object of the stored trackers and their single solved positions;
  // -1 when none is known. 0 after a failure's message.
  int Collect(const ScaleMessages& m, ScaleVarMet* vm, ObjRef* object) {
    *object = ObjRef{-1};
    bool several = false;
    for (int i = 0, n = TrackerListCount(); i < n; ++i) {
      const int t = GetTrackerListItem(i);
      // Negative entries name no tracker and are skipped before Owner is asked.
      if (t < 0) continue;
      const ObjRef owner = Owner(t);
      if (!object->Ok())
        *object = owner;
      else if (owner.row != object->row)
        several = true;
      // An unsolved tracker adds no position but has already counted in the owner check above.
      if (IsSolved(&t) == 1) vm->points.push_back(GetSolvedPos3D(&t));
    }
    if (several) return Fail(m.multiple);
    return 1;
  }
  // The rest of the checks, then the frames from start to stop with both
  // poses valid.
  int Frames(const ScaleMessages& m, const ObjRef& o, int start, int stop, ScaleVarMet* vm) {
    // Also reached when trackers are stored but none of them is solved.
    if (vm->points.empty() || !o.Ok()) return Fail(m.noTrackers);
    const ObjRef cam = RootCamera(o);
    // An object that is its own root camera is a camera, and there is no relative pose to scale.
    if (cam.row == o.row) return Fail(m.onCamera);
    // Both ends are included. A start after the stop collects nothing, which the callers report as
    // too few or no valid frames.
    for (int f = start; f <= stop; ++f) {
      Transform c{}, q{}, cInv, rel;
      int keyType = 0;
      // Both poses have to be obtained before anything is pushed, or cameras and relative would
      // fall out of step.
      if (GetPoseSolvedElseSeed(&cam, f, &c, &keyType) == 0) continue;
      if (GetPoseSolvedElseSeed(&o, f, &q, &keyType) == 0) continue;
      XformInvert(&cInv, &c);
      // Object to world, then world to camera. Applying the camera's pose afterwards undoes the
      // second part, so at scale 1 TrackerWorldPos gives the tracker's present world position.
      XformMul(&rel, &q, &cInv);
      vm->cameras.push_back(c);
      vm->relative.push_back(rel);
    }
    return 1;
  }
  // The object and everything depending on it rescaled about its camera:
  // mode 6 takes the identity as it is (no re-expression in the object's
  // axes) and still carries the paths, so a moving object's pose relative
  // to its camera and its trackers scale by s and its images stay.
  void Deliver(const ObjRef& o, double s) {
    constexpr int kScaleAboutCamera = 6;
    // Unit axes followed by a zero translation, in the layout Apply reads.
    const Transform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    ApplyObjectTransform(&o, -1, &identity, kScaleAboutCamera, s);
  }
};

const TrackerStoreRule kStoreObjectTrackers{0, false, "", "Store the selected trackers",
                                            "Select the stored trackers"};

class ObjMotAnlPhase : public ScaleKind {
 public:
  using ScaleKind::ScaleKind;
  int GetKind() override { return 27; }
  int GetParamTable(const ParamDef** out, int) override {
    return HandOutTable(kObjMotAnlDefs, out);
  }
  // The range starts as the whole active shot, to be narrowed to the part where the motion holds.
  void InitParams() override {
    StartInit();
    SetParamInt(kMotion, 0);
    SetParamInt(kAnlStart, ActiveShotStart());
    SetParamInt(kAnlStop, ActiveShotStop());
  }
  void OnParamButton(int i) override {
    if (i == 3) return SetFrame(kAnlStart, "Set beg frame from current");
    if (i == 4) return SetFrame(kAnlStop, "Set end frame from current");
    // Only the numbers 3 and 4 are taken above; store, flash and select (0 to 2) go on to the
    // shared handler with this kind's rule.
    OnStoreButton(i, kStoreObjectTrackers);
  }
  int Compute() override;
};

int ObjMotAnlPhase::Compute() {
  const ScaleMessages m{"Multiple moving objects on object motion analysis",
                        "No trackers set for object motion analysis",
                        "Trackers need to be on object, not camera, for object motion analysis"};
  const int motion = GetParamInt(kMotion);
  ObjMotAnlVarMet vm;
  vm.linear = motion == 1;
  ObjRef o;
  // The order matters: Collect fills in the object and points that Frames checks. Each reports its
  // own failure, so here a plain 0 is enough.
  if (!Collect(m, &vm, &o) || !Frames(m, o, GetParamInt(kAnlStart), GetParamInt(kAnlStop), &vm))
    return 0;
  // Below these counts the scale is undetermined. One frame has no step to measure, and two frames
  // always lie on a straight line: the average step equals the only step, so the sum is 0 at every
  // scale.
  if (static_cast<int>(vm.cameras.size()) < (vm.linear ? 3 : 2))
    return Fail(
        "Too few valid frames with both object and camera solved for object motion analysis");
  // Reached only after all checks, so a failure leaves the object's pose as it was.
  Deliver(o, vm.Solve());
  return 1;
}

class MObjMatchPhase : public ScaleKind {
 public:
  using ScaleKind::ScaleKind;
  int GetKind() override { return 28; }
  int GetParamTable(const ParamDef** out, int axisMode) override {
    *out = TheMatchTables().Get(axisMode);
    return kMatchRecords;
  }
  void InitParams() override {
    StartInit();
    SetParamInt(kMatchStart, ActiveShotStart());
    SetParamInt(kMatchStop, ActiveShotStop());
    SetParamInt(kAxes, 7);
    // -1 means no target tracker, in which case Compute uses the three coordinates.
    const int none = -1;
    SetParamTracker(kTargetTracker, &none);
    for (int i = 0; i < 3; ++i) SetParamDouble(kTargetX + i, 0.0);
    SetParamString(kStatus, "0 trkrs, no target");
  }
  void OnParamButton(int i) override;
  int Compute() override;
  // The status is stored text, not worked out on display, so this has to run after each change to
  // the tracker list or the target, before the change is accepted.
  void UpdateStatus() {
    Str name, text;
    const int t = GetParamTracker(kTargetTracker);
    if (t >= 0)
      scene->GetString(&name, A_TRACKER, t, TrkF::Name);
    else
      name.Set("no target");
    text.Printf("%d obj trkrs, %s", TrackerListCount(), name.Text());
    SetParamString(kStatus, text.Text());
  }

 private:
  void Store();
  // The stored trackers followed by the target tracker.
  Tab<int> FlashList() {
    Tab<int> rows;
    // Negative entries are dropped, so the result can be empty even if the stored list is not.
    for (int i = 0, n = TrackerListCount(); i < n; ++i)
      if (GetTrackerListItem(i) >= 0) rows.Add(GetTrackerListItem(i));
    const int t = GetParamTracker(kTargetTracker);
    if (t >= 0) rows.Add(t);
    return rows;
  }
};

void MObjMatchPhase::Store() {
  QilI* qi = Qi();
  qi->RefreshSelection();
  const ObjRef active = ActiveObject();
  // The active object decides what is stored. A camera, being its own root, supplies the target
  // tracker; a moving object supplies the trackers to be scaled.
  if (RootCamera(active).row == active.row) {
    // Checked before Begin, so a wrong selection leaves no change open and keeps the previous
    // target.
    if (qi->SelectedCount() != 1) {
      MessageBox(
          qi->mainWindow,
          "There must be exactly one tracker selected on an active camera to be the target tracker",
          "Quillmere", MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    const int t = qi->GetSelected(0);
    qi->Begin(QM_BEGIN_TAG);
    SetParamTracker(kTargetTracker, &t);
    UpdateStatus();
    qi->Accept("Set a world target tracker");
    UpdateAllViews(qi, 0);
    return;
  }
  Tab<int> picked;
  // The selection is copied before the list is touched, so the stored set comes from one fixed
  // list.
  for (int i = 0, n = qi->SelectedCount(); i < n; ++i) picked.Add(qi->GetSelected(i));
  qi->Begin(QM_BEGIN_TAG);
  // Clearing first makes the new selection replace the old set rather than add to it; with nothing
  // selected the list ends up empty.
  ClearTrackerList();
  for (int t : picked) SetInTrackerList(&t, true);
  UpdateStatus();
  qi->Accept("Store the selected moving-object trackers");
  UpdateAllViews(qi, 0);
}

void MObjMatchPhase::OnParamButton(int i) {
  QilI* qi = Qi();
  if (i == 0) return SetFrame(kMatchStart, "Set beg frame from current");
  if (i == 1) return SetFrame(kMatchStop, "Set end frame from current");
  if (i == 2) return Store();
  if (i == 5) {
    qi->Begin(QM_BEGIN_TAG);
    const int none = -1;
    SetParamTracker(kTargetTracker, &none);
    UpdateStatus();
    qi->Accept("Clear target tracker");
    UpdateAllViews(qi, 0);
    return;
  }
  if (i != 3 && i != 4) return;
  const Tab<int> rows = FlashList();
  if (i == 4) {
    const int active = ActiveObject().row;
    qi->flashTrackers.Clear();
    qi->Begin(QM_BEGIN_TAG);
    qi->DeselectAll();
    for (int t : rows)
      if (Owner(t).row == active) qi->SetSelected(t, 1);
    qi->Accept("Select the stored trackers");
  }
  // The address of the first row is taken only when there is one.
  FlashTrackers(qi, rows.Count() ? &rows[0] : nullptr, rows.Count());
  UpdateAllViews(qi, 0);
}

int MObjMatchPhase::Compute() {
  const ScaleMessages m{"Multiple moving objects on object position matching",
                        "No trackers set for object position matching",
                        "Trackers need to be on object, not camera, for object position matching"};
  MObjMatchVarMet vm;
  vm.axes = GetParamInt(kAxes);
  const int target = GetParamTracker(kTargetTracker);
  // The failure is only noted here and reported after Collect, so a mixed set of trackers is named
  // first.
  bool targetUnsolved = false;
  if (target >= 0) {
    vm.target = GetSolvedPos3D(&target);
    targetUnsolved = IsSolved(&target) != 1;
  } else {
    // The coordinates are stored Z up in every axis mode, so they can be compared with world
    // positions without conversion.
    vm.target = Vector{GetParamDouble(kTargetX), GetParamDouble(kTargetX + 1),
                       GetParamDouble(kTargetX + 2)};
  }
  ObjRef o;
  if (!Collect(m, &vm, &o)) return 0;
  if (targetUnsolved) return Fail("Target tracker has not been solved");
  if (!Frames(m, o, GetParamInt(kMatchStart), GetParamInt(kMatchStop), &vm)) return 0;
  // One valid frame is enough here, unlike in the motion analysis, because the target itself fixes
  // the scale.
  if (vm.cameras.empty())
    return Fail("No valid frames with both object and camera solved for object position matching");
  Deliver(o, vm.Solve());
  return 1;
}

}  // namespace

Phase* MakeObjMotAnlPhase(QilScene* scene, int row) { return new ObjMotAnlPhase(scene, row); }
Phase* MakeMObjMatchPhase(QilScene* scene, int row) { return new MObjMatchPhase(scene, row); }

void MotionKindTables(KindTablePush push) {
  // The 8 has to follow the record count of kObjMotAnlDefs by hand, while the matching table
  // derives its own count.
  push(KindTable{"obmotanl_phase", kObjMotAnlDefs, 8});
  push(KindTable{"mobjmatch_phase_ui", TheMatchTables().Get(0), kMatchRecords});
}
