// LeafPhase: every read slot answered from the live scene tables, every
// write slot refused.
#include "phase/leafphase.h"

#include <cstring>

#include "scene/binkey.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/stereopair.h"
#include "solver/crank.h"

namespace {

// Reads that tolerate a field older scenes (or rows not made by their
// owner yet) lack: such a field reads as `def`.
int Int(Scene* db, int table, int row, int field, int def = 0) {
  // A type of 0 means the field is absent. Only absence is tolerated: a field that exists with
  // another type still goes to GetInt.
  return db->GetSafeType(table, row, field) ? db->GetInt(table, row, field) : def;
}
double Dbl(Scene* db, int table, int row, int field, double def = 0) {
  return db->GetSafeType(table, row, field) ? db->GetDouble(table, row, field) : def;
}
// Counts only lists and nodes. A plain value or an absent field counts as 0, so callers can use ">
// 0" as a test for stored data.
int Count(Scene* db, int table, int row, int field) {
  const int ty = db->GetSafeType(table, row, field);
  return ty == DT_LIS || ty == DT_NOD ? db->GetCount(table, row, field) : 0;
}
bool IsList(Scene* db, int table, int row, int field) {
  return db->GetSafeType(table, row, field) == DT_LIS;
}
// An absent vector reads as the origin, so the result alone does not tell "missing" from "at
// zero".
Vector Vec(Scene* db, int table, int row, int field) {
  Vector v{0, 0, 0};
  if (db->GetSafeType(table, row, field)) db->Get(DT_VECTOR, &v, sizeof v, table, row, field);
  return v;
}

// The element at `index` of a list (its default past the end); `def` when
// there is no list.
template <typename T>
T Elem(Scene* db, int ty, int table, int row, int field, int index, T def) {
  // A negative index is caught here. An index past the end is not: it gives the list's own default
  // element, which may differ from `def`.
  if (!IsList(db, table, row, field) || index < 0) return def;
  T out = def;
  db->Get(ty, &out, sizeof out, table, row, field, index);
  return out;
}

// The key at `frame` exactly, by bisection over the key frames; -1 none.
int FindKey(Scene* db, int table, int row, int field, int frame) {
  // Keeps two facts true: keys up to lo are at or before the frame, and keys from hi on are after
  // it. Starting from -1 and the count covers the empty list. With keys at 0, 10 and 20, frame 10
  // ends with lo 1 and returns 1; frame 15 also ends with lo 1, but 10 is not 15, so -1.
  if (!IsList(db, table, row, field)) return -1;
  GenKeyChan chan;
  chan.Attach(db, 1, table, row, field);
  const GenKey* k = chan.Keys();
  int lo = -1, hi = chan.KeyCount();
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (k[mid].frame > frame)
      hi = mid;
    else
      lo = mid;
  }
  return lo >= 0 && k[lo].frame == frame ? lo : -1;
}

// Returns 0 when the field is not a list, which looks the same as a key at frame 0. Check the key
// count first, and keep j below it.
int KeyFrame(Scene* db, int table, int row, int field, int j) {
  GenKey key{};
  if (!IsList(db, table, row, field)) return 0;
  db->Get(DT_GENKEY, &key, sizeof key, table, row, field, j);
  return key.frame;
}

// A FOV list entry: reads clamp to the last entry, flags do not.
int FovEntry(Scene* db, int row, int field, int frame, double* fov) {
  // With no list the state is 0 and *fov is not written, so a caller must set it beforehand or
  // test the state.
  if (!IsList(db, A_OBJ, row, field)) return 0;
  const int count = db->GetCount(A_OBJ, row, field);
  // With 100 entries, frame 150 reads entry 99, and the test below turns a negative frame into
  // entry 0. For an empty list the index is left alone, as count - 1 would be -1.
  const int index = (frame >= count && count > 0) ? count - 1 : frame;
  FOVKey key{};
  db->Get(DT_FOVKEY, &key, sizeof key, A_OBJ, row, field, index < 0 ? 0 : index);
  if (fov) *fov = key.fovRad;
  return key.state;
}
int FovFlag(Scene* db, int row, int field, int frame) {
  // Goes through Elem and so does not clamp: with 100 entries, frame 150 gives the list default's
  // key type, while FovEntry reads entry 99. Without a list the zeroed key gives 0.
  FOVKey def{};
  return Elem<FOVKey>(db, DT_FOVKEY, A_OBJ, row, field, frame, def).keyType;
}

// The pose from the chosen path, its state returned and its key-type word
// to keyType when given.
int PoseOf(QilScene* scene, const ObjRef* o, int f, Transform* out, int* keyType, int which) {
  // The key starts zeroed and *out is written whatever the state, so a caller has to look at the
  // returned state to know whether the pose means anything.
  OldTransformKey key{};
  const int state = scene->GetObjPose(*o, f, &key, which);
  *out = key.xform;
  if (keyType) *keyType = key.keyTypes;
  return state;
}

// The line is a parameter because __LINE__ expands where it is written: each refused slot passes
// its own, and the assertion names the slot that was called. It does not return, so no caller goes
// on as if the write had happened.
[[noreturn]] void Refuse(int line) { AssertFailAt("0", __FILE__, line); }

}  // namespace

void LeafPhase::GetTitle(Str* out) { out->Set("LeafKind"); }
// An empty table makes FindParamDef find nothing, so GetParamName falls back to the numbered name
// and GetParamSign to 1.0.
int LeafPhase::GetParamTable(const ParamDef** out, int) {
  *out = nullptr;
  return 0;
}
void LeafPhase::GetName(Str* out) { out->Set("LeafPhase"); }
void LeafPhase::GetDescription(Str* out) { out->Set("Read-only Access to 'Regular' Scene"); }

// --- scene settings and shots ---
int LeafPhase::GetConstrain() { return Int(scene, A_SCENE, ScnF::Constrain, -1, 0); }
int LeafPhase::GetShotStart(int shot) { return Int(scene, A_SHOT, shot, ShotF::Start); }
int LeafPhase::GetShotStop(int shot) { return Int(scene, A_SHOT, shot, ShotF::Stop); }
int LeafPhase::GetShotFrameByte(int shot, int f) {
  // Read as an unsigned byte, so a stored 200 comes back as 200 and not as -56. A negative frame
  // or an absent list gives 0.
  return Elem<uint8_t>(scene, DT_CHAR, A_SHOT, shot, ShotF::FrameBytes, f, 0);
}
int LeafPhase::GetEnableRolling(int shot) { return Int(scene, A_SHOT, shot, ShotF::EnableRolling); }
double LeafPhase::GetRollingShutter(int shot) {
  return Dbl(scene, A_SHOT, shot, ShotF::RollingShutter);
}
int LeafPhase::GetStereoType(int shot) { return Int(scene, A_SHOT, shot, ShotF::StereoType); }
int LeafPhase::GetDominance(int shot) { return Int(scene, A_SHOT, shot, ShotF::Dominance); }
int LeafPhase::GetStereoAxisMode(int axis, int shot) {
  // The modes of the axes lie in consecutive fields. The axis is not range-checked, and one too
  // large would read whatever field follows.
  return Int(scene, A_SHOT, shot, ShotF::StereoModeFirst + axis);
}
double LeafPhase::GetShotStereoWeightAt(int axis, int shot, int f) {
  // The scene evaluates the channel at the frame; the axis again only picks one of a run of
  // consecutive fields.
  return scene->GetShotChannel(ShotF::StereoWeightFirst + axis, shot, f);
}
int LeafPhase::GetShotFrameInt(int shot, int f) {
  // Only the low byte is passed on: a stored 0x105 reads as 5.
  return Elem<int32_t>(scene, DT_INT, A_SHOT, shot, ShotF::StereoInts, f, 0) & 0xFF;
}
double LeafPhase::GetShotRate(int shot) { return Dbl(scene, A_SHOT, shot, ShotF::Rate); }
double LeafPhase::GetBiasTime(int shot) { return Dbl(scene, A_SHOT, shot, ShotF::BiasTime); }
double LeafPhase::GetShotStereoParamAt(int axis, int shot, int f) {
  return scene->GetShotChannel(ShotF::StereoChanFirst + axis, shot, f);
}
int LeafPhase::FindShotStereoParamKey(int axis, int shot, int f) {
  // Returns the index of the key exactly at f, or -1; a frame between two keys does not count as a
  // key.
  return FindKey(scene, A_SHOT, shot, ShotF::StereoChanFirst + axis, f);
}

// --- stereo pairs ---
ObjRef LeafPhase::GetStereoPartner(const ObjRef* obj) { return scene->GetStereoPartnerObj(*obj); }
// Being stereo means just having a partner, so this agrees with the left and right lookups below,
// which start from the same call.
bool LeafPhase::IsStereo(const ObjRef* obj) { return GetStereoPartner(obj).row >= 0; }
ObjRef LeafPhase::GetDominantOfPair(const ObjRef* obj) { return scene->GetStereoDominantObj(*obj); }
ObjRef LeafPhase::GetLeftOfPair(const ObjRef* obj) {
  const ObjRef partner = GetStereoPartner(obj);
  // Without a partner the empty reference is returned, not the object itself, so the caller has to
  // check the row.
  if (partner.row < 0) return partner;
  const int shot = scene->GetInt(A_OBJ, obj->row, ObjF::Shot);
  // The stereo type of the object's own shot decides. Type 1 makes the object itself the left one,
  // and any other value gives the partner.
  return GetStereoType(shot) == 1 ? *obj : partner;
}
ObjRef LeafPhase::GetRightOfPair(const ObjRef* obj) {
  const ObjRef partner = GetStereoPartner(obj);
  if (partner.row < 0) return partner;
  const int shot = scene->GetInt(A_OBJ, obj->row, ObjF::Shot);
  // Mirror of GetLeftOfPair, but testing for type 2. With type 1 left is the object and right the
  // partner; with type 2 it is the other way round. With any other type both calls return the
  // partner.
  return GetStereoType(shot) == 2 ? *obj : partner;
}
// Measured from the two cameras' poses in the scene; all zeros when either
// has none at the frame.
void LeafPhase::GetStereoGeometry(const ObjRef* obj, int f, StereoGeometry* out) {
  StereoRelation r;
  // The object serves only to name the shot. The cast is not checked at run time, so the scene
  // held by this phase must really be a SceneAccess.
  MeasureStereoRelation(static_cast<SceneAccess*>(scene)->Qil(), scene->GetInt(A_OBJ, obj->row, ObjF::Shot), f, &r);
  for (int k = 0; k < 6; ++k) out->v[k] = r.v[k];
}

// --- cameras and moving objects ---
int LeafPhase::GetLensMode(const ObjRef* o) { return Int(scene, A_OBJ, o->row, ObjF::LensMode); }
int LeafPhase::GetCalcBits(const ObjRef* o) { return Int(scene, A_OBJ, o->row, ObjF::CalcBits); }
int LeafPhase::GetAdvLensType(const ObjRef* o) {
  // An absent lens type reads as 1, not 0, unlike most of the integer reads here.
  return Int(scene, A_OBJ, o->row, ObjF::AdvLensType, 1);
}
int LeafPhase::GetAdvLensParamMode(int i, const ObjRef* o) {
  // Read as a signed byte, so negative modes survive. An index below zero, or a row without the
  // list, gives 0.
  return Elem<int8_t>(scene, DT_CHAR, A_OBJ, o->row, ObjF::AdvLensModes, i, 0);
}
int LeafPhase::AdvLensParamKeyCount(int i, const ObjRef* o) {
  // Each lens parameter has its own field, counted from AdvLensParamFirst. A parameter held as a
  // plain value has a count of 0.
  return Count(scene, A_OBJ, o->row, ObjF::AdvLensParamFirst + i);
}
int LeafPhase::FindAdvLensParamKey(int i, const ObjRef* o, int f) {
  return FindKey(scene, A_OBJ, o->row, ObjF::AdvLensParamFirst + i, f);
}
int LeafPhase::GetAdvLensParamKeyFrame(int i, const ObjRef* o, int j) {
  // Here j is a key index, as returned by FindAdvLensParamKey, and not a frame. The find may
  // return -1, which must not be passed on.
  return KeyFrame(scene, A_OBJ, o->row, ObjF::AdvLensParamFirst + i, j);
}
int LeafPhase::GetAnamorphicDistanceMode(const ObjRef* o) {
  return Int(scene, A_OBJ, o->row, ObjF::AnamorphicDistanceMode);
}
int LeafPhase::AnamorphicDistanceKeyCount(const ObjRef* o) {
  return Count(scene, A_OBJ, o->row, ObjF::AnamorphicDistance);
}
int LeafPhase::FindAnamorphicDistanceKey(const ObjRef* o, int f) {
  // Same exact-frame search as for the lens parameters, so the result can be handed to
  // GetAnamorphicDistanceKeyFrame once -1 is ruled out.
  return FindKey(scene, A_OBJ, o->row, ObjF::AnamorphicDistance, f);
}
int LeafPhase::GetAnamorphicDistanceKeyFrame(const ObjRef* o, int j) {
  return KeyFrame(scene, A_OBJ, o->row, ObjF::AnamorphicDistance, j);
}
double LeafPhase::GetIdentiFOVWeight(const ObjRef* o) {
  return Dbl(scene, A_OBJ, o->row, ObjF::IdentiFovWeight);
}
double LeafPhase::GetDistanceConstraintAt(const ObjRef* o, int f) {
  // Values that vary over time are left to the scene's own evaluation, rather than read from the
  // field here as the single-valued settings are.
  return scene->GetObjDistanceConstraint(*o, f);
}
int LeafPhase::GetFilterMode(const ObjRef* o) {
  return Int(scene, A_OBJ, o->row, ObjF::FilterMode);
}
double LeafPhase::GetFilterFrequencyAt(const ObjRef* o, int f) {
  return scene->GetObjFilterFrequency(*o, f);
}
double LeafPhase::GetFilterStrengthAt(const ObjRef* o, int f) {
  return scene->GetObjFilterStrength(*o, f);
}
int LeafPhase::GetSolveMode(const ObjRef* o) { return Int(scene, A_OBJ, o->row, ObjF::SolverMode); }
int LeafPhase::GetSolveDirection(const ObjRef* o) {
  return Int(scene, A_OBJ, o->row, ObjF::SolveDirection);
}
int LeafPhase::GetSlowSure(const ObjRef* o) { return Int(scene, A_OBJ, o->row, ObjF::SlowSure); }
int LeafPhase::GetSolveBeginAuto(const ObjRef* o) {
  return Int(scene, A_OBJ, o->row, ObjF::SolveBeginAuto);
}
int LeafPhase::GetSolveEndAuto(const ObjRef* o) {
  return Int(scene, A_OBJ, o->row, ObjF::SolveEndAuto);
}
double LeafPhase::GetWorldSize(const ObjRef* o) {
  // An absent size reads as 1, so code that scales or divides by it does not meet a zero from an
  // older row.
  return Dbl(scene, A_OBJ, o->row, ObjF::WorldSize, 1);
}
double LeafPhase::GetObjectWeight(const ObjRef* o) {
  // Absent means full weight. A default of 0 would make an object without the field count for
  // nothing.
  return Dbl(scene, A_OBJ, o->row, ObjF::Weight, 1);
}
int LeafPhase::GetNoFarConvert(const ObjRef* o) {
  return Int(scene, A_OBJ, o->row, ObjF::NoFarConvert);
}
int LeafPhase::GetTransitionFrames(const ObjRef* o) {
  return Int(scene, A_OBJ, o->row, ObjF::TransitionFrames);
}
int LeafPhase::GetSoftAnyLock(const ObjRef* o) { return scene->GetObjSoftAnyLock(*o); }
int LeafPhase::GetSoftLockBits(const ObjRef* o, int f) {
  // Keeps the low 12 bits of the frame's entry, so a stored 0x1003 reads as 3. Frames before the
  // start and rows without the list give 0.
  return Elem<int32_t>(scene, DT_INT, A_OBJ, o->row, ObjF::SoftLocks, f, 0) & 0xFFF;
}
double LeafPhase::GetSoftWeightAt(int channel, const ObjRef* o, int f) {
  return scene->GetObjSoftWeight(channel, *o, f);
}
void LeafPhase::SampleChannel(double* out, const int* frames, int count, int flags, int table,
                              int row, int field) {
  SampleKeyChannel(scene, out, frames, count, flags, table, row, field);
}
// The scene picks the FOV here, while GetSeedFOVKey and GetSolvedFOVKey each read one particular
// list.
int LeafPhase::GetFOV(const ObjRef* o, int f, double* fov) { return scene->GetObjFOV(*o, f, fov); }
int LeafPhase::GetSeedFOVKey(const ObjRef* o, int f, double* fov) {
  return FovEntry(scene, o->row, ObjF::SeedFov, f, fov);
}
int LeafPhase::GetSeedFOVFlag(const ObjRef* o, int f) {
  // The flag is not clamped while the value from GetSeedFOVKey is, so past the last entry the two
  // come from different elements.
  return FovFlag(scene, o->row, ObjF::SeedFov, f);
}

Transform LeafPhase::GetPose(const ObjRef* o, int f) {
  Transform t;
  // The state is dropped, so the caller cannot tell a real pose from a zeroed one;
  // GetPoseSolvedElseSeed returns it for the same path choice.
  GetPoseOfKind(o, f, &t, kPathSolvedElseSeed);
  return t;
}
int LeafPhase::GetPoseSolvedElseSeed(const ObjRef* o, int f, Transform* out, int* keyType) {
  return PoseOf(scene, o, f, out, keyType, kPathSolvedElseSeed);
}
int LeafPhase::GetSeedPose(const ObjRef* o, int f, Transform* out, int* keyType) {
  // The three pose reads differ only in the path constant given to PoseOf. This one stays on the
  // seed path even when a solved path exists.
  return PoseOf(scene, o, f, out, keyType, kPathSeed);
}
int LeafPhase::GetSolvedPose(const ObjRef* o, int f, Transform* out, int* keyType) {
  return PoseOf(scene, o, f, out, keyType, kPathSolved);
}
int LeafPhase::GetPoseOfKind(const ObjRef* o, int f, Transform* out, int which) {
  // The null tells PoseOf to skip the key-type word, which this slot has no argument for.
  return PoseOf(scene, o, f, out, nullptr, which);
}
int LeafPhase::GetSolveBegin(const ObjRef* o) {
  return Int(scene, A_OBJ, o->row, ObjF::SolveBegin);
}
int LeafPhase::GetSolveEnd(const ObjRef* o) { return Int(scene, A_OBJ, o->row, ObjF::SolveEnd); }
double LeafPhase::GetRMSError(const ObjRef* o) { return Dbl(scene, A_OBJ, o->row, ObjF::RmsErr); }
bool LeafPhase::HasPath(const ObjRef* o, bool orSeed) {
  // Looks only at whether entries are stored, not at whether any frame holds a usable pose. The
  // seed path counts only if the caller asked for it.
  return Count(scene, A_OBJ, o->row, ObjF::SolvedPath) > 0 ||
         (orSeed && Count(scene, A_OBJ, o->row, ObjF::SeedPath) > 0);
}
bool LeafPhase::HasSolvedFOV(const ObjRef* o) {
  return Count(scene, A_OBJ, o->row, ObjF::SolvedFov) > 0;
}
int LeafPhase::GetPathKey(const ObjRef* o, int f, HexKey* out, int which) {
  // Hands over the key as the scene has it, unlike the pose reads, which go through PoseOf and
  // deliver a Transform.
  return scene->GetObjPathKey(*o, f, out, which);
}
int LeafPhase::GetSolvedFOVKey(const ObjRef* o, int f, double* fov) {
  // Frames past the end repeat the last solved entry, and the return value is that entry's state.
  return FovEntry(scene, o->row, ObjF::SolvedFov, f, fov);
}
int LeafPhase::GetSolvedFOVFlag(const ObjRef* o, int f) {
  return FovFlag(scene, o->row, ObjF::SolvedFov, f);
}
void LeafPhase::GetLensAt(const ObjRef* o, int f, LensParams* out) {
  scene->GetObjLens(*o, f, out);
}
double LeafPhase::GetQuadratic(const ObjRef* o) {
  return Dbl(scene, A_OBJ, o->row, ObjF::Distortion);
}
double LeafPhase::GetCubic(const ObjRef* o) { return Dbl(scene, A_OBJ, o->row, ObjF::Cubic); }
double LeafPhase::GetQuartic(const ObjRef* o) { return Dbl(scene, A_OBJ, o->row, ObjF::Quartic); }
Point LeafPhase::GetLensCenter(const ObjRef* o) {
  // Set first because the field may be absent; the center then reads as 0, 0.
  Point c{0, 0};
  if (scene->GetSafeType(A_OBJ, o->row, ObjF::LensCenter))
    scene->Get(DT_POINT, &c, sizeof c, A_OBJ, o->row, ObjF::LensCenter);
  return c;
}
double LeafPhase::GetEccentricity(const ObjRef* o) {
  return Dbl(scene, A_OBJ, o->row, ObjF::Eccentricity);
}
double LeafPhase::GetZoomSquashFOV(const ObjRef* o) {
  return Dbl(scene, A_OBJ, o->row, ObjF::ZoomSquashFov, 1.0471975511965976);
}
double LeafPhase::GetZoomSquashSlope(const ObjRef* o) {
  // An absent slope reads as 1, not 0.
  return Dbl(scene, A_OBJ, o->row, ObjF::ZoomSquashSlope, 1);
}
double LeafPhase::GetSolvedRolling(const ObjRef* o) {
  return Dbl(scene, A_OBJ, o->row, ObjF::SolvedRolling);
}
double LeafPhase::GetAdvLensParamAt(int i, const ObjRef* o, int f) {
  return scene->GetObjAdvLensParam(i, *o, f);
}
double LeafPhase::GetAnamorphicDistanceAt(const ObjRef* o, int f) {
  return scene->GetObjAnamorphicDistance(*o, f);
}

// --- trackers ---
int LeafPhase::IsSeed(const int* t) { return Int(scene, A_TRACKER, *t, TrkF::IsSeed); }
int LeafPhase::GetBlipLinkFlag(const int* t) {
  // Extracts the top bit of the field. The cast to unsigned makes the shift bring in zeros and not
  // copies of the sign: 0x80000005 gives 1, and 5 gives 0.
  return static_cast<int>(
      (static_cast<uint32_t>(Int(scene, A_TRACKER, *t, TrkF::BlipSource)) >> 31) & 1);
}
double LeafPhase::GetTrackerDist(const int* t) { return Dbl(scene, A_TRACKER, *t, TrkF::Dist); }
int LeafPhase::GetTrackerLockBits(const int* t) {
  // Bit 4 of the same field whose low four bits GetAxisLocks returns. A stored 0x15 gives 1 here
  // and 5 there.
  return (Int(scene, A_TRACKER, *t, TrkF::AxisLocks) >> 4) & 1;
}
int LeafPhase::GetTrackerPos2D(const int* t, int f, double* u, double* v) {
  return scene->GetPos2D(*t, f, u, v);
}
int LeafPhase::GetPolarity(const int* t) { return Int(scene, A_TRACKER, *t, TrkF::Polarity); }
int LeafPhase::GetTrackerWorldPos3D(const int* t, int f, Vector* out) {
  // The scene's yes or no becomes 1 or 0 to fit the slot's int result.
  return scene->GetWorldPos3D(*t, f, out) ? 1 : 0;
}
int LeafPhase::SelectedCount() { return scene->selected.Count(); }
// The index goes straight into the scene's selection list, so it must lie between 0 and
// SelectedCount() - 1.
int LeafPhase::GetSelected(int i) { return scene->selected[i]; }
// Reads the tracker's own flag and not the list behind GetSelected, so the two agree only while
// whoever changes the selection updates both.
bool LeafPhase::IsSelected(const int* t) { return Int(scene, A_TRACKER, *t, TrkF::Selected) != 0; }
int LeafPhase::GetAxisLocks(const int* t) {
  // Masks off bit 4 and above, so the lock bit read by GetTrackerLockBits does not show up among
  // the axis bits.
  return Int(scene, A_TRACKER, *t, TrkF::AxisLocks) & 0xF;
}
Vector LeafPhase::GetLockPos(const int* t) { return Vec(scene, A_TRACKER, *t, TrkF::LockPos); }
// The default is -1 because 0 is a valid tracker row and would name a partner that was never set.
int LeafPhase::GetOpposite(const int* t) { return Int(scene, A_TRACKER, *t, TrkF::Opposite, -1); }
Vector LeafPhase::GetSolvedPos3D(const int* t) {
  // A tracker without the field reads as the origin, so consult IsSolved before trusting the
  // position.
  return Vec(scene, A_TRACKER, *t, TrkF::SolvedPos);
}
int LeafPhase::GetFramePos3D(const int* t, int j, Vector* out) {
  // The empty braces give a zeroed key when the list is absent or j is negative, so position and
  // flags are then all 0.
  const IndividKey key =
      Elem<IndividKey>(scene, DT_INDIVIDKEY, A_TRACKER, *t, TrkF::PerFramePos, j, {});
  // The position is optional: pass null to ask for the flags only.
  if (out) *out = Vector{key.x, key.y, key.z};
  return key.flags;
}
int LeafPhase::FramePos3DCount(const int* t) {
  return Count(scene, A_TRACKER, *t, TrkF::PerFramePos);
}
double LeafPhase::GetTrackerError(const int* t) { return Dbl(scene, A_TRACKER, *t, TrkF::Error); }
// Returns the stored state as it is, so test it against zero and not against 1.
int LeafPhase::IsSolved(const int* t) { return Int(scene, A_TRACKER, *t, TrkF::SolveState); }
int LeafPhase::GetWantFar(const int* t) { return Int(scene, A_TRACKER, *t, TrkF::FarRequest); }
int LeafPhase::GetGotFar(const int* t) { return Int(scene, A_TRACKER, *t, TrkF::IsFar); }
int LeafPhase::IsZWT(const int* t) { return Int(scene, A_TRACKER, *t, TrkF::ZeroWeighted); }
double LeafPhase::GetTrackerWeightAt(const int* t, int f) { return scene->GetWeight(*t, f); }
bool LeafPhase::HasWeightKeys(const int* t) {
  // A single stored entry does not count as keyed: a count of 1 gives false and 2 gives true.
  return Count(scene, A_TRACKER, *t, TrkF::Weight) > 1;
}

// --- refused: the regular scene is read-only here. The operations whose
// shared bodies come with other owners (object transforms, filters, ZWT
// updates) write through the phase and are refused the same way.
void LeafPhase::SetSolvedPose(const ObjRef*, int, const Transform*, int, int) { Refuse(__LINE__); }
// The arguments are unnamed because none is looked at: the call is refused whatever it asks for,
// even if it would change nothing.
void LeafPhase::SetPose(const ObjRef*, int, const HexKey*, int) { Refuse(__LINE__); }
// A phase meant to hold a solution must override this and the setters that follow, or its first
// write passed down here stops the program's flow at the assertion.
void LeafPhase::ResetSolution(int) { Refuse(__LINE__); }
void LeafPhase::SetShotRate(int, double) { Refuse(__LINE__); }
void LeafPhase::SetBiasTime(int, double) { Refuse(__LINE__); }
void LeafPhase::SetSolveBegin(const ObjRef*, int) { Refuse(__LINE__); }
void LeafPhase::SetSolveEnd(const ObjRef*, int) { Refuse(__LINE__); }
void LeafPhase::SetRMSError(const ObjRef*, double) { Refuse(__LINE__); }
void LeafPhase::SetPathKey(const ObjRef*, int, const HexKey*, int) { Refuse(__LINE__); }
void LeafPhase::SetSolvedFOVKey(const ObjRef*, int, int, double) { Refuse(__LINE__); }
void LeafPhase::SetSolvedFOVFlag(const ObjRef*, int, int) { Refuse(__LINE__); }
void LeafPhase::ClearSolvedPath(const ObjRef*) { Refuse(__LINE__); }
void LeafPhase::ClearSolvedFOV(const ObjRef*) { Refuse(__LINE__); }
void LeafPhase::SetQuadratic(const ObjRef*, double) { Refuse(__LINE__); }
void LeafPhase::SetCubic(const ObjRef*, double) { Refuse(__LINE__); }
void LeafPhase::SetQuartic(const ObjRef*, double) { Refuse(__LINE__); }
void LeafPhase::SetLensCenter(const ObjRef*, double, double) { Refuse(__LINE__); }
void LeafPhase::SetEccentricity(const ObjRef*, double) { Refuse(__LINE__); }
void LeafPhase::SetZoomSquashFOV(const ObjRef*, double) { Refuse(__LINE__); }
void LeafPhase::SetZoomSquashSlope(const ObjRef*, double) { Refuse(__LINE__); }
void LeafPhase::SetSolvedRolling(const ObjRef*, double) { Refuse(__LINE__); }
void LeafPhase::MakeAdvLensParamChannel(int, const ObjRef*) { Refuse(__LINE__); }
void LeafPhase::SetAdvLensParamKey(int, const ObjRef*, int, double) { Refuse(__LINE__); }
void LeafPhase::MakeAnamorphicDistanceChannel(const ObjRef*) { Refuse(__LINE__); }
void LeafPhase::SetAnamorphicDistanceKey(const ObjRef*, int, double) { Refuse(__LINE__); }
// The selection counts as scene data too: it can be read through GetSelected and IsSelected but
// not changed from a phase that ends here.
void LeafPhase::SetSelected(const int*, bool) { Refuse(__LINE__); }
void LeafPhase::ClearSelection() { Refuse(__LINE__); }
void LeafPhase::SetAxisLocks(const int*, int) { Refuse(__LINE__); }
void LeafPhase::SetLockPos(const int*, const Vector*) { Refuse(__LINE__); }
void LeafPhase::SetOpposite(const int*, const int*) { Refuse(__LINE__); }
void LeafPhase::SetSolvedPos3D(const int*, const Vector*, int) { Refuse(__LINE__); }
void LeafPhase::SetFramePos3D(const int*, int, const Vector*, int) { Refuse(__LINE__); }
void LeafPhase::ClearFramePos3D(const int*) { Refuse(__LINE__); }
void LeafPhase::SetTrackerError(const int*, double) { Refuse(__LINE__); }
void LeafPhase::SetWantFar(const int*, int) { Refuse(__LINE__); }
void LeafPhase::SetGotFar(const int*, int) { Refuse(__LINE__); }
void LeafPhase::SetZWT(const int*, int) { Refuse(__LINE__); }
void LeafPhase::SetWeightKeys(const int*, double) { Refuse(__LINE__); }
// The channel read by GetShotStereoParamAt cannot be given keys through this class either.
void LeafPhase::SetShotStereoParamKey(int, int, double) { Refuse(__LINE__); }
void LeafPhase::InterpolatePath(const ObjRef*, int, int) { Refuse(__LINE__); }
void LeafPhase::InterpolateFOV(const ObjRef*) { Refuse(__LINE__); }
void LeafPhase::UpdateObjectZWTs(const ObjRef*) { Refuse(__LINE__); }
// This slot and the four after it are not in the write lists of the slot header, so they must be
// refused by name here. They return nothing, so without the assertion a caller would have no sign
// that the work was not done.
void LeafPhase::SmoothTrackerFramePos(const int*) { Refuse(__LINE__); }
void LeafPhase::UpdateZWT(const int*) { Refuse(__LINE__); }
void LeafPhase::UpdateZWT360(const int*) { Refuse(__LINE__); }
void LeafPhase::UpdateZWTStereo(const int*, const int*) { Refuse(__LINE__); }
// Refused as a whole before anything is derived, so no partial range of frames is ever written.
void LeafPhase::DeriveStereoPartner(int, int, int, int, int, int) { Refuse(__LINE__); }
