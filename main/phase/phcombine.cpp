// The kinds that combine several solves of one object. The splice joins
// separately solved segments onto the main input's solve: each segment is
// scaled and moved onto the main solve at its junction frame, then its keys,
// field of view and trackers are laid over the main input's. The blend
// mixes solves that share one coordinate system, frame by frame, by an
// animated factor.
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/transform.h"
#include "phase/phasegraph.h"
#include "phase/phkinds.h"
#include "scene/types/fields.h"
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
  Transform m = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  bool ownFrame = false;  // the trackers are in the object's own coordinates

  Vector Near(const Vector& p) const { return ownFrame ? Scaled(p, s) : Moved(Scaled(p, s), m); }
  Vector Far(const Vector& p) const { return ownFrame ? p : Rotated(p, m); }
  Vector World(const Vector& p) const { return Moved(Scaled(p, s), m); }
  bool Turned() const { return m.m[0] < kUnturned || m.m[4] < kUnturned || m.m[8] < kUnturned; }
};

// A tracker the other input alone solves near: its own, moved.
void TakeTracker(Phase* self, Phase* a, int t, const Junction& j) {
  const int far = a->GetGotFar(&t);
  const Vector p = far ? j.Far(a->GetSolvedPos3D(&t)) : j.Near(a->GetSolvedPos3D(&t));
  self->SetSolvedPos3D(&t, &p, a->IsSolved(&t));
  self->SetTrackerError(&t, a->GetTrackerError(&t));
  self->SetGotFar(&t, far);
  self->SetWantFar(&t, a->GetWantFar(&t));
}

// What a merge does with a tracker of input 0 (main) and another input (a):
// a tracker the other input does not solve, or solves far where the main
// input solves it near, stays; one only the other input solves, or solves
// near where the main is far, is taken; alike ones are combined. A tracker
// solved per frame in one input and plainly in the other cannot be merged:
// said in the solver output.
enum class Merge { kKeep, kTake, kCombine, kFail };
Merge MergeRule(Phase* main, Phase* a, int t, const char* verb) {
  const int s0 = main->IsSolved(&t), sA = a->IsSolved(&t);
  if (sA == 0) return Merge::kKeep;
  if (s0 == 0) return Merge::kTake;
  if ((s0 == 2) != (sA == 2)) {
    Str name;
    main->scene->GetString(&name, A_TRACKER, t, TrkF::Name);
    SolverLogf(static_cast<SceneAccess*>(main->scene)->Qil(), "Attempted %s of mo-cap and non-mo-cap tracker %s",
               verb, name.Text());
    return Merge::kFail;
  }
  const int f0 = main->GetGotFar(&t), fA = a->GetGotFar(&t);
  if (fA && !f0) return Merge::kKeep;
  if (f0 && !fA) return Merge::kTake;
  return Merge::kCombine;
}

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


// Trackers both inputs solve are averaged by the frame counts of the two
// ranges; where neither range holds a frame the main input's stands.
bool SpliceObjPhase::MergeTrackers(Phase* a, const ObjRef& o, const Junction& j, int aStart, int aStop, int cntM,
                                   int cntA) {
  cntM = std::max(cntM, 0);
  cntA = std::max(cntA, 0);
  for (int i = 0, n = scene->GetSafeCount(A_OBJ, o.row, ObjF::Trackers); i < n; ++i) {
    const int t = scene->GetInt(A_OBJ, o.row, ObjF::Trackers, i);
    const Merge rule = MergeRule(input, a, t, "splice");
    if (rule == Merge::kFail) return false;
    if (rule == Merge::kTake) TakeTracker(this, a, t, j);
    if (rule != Merge::kCombine) continue;
    if (cntM + cntA == 0) continue;
    const double w0 = cntM / double(cntM + cntA), wA = cntA / double(cntM + cntA);
    const Vector p0 = input->GetSolvedPos3D(&t), pA = a->GetSolvedPos3D(&t);
    const Vector q = input->GetGotFar(&t) ? j.Far(pA) : j.Near(pA);
    const Vector pos{p0.x * w0 + q.x * wA, p0.y * w0 + q.y * wA, p0.z * w0 + q.z * wA};
    SetSolvedPos3D(&t, &pos, a->IsSolved(&t));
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

// --- blend ---

enum BlendParam { kWeight = 0, kBlendFov = 1, kSeed = 2, kTrk = 3 };

constexpr const char* kBlendGroup = "Blend Path Phase";
const ParamDef kBlendDefs[] = {
    {13, PhzF::Target, "object", "both", "Object", "0", "Blend paths for this object, between the two inputs",
     kBlendGroup},
    {3, 256, "weight", "0.0 1.0 0.01", "Factor", "0",
     "Blend factor between the two paths. At 0, only In0, at 1.0, only In1, proportionately in between.", kBlendGroup},
    {7, 257, "fov", "", "FOV also?", "1", "Blend the FOV also?", kBlendGroup},
    {7, 259, "trk", "", "Trackers also?", "1", "Combine the solved trackers also?", kBlendGroup},
    {7, 258, "seed", "", "Solve to Seed?", "1",
     "If checked, the resulting (solve) path is supplied to downstream phases as the *seed* path as well, for use in "
     "solver locking.",
     kBlendGroup},
};

// The rotation of a key's three stored angles, rows as the path stores them.
struct Rot3 {
  double d[3][3];
};

Rot3 RotOf(double a, double b, double c) {
  const double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c),
               cc = std::cos(c);
  return Rot3{{{cb * cc + sa * sb * sc, ca * sc, sa * cb * sc - cc * sb},
               {sa * sb * cc - sc * cb, ca * cc, sb * sc + sa * cb * cc},
               {ca * sb, -sa, ca * cb}}};
}

// RotOf's inverse; near the pole the third angle is 0.
void AnglesOf(const Rot3& r, double* out) {
  const auto& d = r.d;
  const double s = std::sqrt(d[0][1] * d[0][1] + d[1][1] * d[1][1]);
  if (s < 1e-8) {
    out[0] = std::atan2(-d[2][1], 0.0), out[1] = std::atan2(-d[0][2], d[0][0]), out[2] = 0;
    return;
  }
  out[0] = std::atan2(-d[2][1], s), out[1] = std::atan2(d[2][0], d[2][2]), out[2] = std::atan2(d[0][1], d[1][1]);
}

// x·y, or x·yᵀ (y's inverse, a rotation) when asked.
Rot3 Times(const Rot3& x, const Rot3& y, bool inverseY) {
  Rot3 out{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) out.d[i][j] += x.d[i][k] * (inverseY ? y.d[j][k] : y.d[k][j]);
  return out;
}

// The orientation a fraction w of the way along the relative rotation from
// k0 to kA, angle by angle.
void BlendAngles(const HexKey& k0, const HexKey& kA, double w, HexKey* out) {
  const Rot3 r0 = RotOf(k0.tilt, k0.pan, k0.roll);
  double rel[3];
  AnglesOf(Times(RotOf(kA.tilt, kA.pan, kA.roll), r0, true), rel);
  double angles[3];
  AnglesOf(Times(RotOf(w * rel[0], w * rel[1], w * rel[2]), r0, false), angles);
  out->tilt = angles[0], out->pan = angles[1], out->roll = angles[2];
}

HexKey BlendKeys(const HexKey& k0, const HexKey& kA, double w) {
  if (w == 0 || kA.state == 0) return k0;
  if (w == 1 || k0.state == 0) return kA;
  HexKey out = kA;
  out.state = 2;
  out.keyTypes &= ~kNotKeyedBits;
  out.x = k0.x + w * (kA.x - k0.x), out.y = k0.y + w * (kA.y - k0.y), out.z = k0.z + w * (kA.z - k0.z);
  BlendAngles(k0, kA, w, &out);
  return out;
}

class BlendPathPhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  int GetKind() override { return 25; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kBlendDefs, out); }
  void InitParams() override {
    StartInit();
    ConnectPhaseInput(scene, row, 1, 0);
    const ObjRef o = ActiveObject();
    SetTargetObject(&o);
    InitParam(kWeight, 0.0);
    SetParamInt(kBlendFov, 1);
    SetParamInt(kSeed, 1);
    SetParamInt(kTrk, 1);
  }
  // Rows from before the tracker option blend no trackers.
  int UpgradeParams() override {
    if (ParamCount() > 3) return 0;
    SetParamInt(kTrk, 0);
    return 1;
  }
  int Compute() override;
  int GetShotStart(int shot) override { return RangeEnd(shot, false); }
  int GetShotStop(int shot) override { return RangeEnd(shot, true); }
  int GetLensMode(const ObjRef* obj) override {
    const ObjRef t = GetTargetObject();
    if (t.row >= 0 && GetParamInt(kBlendFov) && obj->row == CameraOf(t).row) return 2;
    return input->GetLensMode(obj);
  }
  int GetSeedFOVKey(const ObjRef* o, int f, double* fov) override {
    return GetParamInt(kSeed) ? GetSolvedFOVKey(o, f, fov) : input->GetSeedFOVKey(o, f, fov);
  }
  int GetSeedFOVFlag(const ObjRef* o, int f) override {
    return GetParamInt(kSeed) ? GetSolvedFOVFlag(o, f) : input->GetSeedFOVFlag(o, f);
  }
  int GetPathKey(const ObjRef* o, int f, HexKey* out, int which) override;

 private:
  void BlendFrames(Phase* a, const ObjRef& o);
  bool BlendTrackers(Phase* a, const ObjRef& o);
  int RangeEnd(int shot, bool stop);
};

int BlendPathPhase::Compute() {
  const ObjRef o = GetTargetObject();
  if (o.row < 0) return 0;
  for (int h = 1, n = InputCount(); h < n; ++h) {
    std::unique_ptr<Phase> a(GetInput(h));
    BlendFrames(a.get(), o);
    if (GetParamInt(kTrk) && !BlendTrackers(a.get(), o)) return 0;
  }
  if (GetParamInt(kBlendFov)) {
    const ObjRef cam = CameraOf(o);
    InterpolateFOV(&cam);
  }
  return 1;
}

void BlendPathPhase::BlendFrames(Phase* a, const ObjRef& o) {
  const int shot = scene->GetInt(A_OBJ, o.row, ObjF::Shot);
  const ObjRef cam = CameraOf(o);
  const bool fov = GetParamInt(kBlendFov) != 0;
  for (int f = a->GetShotStart(shot), last = a->GetShotStop(shot); f <= last; ++f) {
    const double w = GetParamAt(kWeight, f);
    HexKey k0{}, kA{};
    input->GetPathKey(&o, f, &k0, kPathSolved);
    a->GetPathKey(&o, f, &kA, kPathSolved);
    const HexKey key = BlendKeys(k0, kA, w);
    SetPathKey(&o, f, &key, kPathSolved);
    if (!fov) continue;
    double fov0 = 0, fovA = 0;
    const int st0 = input->GetSolvedFOVKey(&cam, f, &fov0), stA = a->GetSolvedFOVKey(&cam, f, &fovA);
    const int ty0 = input->GetSolvedFOVFlag(&cam, f), tyA = a->GetSolvedFOVFlag(&cam, f);
    int state = st0, type = ty0;
    double value = fov0;
    if (w == 1 || (w != 0 && st0 == 0)) {
      state = stA, value = fovA, type = w == 1 || stA != 0 ? tyA : 1;
    } else if (w != 0 && stA != 0) {
      state = 2, value = fov0 + w * (fovA - fov0);
    }
    SetSolvedFOVKey(&cam, f, state, value);
    SetSolvedFOVFlag(&cam, f, type);
  }
}

// The static positions and errors are plain averages; the per-frame
// positions follow the animated factor.
bool BlendPathPhase::BlendTrackers(Phase* a, const ObjRef& o) {
  const int shot = scene->GetInt(A_OBJ, o.row, ObjF::Shot);
  const int aStart = a->GetShotStart(shot), aStop = a->GetShotStop(shot);
  const Junction same{};  // one coordinate system: taken as it is
  for (int i = 0, n = scene->GetSafeCount(A_OBJ, o.row, ObjF::Trackers); i < n; ++i) {
    const int t = scene->GetInt(A_OBJ, o.row, ObjF::Trackers, i);
    const Merge rule = MergeRule(input, a, t, "blend");
    if (rule == Merge::kFail) return false;
    if (rule == Merge::kTake) TakeTracker(this, a, t, same);
    if (rule != Merge::kCombine) continue;
    const Vector p0 = input->GetSolvedPos3D(&t), pA = a->GetSolvedPos3D(&t);
    const Vector mid{(p0.x + pA.x) * 0.5, (p0.y + pA.y) * 0.5, (p0.z + pA.z) * 0.5};
    SetSolvedPos3D(&t, &mid, a->IsSolved(&t));
    SetTrackerError(&t, (input->GetTrackerError(&t) + a->GetTrackerError(&t)) * 0.5);
    if (input->GetWantFar(&t) || a->GetWantFar(&t)) SetWantFar(&t, 1);
    if (aStart > aStop || a->FramePos3DCount(&t) == 0) continue;
    for (int j = aStart; j <= aStop; ++j) {
      Vector q0, qA;
      const int r0 = input->GetFramePos3D(&t, j, &q0), rA = a->GetFramePos3D(&t, j, &qA);
      if (rA == 0) continue;
      const double w = GetParamAt(kWeight, j);
      const Vector q = r0 == 0 ? qA : Vector{q0.x + w * (qA.x - q0.x), q0.y + w * (qA.y - q0.y), q0.z + w * (qA.z - q0.z)};
      SetFramePos3D(&t, j, &q, r0 == 0 || rA == 2 ? rA : r0);
    }
  }
  return true;
}

// The target's shot spans every input's range; the partner's is input 0's.
int BlendPathPhase::RangeEnd(int shot, bool stop) {
  int end = stop ? input->GetShotStop(shot) : input->GetShotStart(shot);
  if (GetTargetObject().row < 0 || shot != TargetShot()) return end;
  for (int i = 1, n = InputCount(); i < n; ++i) {
    std::unique_ptr<Phase> a(GetInput(i));
    end = stop ? std::max(end, a->GetShotStop(shot)) : std::min(end, a->GetShotStart(shot));
  }
  return end;
}

// With "Solve to Seed?" the blended solve is the seed downstream as well.
int BlendPathPhase::GetPathKey(const ObjRef* o, int f, HexKey* out, int which) {
  const bool seed = GetParamInt(kSeed) != 0;
  if (which == kPathSeed)
    return seed ? BasePhase::GetPathKey(o, f, out, kPathSolved) : input->GetPathKey(o, f, out, kPathSeed);
  if (which == kPathSolvedElseSeed && !HasPath(o, false))
    return seed ? BasePhase::GetPathKey(o, f, out, kPathSolved) : input->GetPathKey(o, f, out, kPathSolvedElseSeed);
  return BasePhase::GetPathKey(o, f, out, which);
}

}  // namespace

Phase* MakeSpliceObjPhase(QilScene* scene, int row) { return new SpliceObjPhase(scene, row); }

Phase* MakeBlendPathPhase(QilScene* scene, int row) { return new BlendPathPhase(scene, row); }

void CombineKindTables(KindTablePush push) {
  push(KindTable{"splice_phase", kSpliceDefs, 5});
  push(KindTable{"blendpath_phase", kBlendDefs, 5});
}
