// The edit kinds that reshape one object's solved channel over a frame
// range, blending into the untouched frames at both ends: a field of view
// or a position flattened to one value, and positions moved onto their
// best-fitting straight line. Frames the phase does not write are answered
// by the input.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "phase/phkinds.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/solverlog.h"

namespace {

constexpr const char* kPosRange = "-1.0e10 1.0e10 0.1";

// clang-format off
#define QM_RANGE_RECORDS(group)                                                                  \
  {10, -1, "getf0", "0", "Set 'in' frame", "", "Store the current frame# as the starting frame",  \
   group},                                                                                       \
      {4, 256, "start", "0 2000000000", "Start Frame", "0",                                      \
       "Starting frame of the region to be set or added", group},                                \
      {4, 257, "stop", "0 2000000000", "End Frame", "0",                                         \
       "Ending frame of the region to be set or added", group},                                  \
      {10, -1, "getf1", "1", "Set 'out' frame", "", "Store the current frame# as the ending frame", \
       group}
// Each table in this file uses both macros, so numbers 256 to 259 are start, stop and the two
// blends in all of them, and RangeKind can read them by the same indices. This macro adds two
// records and the range macro four, which matters for the counts in FlattenKindTables.
#define QM_BLEND_RECORDS(group)                                                                  \
  {2, 258, "blendIn", "0 100", "Blend at In", "0",                                               \
   "Number of blending transition frames at the 'in' point. Set to zero for no blend.", group},  \
      {2, 259, "blendOut", "0 100", "Blend at Out", "0",                                         \
       "Number of blending transition frames at the 'out' point. Set to zero for no blend.", group}
// clang-format on

constexpr const char* kFovGroup = "Flatten FOV Phase";
// The manual value is shown in degrees but stored in radians: the default "45" here corresponds to
// the pi / 4 written by InitParams.
const ParamDef kFlattenFovDefs[] = {
    {13, PhzF::Target, "camera", "cam", "Camera", "0", "Change the FOV of this object", kFovGroup},
    QM_RANGE_RECORDS(kFovGroup),
    QM_BLEND_RECORDS(kFovGroup),
    {7, 260, "auto", "", "Automatic", "1",
     "Flatten to the average FOV of the range of frames, otherwise, the the FOV to the value given "
     "next.",
     kFovGroup},
    {6, 261, "fov", "0 200 0.05", "Manual FOV", "45", "Field of view used if 'auto' is turned OFF",
     kFovGroup},
};

constexpr const char* kPathGroup = "Flatten Path Phase";
// The lock mode has number 264, after the three manual coordinates, though its record stands
// before the blends. Its parameter index is thus 8, whatever its place in the table.
const ParamDef kFlattenPathDefs[] = {
    {13, PhzF::Target, "object", "both", "Object", "0", "Change the path of this object",
     kPathGroup},
    QM_RANGE_RECORDS(kPathGroup),
    {12, 264, "mode", "-1=Unchanged|0=Add|1=Entire", "Solver Locks?", "0",
     "Add a, or set up a, solver lock in the XYZ positions for this range of frames.", kPathGroup},
    QM_BLEND_RECORDS(kPathGroup),
    {7, 260, "auto", "", "Automatic", "1",
     "Flatten to the average path of the range of frames, otherwise, the the path to the value "
     "given next.",
     kPathGroup},
    {5, 261, "xpos", kPosRange, "Manual X", "0", "X coordinate used if 'auto' is turned OFF",
     kPathGroup},
    {5, 262, "ypos", kPosRange, "Manual Y", "0", "Y coordinate used if 'auto' is turned OFF",
     kPathGroup},
    {5, 263, "zpos", kPosRange, "Manual Z", "0", "Z coordinate used if 'auto' is turned OFF",
     kPathGroup},
};
constexpr int kFlattenPathRecords = sizeof kFlattenPathDefs / sizeof kFlattenPathDefs[0];

constexpr const char* kLinearGroup = "Linear Path Phase";
const ParamDef kLinearPathDefs[] = {
    {13, PhzF::Target, "object", "both", "Object", "0", "Change the path of this object",
     kLinearGroup},
    QM_RANGE_RECORDS(kLinearGroup),
    QM_BLEND_RECORDS(kLinearGroup),
};
#undef QM_RANGE_RECORDS
#undef QM_BLEND_RECORDS

// The Y and Z records are found by label, so records can be moved freely, but renaming "Manual Y"
// or "Manual Z" means changing the text here too. The tables are built once, on first use.
const AxisPositionTables& FlattenPathTables() {
  static const AxisPositionTables tables(
      kFlattenPathDefs, kFlattenPathRecords,
      RecordWithLabel(kFlattenPathDefs, kFlattenPathRecords, "Manual Y"),
      RecordWithLabel(kFlattenPathDefs, kFlattenPathRecords, "Manual Z"));
  return tables;
}

// Indices are the record numbers less 256. kManual is the single FOV value in one kind and the
// first of three coordinates (5, 6, 7 for X, Y, Z) in the other; kLockMode exists only in the
// flatten path table.
enum { kStart = 0, kStop = 1, kBlendIn = 2, kBlendOut = 3, kAuto = 4, kManual = 5, kLockMode = 8 };
// These values must match the choices in the "mode" record: -1=Unchanged, 0=Add, 1=Entire.
enum { kLocksUnchanged = -1, kLocksAdd = 0, kLocksEntire = 1 };
constexpr int kZoomLens = 2;

// The range kinds' shared steps: the range clipped to the target's shot,
// the blend weights, the frame buttons and the frame clamp.
class RangeKind : public KindPhase {
 public:
  using KindPhase::KindPhase;
  void OnParamButton(int i) override { SetFrameFromCurrent(i == 0 ? kStart : kStop); }
  void OnParamChanged() override {
    if (GetTargetObject().Ok()) ClampRange(kStart, kStop);
  }

 protected:
  // Shared start for the three kinds: the whole active shot with three blend frames at each end.
  // Derived classes call it first and then set their own parameters, since it also makes the
  // StartInit call.
  void InitRange(const ObjRef& target) {
    StartInit();
    SetTargetObject(&target);
    SetParamInt(kStart, ActiveShotStart());
    SetParamInt(kStop, ActiveShotStop());
    SetParamInt(kBlendIn, 3);
    SetParamInt(kBlendOut, 3);
  }
  // The range inside the target's shot: false when it is empty.
  bool Range(const ObjRef& o, int* first, int* last) {
    // The shot is looked up by the object's row, so callers check Ok() first. A stored range of 10
    // to 50 in a shot of 20 to 40 gives 20 to 40; the stored parameters are not changed.
    const int shot = scene->GetInt(A_OBJ, o.row, ObjF::Shot);
    *first = std::max(GetParamInt(kStart), GetShotStart(shot));
    *last = std::min(GetParamInt(kStop), GetShotStop(shot));
    // Both ends are included, so a single frame counts as a range. The outputs are written even
    // when the result is false, which is why callers keep the result and test it in their loops.
    return *last >= *first;
  }
  // The weight of frame k of n: the in-blend first, then the out-blend.
  double Weight(int k, int n) {
    // Dividing by the blend length plus one keeps the end frames above weight 0, the value an
    // untouched frame outside would have. With n = 10 and both blends 3, the weights are 1/4, 1/2,
    // 3/4, then 1 for k = 3 to 6, then 3/4, 1/2, 1/4. Where the blends overlap, the in-blend
    // decides.
    const int in = GetParamInt(kBlendIn), out = GetParamInt(kBlendOut);
    if (k < in) return (k + 1.0) / (in + 1.0);
    if (n - 1 - k < out) return (n - k) / (out + 1.0);
    return 1;
  }
  // Returns Compute's failure value, so a caller can log and leave in one statement.
  int Fail(const char* message) {
    SolverLogAppend(Qi(), message);
    return 0;
  }
  // A blended key of the input's path at f moved to `to`, its positions
  // keyed, the angles as they were.
  void WritePosition(const ObjRef& o, int f, HexKey k, const Vector& to) {
    // The key arrives by value as a copy of the input's, so whatever is not set here, the angles
    // among it, goes through unchanged.
    k.x = to.x;
    k.y = to.y;
    k.z = to.z;
    k.state = 2;
    // Sets the three low bits, one for each position axis, and clears bits 8 to 10, leaving the
    // rest: 0x738 becomes 0x03f.
    k.keyTypes = (k.keyTypes | 0x7) & ~0x700;
    SetPathKey(&o, f, &k, kPathSolved);
  }
};

// Weight 0 gives `from` and weight 1 gives `to`; from 10 to 20 with weight 0.25 gives 12.5.
Vector Blend(const Vector& from, const Vector& to, double w) {
  return Vector{from.x + w * (to.x - from.x), from.y + w * (to.y - from.y),
                from.z + w * (to.z - from.z)};
}

class FlattenFOVPhase : public RangeKind {
 public:
  using RangeKind::RangeKind;
  int GetKind() override { return 19; }
  int GetParamTable(const ParamDef** out, int) override {
    return HandOutTable(kFlattenFovDefs, out);
  }
  void InitParams() override {
    InitRange(ActiveCamera());
    SetParamInt(kAuto, 1);
    SetParamDouble(kManual, std::numbers::pi / 4);
  }
  // The target's stereo partner gets the same answer as the target, so the two cameras of a pair
  // agree. The partner is looked up only once the target is known to be valid; other cameras get
  // the input's answer.
  int GetLensMode(const ObjRef* o) override {
    const ObjRef c = GetTargetObject();
    if (IsTarget(o)) return kZoomLens;
    if (c.Ok() && IsStereo(&c) && GetStereoPartner(&c).row == o->row) return kZoomLens;
    return input->GetLensMode(o);
  }
  int Compute() override;
};

int FlattenFOVPhase::Compute() {
  const ObjRef c = GetTargetObject();
  if (!c.Ok()) return Fail("Flatten FOV with no valid FOVs");
  int first = 0, last = -1;
  // An empty range is not an error in itself. With automatic on it leaves no values to average and
  // fails below; with a manual value no key is written and the phase succeeds.
  const bool any = Range(c, &first, &last);
  double target = GetParamDouble(kManual);
  if (ParamOr(kAuto, 1) != 0) {
    double sum = 0;
    int count = 0;
    for (int f = first; any && f <= last; ++f) {
      double v = 0;
      // Read from the input and not from this phase, so a second run averages the incoming values
      // instead of its own earlier result. Frames without a FOV do not count in the average.
      if (input->GetFOV(&c, f, &v) != 0) {
        sum += v;
        ++count;
      }
    }
    if (count == 0) return Fail("Flatten FOV with no valid FOVs");
    target = sum / count;
    // Storing the average as the manual value means that turning automatic off later starts from
    // the same FOV.
    SetParamDouble(kManual, target);
  }
  // The length is that of the clipped range, so the blends begin at the frames really written, not
  // at the stored start and stop.
  const int n = last - first + 1;
  for (int f = first; any && f <= last; ++f) {
    double v = 0;
    if (input->GetFOV(&c, f, &v) == 0) v = target;  // written as the target, whatever the weight
    // The weight moves the incoming value part of the way: with v = 0.8, target = 1.0 and weight
    // 0.25 the key is 0.85.
    SetSolvedFOVKey(&c, f, 2, v + Weight(f - first, n) * (target - v));
  }
  // Both calls come after the loop so that they run once, with all the new keys in place.
  InterpolateFOV(&c);
  UpdateObjectZWTs(&c);
  return 1;
}

class FlattenPathPhase : public RangeKind {
 public:
  using RangeKind::RangeKind;
  int GetKind() override { return 20; }
  int GetParamTable(const ParamDef** out, int axisMode) override {
    *out = FlattenPathTables().Get(axisMode);
    return kFlattenPathRecords;
  }
  void InitParams() override {
    InitRange(ActiveObject());
    SetParamInt(kAuto, 1);
    for (int i = 0; i < 3; ++i) SetParamDouble(kManual + i, 0.0);
    SetParamInt(kLockMode, kLocksUnchanged);
  }
  int GetSoftLockBits(const ObjRef* o, int f) override {
    // Incoming locks are kept and never removed: 0x10 becomes 0x17 on a frame where the three
    // position bits are added. Add uses the stored start and stop, while Entire covers each frame
    // asked about.
    const int bits = input->GetSoftLockBits(o, f);
    if (!IsTarget(o)) return bits;
    const int mode = ParamOr(kLockMode, kLocksUnchanged);
    const bool add = mode == kLocksEntire || (mode == kLocksAdd && InRange(f, kStart, kStop));
    return add ? bits | 0x7 : bits;
  }
  int GetSoftAnyLock(const ObjRef* o) override {
    if (!IsTarget(o)) return input->GetSoftAnyLock(o);
    const int shot = scene->GetInt(A_OBJ, o->row, ObjF::Shot);
    int any = 0, every = 0xfff;
    // Asks this phase's own GetSoftLockBits, not the input's, so the locks added above are part of
    // the summary.
    for (int f = GetShotStart(shot), b = GetShotStop(shot); f <= b; ++f) {
      const int bits = GetSoftLockBits(o, f) & 0xfff;
      any |= bits;
      every &= bits;
    }
    // The low twelve bits tell which channels are locked on some frame, and the next twelve which
    // of those are not locked throughout. Position locks on half of an otherwise unlocked shot
    // give any = 7, every = 0 and the result 0x7007; locks on the entire shot give 0x0007.
    return any | ((every ^ any) << 12);
  }
  int Compute() override;
};

// Works in two passes like the FOV kind: average the input's positions, then write blended keys.
// Unlike there, a frame with no incoming key is skipped in the second pass too, because the
// written key takes its angles from the incoming one.
int FlattenPathPhase::Compute() {
  const ObjRef o = GetTargetObject();
  if (!o.Ok()) return Fail("Flatten Path with no valid positions");
  int first = 0, last = -1;
  const bool any = Range(o, &first, &last);
  Vector target{GetParamDouble(kManual), GetParamDouble(kManual + 1), GetParamDouble(kManual + 2)};
  if (ParamOr(kAuto, 1) != 0) {
    Vector sum{0, 0, 0};
    int count = 0;
    for (int f = first; any && f <= last; ++f) {
      HexKey k{};
      if (input->GetPathKey(&o, f, &k, kPathSolvedElseSeed) == 0) continue;
      sum = Vector{sum.x + k.x, sum.y + k.y, sum.z + k.z};
      ++count;
    }
    if (count == 0) return Fail("Flatten Path with no valid positions");
    target = Vector{sum.x / count, sum.y / count, sum.z / count};
    // The average replaces the three manual coordinates, so they show the position used and serve
    // if automatic is turned off.
    SetParamDouble(kManual, target.x);
    SetParamDouble(kManual + 1, target.y);
    SetParamDouble(kManual + 2, target.z);
  }
  const int n = last - first + 1;
  for (int f = first; any && f <= last; ++f) {
    HexKey k{};
    if (input->GetPathKey(&o, f, &k, kPathSolvedElseSeed) == 0) continue;
    WritePosition(o, f, k, Blend(Vector{k.x, k.y, k.z}, target, Weight(f - first, n)));
  }
  return 1;
}

double Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector Sub(const Vector& a, const Vector& b) { return Vector{a.x - b.x, a.y - b.y, a.z - b.z}; }
// Lets the loops below run over the components by number; an index other than 0 or 1 gives z.
double Axis(const Vector& v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }

}  // namespace

// One least-squares step towards the direction of the line through the
// mean m that best fits the points: each axis's slope against the points'
// positions along d. A direction along which the points do not spread has
// no slope and is kept as it is.
Vector RefineLineDirection(const Vector* points, int count, const Vector& m, const Vector& d) {
  // Running sums for a line fit of each coordinate q against the position s along d: ss and s2 add
  // up s and its square, sp adds s times q, and sq adds q.
  double ss = 0, s2 = 0, sp[3] = {0, 0, 0}, sq[3] = {0, 0, 0};
  for (int i = 0; i < count; ++i) {
    const Vector q = Sub(points[i], m);
    const double s = Dot(q, d);
    ss += s;
    s2 += s * s;
    for (int a = 0; a < 3; ++a) {
      sp[a] += s * Axis(q, a);
      sq[a] += Axis(q, a);
    }
  }
  // This is zero when all points have the same position along d, as with a single point, and would
  // then be divided by below.
  const double den = count * s2 - ss * ss;
  if (den == 0) return d;
  double b[3];
  // For points (0,0,0) and (2,2,0) with mean (1,1,0) and d = (1,0,0), s is -1 and 1, den is 2 * 2
  // - 0 = 4 and the slopes are (1,1,0). Scaled to unit length that is about (0.707, 0.707, 0), the
  // true direction.
  for (int a = 0; a < 3; ++a) b[a] = (count * sp[a] - ss * sq[a]) / den;
  const double len = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
  if (len == 0) return Vector{0, 0, 0};
  return Vector{b[0] / len, b[1] / len, b[2] / len};
}

namespace {

class LinearPathPhase : public RangeKind {
 public:
  using RangeKind::RangeKind;
  int GetKind() override { return 45; }
  int GetParamTable(const ParamDef** out, int) override {
    return HandOutTable(kLinearPathDefs, out);
  }
  void InitParams() override { InitRange(ActiveObject()); }
  int Compute() override;
};

int LinearPathPhase::Compute() {
  constexpr const char* kNone = "Linearize Path with no valid positions";
  const ObjRef o = GetTargetObject();
  int first = 0, last = -1;
  // An empty range fails here, before any key is read, as there is no manual value to fall back
  // on.
  if (!o.Ok() || !Range(o, &first, &last)) return Fail(kNone);
  Tab<Vector> points;
  // The infinite start values let the first point set both bounds without a special case.
  Vector sum{0, 0, 0}, lo{HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (int f = first; f <= last; ++f) {
    HexKey k{};
    if (input->GetPathKey(&o, f, &k, kPathSolvedElseSeed) == 0) continue;
    const Vector p{k.x, k.y, k.z};
    points.Add(p);
    sum = Vector{sum.x + p.x, sum.y + p.y, sum.z + p.z};
    lo = Vector{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = Vector{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  const int count = points.Count();
  if (count == 0) return Fail(kNone);
  const Vector extent = Sub(hi, lo);
  // One position, or all in one place, has no line: the path stays as it
  // came in rather than being written from a direction of 0/0.
  if (extent.x == 0 && extent.y == 0 && extent.z == 0) return 1;
  const Vector m{sum.x / count, sum.y / count, sum.z / count};
  Vector d{0, 0, 1};
  // Starts along the axis with the widest extent, with ties going to X and then Y. That extent is
  // above zero after the test above, so the points do spread along the first direction. An extent
  // of (3, 8, 5) starts along Y.
  if (extent.x >= std::max(extent.y, extent.z))
    d = Vector{1, 0, 0};
  else if (extent.y >= extent.z)
    d = Vector{0, 1, 0};
  // Each step multiplies the direction by the points' covariance and rescales it, which is power
  // iteration and turns it towards the axis of greatest spread. The number of steps is fixed, with
  // no test for convergence. Taking &points[0] needs the earlier check that count is not zero.
  for (int i = 0; i < 4; ++i) d = RefineLineDirection(&points[0], count, m, d);
  const int n = last - first + 1;
  for (int f = first; f <= last; ++f) {
    HexKey k{};
    if (input->GetPathKey(&o, f, &k, kPathSolvedElseSeed) == 0) continue;
    const Vector p{k.x, k.y, k.z};
    // Projects the point at a right angle onto the line, which needs d to have unit length. With m
    // = (1,1,0), d = (0.6,0.8,0) and p = (6,1,0), along is 3 and the result is (2.8, 3.4, 0). Each
    // frame keeps its own place along the line, so uneven speed remains.
    const double along = Dot(Sub(p, m), d);
    const Vector on{m.x + along * d.x, m.y + along * d.y, m.z + along * d.z};
    WritePosition(o, f, k, Blend(p, on, Weight(f - first, n)));
  }
  return 1;
}

}  // namespace

// Each factory returns a newly allocated phase and keeps no pointer to it.
Phase* MakeFlattenFOVPhase(QilScene* scene, int row) { return new FlattenFOVPhase(scene, row); }
Phase* MakeFlattenPathPhase(QilScene* scene, int row) { return new FlattenPathPhase(scene, row); }
Phase* MakeLinearPathPhase(QilScene* scene, int row) { return new LinearPathPhase(scene, row); }

// The counts 9 and 7 are written out and must follow the tables: one target, four range and two
// blend records make 7, and the FOV kind adds two more. The path table is given in its form for
// axis mode 0.
void FlattenKindTables(KindTablePush push) {
  push(KindTable{"flattenfov_phase", kFlattenFovDefs, 9});
  push(KindTable{"flattenpath_phase", FlattenPathTables().Get(0), kFlattenPathRecords});
  push(KindTable{"linearpath_phase", kLinearPathDefs, 7});
}
