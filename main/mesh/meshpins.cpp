/*
 * Works out how a pinned mesh must sit relative to its shot's camera, then applies the answer to
 * whichever part of the scene the flags let move. Setup gathers the camera pose, field of view and
 * mesh-to-camera transform; the fit starts from these, while nulling projects the points with them
 * and rewrites the marks. The two pin lists are parallel: an index names the same pin in both, and
 * loops stop at the shorter one. In the transform products the left factor acts first.
 */
#include "mesh/meshpins.h"

#include <climits>
#include <cmath>

#include "core/base/tab.h"
#include "core/transform.h"
#include "mesh/data/meshrow.h"
#include "phase/interface/applytransform.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/sceneaxs.h"
#include "solver/ruveve.h"

namespace {

int IntOr(QilI* s, int def, int table, int row, int field) {
  return s->GetSafeType(table, row, field) == DT_INT ? s->GetInt(table, row, field) : def;
}

// A mesh without a stored scale counts as unit scale, so its pin points pass through unchanged.
Vector ScaleOf(QilI* s, int mesh) {
  Vector k{1, 1, 1};
  if (s->GetSafeType(A_MESH, mesh, MeshF::Scale) == DT_VECTOR) s->Get(DT_VECTOR, &k, sizeof k, A_MESH, mesh, MeshF::Scale);
  return k;
}

// What both the fit and the nulling need: the shot's camera at the pin
// frame and the mesh in that camera's coordinates.
struct PinSetup {
  int shot = -1, camera = -1, frame = -1;
  double fov = 1, aspect = 1;
  Transform cameraPose, world, meshToCamera;
};

// When this returns false the setup may be only partly filled and must not be used.
bool Setup(QilI* s, int mesh, PinSetup* p) {
  if (mesh < 0 || mesh >= s->GetSafeCount(A_MESH)) return false;
  p->shot = GetMeshPinShot(s, mesh);
  p->frame = IntOr(s, -1, A_MESH, mesh, MeshF::PinFrame);
  if (p->shot < 0 || p->frame < 0) return false;
  // The camera is the first object of the shot that is its own host; the loop ends once one is
  // found.
  for (int o = 0, n = s->GetSafeCount(A_OBJ); o < n && p->camera < 0; ++o)
    if (s->GetInt(A_OBJ, o, ObjF::Shot) == p->shot && s->GetInt(A_OBJ, o, ObjF::Host) == o) p->camera = o;
  // A shot without a camera has nothing to pin against.
  if (p->camera < 0) return false;
  const ObjRef cam{p->camera};
  s->GetObjFOV(cam, p->frame, &p->fov);
  if (s->GetSafeType(A_SHOT, p->shot, ShotF::ImageAspect) == DT_DBL) p->aspect = s->GetDouble(A_SHOT, p->shot, ShotF::ImageAspect);
  OldTransformKey k{};
  s->GetObjPose(cam, p->frame, &k, kPathSolvedElseSeed);
  p->cameraPose = k.xform;
  GetMeshWorldTransform(s, mesh, p->frame, &p->world);
  Transform inverse;
  XformInvert(&inverse, &p->cameraPose);
  // Mesh to world, then world to camera. The mesh's scale is applied to the pin points separately,
  // before this transform.
  XformMul(&p->meshToCamera, &p->world, &inverse);
  return true;
}

Vector PinPointAt(QilI* s, int mesh, int i) {
  Vector v{0, 0, 0};
  s->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::PinVertices, i);
  return v;
}

constexpr int kGeoHSolverMode = 10;

// A GeoH parent is placed through its joint: with no key frame but this one
// its rest placement is set outright (nothing else to keep), otherwise the
// frame's joint is keyed toward the world pose under the rig-adjust
// choice. The frame becomes a key frame and the hierarchy is re-tracked
// there, in the scene's direction.
void PlaceGeoHParent(QilI* s, ObjRef object, int frame, const Transform& world) {
  Tab<int> keys;
  s->CollectGeoHKeyFrames(object, INT_MIN, INT_MAX, &keys);
  // No key frames, or just this one, select the rest placement. With keys at 5 and 12 and frame
  // 12, the joint is keyed instead, so the pose at 5 is not overridden by a new rest placement.
  const bool onlyThis = keys.Count() == 0 || (keys.Count() == 1 && keys[0] == frame);
  if (onlyThis)
    s->SetGeoHRestPivotWorld(object, frame, world);
  else
    s->SetGeoHTransformWorld(object, frame, world, s->ui.adjustRig);
  s->SetGeoHKeyFrame(object, frame, 1);
  if (TheMeshPinGeoHTrack) TheMeshPinGeoHTrack(s, object.row, frame, kGeoHTrackSceneDirection, 1);
}

}  // namespace

int GetMeshPinShot(QilI* s, int mesh) {
  if (s->GetSafeType(A_MESH, mesh, MeshF::PinShot) != DT_LONG) return -1;
  // The shot is stored by its unique id, so the pin still finds it after shot rows shift. An id of
  // 0 means no shot and gives -1 without a search.
  int64_t id = 0;
  s->Get(DT_LONG, &id, sizeof id, A_MESH, mesh, MeshF::PinShot);
  return id ? FindRowByRuid(s, id, A_SHOT, ShotF::UniqueId) : -1;
}

void SetMeshPinShot(QilI* s, int mesh, int shot) {
  int64_t id = 0;
  // A row outside the shot table leaves the id at 0, which clears the pin shot.
  if (shot >= 0 && shot < s->GetSafeCount(A_SHOT)) s->Get(DT_LONG, &id, sizeof id, A_SHOT, shot, ShotF::UniqueId);
  s->Set(DT_LONG, &id, sizeof id, A_MESH, mesh, MeshF::PinShot);
}

void DeleteMeshPins(QilI* s, int mesh, int which) {
  for (int field : {MeshF::PinVertices, MeshF::PinImage}) {
    // Each list is measured on its own, so a pin present in only one of them can still be deleted.
    const int n = s->GetSafeCount(A_MESH, mesh, field);
    if (which < 0) {
      if (n > 0) s->Delete(n, A_MESH, mesh, field, 0);
    } else if (which < n) {
      s->Delete(1, A_MESH, mesh, field, which);
    }
  }
}

void NullMeshPinErrors(QilI* s, int mesh) {
  PinSetup p;
  if (!Setup(s, mesh, &p)) return;
  const double a = s->GetObjAnamorphicDistance(ObjRef{p.camera}, p.frame);
  // The field of view is a full angle in radians; t is half the image width at unit distance from
  // the camera.
  const double t = std::tan(p.fov / 2);
  const Vector k = ScaleOf(s, mesh);
  const int n = std::min(s->GetSafeCount(A_MESH, mesh, MeshF::PinVertices), s->GetSafeCount(A_MESH, mesh, MeshF::PinImage));
  for (int i = 0; i < n; ++i) {
    const Vector v = PinPointAt(s, mesh, i);
    const double q[3] = {v.x * k.x, v.y * k.y, v.z * k.z};
    double c[3];
    XformApplyRot(c, q, &p.meshToCamera);
    // Elements 9 to 11 hold the translation, added after the rotation.
    for (int j = 0; j < 3; ++j) c[j] += p.meshToCamera.m[9 + j];
    if (!(c[2] < 0 || a - c[2] > 0)) continue;  // behind the camera
    // The camera looks along negative z, and image y runs opposite to camera y. With t 0.5, aspect
    // 1.5, a 0 and c (0.5, 0.2, -2), the mark is (0.5, -0.3).
    const Point mark{c[0] / (t * -c[2]), -c[1] * p.aspect / (t * (a - c[2]))};
    s->Set(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::PinVertices, i);
    s->Set(DT_POINT, &mark, sizeof mark, A_MESH, mesh, MeshF::PinImage, i);
  }
}

int (*TheMeshPinGeoHTrack)(QilI* scene, int object, int frame, int direction, int reinterpolate) = nullptr;

int RunMeshPins(QilI* s, int mesh) {
  PinSetup p;
  if (!Setup(s, mesh, &p)) return 0;
  int flags = IntOr(s, 3, A_MESH, mesh, MeshF::PinFlags);
  if (flags & kPinMoveScene) {
    // The whole scene moves rigidly: no field of view or scale is fitted.
    flags &= ~(kPinFovFree | kPinScaleX | kPinScaleY | kPinScaleZ);
    s->SetInt(flags, A_MESH, mesh, MeshF::PinFlags);
  }
  // The mesh itself moves when neither other target is chosen. A locked mesh can still be pinned
  // by moving the camera if no scale bit is set, since its own placement and scale are not
  // written.
  const bool meshMoves = !(flags & (kPinMoveCamera | kPinMoveScene));
  const bool mayScale = !(flags & kPinMoveScene) && (flags & (kPinScaleX | kPinScaleY | kPinScaleZ));
  // A locked mesh that would move or be scaled is refused before anything
  // is fitted or keyed.
  if ((meshMoves || mayScale) && IsMeshLocked(s, mesh)) {
    LockedItemAlert(s);
    return 0;
  }
  Ruveve fit;
  fit.pinFlags = flags;
  fit.aspect = p.aspect;
  fit.start = p.meshToCamera;
  fit.fov = p.fov;
  const Vector k = ScaleOf(s, mesh);
  const int n = std::min(s->GetSafeCount(A_MESH, mesh, MeshF::PinVertices), s->GetSafeCount(A_MESH, mesh, MeshF::PinImage));
  for (int i = 0; i < n; ++i) {
    const Vector v = PinPointAt(s, mesh, i);
    Point mark{0, 0};
    s->Get(DT_POINT, &mark, sizeof mark, A_MESH, mesh, MeshF::PinImage, i);
    // The points go in already scaled, so the scale factors the fit returns are relative to the
    // present scale.
    fit.points.Add(PinPoint{v.x * k.x, v.y * k.y, v.z * k.z});
    fit.marks.Add(PinMark{mark.x, mark.y});
  }
  if (n == 0 || !fit.Solve()) return 0;
  // F is the fitted mesh-to-camera transform. Each branch solves F = mesh world * inverse camera
  // for the pose it may change.
  const Transform& F = fit.current;
  const ObjRef cam{p.camera};
  const int parent = IntOr(s, -1, A_MESH, mesh, MeshF::Parent);
  Transform inverseF;
  XformInvert(&inverseF, &F);
  if (flags & kPinMoveScene) {
    // The camera pose that shows the unmoved mesh as F, and the change from
    // the pose shown now, applied to everything placed by the camera.
    Transform shown, moved, change, inverseShown;
    // Holding the mesh world fixed gives camera = inverse F * world. The change is then chosen so
    // that shown * change = moved.
    XformMul(&moved, &inverseF, &p.world);
    OldTransformKey k3{};
    s->GetObjPose(cam, p.frame, &k3, kPathView);
    shown = k3.xform;
    XformInvert(&inverseShown, &shown);
    XformMul(&change, &inverseShown, &moved);
    ApplyTransform(s, &cam, p.frame, &change, kXfWorld, 0, 1);
  } else if (flags & kPinMoveCamera) {
    // With a parent, the parent moves and the camera keeps its pose; without one, the camera
    // moves.
    const ObjRef target{parent >= 0 ? parent : p.camera};
    OldTransformKey key{};
    if (parent < 0) {
      XformMul(&key.xform, &inverseF, &p.world);
    } else {
      Transform local{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}, inverseLocal, step;
      if (s->GetSafeType(A_MESH, mesh, MeshF::Xform) == DT_TRANSFORM) s->Get(DT_TRANSFORM, &local, sizeof local, A_MESH, mesh, MeshF::Xform);
      XformInvert(&inverseLocal, &local);
      // The mesh world is local * parent, so parent = inverse local * F * camera. A missing local
      // transform counts as identity.
      XformMul(&step, &inverseLocal, &F);
      XformMul(&key.xform, &step, &p.cameraPose);
    }
    if (parent >= 0 && IntOr(s, 0, A_OBJ, parent, ObjF::SolverMode) == kGeoHSolverMode) {
      PlaceGeoHParent(s, target, p.frame, key.xform);
    } else {
      key.state = 2;
      // One choice of path serves both the write and the interpolation, so the pose set here is on
      // the path that gets interpolated.
      const bool seed = s->UsesSeedPath(target);
      s->SetObjPose(target, p.frame, &key, seed ? kPathSeed : kPathSolved);
      s->InterpolateObjPath(target, seed ? 1 : 0, 0);
    }
  } else {
    Transform world;
    // With the camera fixed, the mesh world is F * camera.
    XformMul(&world, &F, &p.cameraPose);
    SetMeshWorldTransform(s, mesh, p.frame, world);
  }
  if (fit.fovFree) {
    const int at = IntOr(s, 0, A_OBJ, p.camera, ObjF::LensMode) != 2 ? IntOr(s, 0, A_SHOT, p.shot, ShotF::Start) : p.frame;
    // The solved track is used only if the camera already has solved values; otherwise the seed
    // track takes the new value, and the same choice picks the track to interpolate.
    const bool solved = s->GetSafeCount(A_OBJ, p.camera, ObjF::SolvedFov) > 0;
    if (solved)
      s->SetObjSolvedFOV(cam, at, 2, fit.fov);
    else
      s->SetObjSeedFOV(cam, at, 2, fit.fov);
    s->InterpolateObjFOV(cam, solved ? 0 : 1, 0);
  }
  if (fit.scalesFree && !(flags & kPinMoveScene)) {
    // The fitted factors multiply the old scale: an old x of 2 with sx 1.5 and a uniform s of 1.1
    // gives 3.3.
    const double scale[3] = {k.x * fit.sx * fit.s, k.y * fit.sy * fit.s, k.z * fit.sz * fit.s};
    SetMeshScale(s, mesh, scale);
  }
  return 1;
}
