// The kinds that combine several solves of one object. The splice joins
// separately solved segments onto the main input's solve: each segment is
// scaled and moved onto the main solve at its junction frame, then its keys,
// field of view and trackers are laid over the main input's.
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/transform.h"
#include "phase/phasegraph.h"
#include "phase/phkinds.h"
#include "scene/fields.h"
#include "scene/qili.h"
#include "solver/solverlog.h"
#include "ui/viewrefresh.h"

namespace {

// --- splice ---

enum SpliceParam { kDirection = 0, kSpliceFov = 1 };
enum SpliceButton { kAddInput = 1, kDeleteInput = 2 };
constexpr int kNotKeyedBits = 0x3F00;  // the six per-channel not-keyed bits
constexpr double kUnturned = 0.999999999;
constexpr const char* kNoJunction =
    "Splice failed: the objects is not valid on either the main input or the one being merged";

constexpr const char* kSpliceGroup = "Splice Object Phase";
const ParamDef kSpliceDefs[] = {
    {13, PhzF::Target, "object", "both", "Object", "0", "Splice paths from each input for this object", kSpliceGroup},
    {12, 256, "direction", "0=At end|1=To front", "Direction", "0",
     "Splice the additional inputs to the end of the first, or at the beginning.", kSpliceGroup},
    {7, 257, "fov", "", "FOV also?", "0", "Splice in the additional FOV sections also?", "Splice Obj Phase"},
    {10, -1, "addinp", "1", "Add Input", "",
     "Add a new input, to be connected to a solved path segment to be spliced into the existing solve",
     kSpliceGroup},
    {10, -1, "delinp", "2", "Delete last input", "", "Delete the last input connection", kSpliceGroup},
};

Vector Scaled(const Vector& p, double s) { return Vector{p.x * s, p.y * s, p.z * s}; }

Vector Rotated(const Vector& p, const Transform& m) {
  const double v[3] = {p.x, p.y, p.z};
  double out[3];
  XformApplyRot(out, v, &m);
  return Vector{out[0], out[1], out[2]};
}

Vector Moved(const Vector& p, const Transform& m) {
  const Vector r = Rotated(p, m);
  return Vector{r.x + m.m[9], r.y + m.m[10], r.z + m.m[11]};
}

double Distance(const Vector& a, double x, double y, double z) {
  return std::sqrt((a.x - x) * (a.x - x) + (a.y - y) * (a.y - y) + (a.z - z) * (a.z - z));
}

// How one segment lands on the main solve: scale s, then the correction M.
// A camera's trackers are in world coordinates and move with the scene; a
// moving object's are in its own coordinates, which the path's correction
// carries along, so they only take the scale.
struct Junction {
  double s = 1;
  Transform m;
  bool ownFrame = false;  // the trackers are in the object's own coordinates

  Vector Near(const Vector& p) const { return ownFrame ? Scaled(p, s) : Moved(Scaled(p, s), m); }
  Vector Far(const Vector& p) const { return ownFrame ? p : Rotated(p, m); }
  Vector World(const Vector& p) const { return Moved(Scaled(p, s), m); }
  bool Turned() const { return m.m[0] < kUnturned || m.m[4] < kUnturned || m.m[8] < kUnturned; }
};

class SpliceObjPhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  int GetKind() override { return 17; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kSpliceDefs, out); }
  void InitParams() override {
    StartInit();
    const ObjRef o = ActiveObject();
    SetTargetObject(&o);
    SetParamInt(kDirection, 0);
    SetParamInt(kSpliceFov, 1);
  }
  void OnParamButton(int button) override;
  int Compute() override;
  int GetShotStart(int shot) override { return RangeEnd(shot, false); }
  int GetShotStop(int shot) override { return RangeEnd(shot, true); }
  int GetLensMode(const ObjRef* obj) override;

 private:
  bool SpliceInput(int i, const ObjRef& o);
  double Scale(Phase* a, const ObjRef& o, int f);
  bool MergeTrackers(Phase* a, const ObjRef& o, const Junction& j, int aStart, int aStop, int cntM, int cntA);
  void TakeTracker(Phase* a, int t, const Junction& j);
  int RangeEnd(int shot, bool stop);
};

void SpliceObjPhase::OnParamButton(int button) {
  if (button != kAddInput && button != kDeleteInput) return;
  QilI* qi = Qi();
  qi->Begin(QM_BEGIN_TAG);
  const int n = InputCount();
  if (button == kAddInput) {
    ConnectPhaseInput(scene, row, n, 0);
    qi->Accept("Add input to splice phase");
  } else {
    if (n >= 2) DisconnectPhaseInput(scene, row, n - 1);
    qi->Accept("Delete last input to phase");
  }
  UpdateAllViews(qi, 0);
}

int SpliceObjPhase::Compute() {
  const ObjRef o = GetTargetObject();
  if (o.row < 0) return 0;
  ObjRef target = o;
  const ObjRef partner = IsStereo(&target) ? GetStereoPartner(&target) : ObjRef{-1};
  for (int i = 1, n = InputCount(); i < n; ++i) {
    if (!SpliceInput(i, o)) return 0;
    if (partner.row >= 0 && !SpliceInput(i, partner)) return 0;
  }
  // The path is written key by key; the field of view is filled in between
  // the keys afresh, the main input's and the segments'.
  const bool fov = GetParamInt(kSpliceFov) != 0;
  for (const ObjRef& each : {o, partner}) {
    if (each.row < 0 || !fov) continue;
    const ObjRef cam = CameraOf(each);
    InterpolateFOV(&cam);
  }
  return 1;
}

// The geometric mean of d0/dA over the trackers both inputs solved near and
// place at the junction; 1 when none qualifies. A tracker at the camera in
// either input gives no ratio.
double SpliceObjPhase::Scale(Phase* a, const ObjRef& o, int f) {
  const ObjRef cam = CameraOf(o);
  HexKey k0{}, kA{};
  if (input->GetPathKey(&cam, f, &k0, kPathSolvedElseSeed) == 0 || a->GetPathKey(&cam, f, &kA, kPathSolvedElseSeed) == 0)
    return 1;
  double sum = 0;
  int count = 0;
  for (int i = 0, n = scene->GetSafeCount(A_OBJ, o.row, ObjF::Trackers); i < n; ++i) {
    const int t = scene->GetInt(A_OBJ, o.row, ObjF::Trackers, i);
    if (input->IsSolved(&t) != 1 || a->IsSolved(&t) != 1 || input->GetGotFar(&t) || a->GetGotFar(&t)) continue;
    Vector p0, pA;
    if (!input->GetTrackerWorldPos3D(&t, f, &p0) || !a->GetTrackerWorldPos3D(&t, f, &pA)) continue;
    const double d0 = Distance(p0, k0.x, k0.y, k0.z), dA = Distance(pA, kA.x, kA.y, kA.z);
    if (!(d0 > 0) || !(dA > 0) || !std::isfinite(d0 / dA)) continue;
    sum += std::log(d0 / dA);
    ++count;
  }
  return count > 0 ? std::exp(sum / count) : 1;
}

bool SpliceObjPhase::SpliceInput(int i, const ObjRef& o) {
  std::unique_ptr<Phase> a(GetInput(i));
  const int shot = scene->GetInt(A_OBJ, o.row, ObjF::Shot);
  const int aStart = a->GetShotStart(shot), aStop = a->GetShotStop(shot);
  const int mStart = input->GetShotStart(shot), mStop = input->GetShotStop(shot);
  const int f = GetParamInt(kDirection) == 0 ? aStart : aStop;

  Junction j;
  j.s = Scale(a.get(), o, f);
  j.ownFrame = CameraOf(o).row != o.row;
  Transform p0, pA;
  int kt = 0;
  if (input->GetSolvedPose(&o, f, &p0, &kt) == 0 || a->GetSolvedPose(&o, f, &pA, &kt) == 0) {
    SolverLogAppend(Qi(), kNoJunction);
    return false;
  }
  for (int c = 9; c < 12; ++c) pA.m[c] *= j.s;
  Transform inverse;
  XformInvert(&inverse, &pA);
  XformMul(&j.m, &inverse, &p0);

  for (int g = aStart; g <= aStop; ++g) {
    Transform pose;
    if (a->GetSolvedPose(&o, g, &pose, &kt) != 2) continue;
    for (int c = 9; c < 12; ++c) pose.m[c] *= j.s;
    XformMul(&pose, &pose, &j.m);
    if (j.Turned()) kt &= ~kNotKeyedBits;
    SetSolvedPose(&o, g, &pose, 2, kt);
  }
  if (GetParamInt(kSpliceFov)) {
    const ObjRef cam = CameraOf(o);
    for (int g = aStart; g <= aStop; ++g) {
      double fov = 0;
      const int state = a->GetSolvedFOVKey(&cam, g, &fov);
      SetSolvedFOVKey(&cam, g, state, fov);
      SetSolvedFOVFlag(&cam, g, a->GetSolvedFOVFlag(&cam, g));
    }
  }
  return MergeTrackers(a.get(), o, j, aStart, aStop, mStop - mStart + 1, aStop - aStart + 1);
}

// A tracker the segment alone solves near: the segment's, moved.
void SpliceObjPhase::TakeTracker(Phase* a, int t, const Junction& j) {
  const int far = a->GetGotFar(&t);
  const Vector p = far ? j.Far(a->GetSolvedPos3D(&t)) : j.Near(a->GetSolvedPos3D(&t));
  SetSolvedPos3D(&t, &p, a->IsSolved(&t));
  SetTrackerError(&t, a->GetTrackerError(&t));
  SetGotFar(&t, far);
  SetWantFar(&t, a->GetWantFar(&t));
}

// Trackers both inputs solve are averaged by the frame counts of the two
// ranges; where neither range holds a frame the main input's stands.
bool SpliceObjPhase::MergeTrackers(Phase* a, const ObjRef& o, const Junction& j, int aStart, int aStop, int cntM,
                                   int cntA) {
  cntM = std::max(cntM, 0);
  cntA = std::max(cntA, 0);
  for (int i = 0, n = scene->GetSafeCount(A_OBJ, o.row, ObjF::Trackers); i < n; ++i) {
    const int t = scene->GetInt(A_OBJ, o.row, ObjF::Trackers, i);
    const int s0 = input->IsSolved(&t), sA = a->IsSolved(&t);
    if (sA == 0) continue;
    if (s0 == 0) {
      TakeTracker(a, t, j);
      continue;
    }
    if ((s0 == 2) != (sA == 2)) {
      Str name;
      scene->GetString(&name, A_TRACKER, t, TrkF::Name);
      SolverLogf(Qi(), "Attempted splice of mo-cap and non-mo-cap tracker %s", name.Text());
      return false;
    }
    const int f0 = input->GetGotFar(&t), fA = a->GetGotFar(&t);
    if (fA && !f0) continue;
    if (f0 && !fA) {
      TakeTracker(a, t, j);
      continue;
    }
    if (cntM + cntA == 0) continue;
    const double w0 = cntM / double(cntM + cntA), wA = cntA / double(cntM + cntA);
    const Vector p0 = input->GetSolvedPos3D(&t), pA = a->GetSolvedPos3D(&t);
    const Vector q = f0 ? j.Far(pA) : j.Near(pA);
    const Vector pos{p0.x * w0 + q.x * wA, p0.y * w0 + q.y * wA, p0.z * w0 + q.z * wA};
    SetSolvedPos3D(&t, &pos, sA);
    SetTrackerError(&t, input->GetTrackerError(&t) * w0 + a->GetTrackerError(&t) * wA);
    if (input->GetWantFar(&t) || a->GetWantFar(&t)) SetWantFar(&t, 1);
    if (aStart > aStop || a->FramePos3DCount(&t) == 0) continue;
    for (int g = aStart; g <= aStop; ++g) {
      Vector fp;
      const int state = a->GetFramePos3D(&t, g, &fp);
      const Vector moved = j.World(fp);
      SetFramePos3D(&t, g, &moved, state);
    }
  }
  return true;
}

// The target's shots span every input's range; other shots the main input's.
int SpliceObjPhase::RangeEnd(int shot, bool stop) {
  int end = stop ? input->GetShotStop(shot) : input->GetShotStart(shot);
  if (GetTargetObject().row < 0 || !IsPairShot(shot)) return end;
  for (int i = 1, n = InputCount(); i < n; ++i) {
    std::unique_ptr<Phase> a(GetInput(i));
    end = stop ? std::max(end, a->GetShotStop(shot)) : std::min(end, a->GetShotStart(shot));
  }
  return end;
}

int SpliceObjPhase::GetLensMode(const ObjRef* obj) {
  const ObjRef t = GetTargetObject();
  if (t.row >= 0 && GetParamInt(kSpliceFov)) {
    ObjRef cam = CameraOf(t);
    const ObjRef partner = IsStereo(&cam) ? GetStereoPartner(&cam) : ObjRef{-1};
    if (obj->row == cam.row || (partner.row >= 0 && obj->row == partner.row)) return 2;
  }
  return input->GetLensMode(obj);
}

}  // namespace

Phase* MakeSpliceObjPhase(QilScene* scene, int row) { return new SpliceObjPhase(scene, row); }

void CombineKindTables(KindTablePush push) { push(KindTable{"splice_phase", kSpliceDefs, 5}); }
