// The names a camera's or moving object's script object computes in code,
// tested in a fixed order: the objects it leads to, its path values and
// poses (also in the internal Z-up axes), its GeoH transforms, its field of
// view and focal length, its kind, mode and locks at the script's frame;
// then the GeoH families and lens names of the files beside this one.
#include <cmath>
#include <cstring>

#include "geoh/access/geohfields.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/lens/advlens.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "script/objthing_pvt.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/values.h"

using namespace objthing;

namespace objthing {

// A cycle in a damaged file ends after as many steps as there are rows; a
// negative link (a shot without a camera) or one past the table ends at
// once.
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

TmsRef* PoseThing(Tamsel* interp, QilI* scene, int row, const double* m, int at) {
  TmsRef* r = interp->GetTransformAttr(m, "trans", IsCameraRow(scene, row) ? 6 : 2, nullptr);
  if (r) r->line = at;
  return r;
}

int PathOfName(const char* name, const char** rest) {
  if (Starts(name, "seed")) return *rest = name + 4, kPathSeed;
  if (Starts(name, "solve")) return *rest = name + 5, kPathSolved;
  return *rest = name, kPathSolvedElseSeed;
}

int PathChannelOf(const char* name) {
  static const char* const kNames[] = {"X", "Y", "Z", "tilt", "pan", "roll"};
  for (int c = 0; c < 6; ++c)
    if (Is(name, kNames[c])) return c;
  return -1;
}

int NumberBetween(const char* name, const char* prefix, const char* suffix) {
  if (!Starts(name, prefix)) return -1;
  const char* digits = name + std::strlen(prefix);
  const size_t n = std::strlen(digits), tail = std::strlen(suffix);
  if (n <= tail || n - tail > 9 || std::strcmp(digits + n - tail, suffix) != 0) return -1;
  int value = 0;
  for (size_t i = 0; i < n - tail; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return -1;
    value = value * 10 + (digits[i] - '0');
  }
  return value;
}

bool IsSelected(QilI* scene, int row) {
  Thing* t = GetSelectionThing(scene);
  const bool mine = t && (t->GetKind() == KIND_CAMERA || t->GetKind() == KIND_OBJECT) && t->GetObject().row == row;
  delete t;
  return mine;
}

}  // namespace objthing

namespace {

// The object of a row of table 3; nothing for a row outside it.
TmsRef* ObjectOrNothing(Tamsel* interp, int line, int row) {
  QilI* db = interp->scene;
  return row >= 0 && row < db->GetSafeCount(A_OBJ) ? new QilObjThing(interp, line, row) : nullptr;
}

TmsRef* MeshOrNothing(Tamsel* interp, int line, int mesh) {
  QilI* db = interp->scene;
  return mesh >= 0 && mesh < db->GetSafeCount(A_MESH) ? new QilMeshThing(interp, line, mesh) : nullptr;
}

// The names of related objects; a related object that does not exist gives
// nothing without going on down the chain.
const char* const kRelatedNames[] = {"trk",     "shot",           "geoChildren", "parent",   "geoParent",
                                     "geoMesh", "geoBaseMesh",    "geoConfirmMesh", "cam",   "other",
                                     "opposite", "line",          "isSelected"};

bool IsRelatedName(const char* name) {
  for (const char* n : kRelatedNames)
    if (Is(name, n)) return true;
  return false;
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
  if (Is(name, "geoParent")) return ObjectOrNothing(interp, at, scene->GetGeoHParentRow(ObjRef{row}));
  if (Is(name, "geoMesh"))
    return scene->GetSafeCount(A_OBJ, row, ObjF::GeoHMeshes) == 1
               ? MeshOrNothing(interp, at, scene->GetParentedMesh(ObjRef{row}, 0))
               : nullptr;
  if (Is(name, "geoBaseMesh")) {
    int holder = -1;
    return MeshOrNothing(interp, at, scene->FindGeoHMesh(ObjRef{row}, &holder));
  }
  if (Is(name, "geoConfirmMesh")) return MeshOrNothing(interp, at, scene->GetGeoHMesh(ObjRef{row}));
  if (Is(name, "opposite"))
    return ShotRowOf(scene, row) < 0 ? nullptr
                                     : ObjectOrNothing(interp, at, scene->GetStereoPartnerObj(ObjRef{row}).row);
  if (Is(name, "isSelected")) return NewDoubleThing(interp, at, IsSelected(scene, row));
  return nullptr;
}

// The focal length in back-plate units: the fitted lenses (types 9 to 12)
// hold it as their fifth parameter's fraction of the plate, every other
// lens derives it from the camera's field of view v.
TmsRef* FocalLength(Tamsel* interp, QilI* scene, int row, int cam, double v, int at) {
  const int type = IntOr(scene, 1, A_OBJ, row, ObjF::AdvLensType);
  if (type >= 9 && type <= 12) {
    const int shot = ShotRowOf(scene, row);
    const int frame = interp->CurrentFrame();
    const double p = frame >= 0 ? scene->GetObjAdvLensParam(4, ObjRef{row}, frame) : 0;
    if (shot < 0 || p == 0) return nullptr;
    const double k = type == 10 || type == 12 ? 0.5 : 0.25;
    return NewDoubleThing(interp, at, scene->GetShotBackPlateWidth(shot) * k / p);
  }
  const int shot = cam >= 0 ? ShotRowOf(scene, cam) : -1;
  if (shot < 0) return nullptr;
  return NewDoubleThing(interp, at, scene->GetShotBackPlateWidth(shot) * 0.5 / std::tan(v / 2));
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
    return FocalLength(interp, scene, row, cam, v, at);
  }
  return NewDoubleThing(interp, at, result);
}

// "pos", "orient", "X", "Y", "Z", "pan", "tilt", "roll" (alone or behind a
// path prefix): the stored entry at the frame, internal axes.
TmsRef* PathValue(Tamsel* interp, QilI* scene, int row, const char* name, int at) {
  const char* rest;
  const int which = PathOfName(name, &rest);
  const int index = PathChannelOf(rest);
  if (index < 0 && !Is(rest, "pos") && !Is(rest, "orient")) return nullptr;
  // A negative frame names no entry (reading would show frame 0's).
  if (interp->CurrentFrame() < 0) return nullptr;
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
  const bool camera = IsCameraRow(scene, row);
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

// "zuptrans", "zupseedtrans", "zupsolvetrans": the pose in the internal
// axes; a camera looks down its -Z, which these names show as its +Y.
TmsRef* ZupPose(Tamsel* interp, QilI* scene, int row, const char* name, int at) {
  int which;
  if (Is(name, "zuptrans")) which = kPathSolvedElseSeed;
  else if (Is(name, "zupseedtrans")) which = kPathSeed;
  else if (Is(name, "zupsolvetrans")) which = kPathSolved;
  else return nullptr;
  const int frame = interp->CurrentFrame();
  if (frame < 0) return nullptr;
  OldTransformKey pose{};
  scene->GetObjPose(ObjRef{row}, frame, &pose, which);
  Transform t = pose.xform;
  if (IsCameraRow(scene, row)) {
    static const Transform kLook{{1, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 0}};
    XformMul(&t, &kLook, &pose.xform);
  }
  TmsRef* r = interp->GetTransformAttr(t.m, "trans", 0, nullptr);
  if (r) r->line = at;
  return r;
}

// The GeoH joint transforms at the frame, in the script's axes.
TmsRef* GeoHTransform(Tamsel* interp, QilI* scene, int row, const char* name, int at) {
  const bool pivotW = Is(name, "geoPivotW"), pivot = Is(name, "geoPivot");
  const bool local = Is(name, "geoPartial") || Is(name, "geoActual");
  const bool world = Is(name, "geoPartialW") || Is(name, "geoActualW");
  if (!pivotW && !pivot && !local && !world) return nullptr;
  const int frame = interp->CurrentFrame();
  if (frame < 0 && !pivot) return nullptr;
  const ObjRef o{row};
  Transform t{};
  if (pivotW) {
    scene->GetGeoHPivotWorld(o, frame, &t);
  } else if (pivot) {
    scene->GetGeoHPivot(o, &t);
  } else if (local) {
    double v[6];
    for (int c = 0; c < 6; ++c) v[c] = scene->EvalGeoHLock(o, c, frame);
    XformFromGeoHChannels(v, &t);
  } else {
    OldTransformKey pose{};
    scene->GetObjPose(o, frame, &pose, kPathSolved);
    t = pose.xform;
  }
  return PoseThing(interp, scene, row, t.m, at);
}

// The row's kind, solve mode, locks and GeoH state ("isCamera", "mode",
// "softLocked" ...); null for other names.
TmsRef* RowState(Tamsel* interp, QilI* scene, int row, const char* name, int at) {
  const ObjRef o{row};
  const int frame = interp->CurrentFrame();
  auto num = [&](double v) { return NewDoubleThing(interp, at, v); };
  if (Is(name, "isGeo")) return num(IntOr(scene, -1, A_OBJ, row, ObjF::SolverMode) == 10);
  if (Is(name, "isCamera")) return num(IsCameraRow(scene, row));
  if (Is(name, "isRenderCamera")) return num(ShotRowOf(scene, row) >= 0 && scene->IsRenderCamera(o));
  if (Is(name, "isSolved")) return num(scene->GetSafeCount(A_OBJ, row, ObjF::SolvedPath) > 0);
  if (Is(name, "isFOVSolved")) return num(scene->GetSafeCount(A_OBJ, row, ObjF::SolvedFov) > 0);
  if (Is(name, "lensUCenterChan"))
    return num(AdvLensCenterParam(IntOr(scene, 1, A_OBJ, row, ObjF::AdvLensType)) + 1);
  if (Is(name, "mode")) {
    const char* mode = SolverModeName(IntOr(scene, -1, A_OBJ, row, ObjF::SolverMode));
    return mode ? NewStringThing(interp, mode, at) : nullptr;
  }
  if (Is(name, "softAnyLock")) return ShotRowOf(scene, row) < 0 ? nullptr : num(scene->GetObjSoftAnyLock(o));
  const bool locked = Is(name, "softLocked"), keyed = Is(name, "softKeyed");
  const bool pscn = Is(name, "pscnDistance"), geoKey = Is(name, "geoKeyFrame");
  const bool affect = Is(name, "geoAffectParent") || Is(name, "geoAffectsParent");
  if (!locked && !keyed && !pscn && !geoKey && !affect) return nullptr;
  // Each of these addresses an entry of a per-frame list.
  if (frame < 0) return nullptr;
  if (locked || keyed) {
    const int word = IntOr(scene, 0, A_OBJ, row, ObjF::SoftLocks, frame);
    return num(locked ? word & 0xFFF : (word >> 12) & 0xFFF);
  }
  if (pscn) {
    const int cam = CameraRowOf(scene, row);
    return cam < 0 ? nullptr : num(scene->GetObjScreenDistance(ObjRef{cam}, frame));
  }
  if (geoKey) return num(scene->IsGeoHKeyFrame(o, frame));
  return num(scene->GetGeoHAffectParent(o, frame));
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
  if (IsRelatedName(name)) return nullptr;
  if (TmsRef* r = ZupPose(interp, scene, row, name, at)) return r;
  if (TmsRef* r = PathValue(interp, scene, row, name, at)) return r;
  if (TmsRef* r = PoseValue(interp, scene, row, name, at)) return r;
  if (TmsRef* r = GeoHTransform(interp, scene, row, name, at)) return r;
  if (TmsRef* r = FieldOfView(interp, scene, row, name, at)) return r;
  if (TmsRef* r = RowState(interp, scene, row, name, at)) return r;
  if (TmsRef* r = GeoHFamily(interp, scene, row, name, at)) return r;
  if (TmsRef* r = GeoHValue(interp, scene, row, name, at)) return r;
  if (TmsRef* r = LensValue(interp, scene, row, name, at)) return r;
  return QilItemThing::CodeAttr(name, at);
}
