// The names a camera's or moving object's script object computes in code:
// the objects it leads to, its path values and pose, its kind and solve
// state, and its field of view and focal length at the script's frame.
#include <cmath>
#include <cstring>

#include "scene/datatypes.h"
#include "scene/fields.h"
#include "scene/qili.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

constexpr double kDegPerRad = 57.29577951308232;
// What a negative frame, or an object without a camera, reads as.
constexpr double kDefaultFovRad = 0.7853981633974483;

int IntOr(QilI* db, int def, int a0, int a1, int a2) {
  return db->GetSafeType(a0, a1, a2) == DT_INT ? db->GetInt(a0, a1, a2) : def;
}

bool Is(const char* name, const char* wanted) { return std::strcmp(name, wanted) == 0; }

// The object of a row of table 3; nothing for a row outside it.
TmsRef* ObjectOrNothing(Tamsel* interp, int line, int row) {
  QilI* db = interp->scene;
  return row >= 0 && row < db->GetSafeCount(A_OBJ) ? new QilObjThing(interp, line, row) : nullptr;
}

// The camera the row's host links end at, -1 when they end anywhere else:
// at a negative link (a shot without a camera), past the table, or after
// as many steps as there are rows (a cycle in a damaged file).
int CameraRowOf(QilI* scene, int row) {
  const int rows = scene->GetSafeCount(A_OBJ);
  for (int step = 0; step <= rows && row >= 0 && row < rows; ++step) {
    const int host = IntOr(scene, -1, A_OBJ, row, ObjF::Host);
    if (host == row) return row;
    row = host;
  }
  return -1;
}

int ShotRowOf(QilI* scene, int row) {
  const int shot = IntOr(scene, -1, A_OBJ, row, ObjF::Shot);
  return shot >= 0 && shot < scene->GetSafeCount(A_SHOT) ? shot : -1;
}

TmsRef* RelatedObject(Tamsel* interp, QilI* scene, int row, const char* name, int at) {
  if (Is(name, "trk")) return new QilObjTrkListThing(interp, at, row);
  if (Is(name, "line")) return new QilChecklineListThing(interp, at, row);
  if (Is(name, "geoChildren")) return new QilGeoHChildrenListThing(interp, at, row);
  if (Is(name, "shot")) {
    const int shot = ShotRowOf(scene, row);
    return shot >= 0 ? new QilShotThing(interp, at, shot) : nullptr;
  }
  if (Is(name, "parent"))
    return ObjectOrNothing(interp, at, IntOr(scene, -1, A_OBJ, row, ObjF::Host));
  if (Is(name, "cam")) return ObjectOrNothing(interp, at, CameraRowOf(scene, row));
  if (Is(name, "other"))
    return ObjectOrNothing(interp, at, IntOr(scene, -1, A_OBJ, row, ObjF::StereoPartner));
  return nullptr;
}

// "fov", "fovIsKeyed", "vfov" and "fl" at the frame, from the camera's
// field of view and the shots' aspect and back plate. Null for other names.
TmsRef* FieldOfView(Tamsel* interp, QilI* scene, int row, const char* name, int at) {
  if (!Is(name, "fov") && !Is(name, "fovIsKeyed") && !Is(name, "vfov") && !Is(name, "fl"))
    return nullptr;
  const int frame = interp->CurrentFrame();
  const int cam = CameraRowOf(scene, row);
  double v = kDefaultFovRad;
  int state = 0;
  if (frame >= 0 && cam >= 0) state = scene->GetObjFOV(ObjRef{cam}, frame, &v);
  double result = v * kDegPerRad;
  if (Is(name, "fovIsKeyed")) {
    result = state == 2;
  } else if (Is(name, "vfov")) {
    const int shot = ShotRowOf(scene, row);
    const double aspect = shot >= 0 ? scene->GetShotAspect(shot) : 0;
    if (!(aspect > 0)) return nullptr;
    result = 2 * std::atan(std::tan(v / 2) / aspect) * kDegPerRad;
  } else if (Is(name, "fl")) {
    const int shot = cam >= 0 ? ShotRowOf(scene, cam) : -1;
    if (shot < 0) return nullptr;
    result = scene->GetShotBackPlateWidth(shot) * 0.5 / std::tan(v / 2);
  }
  return NewDoubleThing(interp, at, result);
}

// A name's path prefix: "seed" and "solve" read that path alone, no prefix
// the solved path falling back to the seed. Sets rest to what follows.
int PathOfName(const char* name, const char** rest) {
  if (std::strncmp(name, "seed", 4) == 0) return *rest = name + 4, kPathSeed;
  if (std::strncmp(name, "solve", 5) == 0) return *rest = name + 5, kPathSolved;
  return *rest = name, kPathSolvedElseSeed;
}

// "pos", "orient", "X", "Y", "Z", "pan", "tilt", "roll" (alone or behind a
// path prefix): the stored entry at the frame, internal axes.
TmsRef* PathValue(Tamsel* interp, QilI* scene, int row, const char* name, int at) {
  const char* rest;
  const int which = PathOfName(name, &rest);
  static const char* const kNames[] = {"X", "Y", "Z", "tilt", "pan", "roll"};
  int index = -1;
  for (int i = 0; i < 6; ++i)
    if (Is(rest, kNames[i])) index = i;
  if (index < 0 && !Is(rest, "pos") && !Is(rest, "orient")) return nullptr;
  HexKey k{};
  scene->GetObjPathKey(ObjRef{row}, interp->CurrentFrame(), &k, which);
  const double values[6] = {
      k.x, k.y, k.z, k.tilt * kDegPerRad, k.pan * kDegPerRad, k.roll * kDegPerRad};
  if (index >= 0) return NewDoubleThing(interp, at, values[index]);
  const double pos[3] = {k.x, k.y, k.z}, orient[3] = {values[4], values[3], values[5]};
  TmsRef* r = interp->GetVectorAttr(Is(rest, "pos") ? pos : orient, "vec", 0, nullptr);
  if (r) r->line = at;
  return r;
}

// Whether the pose at the frame answers the name (the field-of-view names
// do not need it).
bool IsPoseName(Tamsel* interp, const char* name, const char* rest, int which) {
  if (which == kPathSolvedElseSeed && Is(name, "valid")) return true;
  if (which != kPathSolvedElseSeed &&
      (Is(rest, "transIsKeyed") || Is(rest, "transIsValid") || Is(rest, "KeyType")))
    return true;
  static const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  const char* prefix = which == kPathSeed ? "seed" : which == kPathSolved ? "solve" : nullptr;
  TmsHold probe(interp->GetTransformAttr(kIdentity, name, 2, prefix));
  return probe.get() != nullptr;
}

// The pose at the frame in the script's axes ("valid", "trans", "x" ...),
// and behind "seed" or "solve" that path's pose and field of view with
// their states. A negative frame reads the identity, invalid.
TmsRef* PoseValue(Tamsel* interp, QilI* scene, int row, const char* name, int at) {
  const char* rest;
  const int which = PathOfName(name, &rest);
  const int frame = interp->CurrentFrame();
  OldTransformKey pose{{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}, 0, 0};
  if (frame >= 0 && IsPoseName(interp, name, rest, which))
    scene->GetObjPose(ObjRef{row}, frame, &pose, which);
  if (which == kPathSolvedElseSeed && Is(name, "valid"))
    return NewDoubleThing(interp, at, pose.state);
  if (which != kPathSolvedElseSeed) {
    if (Is(rest, "transIsKeyed")) return NewDoubleThing(interp, at, pose.state == 2);
    if (Is(rest, "transIsValid")) return NewDoubleThing(interp, at, pose.state != 0);
    if (Is(rest, "KeyType")) return NewDoubleThing(interp, at, pose.keyTypes);
  }
  const bool camera = IntOr(scene, -1, A_OBJ, row, ObjF::Host) == row;
  const char* prefix = which == kPathSeed ? "seed" : which == kPathSolved ? "solve" : nullptr;
  if (TmsRef* r = interp->GetTransformAttr(pose.xform.m, name, camera ? 6 : 2, prefix)) {
    r->line = at;
    return r;
  }
  if (which == kPathSolvedElseSeed || std::strncmp(rest, "FOV", 3) != 0) return nullptr;
  const int field = which == kPathSeed ? ObjF::SeedFov : ObjF::SolvedFov;
  const int n = scene->GetSafeCount(A_OBJ, row, field);
  FOVKey k{kDefaultFovRad, 0, 0};
  if (frame >= 0 && n > 0)
    scene->Get(DT_FOVKEY, &k, sizeof k, A_OBJ, row, field, frame < n ? frame : n - 1);
  const char* what = rest + 3;
  if (!*what) return NewDoubleThing(interp, at, k.fovRad * kDegPerRad);
  if (Is(what, "IsKeyed")) return NewDoubleThing(interp, at, k.state == 2);
  if (Is(what, "IsValid")) return NewDoubleThing(interp, at, k.state != 0);
  if (Is(what, "KeyType")) return NewDoubleThing(interp, at, k.keyType);
  return nullptr;
}

}  // namespace

int QilCameraRow(Tamsel* interp, int objectRow) {
  QilI* scene = interp ? interp->scene : nullptr;
  return scene ? CameraRowOf(scene, objectRow) : -1;
}

TmsRef* QilObjThing::CodeAttr(const char* name, int at) {
  QilI* scene = interp ? interp->scene : nullptr;
  // A row without its fields (a damaged file's) answers only the base's
  // names; the scene's readers expect a whole row.
  if (!scene || IntOr(scene, -2, A_OBJ, row, ObjF::Host) == -2)
    return QilItemThing::CodeAttr(name, at);
  if (TmsRef* r = RelatedObject(interp, scene, row, name, at)) return r;
  if (Is(name, "trk") || Is(name, "shot") || Is(name, "parent") || Is(name, "cam") ||
      Is(name, "other"))
    return nullptr;
  if (TmsRef* r = PathValue(interp, scene, row, name, at)) return r;
  if (TmsRef* r = PoseValue(interp, scene, row, name, at)) return r;
  if (TmsRef* r = FieldOfView(interp, scene, row, name, at)) return r;
  if (Is(name, "isCamera"))
    return NewDoubleThing(interp, at, IntOr(scene, -1, A_OBJ, row, ObjF::Host) == row);
  if (Is(name, "isSolved"))
    return NewDoubleThing(interp, at, scene->GetSafeCount(A_OBJ, row, ObjF::SolvedPath) > 0);
  if (Is(name, "isFOVSolved"))
    return NewDoubleThing(interp, at, scene->GetSafeCount(A_OBJ, row, ObjF::SolvedFov) > 0);
  return QilItemThing::CodeAttr(name, at);
}
