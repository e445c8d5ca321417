/*
 * Implements the items that trackers, seeds, helper points, meshes, cameras, lights, check lines
 * and splines appear as in a selection. Plain properties mostly go through Fields, which maps an
 * item to its table, row and columns. A pose is a local part, read from the row, a path or a
 * solve, under a parent that is the world or an owning object's pose. Camera and object edits take
 * one of two routes: a key at one frame, or a move of the whole solved path through MoveWorld.
 */
#include "scene/things.h"

#include <cstring>

#include "mesh/data/meshrow.h"
#include "scene/lightsolve.h"
#include "scene/wholepath.h"
#include "platform/dialog.h"
#include "platform/view.h"
#include "prefs/wfprefs.h"
#include "roto/access/rotoaccess.h"
#include "scene/types/fields.h"
#include "scene/handed.h"
#include "scene/qili.h"
#include "tracker/access/trackerrows.h"

namespace {

// Reads of fields a row may not have yet answer the given default.
int IntOr(QilI* s, int table, int row, int field, int def) {
  int ty = s->GetSafeType(table, row, field);
  return ty == DT_INT ? s->GetInt(table, row, field) : def;
}

void StringOf(QilI* s, int table, int row, int field, Str& out) {
  if (s->GetSafeType(table, row, field) == DT_STR) {
    s->GetString(&out, table, row, field);
  } else {
    out.Empty();
  }
}

Vector VectorOr(QilI* s, int table, int row, int field) {
  Vector v{0, 0, 0};
  if (s->GetSafeType(table, row, field) == DT_VECTOR)
    s->Get(DT_VECTOR, &v, sizeof(v), table, row, field);
  return v;
}

void SetVector(QilI* s, const double* p, int table, int row, int field) {
  Vector v{p[0], p[1], p[2]};
  s->Set(DT_VECTOR, &v, sizeof(v), table, row, field);
}

int PrefColour(int entry) { return TheWFPrefs ? TheWFPrefs->GetColor(PREF_COLOR, entry) : 0; }

// The pose of an object at a frame on the given path, identity when none.
Transform ObjPose(QilI* s, int object, int frame, int which) {
  OldTransformKey key;
  s->GetObjPose(ObjRef{object}, frame, &key, which);
  return key.xform;
}

// A row that names itself as host is a camera; a row hosted by another is a moving object.
bool IsCameraRow(QilI* s, int row) { return s->GetInt(A_OBJ, row, ObjF::Host) == row; }

// Warns once per run unless switched off, when a whole-path move meets
// rotation constraints.
bool gRotationWarning = true;

}  // namespace

// ---- row fields ------------------------------------------------------------

void FieldThing::GetName(Str& out) {
  ThingFields f = Fields();
  StringOf(scene, f.table, f.row, f.name, out);
}

void FieldThing::SetName(const char* name) {
  ThingFields f = Fields();
  scene->SetString(name, f.table, f.row, f.name);
}

int FieldThing::GetColor() {
  ThingFields f = Fields();
  return f.color < 0 ? 0 : IntOr(scene, f.table, f.row, f.color, 0);
}

void FieldThing::SetColor(int color) {
  ThingFields f = Fields();
  if (f.color >= 0) scene->SetInt(color, f.table, f.row, f.color);
}

bool FieldThing::IsHidden() {
  ThingFields f = Fields();
  return f.show >= 0 && IntOr(scene, f.table, f.row, f.show, 1) == 0;
}

void FieldThing::SetHidden(bool hidden) {
  ThingFields f = Fields();
  if (f.show >= 0) scene->SetInt(hidden ? 0 : 1, f.table, f.row, f.show);
}

bool FieldThing::IsExported() {
  ThingFields f = Fields();
  return f.exported < 0 || IntOr(scene, f.table, f.row, f.exported, 1) != 0;
}

void FieldThing::SetExported(bool on) {
  ThingFields f = Fields();
  if (f.exported >= 0) scene->SetInt(on ? 1 : 0, f.table, f.row, f.exported);
}

// ---- trackers --------------------------------------------------------------

ThingFields TrackerThing::Fields() {
  // Reads and writes of the colour follow the same switch, so a colour set while alternates are on
  // leaves the normal one untouched.
  return {A_TRACKER,  code,
          TrkF::Name, scene->useAlternateColors ? TrkF::AltColor : TrkF::Color,
          TrkF::Show, TrkF::IsExported};
}

void TrackerThing::Delete() { DeleteTrackerRows(scene, &code, 1); }

// An unset colour is resolved by the first test that fits: zero-weighted trackers come before the
// split by BlipSource, where a negative or missing value gives the ordinary tracker colour. A
// stored kDefaultColor counts as unset.
int TrackerThing::GetColor() {
  int c = IntOr(scene, A_TRACKER, code, Fields().color, kDefaultColor);
  if (c != kDefaultColor) return c;
  if (IntOr(scene, A_TRACKER, code, TrkF::ZeroWeighted, 0)) return PrefColour(kColorZwtTrackers);
  if (IntOr(scene, A_TRACKER, code, TrkF::BlipSource, -1) < 0) return PrefColour(kColorTrackers);
  return PrefColour(kColorAutoTrackers);
}

// The low four bits of the lock word must be exactly 7, three set and the fourth clear: 7 and 23
// pass, 3 and 15 do not. Seeds pass whatever their locks.
bool TrackerThing::Movable() {
  return IntOr(scene, A_TRACKER, code, TrkF::IsSeed, 0) != 0 ||
         (IntOr(scene, A_TRACKER, code, TrkF::AxisLocks, 0) & 15) == 7;
}

// 914 is export, show/hide, colour, delete and move (512 + 256 + 128 + 16 + 2); 912 drops the
// move.
int TrackerThing::GetCapabilities() { return Movable() ? 914 : 912; }

void TrackerThing::GetLocalTransform(int frame, Transform& out) {
  int state = IntOr(scene, A_TRACKER, code, TrkF::SolveState, 0);
  Vector p{0, 0, 0};
  // Solve state 2 keeps one record per frame, with the position in floats 1 to 3. A frame outside
  // the stored range leaves the origin.
  if (state == 2) {
    if (frame >= 0 && frame < scene->GetSafeCount(A_TRACKER, code, TrkF::PerFramePos)) {
      float rec[4];
      scene->Get(scene->GetType(A_TRACKER, code, TrkF::PerFramePos, frame), rec, sizeof(rec),
                 A_TRACKER, code, TrkF::PerFramePos, frame);
      p = {rec[1], rec[2], rec[3]};
    }
  } else if (state != 0) {
    p = VectorOr(scene, A_TRACKER, code, TrkF::SolvedPos);
  } else if (Movable()) {
    p = VectorOr(scene, A_TRACKER, code, TrkF::LockPos);
  }
  out = TranslationTransform(p.x, p.y, p.z);
}

void TrackerThing::SetLocalTransform(int, const Transform& local) {
  if (Movable()) SetVector(scene, &local.m[9], A_TRACKER, code, TrkF::LockPos);
}

// Far points sit at the owner's position without its rotation; trackers of
// a camera are in world space; those of a moving object move with it.
void TrackerThing::OwnerParent(int frame, bool far, Transform& out) {
  int owner = scene->GetInt(A_TRACKER, code, TrkF::Owner);
  // Tested before the camera case, so a far point of a camera still follows the camera's position
  // instead of staying in world space.
  if (far) {
    Transform pose = ObjPose(scene, owner, frame, kPathSolvedElseSeed);
    out = TranslationTransform(pose.m[9], pose.m[10], pose.m[11]);
  } else if (IsCameraRow(scene, owner)) {
    out = IdentityTransform();
  } else {
    out = ObjPose(scene, owner, frame, kPathSolvedElseSeed);
  }
}

void TrackerThing::GetParentTransform(int frame, Transform& out) {
  OwnerParent(frame, IntOr(scene, A_TRACKER, code, TrkF::IsFar, 0) != 0, out);
}

void SeedThing::GetName(Str& out) {
  TrackerThing::GetName(out);
  out.Append(" Seed");
}

void SeedThing::GetLocalTransform(int, Transform& out) {
  Vector p = GetTrackerLockPos(scene, code);
  out = TranslationTransform(p.x, p.y, p.z);
}

void SeedThing::SetLocalTransform(int, const Transform& local) {
  SetVector(scene, &local.m[9], A_TRACKER, code, TrkF::LockPos);
}

void SeedThing::GetParentTransform(int frame, Transform& out) {
  // The far setting here is FarRequest, where the tracker's own item uses IsFar, so the two items
  // can have different parents.
  OwnerParent(frame, IntOr(scene, A_TRACKER, code, TrkF::FarRequest, 0) != 0, out);
}

// ---- helper points ---------------------------------------------------------

ThingFields ExtraThing::Fields() {
  return {A_HELPER, code, HelpF::Name, HelpF::Color, HelpF::Show, HelpF::IsExported};
}

void ExtraThing::Delete() { scene->Delete(1, A_HELPER, code); }

void ExtraThing::GetLocalTransform(int, Transform& out) {
  Vector p = VectorOr(scene, A_HELPER, code, HelpF::Pos);
  out = TranslationTransform(p.x, p.y, p.z);
}

void ExtraThing::SetLocalTransform(int, const Transform& local) {
  scene->SetHelperPos(code, Vector{local.m[9], local.m[10], local.m[11]});
}

// ---- meshes ----------------------------------------------------------------

ThingFields MeshThing::Fields() {
  return {A_MESH, code, MeshF::Name, MeshF::Color, MeshF::Show, MeshF::IsExported};
}

void MeshThing::Delete() { DeleteMesh(scene, code); }

int MeshThing::GetCapabilities() {
  // 990 includes CAN_DIVS (64) and 926 does not: a mesh whose primitive type is negative or
  // missing has no divisions to edit. Both include move, rotate, scale and delete.
  return IntOr(scene, A_MESH, code, MeshF::PrimType, -1) >= 0 ? 990 : 926;
}

void MeshThing::GetLocalTransform(int, Transform& out) {
  out = IdentityTransform();
  if (scene->GetSafeType(A_MESH, code, MeshF::Xform) == DT_TRANSFORM)
    scene->Get(DT_TRANSFORM, &out, sizeof(out), A_MESH, code, MeshF::Xform);
}

void MeshThing::SetLocalTransform(int, const Transform& local) {
  SetMeshLocalTransform(scene, code, local);
}

void MeshThing::GetScale(double out[3]) {
  // The fallback has to be unit scale; VectorOr alone would give zeros and collapse the mesh.
  if (scene->GetSafeType(A_MESH, code, MeshF::Scale) != DT_VECTOR) return Thing::GetScale(out);
  Vector v = VectorOr(scene, A_MESH, code, MeshF::Scale);
  out[0] = v.x, out[1] = v.y, out[2] = v.z;
}

void MeshThing::SetScale(const double in[3]) { SetMeshScale(scene, code, in); }

void MeshThing::GetParentTransform(int frame, Transform& out) {
  int parent = IntOr(scene, A_MESH, code, MeshF::Parent, -1);
  if (parent < 0) {
    out = IdentityTransform();
    return;
  }
  // A mesh takes the full pose even of a camera parent, unlike a tracker. The far case then keeps
  // just the position.
  out = ObjPose(scene, parent, frame, kPathSolvedElseSeed);
  if (IntOr(scene, A_MESH, code, MeshF::IsFar, 0))
    out = TranslationTransform(out.m[9], out.m[10], out.m[11]);
}

// ---- cameras and moving objects --------------------------------------------

ThingFields ObjThing::Fields() {
  return {A_OBJ, code, ObjF::Name, ObjF::Color, ObjF::Show, ObjF::IsExported};
}

// Camera or object is settled once here, so an item made before its row's host changed keeps its
// old kind; Clone tests again.
ObjThing::ObjThing(QilI* scene, int code)
    : FieldThing(scene, code), isMoving(IsCameraRow(scene, code) ? 0 : 1) {}

bool ObjThing::SolvedPathInUse() { return !scene->UsesSeedPath(ObjRef{code}); }

void ObjThing::ReadEntry(int frame, HexKey* key) {
  int field = SolvedPathInUse() ? ObjF::SolvedPath : ObjF::SeedPath;
  int n = scene->GetSafeCount(A_OBJ, code, field);
  *key = HexKey{};
  if (n == 0) return;
  // With 100 entries, frame 120 reads entry 99. Only the upper end is clamped, so the frame must
  // not be negative.
  scene->Get(DT_HEXKEY, key, sizeof(*key), A_OBJ, code, field, frame < n ? frame : n - 1);
}

bool ObjThing::IsKeyAt(int frame) {
  HexKey key;
  ReadEntry(frame, &key);
  return key.state == 2;
}

void ObjThing::GetLocalTransform(int frame, Transform& out) {
  out = ObjPose(scene, code, frame, kPathView);
}

// The parent is the identity, so local and world agree, and local times delta gives back the
// target. Call this only with wholePath on: otherwise MoveWorld would come back through
// SetLocalTransform and set a single key.
void ObjThing::MoveWholePath(int frame, const Transform& target) {
  Transform local, inverse, delta;
  GetLocalTransform(frame, local);
  XformInvert(&inverse, &local);
  XformMul(&delta, &inverse, &target);
  MoveWorld(frame, delta, 1);
}

// Position and angles come from the stored path entry, not from a matrix taken apart, so the
// angles read as they were stored. Their order is tilt, pan, roll.
void ObjThing::GetValue(int mode, int frame, double out[3]) {
  if (mode != VAL_POSITION && mode != VAL_ROTATION) return Thing::GetValue(mode, frame, out);
  HexKey key;
  ReadEntry(frame, &key);
  if (mode == VAL_POSITION) {
    const double p[3] = {key.x, key.y, key.z};
    ShowAxes(scene, p, out);
  } else {
    out[0] = key.tilt, out[1] = key.pan, out[2] = key.roll;
  }
}

void ObjThing::SetValue(int mode, int frame, const double in[3]) {
  if (mode != VAL_POSITION && mode != VAL_ROTATION) return Thing::SetValue(mode, frame, in);
  HexKey key;
  ReadEntry(frame, &key);
  if (mode == VAL_POSITION) {
    double p[3];
    StoreAxes(scene, in, p);
    key.x = p[0], key.y = p[1], key.z = p[2];
    key.keyTypes &= ~(7 << 8);
  } else {
    key.pan = in[1], key.tilt = in[0], key.roll = in[2];
    key.keyTypes &= ~(7 << 11);
  }
  bool solved = SolvedPathInUse();
  if (solved && scene->wholePath) {
    Transform target;
    const double angles[3] = {key.tilt, key.pan, key.roll};
    AxisPoseToMatrix(scene, &target, Can(CAN_CAMERA), nullptr, angles, 0);
    // The key's position is already in stored axes, so it goes straight into the matrix and only
    // the angles pass through the conversion.
    target.m[9] = key.x, target.m[10] = key.y, target.m[11] = key.z;
    MoveWholePath(frame, target);
    return;
  }
  // State 2 marks the entry as a key, which IsKeyAt tests. It has to be stored before the
  // interpolation runs, so that the new key takes part.
  key.state = 2;
  scene->SetObjPathKey(ObjRef{code}, frame, &key, PathInUse());
  scene->InterpolateObjPath(ObjRef{code}, solved ? 0 : 1, 0);
}

void ObjThing::SetLocalTransform(int frame, const Transform& local) {
  bool solved = SolvedPathInUse();
  if (solved && scene->wholePath) return MoveWholePath(frame, local);
  HexKey existing;
  scene->GetObjPathKey(ObjRef{code}, frame, &existing, PathInUse());
  OldTransformKey pose;
  pose.xform = local;
  pose.state = 2;
  // An existing key keeps its low six bits, so 0x705 gives 5; a frame that had no key gets all
  // six, 0x3F.
  pose.keyTypes = existing.state == 2 ? (existing.keyTypes & 0x3F) : 0x3F;
  scene->SetObjPose(ObjRef{code}, frame, &pose, PathInUse());
  scene->InterpolateObjPath(ObjRef{code}, solved ? 0 : 1, 0);
}

int ObjThing::MoveWorld(int frame, const Transform& delta, double scale) {
  if (!scene->wholePath) {
    Thing::MoveWorld(frame, delta, scale);
    return 0;
  }
  int result = WholePathTransform(scene, code, frame, delta, scene->wholeAffectsMeshes != 0, scale);
  if (result != 0 && gRotationWarning) {
    // A drag may hold the mouse capture, which would keep clicks from the message box.
    ReleaseCapture();
    int answer = MessageBox(
        scene->mainWindow,
        "Rotation constraints in place, Go! would undo this.\rRemove axis, plane constraints.\r"
        "Remember to set a new rotation key later.\rOr, cancel these warnings for session?",
        "Quillmere", 0x10034);
    if (answer == IDYES) gRotationWarning = false;
  }
  return result;
}

// ---- lights ----------------------------------------------------------------

ThingFields LightThing::Fields() {
  return {A_LIGHT, GetIndex(), LightF::Name, LightF::Color, LightF::Show, LightF::IsExported};
}

void LightThing::GetName(Str& out) {
  FieldThing::GetName(out);
  if (GetPart() >= 0) out.AppendPrintf(".Ray%d", GetPart() + 1);
}

// Deleting a ray item removes the whole light, since rays have no row of their own.
void LightThing::Delete() { scene->Delete(1, A_LIGHT, GetIndex()); }

void LightThing::GetLocalTransform(int frame, Transform& out) {
  int light = GetIndex();
  Vector p = VectorOr(scene, A_LIGHT, light, LightF::FixedPos);
  int mode = IntOr(scene, A_LIGHT, light, LightF::TimeMode, 0);
  // Mode 2 uses the fixed position alone. Mode 1 solves with frame −1, other modes solve for the
  // given frame, and if the solve fails the fixed position stands.
  if (mode != 2) {
    Vector solved;
    if (SolveLightPosition(scene, light, mode == 1 ? -1 : frame, &solved)) p = solved;
  }
  out = TranslationTransform(p.x, p.y, p.z);
}

void LightThing::SetLocalTransform(int, const Transform& local) {
  SetVector(scene, &local.m[9], A_LIGHT, GetIndex(), LightF::FixedPos);
}

// ---- check lines -----------------------------------------------------------

void ChecklineThing::GetName(Str& out) {
  int object = GetOwnerObject().row, line = GetIndex(), end = code % 4;
  StringOf(scene, A_OBJ, object, ObjF::Name, out);
  out.AppendPrintf(".Chk%d", line + 1);
  if (end == 1) out.Append(".start");
  if (end == 2) out.Append(".end");
  int flags = 0;
  if (line < scene->GetSafeCount(A_OBJ, object, ObjF::CheckWords))
    flags = scene->GetInt(A_OBJ, object, ObjF::CheckWords, line);
  // The low two bits choose the axis, and 0 ends the name here, before the length mark. With flags
  // 0x302 in Z-up mode the name ends in " on Y w/length"; in Y-up mode the same axis reads Z.
  int axis = flags & 3;
  if (axis == 0) return;
  out.Append(flags & 0x100 ? " on " : " ||");
  bool yUp = scene->GetInt(A_SCENE, ScnF::AxisMode) != 0;
  static const char* const kZUp[] = {"", "X", "Y", "Z"};
  static const char* const kYUp[] = {"", "X", "Z", "Y"};
  out.Append(yUp ? kYUp[axis] : kZUp[axis]);
  if (flags & 0x200) out.Append(" w/length");
}

void ChecklineThing::Delete() {
  int object = GetOwnerObject().row, line = GetIndex();
  scene->Delete(2, A_OBJ, object, ObjF::CheckPoints, 2 * line);
  if (line < scene->GetSafeCount(A_OBJ, object, ObjF::CheckWords))
    scene->Delete(1, A_OBJ, object, ObjF::CheckWords, line);
}

// ---- roto splines ----------------------------------------------------------

// Splines have no export flag.
ThingFields SplineThing::Fields() {
  return {A_SPLINE, code, SplF::Name, SplF::Color, SplF::Show, -1};
}

void SplineThing::Delete() { scene->DeleteSpline(code); }

int SplineThing::GetColor() {
  int c = IntOr(scene, A_SPLINE, code, SplF::Color, kDefaultColor);
  if (c != kDefaultColor) return c;
  return PrefColour(IntOr(scene, A_SPLINE, code, SplF::Object, -1) < 0 ? kColorSplineGarbage
                                                                       : kColorSplineObject);
}

// The owner is looked up by shot, not by the spline's Object field: the first camera row with the
// same shot, or −1 if there is none.
ObjRef SplineThing::GetOwnerObject() {
  int shot = IntOr(scene, A_SPLINE, code, SplF::Shot, -1);
  for (int r = 0; r < scene->GetSafeCount(A_OBJ); r++)
    if (scene->GetInt(A_OBJ, r, ObjF::Shot) == shot && IsCameraRow(scene, r)) return ObjRef{r};
  return ObjRef{-1};
}
