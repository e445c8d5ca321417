// BasePhase stored channels: each read answers from the phase's own row
// when it holds a value of the channel's type for the asked shot, object or
// tracker (element = that entity's row), else asks the input; each write
// records the entity's guard and stores into the phase's row only.
#include <cmath>

#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "phase/basephase.h"
#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/handed.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/shotaxs.h"

namespace {

constexpr double kRadToDeg = 57.29577951308232;

// Returns 0 for a negative row or a row whose id field is not DT_LONG. That 0 stands for "no
// entity": TrackerOfId turns it into -1 without a search.
int64_t EntityId(QilScene* s, int table, int row, int field) {
  if (row < 0 || s->GetSafeType(table, row, field) != DT_LONG) return 0;
  int64_t id = 0;
  s->Get(DT_LONG, &id, sizeof id, table, row, field);
  return id;
}

// Reads of the phase's own value; false when it holds none of that type.
template <typename T>
bool Own(QilScene* s, int row, int ty, int field, int index, T* out) {
  // Success needs an exact type match, so a datum of another kind counts as not held. On false
  // nothing is written to out, which is why callers may pass an uninitialised variable and read it
  // only on true.
  if (index < 0 || s->GetSafeType(A_PHASE, row, field, index) != ty) return false;
  s->Get(ty, out, sizeof *out, A_PHASE, row, field, index);
  return true;
}
template <typename T>
bool OwnFrame(QilScene* s, int row, int ty, int field, int index, int frame, T* out) {
  // The element must be a table before a frame inside it is looked at. A frame without a value of
  // the right type gives false, so the caller can ask the input for that one frame.
  if (index < 0 || frame < 0 || s->GetSafeType(A_PHASE, row, field, index) != DT_NOD ||
      s->GetSafeType(A_PHASE, row, field, index, frame) != ty)
    return false;
  s->Get5(ty, out, sizeof *out, A_PHASE, row, field, index, frame);
  return true;
}
// An element that is a table holds one value per frame, as paths, fields of view and frame
// positions do; OwnList below tests for the keyed lists instead.
bool OwnTable(QilScene* s, int row, int field, int index) {
  return index >= 0 && s->GetSafeType(A_PHASE, row, field, index) == DT_NOD;
}
bool OwnList(QilScene* s, int row, int field, int index) {
  return index >= 0 && s->GetSafeType(A_PHASE, row, field, index) == DT_LIS;
}

// The phase row's channel field as a table, made when a file lacked it.
void EnsureField(QilScene* s, int row, int field) {
  if (s->GetSafeType(A_PHASE, row, field) != DT_NOD) s->NewNodeTab(A_PHASE, row, field);
}

// Stores a datum in an element; a value of another kind there (from a
// damaged file) is replaced rather than asserted on.
void Store(QilScene* s, int row, int ty, int field, int index, const void* v, int len) {
  // The field's table has to exist before an element in it can be addressed, hence this call comes
  // first.
  EnsureField(s, row, field);
  const int have = s->GetSafeType(A_PHASE, row, field, index);
  // Only a value of a different kind is cleared; an empty element or one of the same type goes
  // straight to Set.
  if (have != DT_NUL && have != ty) s->PutNode(nullptr, A_PHASE, row, field, index);
  s->Set(ty, v, len, A_PHASE, row, field, index);
}

// Position of a tracker unique id in an ascending DT_LONG list.
int IdLowerBound(QilScene* s, int row, int field, int64_t id, bool* found) {
  // Returns the first position whose id is not below the one asked for, which is also where it
  // would be inserted. In {10, 20, 30}, id 20 gives 1 with found set, and id 25 gives 2 with found
  // clear.
  const int n = s->GetSafeCount(A_PHASE, row, field);
  int lo = 0, hi = n;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    int64_t v = 0;
    s->Get(DT_LONG, &v, sizeof v, A_PHASE, row, field, mid);
    if (v < id)
      lo = mid + 1;
    else
      hi = mid;
  }
  int64_t at = 0;
  // An id above all those stored ends with lo equal to n, where there is no element to read. The
  // lo < n test below also keeps id 0 from matching the initial 0 of at.
  if (lo < n) s->Get(DT_LONG, &at, sizeof at, A_PHASE, row, field, lo);
  *found = lo < n && at == id;
  return lo;
}

// Answers a row number, or -1 when the id is 0 or the scene has no trackers.
int TrackerOfId(QilScene* s, int64_t id) {
  if (id == 0 || s->GetSafeCount(A_TRACKER) == 0) return -1;
  return FindRowByRuid(s, id, A_TRACKER, TrkF::UniqueId);
}

bool IsCameraRow(QilScene* s, const ObjRef* o) {
  // A camera row is an object whose host is itself; the type test comes first so that GetInt runs
  // only on an integer.
  return s->GetSafeType(A_OBJ, o->row, ObjF::Host) == DT_INT && s->GetInt(A_OBJ, o->row, ObjF::Host) == o->row;
}

// Handedness of the internal frame (axis mode 0) for the object's rules.
Handedness InternalHandedness(QilScene* s, const ObjRef* o) {
  Handedness h;
  h.Init(nullptr, IsCameraRow(s, o) ? 1 : 0, 0);
  return h;
}

}  // namespace

// Starting value of parameter i for a lens type; types and parameters not listed start at 0. For
// type 4, parameter 3 gives 1.0 and parameter 5 gives 0.0.
double BasePhase::AdvLensDefault(int type, int i) {
  switch (type) {
    case 3:
    case 7: return i == 20 || i == 21 ? 1.0 : 0.0;
    case 4: return i == 3 || i == 4 ? 1.0 : 0.0;
    case 5:
    case 8: return i == 11 || i == 12 ? 1.0 : 0.0;
    case 9:
    case 10:
    case 11:
    case 12: return i == 4 || i == 5 ? 1.0 : 0.0;
    default: return 0.0;
  }
}

// --- entity guards ---

// A guard naming another entity comes from file data (rows reordered by
// hand, a merge gone wrong): it is logged and rewritten, and the write goes
// on, rather than stopping the program.
void BasePhase::Guard(int keyField, int index, int64_t id, const char* what) {
  // The first write to an element finds no old id and stores the guard without logging; a matching
  // id returns early with nothing rewritten.
  EnsureField(scene, row, keyField);
  int64_t old = 0;
  if (Own(scene, row, DT_LONG, keyField, index, &old)) {
    if (old == id) return;
    DebugLog("Phase row %d: the %s guard of element %d named %lld, now %lld\n", row, what, index,
             static_cast<long long>(old), static_cast<long long>(id));
  }
  Store(scene, row, DT_LONG, keyField, index, &id, sizeof id);
}
// The guard sits at the same element number as the values it covers, so one guard serves all of
// this shot's channels in the phase. The object and tracker versions work alike.
void BasePhase::GuardShot(int shot) {
  Guard(PhzF::ShotKey, shot, EntityId(scene, A_SHOT, shot, ShotF::UniqueId), "shot");
}
void BasePhase::GuardObject(const ObjRef* obj) {
  Guard(PhzF::ObjKey, obj->row, EntityId(scene, A_OBJ, obj->row, ObjF::UniqueId), "object");
}
void BasePhase::GuardTracker(int trk) {
  Guard(PhzF::TrkKey, trk, EntityId(scene, A_TRACKER, trk, TrkF::UniqueId), "tracker");
}
void BasePhase::EnsureTable(int field, int index) {
  EnsureField(scene, row, field);
  // An existing table is left alone, so frames already stored in it survive repeated calls.
  if (!OwnTable(scene, row, field, index)) scene->NewNodeTab(A_PHASE, row, field, index);
}

// --- shots ---

double BasePhase::GetShotRate(int shot) {
  double v;
  // Own fills v whenever it returns true, so the uninitialised v is not read otherwise. Most
  // scalar getters below follow this pattern, passing the unchanged arguments on to the input.
  return Own(scene, row, DT_DBL, PhzF::ShotRate, shot, &v) ? v : input->GetShotRate(shot);
}
double BasePhase::GetBiasTime(int shot) {
  double v;
  return Own(scene, row, DT_DBL, PhzF::ShotBiasTime, shot, &v) ? v : input->GetBiasTime(shot);
}
namespace {
// Maps twelve axes onto two runs of six fields: axis 2 is ShotStereo0 + 2, axis 8 is
// ShotStereoWeight0 + 2. There is no range check here, so callers must test for 0 to 11 first.
int StereoField(int axis) { return axis < 6 ? PhzF::ShotStereo0 + axis : PhzF::ShotStereoWeight0 + axis - 6; }
}  // namespace
double BasePhase::GetShotStereoParamAt(int axis, int shot, int f) {
  double v;
  // The phase holds one constant per axis and shot, so f matters only when the input answers.
  if (axis >= 0 && axis < 12 && Own(scene, row, DT_DBL, StereoField(axis), shot, &v)) return v;
  return input->GetShotStereoParamAt(axis, shot, f);
}
// A stored constant counts as a key on frame 0, and (read as "a key lies
// here" by callers testing for a non-negative answer) on every frame.
int BasePhase::FindShotStereoParamKey(int axis, int shot, int f) {
  double v;
  if (axis >= 0 && axis < 12 && Own(scene, row, DT_DBL, StereoField(axis), shot, &v)) return f == 0 ? 1 : 0;
  return input->FindShotStereoParamKey(axis, shot, f);
}
void BasePhase::SetShotRate(int shot, double v) {
  GuardShot(shot);
  Store(scene, row, DT_DBL, PhzF::ShotRate, shot, &v, sizeof v);
}
void BasePhase::SetBiasTime(int shot, double v) {
  GuardShot(shot);
  Store(scene, row, DT_DBL, PhzF::ShotBiasTime, shot, &v, sizeof v);
}
void BasePhase::SetShotStereoParamKey(int axis, int shot, double v) {
  // An axis out of range is dropped before the guard is touched, leaving the row unchanged.
  if (axis < 0 || axis >= 12) return;
  GuardShot(shot);
  Store(scene, row, DT_DBL, StereoField(axis), shot, &v, sizeof v);
}

// --- object scalars ---

#define QM_OBJ_SCALAR(type, dt, Getter, Setter, field)                              \
  type BasePhase::Getter(const ObjRef* o) {                                         \
    type v;                                                                         \
    return Own(scene, row, dt, field, o->row, &v) ? v : input->Getter(o);           \
  }                                                                                 \
  void BasePhase::Setter(const ObjRef* o, type v) {                                 \
    GuardObject(o);                                                                 \
    Store(scene, row, dt, field, o->row, &v, sizeof v);                             \
  }
// Each line makes a getter that falls back to the input and a setter that records the object guard
// before storing. The DT_ code must agree with the C++ type, because the size passed along is that
// of the C++ variable.
QM_OBJ_SCALAR(int, DT_INT, GetSolveBegin, SetSolveBegin, PhzF::ObjSolveBegin)
QM_OBJ_SCALAR(int, DT_INT, GetSolveEnd, SetSolveEnd, PhzF::ObjSolveEnd)
QM_OBJ_SCALAR(double, DT_DBL, GetRMSError, SetRMSError, PhzF::ObjRmsError)
QM_OBJ_SCALAR(double, DT_DBL, GetQuadratic, SetQuadratic, PhzF::ObjQuadratic)
QM_OBJ_SCALAR(double, DT_DBL, GetCubic, SetCubic, PhzF::ObjCubic)
QM_OBJ_SCALAR(double, DT_DBL, GetQuartic, SetQuartic, PhzF::ObjQuartic)
QM_OBJ_SCALAR(double, DT_DBL, GetEccentricity, SetEccentricity, PhzF::ObjEccentricity)
QM_OBJ_SCALAR(double, DT_DBL, GetZoomSquashFOV, SetZoomSquashFOV, PhzF::ObjZoomSquashFov)
QM_OBJ_SCALAR(double, DT_DBL, GetZoomSquashSlope, SetZoomSquashSlope, PhzF::ObjZoomSquashSlope)
QM_OBJ_SCALAR(double, DT_DBL, GetSolvedRolling, SetSolvedRolling, PhzF::ObjSolvedRolling)
#undef QM_OBJ_SCALAR

Point BasePhase::GetLensCenter(const ObjRef* o) {
  Point v;
  return Own(scene, row, DT_POINT, PhzF::ObjLensCenter, o->row, &v) ? v : input->GetLensCenter(o);
}
void BasePhase::SetLensCenter(const ObjRef* o, double x, double y) {
  GuardObject(o);
  // Both coordinates are stored as one datum, so a write replaces the pair together.
  const Point v{x, y};
  Store(scene, row, DT_POINT, PhzF::ObjLensCenter, o->row, &v, sizeof v);
}

// --- paths and poses ---

bool BasePhase::HasPath(const ObjRef* o, bool orSeed) {
  // The phase's own table counts as a path even when no frame in it is filled; orSeed matters only
  // to the input.
  return OwnTable(scene, row, PhzF::ObjPath, o->row) || input->HasPath(o, orSeed);
}

int BasePhase::GetPathKey(const ObjRef* o, int f, HexKey* out, int which) {
  // Seed keys are not kept in the phase's row, so they are asked of the input directly. This line
  // also ends the recursion further down.
  if (which == kPathSeed) return input->GetPathKey(o, f, out, kPathSeed);
  if (which == kPathSolvedElseSeed && !HasPath(o, false)) return input->GetPathKey(o, f, out, kPathSeed);
  const int source = which == kPathSolvedElseSeed ? kPathSolvedElseSeed : kPathSolved;
  // The fallback is per frame: a frame absent from the phase's own table is still looked up in the
  // input.
  if (!OwnFrame(scene, row, DT_HEXKEY, PhzF::ObjPath, o->row, f, out)) input->GetPathKey(o, f, out, source);
  // A solved key with state 0 is not valid, so the seed is tried for that frame. If the phase
  // holds frame 10 with state 0, kPathSolvedElseSeed answers with the seed key, while kPathSolved
  // returns 0.
  if (which == kPathSolvedElseSeed && out->state == 0) return GetPathKey(o, f, out, kPathSeed);
  return out->state;
}

void BasePhase::SetPathKey(const ObjRef* o, int f, const HexKey* key, int which) {
  GuardObject(o);
  EnsureTable(PhzF::ObjPath, o->row);
  if (which != kPathSolved) AssertFail("wh == HEX_SOLVE");
  // A key stored with state 0 still counts as the phase's own and hides the input's key at that
  // frame. To let the input show through again, use ClearSolvedPath.
  scene->Set5(DT_HEXKEY, key, sizeof *key, A_PHASE, row, PhzF::ObjPath, o->row, f);
}

void BasePhase::ClearSolvedPath(const ObjRef* o) {
  // Removes the whole element rather than emptying it, so HasPath and GetPathKey go back to the
  // input's answers.
  if (OwnTable(scene, row, PhzF::ObjPath, o->row)) scene->PutNode(nullptr, A_PHASE, row, PhzF::ObjPath, o->row);
}

int BasePhase::GetPoseOfKind(const ObjRef* o, int f, Transform* out, int which) {
  // Zeroed so that the state reads as 0 if the lookup writes nothing.
  HexKey k{};
  const int state = GetPathKey(o, f, &k, which);
  if (state == 0) {
    *out = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    // Without a valid key the caller gets the identity rotation with zero translation, and must
    // use the returned 0 to tell it from a real pose.
    return 0;
  }
  // SetSolvedPose converts with the same handedness and the same tilt, pan, roll order. The two
  // must change together, or a pose written and read back would differ.
  const Handedness h = InternalHandedness(scene, o);
  const double position[3] = {k.x, k.y, k.z}, angles[3] = {k.tilt, k.pan, k.roll};
  PoseToMatrix(&h, out, position, angles);
  return state;
}
namespace {
int PoseWithType(BasePhase* p, const ObjRef* o, int f, Transform* out, int* keyType, int which) {
  // The key type is optional. It is fetched with the same which as the pose, so both come from the
  // same key.
  if (keyType) {
    HexKey k{};
    p->GetPathKey(o, f, &k, which);
    *keyType = k.keyTypes;
  }
  return p->GetPoseOfKind(o, f, out, which);
}
}  // namespace
Transform BasePhase::GetPose(const ObjRef* o, int f) {
  Transform t;
  // The state is dropped here, so a missing pose looks like the identity; callers that care need
  // GetPoseSolvedElseSeed.
  GetPoseOfKind(o, f, &t, kPathSolvedElseSeed);
  return t;
}
int BasePhase::GetPoseSolvedElseSeed(const ObjRef* o, int f, Transform* out, int* keyType) {
  return PoseWithType(this, o, f, out, keyType, kPathSolvedElseSeed);
}
int BasePhase::GetSeedPose(const ObjRef* o, int f, Transform* out, int* keyType) {
  return PoseWithType(this, o, f, out, keyType, kPathSeed);
}
int BasePhase::GetSolvedPose(const ObjRef* o, int f, Transform* out, int* keyType) {
  return PoseWithType(this, o, f, out, keyType, kPathSolved);
}

// The angles are made continuous with the nearest earlier valid key's, so
// a turn through 180 degrees does not jump a whole turn back.
void BasePhase::SetPose(const ObjRef* o, int f, const HexKey* pose, int which) {
  if (which != kPathSolved) AssertFail("wh == HEX_SOLVE");
  HexKey key = *pose;
  if (pose->state != 0) {
    // Goes back to the closest frame with a nonzero state, which may be one of the input's. At
    // frame 0, or with no earlier valid key, the angles are stored as given. Later keys are not
    // readjusted, so writing in ascending frame order keeps a path continuous.
    for (int g = f - 1; g >= 0; --g) {
      HexKey prev{};
      if (GetPathKey(o, g, &prev, which) == 0) continue;
      // Keys hold radians, while the unwrapping is done in degrees, so the result is converted
      // back below. After a key at 170 degrees, a new angle of -170 becomes 190, a step of 20
      // instead of -340.
      const double now[3] = {key.tilt * kRadToDeg, key.pan * kRadToDeg, key.roll * kRadToDeg};
      const double ref[3] = {prev.tilt * kRadToDeg, prev.pan * kRadToDeg, prev.roll * kRadToDeg};
      double out[3];
      UnwrapAngles(out, now, ref);
      key.tilt = out[0] / kRadToDeg, key.pan = out[1] / kRadToDeg, key.roll = out[2] / kRadToDeg;
      break;
    }
  } else {
    // An invalid key keeps its state and key types, but its position and angles are cleared so
    // that no leftover numbers are stored.
    key.x = key.y = key.z = key.tilt = key.pan = key.roll = 0;
  }
  SetPathKey(o, f, &key, which);
}

void BasePhase::SetSolvedPose(const ObjRef* o, int f, const Transform* xf, int state, int keyFlags) {
  HexKey key{};
  key.state = state;
  key.keyTypes = keyFlags;
  // With state 0 the matrix is not read, and the key goes on with zero position and angles.
  if (state != 0) {
    const Handedness h = InternalHandedness(scene, o);
    double position[3], angles[3];
    MatrixToPose(&h, xf, position, angles);
    key.x = position[0], key.y = position[1], key.z = position[2];
    key.tilt = angles[0], key.pan = angles[1], key.roll = angles[2];
  }
  SetPose(o, f, &key, kPathSolved);
}

// --- fields of view ---

bool BasePhase::HasSolvedFOV(const ObjRef* o) {
  return OwnTable(scene, row, PhzF::ObjFov, o->row) || input->HasSolvedFOV(o);
}
int BasePhase::GetSolvedFOVKey(const ObjRef* o, int f, double* fov) {
  FOVKey k;
  // The fallback is per frame, as for paths. The state is returned, and fov may be null when only
  // the state is wanted.
  if (!OwnFrame(scene, row, DT_FOVKEY, PhzF::ObjFov, o->row, f, &k)) return input->GetSolvedFOVKey(o, f, fov);
  if (fov) *fov = k.fovRad;
  return k.state;
}
int BasePhase::GetSolvedFOVFlag(const ObjRef* o, int f) {
  FOVKey k;
  return OwnFrame(scene, row, DT_FOVKEY, PhzF::ObjFov, o->row, f, &k) ? k.keyType : input->GetSolvedFOVFlag(o, f);
}
int BasePhase::GetFOV(const ObjRef* o, int f, double* fov) {
  // The choice is made per object, not per frame: once a solved field of view exists, a frame with
  // solved state 0 is not replaced by the seed, unlike kPathSolvedElseSeed for paths.
  return HasSolvedFOV(o) ? GetSolvedFOVKey(o, f, fov) : GetSeedFOVKey(o, f, fov);
}
void BasePhase::SetSolvedFOVKey(const ObjRef* o, int f, int state, double fov) {
  // Value, state and key type share one record, so the current key type is read first and carried
  // over. It may come from the input, in which case it is copied into the phase's row.
  const FOVKey k{fov, state, GetSolvedFOVFlag(o, f)};
  GuardObject(o);
  EnsureTable(PhzF::ObjFov, o->row);
  scene->Set5(DT_FOVKEY, &k, sizeof k, A_PHASE, row, PhzF::ObjFov, o->row, f);
}
void BasePhase::SetSolvedFOVFlag(const ObjRef* o, int f, int keyType) {
  FOVKey k{0, 0, keyType};
  // The counterpart of SetSolvedFOVKey: the current state and angle are read back, so that
  // changing the key type does not wipe them.
  k.state = GetSolvedFOVKey(o, f, &k.fovRad);
  GuardObject(o);
  EnsureTable(PhzF::ObjFov, o->row);
  scene->Set5(DT_FOVKEY, &k, sizeof k, A_PHASE, row, PhzF::ObjFov, o->row, f);
}
void BasePhase::ClearSolvedFOV(const ObjRef* o) {
  if (OwnTable(scene, row, PhzF::ObjFov, o->row)) scene->PutNode(nullptr, A_PHASE, row, PhzF::ObjFov, o->row);
}

// --- lens ---

void BasePhase::GetLensAt(const ObjRef* o, int f, LensParams* out) {
  *out = LensParams{};
  // Default for lenses that do not set their own: 1 / tan(30 degrees) is about 1.732, the same as
  // the type 1 formula below gives for a zoom squash field of view of 60 degrees.
  out->squashTerm = 1 / std::tan(30 / kRadToDeg);
  out->type = GetAdvLensType(o);
  const int shot = scene->GetInt(A_OBJ, o->row, ObjF::Shot);
  // A shot without a stored double leaves the squeeze at the LensParams default.
  if (scene->GetSafeType(A_SHOT, shot, ShotF::Squeeze) == DT_DBL)
    out->squeeze = scene->GetDouble(A_SHOT, shot, ShotF::Squeeze);
  if (out->type < 1 || out->type > 12) {
    // A type outside the lens table comes from the file: the defaults stand.
    DebugLog("Phase row %d: lens type %d of object %d is not known\n", row, out->type, o->row);
    return;
  }
  // Type 1 is built from the object's scalar channels; types 2 to 12 use the numbered parameters
  // at the end instead.
  if (out->type == 1) {
    out->zoomAffects = (GetCalcBits(o) >> 8) & 1;
    out->quadratic = GetQuadratic(o);
    out->cubic = GetCubic(o);
    out->quartic = GetQuartic(o);
    out->center = GetLensCenter(o);
    const double e = GetEccentricity(o);
    // Squares the eccentricity but keeps its sign: -0.5 gives -0.25, where a plain square would
    // give 0.25.
    out->eccentricityTerm = e * std::fabs(e);
    out->squashTerm = 1 / std::tan(0.5 * GetZoomSquashFOV(o));
    out->squashSlope = GetZoomSquashSlope(o);
    return;
  }
  // Entries past the type's parameter count keep their initial values.
  for (int i = 0, n = AdvLensParamCount(out->type); i < n; ++i) out->params[i] = GetAdvLensParamAt(i, o, f);
}

namespace {
// Attaches to the key list of one element and evaluates it at the frame. Callers check with
// OwnList first that the list exists.
double KeyedValueAt(QilScene* s, int row, int field, int obj, int f) {
  GenKeyChan5 chan;
  chan.Attach5(s, 1, A_PHASE, row, field, obj);
  return chan.Eval1(f);
}
void KeyValueAt(QilScene* s, int row, int field, int obj, int f, double v) {
  GenKeyChan5 chan;
  chan.Attach5(s, 1, A_PHASE, row, field, obj);
  chan.SetKey1(f, v);
}
}  // namespace

double BasePhase::GetAdvLensParamAt(int i, const ObjRef* o, int f) {
  // Once the phase has its own list it answers for all frames; its keys are not mixed with the
  // input's. The limit of 128 keeps the field number inside the parameter run.
  if (i >= 0 && i < 128 && OwnList(scene, row, PhzF::ObjAdvParm0 + i, o->row))
    return KeyedValueAt(scene, row, PhzF::ObjAdvParm0 + i, o->row, f);
  return input->GetAdvLensParamAt(i, o, f);
}
double BasePhase::GetAnamorphicDistanceAt(const ObjRef* o, int f) {
  if (OwnList(scene, row, PhzF::ObjAnaDist, o->row)) return KeyedValueAt(scene, row, PhzF::ObjAnaDist, o->row, f);
  return input->GetAnamorphicDistanceAt(o, f);
}

namespace {
void NewKeyList(QilScene* s, int row, int field, int obj, double d) {
  EnsureField(s, row, field);
  GenKey def{d, 0, 0, -1, 1};
  // Any earlier list is discarded with its keys, so making a channel again resets it to the
  // starting value d.
  if (s->GetSafeType(A_PHASE, row, field, obj) != DT_NUL) s->PutNode(nullptr, A_PHASE, row, field, obj);
  s->NewList(DT_GENKEY, &def, sizeof def, A_PHASE, row, field, obj);
}
}  // namespace

void BasePhase::MakeAdvLensParamChannel(int i, const ObjRef* o) {
  if (i < 0 || i >= 128) return;
  const int type = GetAdvLensType(o);
  // An unexpected type is only logged; the channel is still made, starting from 0. For type 7,
  // parameter 20 would start from 1.0.
  if (type < 2 || type > 12) DebugLog("Phase row %d: lens type %d has no parameter channels\n", row, type);
  NewKeyList(scene, row, PhzF::ObjAdvParm0 + i, o->row, AdvLensDefault(type, i));
  GuardObject(o);
}
void BasePhase::SetAdvLensParamKey(int i, const ObjRef* o, int f, double v) {
  // The channel must have been made by MakeAdvLensParamChannel, which also records the object
  // guard, so no guard is written here. The range test comes first so that a bad i does not
  // address another field.
  if (i < 0 || i >= 128 || !OwnList(scene, row, PhzF::ObjAdvParm0 + i, o->row))
    AssertFail("Snip()->GetSafeType(A_PHASE, phno, A_PHASE_OBJ_ADVPARM0+parno, A_O(o)) == DT_LIS");
  KeyValueAt(scene, row, PhzF::ObjAdvParm0 + i, o->row, f, v);
}
void BasePhase::MakeAnamorphicDistanceChannel(const ObjRef* o) {
  NewKeyList(scene, row, PhzF::ObjAnaDist, o->row, 0);
  GuardObject(o);
}
void BasePhase::SetAnamorphicDistanceKey(const ObjRef* o, int f, double v) {
  // MakeAnamorphicDistanceChannel has to come first, as with the lens parameters.
  if (!OwnList(scene, row, PhzF::ObjAnaDist, o->row))
    AssertFail("Snip()->GetSafeType(A_PHASE, phno, A_PHASE_OBJ_ANADIST, A_O(o)) == DT_LIS");
  KeyValueAt(scene, row, PhzF::ObjAnaDist, o->row, f, v);
}

// --- the phase's tracker selection ---

namespace {
bool HasOwnSelection(QilScene* s, int row) { return s->GetSafeType(A_PHASE, row, PhzF::Selection) == DT_LIS; }
// The new list starts empty rather than as a copy of the input's selection. From then on the phase
// answers for itself, even with nothing selected.
void MakeOwnSelection(QilScene* s, int row) {
  if (HasOwnSelection(s, row)) return;
  const int64_t none = 0;
  if (s->GetSafeType(A_PHASE, row, PhzF::Selection) != DT_NUL) s->PutNode(nullptr, A_PHASE, row, PhzF::Selection);
  s->NewList(DT_LONG, &none, sizeof none, A_PHASE, row, PhzF::Selection);
}
}  // namespace

int BasePhase::SelectedCount() {
  return HasOwnSelection(scene, row) ? scene->GetCount(A_PHASE, row, PhzF::Selection) : input->SelectedCount();
}
int BasePhase::GetSelected(int i) {
  if (!HasOwnSelection(scene, row)) return input->GetSelected(i);
  // The index counts through the ids in ascending order, not through tracker rows. Past the end
  // the answer is -1.
  if (i < 0 || i >= scene->GetCount(A_PHASE, row, PhzF::Selection)) return -1;
  int64_t id = 0;
  scene->Get(DT_LONG, &id, sizeof id, A_PHASE, row, PhzF::Selection, i);
  return TrackerOfId(scene, id);
}
bool BasePhase::IsSelected(const int* t) {
  if (!HasOwnSelection(scene, row)) return input->IsSelected(t);
  bool found = false;
  // The binary search relies on the list being ascending, which SetSelected maintains.
  IdLowerBound(scene, row, PhzF::Selection, EntityId(scene, A_TRACKER, *t, TrkF::UniqueId), &found);
  return found;
}
void BasePhase::SetSelected(const int* t, bool on) {
  MakeOwnSelection(scene, row);
  bool found = false;
  const int64_t id = EntityId(scene, A_TRACKER, *t, TrkF::UniqueId);
  const int at = IdLowerBound(scene, row, PhzF::Selection, id, &found);
  // Returning when the tracker is already in the wanted state keeps duplicates out of the list.
  if (found == on) return;
  if (!on) {
    scene->Delete(1, A_PHASE, row, PhzF::Selection, at);
    return;
  }
  // Opens a gap at the lower bound and then fills it, which keeps the order: adding 20 to {10, 30}
  // inserts at 1 and gives {10, 20, 30}.
  scene->Insert(1, A_PHASE, row, PhzF::Selection, at);
  scene->Set(DT_LONG, &id, sizeof id, A_PHASE, row, PhzF::Selection, at);
}
void BasePhase::ClearSelection() {
  // Creates an own empty list where there was none, so that the input's selection is hidden rather
  // than shown again.
  MakeOwnSelection(scene, row);
  const int n = scene->GetCount(A_PHASE, row, PhzF::Selection);
  if (n > 0) scene->Delete(n, A_PHASE, row, PhzF::Selection, 0);
}

// --- tracker values ---

#define QM_TRK_SCALAR(type, dt, Getter, Setter, field)                    \
  type BasePhase::Getter(const int* t) {                                  \
    type v;                                                               \
    return Own(scene, row, dt, field, *t, &v) ? v : input->Getter(t);     \
  }                                                                       \
  void BasePhase::Setter(const int* t, type v) {                          \
    GuardTracker(*t);                                                     \
    Store(scene, row, dt, field, *t, &v, sizeof v);                       \
  }
// Same scheme as the object scalars, with the tracker's row as the element and the tracker guard
// recorded first.
QM_TRK_SCALAR(int, DT_INT, GetAxisLocks, SetAxisLocks, PhzF::TrkAxisLocks)
QM_TRK_SCALAR(double, DT_DBL, GetTrackerError, SetTrackerError, PhzF::TrkError)
QM_TRK_SCALAR(int, DT_INT, GetWantFar, SetWantFar, PhzF::TrkWantFar)
QM_TRK_SCALAR(int, DT_INT, GetGotFar, SetGotFar, PhzF::TrkGotFar)
QM_TRK_SCALAR(int, DT_INT, IsZWT, SetZWT, PhzF::TrkZwt)
#undef QM_TRK_SCALAR

Vector BasePhase::GetLockPos(const int* t) {
  Vector v;
  return Own(scene, row, DT_VECTOR, PhzF::TrkLockPos, *t, &v) ? v : input->GetLockPos(t);
}
void BasePhase::SetLockPos(const int* t, const Vector* pos) {
  GuardTracker(*t);
  Store(scene, row, DT_VECTOR, PhzF::TrkLockPos, *t, pos, sizeof *pos);
}
int BasePhase::GetOpposite(const int* t) {
  int64_t id;
  // The partner is stored by unique id, so it can still be found after tracker rows move. A stored
  // 0 answers -1, which hides any partner the input would name.
  return Own(scene, row, DT_LONG, PhzF::TrkOpposite, *t, &id) ? TrackerOfId(scene, id) : input->GetOpposite(t);
}
void BasePhase::SetOpposite(const int* t, const int* other) {
  GuardTracker(*t);
  // A null pointer or negative row is stored as 0, meaning explicitly no partner.
  const int64_t id = other && *other >= 0 ? EntityId(scene, A_TRACKER, *other, TrkF::UniqueId) : 0;
  Store(scene, row, DT_LONG, PhzF::TrkOpposite, *t, &id, sizeof id);
}
Vector BasePhase::GetSolvedPos3D(const int* t) {
  Vector v;
  return Own(scene, row, DT_VECTOR, PhzF::TrkSolvedPos, *t, &v) ? v : input->GetSolvedPos3D(t);
}
int BasePhase::IsSolved(const int* t) {
  int v;
  return Own(scene, row, DT_INT, PhzF::TrkSolvedState, *t, &v) ? v : input->IsSolved(t);
}
void BasePhase::SetSolvedPos3D(const int* t, const Vector* pos, int state) {
  GuardTracker(*t);
  // Position and state are separate data, read by GetSolvedPos3D and IsSolved, so both are written
  // here to keep them in step.
  Store(scene, row, DT_VECTOR, PhzF::TrkSolvedPos, *t, pos, sizeof *pos);
  Store(scene, row, DT_INT, PhzF::TrkSolvedState, *t, &state, sizeof state);
}
int BasePhase::GetFramePos3D(const int* t, int j, Vector* out) {
  IndividKey k;
  if (!OwnFrame(scene, row, DT_INDIVIDKEY, PhzF::TrkFramePos, *t, j, &k)) return input->GetFramePos3D(t, j, out);
  if (out) *out = Vector{k.x, k.y, k.z};
  return k.flags;
}
int BasePhase::FramePos3DCount(const int* t) {
  // An own table decides the count alone, even when it is empty.
  if (!OwnTable(scene, row, PhzF::TrkFramePos, *t)) return input->FramePos3DCount(t);
  return scene->GetCount(A_PHASE, row, PhzF::TrkFramePos, *t);
}
void BasePhase::SetFramePos3D(const int* t, int j, const Vector* pos, int flag) {
  GuardTracker(*t);
  EnsureTable(PhzF::TrkFramePos, *t);
  // The record keeps single precision, so a position read back has only about seven significant
  // digits.
  const IndividKey k{flag, static_cast<float>(pos->x), static_cast<float>(pos->y), static_cast<float>(pos->z)};
  scene->Set5(DT_INDIVIDKEY, &k, sizeof k, A_PHASE, row, PhzF::TrkFramePos, *t, j);
}
void BasePhase::ClearFramePos3D(const int* t) {
  GuardTracker(*t);
  EnsureTable(PhzF::TrkFramePos, *t);
  const int n = scene->GetCount(A_PHASE, row, PhzF::TrkFramePos, *t);
  // Removes the entries but keeps the table, so FramePos3DCount answers 0 instead of asking the
  // input.
  if (n > 0) scene->Delete5(n, A_PHASE, row, PhzF::TrkFramePos, *t, 0);
}
double BasePhase::GetTrackerWeightAt(const int* t, int f) {
  // Here the phase's value scales the input's rather than replacing it: an input weight of 0.8
  // with a factor of 0.5 gives 0.4.
  const double w = input->GetTrackerWeightAt(t, f);
  double factor;
  return Own(scene, row, DT_DBL, PhzF::TrkWeightFactor, *t, &factor) ? w * factor : w;
}
void BasePhase::SetWeightKeys(const int* t, double factor) {
  GuardTracker(*t);
  // A new factor replaces the old one and does not build up: setting 0.5 twice still halves the
  // weight.
  Store(scene, row, DT_DBL, PhzF::TrkWeightFactor, *t, &factor, sizeof factor);
}

// --- sampling ---

void BasePhase::SampleChannel(double* out, const int* frames, int count, int flags, int table, int r, int field) {
  // The bits say which groups of channels this phase must compute itself; whatever no branch below
  // takes goes to the input in a single call.
  const int own = GetOverrideFlags(out, frames, count, flags, table, r, field);
  const ObjRef o{r};
  auto each = [&](auto value) {
    for (int k = 0; k < count; ++k) out[k] = value(frames[k]);
  };
  // Fields 90 to 95 are stereo axes 0 to 5.
  if (table == A_SHOT && (own & 1) && field >= 90 && field <= 95)
    return each([&](int f) { return GetShotStereoParamAt(field - 90, r, f); });
  if (table == A_SHOT && (own & 2) && field >= 96 && field <= 101)
    return each([&](int f) {
      // Fields 96 to 101 become axes 6 to 11, the weights.
      const double s = GetShotStereoParamAt(field - 90, r, f);
      // Turns a decibel-like weight into a linear one, with 60 as unity: 80 gives 10 and 40 gives
      // 0.1. Zero is kept as exactly 0, since the formula would give 0.001.
      return s == 0 ? 0.0 : std::pow(10.0, (s - 60) / 20);
    });
  if (table == A_OBJ && (own & 4) && field >= 42 && field <= 48)
    return each([&](int f) { return GetSoftWeightAt(field - 42, &o, f); });
  // The eighth soft weight, index 7, has a field number apart from the run 42 to 48 that holds 0
  // to 6.
  if (table == A_OBJ && (own & 4) && field == 52) return each([&](int f) { return GetSoftWeightAt(7, &o, f); });
  if (table == A_OBJ && (own & 8) && field == 53) return each([&](int f) { return GetDistanceConstraintAt(&o, f); });
  input->SampleChannel(out, frames, count, flags, table, r, field);
}
