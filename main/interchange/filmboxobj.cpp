// Cameras and moving objects: their nodes, attributes, transforms and
// animation curves.
#include <cmath>

#include "interchange/filmbox.h"
#include "interchange/filmbox_pvt.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/shots/shotimages.h"

namespace {

// Writes solved cameras and moving objects into an FBX scene as nodes with attributes, a rest
// transform and, where something changes, animation curves. Poses are read from the scene per
// frame, made relative to a GeoH parent if there is one, carried into file axes, then split into
// scaled translation and Euler degrees. Motion and zoom tests over the shot's range decide whether
// curves are made, while keys cover the context's first to last frame. The export context is
// shared throughout: it supplies options and axis transforms, and collects finished nodes by
// object row for the later rig and skin steps.
constexpr double kDegPerRad = 57.29577951308232;
constexpr double kFovTolerance = 1.7453292519943296e-05;  // 0.001 degree
// An FBX camera looks along +X with +Y up, ours along -Z with +Y up.
const Transform kCamFix{{0, -1, 0, 0, 0, -1, 1, 0, 0, 0, 0, 0}};
// The "RotationOrder" value of each order setting.
const int kRotationOrderValue[4] = {4, 0, 5, 3};

Transform Mul(const Transform& a, const Transform& b) {
  Transform out;
  XformMul(&out, &a, &b);
  return out;
}
Transform Mul3(const Transform& a, const Transform& b, const Transform& c) {
  return Mul(Mul(a, b), c);
}

// The returned state is zero when the frame has no path entry, which the key loop uses to skip
// that frame.
int Pose(QilI* s, int row, int frame, Transform* out) {
  OldTransformKey key{};
  const int state = s->GetObjPose(ObjRef{row}, frame, &key, kPathSolvedElseSeed);
  *out = key.xform;
  return state;
}

// A missing field, a value of another type or an id of zero gives -1, and callers take a negative
// row as "no parent".
int GeoHParentRow(QilI* s, int row) {
  if (s->GetSafeType(A_OBJ, row, ObjF::GeoHParent) != DT_LONG) return -1;
  int64_t id = 0;
  s->Get(DT_LONG, &id, sizeof id, A_OBJ, row, ObjF::GeoHParent);
  return id ? FindRowByRuid(s, id, A_OBJ, ObjF::UniqueId) : -1;
}

// The pose relative to the GeoH parent's (with the bind transform in bones
// mode); the plain pose without a parent.
int RelativePose(FbxExportContext* ctx, int row, int parent, int frame, bool withBind,
                 Transform* out) {
  // The returned state is the child's own; the parent's is not looked at.
  const int state = Pose(ctx->scene, row, frame, out);
  if (parent < 0) return state;
  Transform q;
  Pose(ctx->scene, parent, frame, &q);
  if (withBind && ctx->scene->GetSafeType(A_OBJ, row, ObjF::GeoHPivot) == DT_TRANSFORM) {
    Transform bind;
    ctx->scene->Get(DT_TRANSFORM, &bind, sizeof bind, A_OBJ, row, ObjF::GeoHPivot);
    // The bind goes in front of the parent's pose before the inversion. With pure translations
    // along X, a child at 5, a parent at 2 and a bind of 1 give 5 - (1 + 2) = 2; without the bind
    // the result is 3.
    q = Mul(bind, q);
  }
  Transform inv;
  XformInvert(&inv, &q);
  *out = Mul(*out, inv);
  return state;
}

void ShotRange(QilI* s, int row, int* first, int* last) {
  const int shot = FbxRowInt(s, A_OBJ, row, ObjF::Shot, 0);
  *first = FbxRowInt(s, A_SHOT, shot, ShotF::Start, 0);
  *last = FbxRowInt(s, A_SHOT, shot, ShotF::Stop, 0);
  // A reversed range collapses to its first frame, so callers that compare later frames with the
  // first find nothing to compare and report no change.
  if (*last < *first) *last = *first;
}

// Bit 1 means the translation changed, bit 2 that any of the twelve elements did, so a pure move
// sets both. The bind transform can be left out here: it is a constant factor and cannot turn a
// still object into a moving one.
int RelativeMotionFlags(FbxExportContext* ctx, int row, int parent) {
  int s0, e;
  ShotRange(ctx->scene, row, &s0, &e);
  Transform r0, r;
  RelativePose(ctx, row, parent, s0, false, &r0);
  int flags = 0;
  for (int f = s0 + 1; f <= e && flags != 3; ++f) {
    RelativePose(ctx, row, parent, f, false, &r);
    double move = 0, all = 0;
    for (int k = 0; k < 12; ++k) {
      // Differences are taken from the first frame, not the previous one, so a slow drift still
      // counts: 1e-6 a frame is past the 1e-5 limit after twenty frames.
      const double d = r.m[k] - r0.m[k];
      all += d * d;
      if (k >= 9) move += d * d;
    }
    if (std::sqrt(move) >= 1e-5) flags |= 1;
    if (std::sqrt(all) >= 1e-5) flags |= 2;
  }
  return flags;
}

// Works in place on degrees. The cases must pair with those of XformToEulerDegrees, since angles
// split in one order cannot be unwrapped by the rules of another.
void Unwrap(int order, double* a, const double* previous) {
  switch (order) {
    case 0:
      UnwrapAngles(a, a, previous);
      break;
    case 2:
      UnwrapAnglesZYX(a, a, previous);
      break;
    case 3:
      UnwrapAnglesYXZ(a, a, previous);
      break;
    default:
      UnwrapAnglesXYZ(a, a, previous);
      break;
  }
}

// Creates any curve that is missing and leaves all three open for editing; the caller must end
// each with KeyModifyEnd once its keys are in.
void CurvesOf(FbxExportContext* ctx, FbxProperty p, FbxAnimCurve** out) {
  p.GetCurveNode(ctx->layer, true);
  static const char* kChannels[3] = {"X", "Y", "Z"};
  for (int k = 0; k < 3; ++k) {
    out[k] = p.GetCurve(ctx->layer, kChannels[k], true);
    out[k]->KeyModifyBegin();
  }
}

double Pref(int id, double fallback) { return TheWFPrefs ? TheWFPrefs->GetDouble(id) : fallback; }

// The lens of a camera as an FBX camera carries it, from the horizontal
// field of view: "FieldOfView" in the sense of the aperture mode (vertical
// for `fov` 1, else horizontal), "FieldOfViewX", "FieldOfViewY" (degrees)
// and "FocalLength" (millimetres on the back plate); the film height is the
// back plate over the image aspect, so all four agree.
constexpr int kLensProperties = 4;
const char* const kLensProperty[kLensProperties] = {"FieldOfView", "FieldOfViewX", "FieldOfViewY",
                                                    "FocalLength"};
struct FbxLens {
  double value[kLensProperties];
};

FbxLens LensOf(const FbxExportContext* ctx, double fovRad, double backPlateMm) {
  // Example: a 90 degree field gives half = 1. With an image aspect of 2 the vertical field is 2 *
  // atan(0.5), about 53.13 degrees, and a 36 mm back plate gives a focal length of 18 mm.
  const double half = std::tan(fovRad / 2);
  const double fovX = fovRad * kDegPerRad, fovY = 2 * std::atan(half / ctx->imageAspect) * kDegPerRad;
  return {{ctx->options.fov == 1 ? fovY : fovX, fovX, fovY, (backPlateMm / 2) / half}};
}

}  // namespace

// The order setting picks the split here, the node's "RotationOrder" through kRotationOrderValue
// and the rule in Unwrap. The three must change together, or readers rebuild a different rotation
// from the same angles.
void XformToEulerDegrees(int order, const Transform* xform, double* xyz) {
  switch (order) {
    case 0:
      XformToAngles(xform, xyz);
      break;
    case 2:
      XformToAnglesZYX(xform, xyz);
      break;
    case 3:
      XformToAnglesAlt(xform, xyz);
      break;
    default:
      XformToAnglesXYZ(xform, xyz);
      break;
  }
  for (int k = 0; k < 3; ++k) xyz[k] *= kDegPerRad;
}

// Expects a transform already in file axes. Only the translation takes the export scaling: an
// offset of 10 at a scaling of 2.54 is written as 25.4, while the angles stay as they are.
void SetNodeTransform(FbxExportContext* ctx, const Transform* t, FbxNode* node) {
  const double s = ctx->options.scaling;
  node->LclTranslation.Set(FbxDouble3(t->m[9] * s, t->m[10] * s, t->m[11] * s));
  node->RotationOrder.Set(kRotationOrderValue[ctx->RotOrder()]);
  double a[3];
  XformToEulerDegrees(ctx->RotOrder(), t, a);
  node->LclRotation.Set(FbxDouble3(a[0], a[1], a[2]));
}

int IsCameraFovConstant(QilI* s, int object) {
  // A moving object is judged by its host camera's lens; a row without a host stands for itself.
  const int camera = FbxRowInt(s, A_OBJ, object, ObjF::Host, object);
  int first, last;
  ShotRange(s, camera, &first, &last);
  double fov0 = 0, fov = 0;
  s->GetObjFOV(ObjRef{camera}, first, &fov0);
  for (int f = first + 1; f <= last; ++f) {
    s->GetObjFOV(ObjRef{camera}, f, &fov);
    if (std::fabs(fov - fov0) > kFovTolerance) return 0;
  }
  return 1;
}

// Bit 1 is translation and bit 2 rotation, kept apart here. The comparison is exact, so the
// smallest difference from the first frame counts as motion.
int GetObjMotionFlags(QilI* s, int object) {
  int first, last;
  ShotRange(s, object, &first, &last);
  Transform p0, p;
  Pose(s, object, first, &p0);
  int flags = 0;
  for (int f = first + 1; f <= last && flags != 3; ++f) {
    Pose(s, object, f, &p);
    for (int k = 0; k < 12; ++k) {
      if (p.m[k] != p0.m[k]) flags |= k >= 9 ? 1 : 2;
    }
  }
  return flags;
}

void ExportFbxObjectXform(FbxExportContext* ctx, int row, FbxNode* node) {
  QilI* s = ctx->scene;
  const bool isCamera = FbxRowInt(s, A_OBJ, row, ObjF::Host, row) == row;
  // The leftmost factor acts first on node-local points, so a camera's axis fix comes before the
  // change from file to scene axes. Moving objects need only that change.
  const Transform left = isCamera ? Mul3(kCamFix, ctx->fromFile, ctx->cameraAdjust) : ctx->fromFile;
  const int parent = GeoHParentRow(s, row);
  const bool bones = ctx->options.pcmode == 3;
  Transform p;
  // The rest pose comes from the first exported frame and is set even when no curves follow, so a
  // still object is complete at the early return below.
  RelativePose(ctx, row, parent, ctx->firstFrame, bones, &p);
  Transform t = Mul3(left, p, ctx->toFile);
  SetNodeTransform(ctx, &t, node);

  const int flags = parent < 0 ? GetObjMotionFlags(s, row) : RelativeMotionFlags(ctx, row, parent);
  if (!flags) return;
  // A null entry marks a channel without a curve, which the closing loop relies on.
  FbxAnimCurve* move[3] = {nullptr, nullptr, nullptr};
  FbxAnimCurve* turn[3] = {nullptr, nullptr, nullptr};
  if (flags & 1) CurvesOf(ctx, node->LclTranslation, move);
  if (flags & 2) CurvesOf(ctx, node->LclRotation, turn);
  const double scale = ctx->options.scaling;
  const int order = ctx->RotOrder();
  bool havePrevious = false;
  double previous[3] = {0, 0, 0};
  for (int f = ctx->firstFrame; f <= ctx->lastFrame; ++f) {
    if (!RelativePose(ctx, row, parent, f, bones, &p)) continue;  // no path entry: no key
    t = Mul3(left, p, ctx->toFile);
    const FbxTime time = ctx->TimeOf(f);
    if (flags & 1) {
      for (int k = 0; k < 3; ++k) AddFbxKey(move[k], time, t.m[9 + k] * scale);
    }
    if (flags & 2) {
      double a[3];
      XformToEulerDegrees(order, &t, a);
      // The first key has nothing to follow and keeps its angles as split. Later ones are fitted
      // to the last written key, even across skipped frames, so a turn past 180 degrees does not
      // jump back between keys.
      if (havePrevious) Unwrap(order, a, previous);
      for (int k = 0; k < 3; ++k) {
        previous[k] = a[k];
        AddFbxKey(turn[k], time, a[k]);
      }
      havePrevious = true;
    }
  }
  for (int k = 0; k < 3; ++k) {
    if (move[k]) move[k]->KeyModifyEnd();
    if (turn[k]) turn[k]->KeyModifyEnd();
  }
}

void ExportFbxCamera(FbxExportContext* ctx, int row) {
  QilI* s = ctx->scene;
  const FbxExportOptions& o = ctx->options;
  const int shot = FbxRowInt(s, A_OBJ, row, ObjF::Shot, 0);
  Str name;
  s->GetString(&name, A_OBJ, row, ObjF::Name);
  FbxNode* node = FbxNode::Create(ctx->manager(), name.Text());
  FbxCamera* camera = FbxCamera::Create(ctx->manager(), "");
  camera->FindProperty("Color").Set(FbxColorOf(FbxRowInt(s, A_OBJ, row, ObjF::Color, 0)));

  ShotImages* images = s->GetShotImages(shot);
  int width = 1920, height = 1080;
  if (images) images->GetSize(&width, &height);
  if (o.squareSize)
    camera->SetAspect(FbxCamera::eFixedResolution, o.squareSize, o.squareSize);
  else
    camera->SetAspect(FbxCamera::eFixedResolution, images ? images->GetWidth() : 1920,
                      images ? images->GetHeight() : 1080);
  // Example: 1440 by 1080 images shown at 16:9 give 1080 * 1.7778 / 1440, about 1.333. A width of
  // zero falls back to square pixels.
  const double ratio = width > 0 ? height * ctx->imageAspect / width : 1.0;
  if (ratio != 1.0) camera->SetPixelRatio(ratio);
  // The SDK numbers its aperture modes from "horizontal and vertical" at 0, so settings 0, 1 and 2
  // become horizontal, vertical and focal length.
  if (o.fov >= 0 && o.fov <= 2) camera->SetApertureMode(o.fov + 1);
  camera->FindProperty("LockMode").Set(true);
  camera->SetApertureFormat(0);
  const double backPlateMm = s->GetShotBackPlateWidth(shot);
  // FBX apertures are in inches, hence the 25.4: a 36 mm back plate is about 1.417 wide.
  camera->SetApertureWidth(backPlateMm / 25.4);
  camera->SetApertureHeight(backPlateMm / (ctx->imageAspect * 25.4));
  camera->SetBackPlateFitImage(true);

  node->SetNodeAttribute(camera);
  ctx->root->AddChild(node);
  // Nesting of the rig and the skins look nodes up here by object row, so the entry must be in
  // place before those steps run.
  if (row < static_cast<int>(ctx->objectNodes.size())) ctx->objectNodes[row] = node;
  ExportFbxObjectXform(ctx, row, node);

  // The lens, in every property a reader may take it from; a `fov` above 2
  // names no lens property, so none is written and no curve either.
  if (o.fov >= 0 && o.fov <= 2) {
    // Square exports keep this 90 degree field and never get zoom curves; otherwise the field of
    // the first exported frame replaces it.
    double fov0 = 1.5707963267948966;
    if (!o.squareSize) s->GetObjFOV(ObjRef{row}, ctx->firstFrame, &fov0);
    const FbxLens lens0 = LensOf(ctx, fov0, backPlateMm);
    for (int k = 0; k < kLensProperties; ++k) camera->FindProperty(kLensProperty[k]).Set(lens0.value[k]);
    if (!o.squareSize && !IsCameraFovConstant(s, row)) {
      // Readers key the lens by the field of view or by the focal length:
      // both carry the zoom.
      for (int k : {0, 3}) {
        FbxAnimCurve* curve = camera->FindProperty(kLensProperty[k]).GetCurve(ctx->layer, true);
        curve->KeyModifyBegin();
        for (int f = ctx->firstFrame; f <= ctx->lastFrame; ++f) {
          double fov = 0;
          s->GetObjFOV(ObjRef{row}, f, &fov);
          AddFbxKey(curve, ctx->TimeOf(f), LensOf(ctx, fov, backPlateMm).value[k]);
        }
        curve->KeyModifyEnd();
      }
    }
  }

  double nearDist = 0, farDist = 0;
  if (s->GetSafeType(A_SCENE, ScnF::PerspNear) == DT_DBL)
    nearDist = s->GetDouble(A_SCENE, ScnF::PerspNear);
  if (s->GetSafeType(A_SCENE, ScnF::PerspFar) == DT_DBL)
    farDist = s->GetDouble(A_SCENE, ScnF::PerspFar);
  // A plane that is unset or zero follows the world size: with a size of 100 and the fallback
  // factors, near is 1 and far 10000. Both stay in scene units until they are written with the
  // scaling.
  if (nearDist == 0) nearDist = ctx->worldSize * Pref(PrefId::RelNearClip, 0.01);
  if (farDist == 0) farDist = ctx->worldSize * Pref(PrefId::RelFarClip, 100);

  Str plate;
  s->GetString(&plate, A_SHOT, s->activeShot, ShotF::Name);
  if (!plate.IsEmpty()) {
    if (o.doScreen) {
      ExportFbxScreen(ctx, row, node);
    } else {
      Str plateName = name;
      plateName.Append("Plate");
      FbxFileTexture* texture = MakeFbxShotTexture(ctx, shot, plateName.Text(), nullptr);
      camera->FindProperty("Background Texture").ConnectSrcObject(texture);
      camera->FindProperty("ShowBackplate").Set(true);
      if (o.setPlanes) {
        // Keeps the plate just in front of the far plane so it is not clipped: 9950 for a far
        // distance of 10000, before scaling. Mode 1 measures that distance from the camera.
        camera->FindProperty("BackPlaneDistance").Set(farDist * 0.995 * o.scaling);
        camera->FindProperty("BackPlaneDistanceMode").Set(1);
      }
    }
  }
  if (o.setPlanes) {
    camera->FindProperty("NearPlane").Set(nearDist * o.scaling);
    camera->FindProperty("FarPlane").Set(farDist * o.scaling);
    // The spelling is the SDK's own property name and must stay. Left on, the setting would let
    // readers replace the two planes above.
    camera->FindProperty("AutoComputeClipPanes").Set(false);
  }
  // The camera's own trackers and meshes hang under the root, not under its node, so they do not
  // travel with the camera.
  ExportFbxTrackers(ctx, row, ctx->root, row);
  for (int mesh = 0, n = s->GetCount(A_MESH); mesh < n; ++mesh) {
    if (FbxRowInt(s, A_MESH, mesh, MeshF::Parent, -1) == row) ExportFbxMesh(ctx, mesh, ctx->root, row);
  }
}

void ExportFbxMovingObjects(FbxExportContext* ctx, int camera) {
  QilI* s = ctx->scene;
  for (int row = 0, n = s->GetCount(A_OBJ); row < n; ++row) {
    if (row == camera || FbxRowInt(s, A_OBJ, row, ObjF::Host, row) != camera) continue;
    if (!FbxRowInt(s, A_OBJ, row, ObjF::IsExported, 1)) continue;
    // The object's own world size stands in for the camera's while its trackers, meshes and flexes
    // are written. The skips above come before the swap, so no path leaves the wrong size behind.
    const double savedWorld = ctx->worldSize;
    ctx->worldSize = FbxRowDouble(s, A_OBJ, row, ObjF::WorldSize, 100.0);
    Str name;
    s->GetString(&name, A_OBJ, row, ObjF::Name);
    FbxNode* node = FbxNode::Create(ctx->manager(), name.Text());
    FbxNull* null = FbxNull::Create(ctx->manager(), "");
    null->FindProperty("Color").Set(FbxColorOf(FbxRowInt(s, A_OBJ, row, ObjF::Color, 0)));
    node->SetNodeAttribute(null);
    ExportFbxObjectXform(ctx, row, node);
    ExportFbxTrackers(ctx, row, node, camera);
    for (int mesh = 0, m = s->GetCount(A_MESH); mesh < m; ++mesh) {
      if (FbxRowInt(s, A_MESH, mesh, MeshF::Parent, -1) == row) ExportFbxMesh(ctx, mesh, node, camera);
    }
    for (int flex = 0, m = s->GetCount(A_FLEX); flex < m; ++flex) {
      if (FbxRowInt(s, A_FLEX, flex, FlexF::Object, -1) == row) ExportFbxFlex(ctx, flex, node);
    }
    ctx->root->AddChild(node);
    if (row < static_cast<int>(ctx->objectNodes.size())) ctx->objectNodes[row] = node;
    ctx->worldSize = savedWorld;
    // Must come after the null attribute is set: for an object with a GeoH parent or children it
    // puts a skeleton in the null's place, and others keep the null.
    ExportFbxRigAttribute(ctx, row, node);
  }
}
