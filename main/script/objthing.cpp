// The names a camera's or moving object's script object computes in code:
// the objects it leads to, its kind and solve state, and its field of view
// and focal length at the script's frame.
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
  const int cam = scene->GetObjCamera(ObjRef{row}).row;
  return IntOr(scene, -1, A_OBJ, cam, ObjF::Host) == cam ? cam : -1;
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

}  // namespace

TmsRef* QilObjThing::CodeAttr(const char* name, int at) {
  QilI* scene = interp ? interp->scene : nullptr;
  if (!scene || row < 0 || row >= scene->GetSafeCount(A_OBJ))
    return QilItemThing::CodeAttr(name, at);
  if (TmsRef* r = RelatedObject(interp, scene, row, name, at)) return r;
  if (Is(name, "trk") || Is(name, "shot") || Is(name, "parent") || Is(name, "cam") ||
      Is(name, "other"))
    return nullptr;
  if (TmsRef* r = FieldOfView(interp, scene, row, name, at)) return r;
  if (Is(name, "isCamera"))
    return NewDoubleThing(interp, at, IntOr(scene, -1, A_OBJ, row, ObjF::Host) == row);
  if (Is(name, "isSolved"))
    return NewDoubleThing(interp, at, scene->GetSafeCount(A_OBJ, row, ObjF::SolvedPath) > 0);
  if (Is(name, "isFOVSolved"))
    return NewDoubleThing(interp, at, scene->GetSafeCount(A_OBJ, row, ObjF::SolvedFov) > 0);
  return QilItemThing::CodeAttr(name, at);
}
