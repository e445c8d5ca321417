// The FBX import's node walk: cameras with their shots' timing and aspect,
// moving objects, lights, and the transforms every reader converts.
#include <cmath>
#include <cstring>
#include <vector>

#include "interchange/filmimp_pvt.h"
#include "prefs/wfprefs.h"
#include "roto/access/rotoaccess.h"
#include "scene/types/fields.h"
#include "scene/lights.h"
#include "scene/prefids.h"
#include "scene/qili.h"

namespace {

constexpr double kRadPerDeg = 0.017453292519943295;
constexpr double kDegPerRad = 57.29577951308232;

// Takes the scene's viewing axis -Z to the FBX camera's +X, keeping +Y up.
const Transform kCameraFix{{0, 0, 1, -1, 0, 0, 0, -1, 0, 0, 0, 0}};

// Indexed by the attribute type number, so the order of the names matters and a new one belongs at
// its own number.
const char* const kTypeNames[] = {"Unknown",
                                  "FbxNull",
                                  "Marker",
                                  "Skeleton",
                                  "Mesh",
                                  "Nurbs",
                                  "Patch",
                                  "Camera",
                                  "Stereo Camera",
                                  "Camera Switcher",
                                  "Light",
                                  "Optical Reference",
                                  "Optical Marker",
                                  "Nurbs Curve",
                                  "Trim Nurbs Surface",
                                  "Boundary",
                                  "Nurbs Surface",
                                  "Shape",
                                  "LOD Group",
                                  "Subdivision",
                                  "Cached Effect",
                                  "Line"};
constexpr int kTypeNameCount = sizeof kTypeNames / sizeof kTypeNames[0];

enum class NodeKind { kMesh, kCamera, kObject, kOther };

// What the walk reads a node as: nodes without an attribute, nulls and
// skeletons become moving objects.
NodeKind KindOf(FbxNode* node) {
  // The mesh and camera tests come before the object test. Lights fall under kOther and are told
  // apart in ReadFbxNode. CountFbxImportSamples uses the same classification, which keeps its
  // count in step with what the walk reads.
  const FbxNodeAttribute* attribute = node->GetNodeAttribute();
  if (node->GetMesh()) return NodeKind::kMesh;
  if (node->GetCamera()) return NodeKind::kCamera;
  if (!attribute || node->GetNull() || node->GetSkeleton()) return NodeKind::kObject;
  return NodeKind::kOther;
}

// Attribute types already reported as unreadable, for the program's run.
std::vector<bool> gReportedTypes;

// The left operand acts first on a point, so a chain of products reads in the order in which it is
// applied.
Transform Mul(const Transform& a, const Transform& b) {
  Transform out;
  XformMul(&out, &a, &b);
  return out;
}

// The table is indexed by object row, with null in rows that did not come from the file.
void RecordNode(std::vector<FbxNode*>* table, int row, FbxNode* node) {
  if (row < 0) return;
  if (static_cast<int>(table->size()) <= row) table->resize(row + 1, nullptr);
  (*table)[row] = node;
}

// Keys the seed path from the node's converted global transform at every
// frame, or once when it never moves.
void ReadPoseTrack(FbxImportContext* ctx, FbxNode* node, ObjRef o, bool camera) {
  // An empty range would leave no pose to compare with, so nothing is keyed.
  if (ctx->last < ctx->first) return;
  std::vector<Transform> poses;
  poses.reserve(static_cast<size_t>(ctx->last - ctx->first) + 1);
  for (int f = ctx->first; f <= ctx->last; ++f) {
    Transform t;
    ConvertFbxTransform(ctx, node->EvaluateGlobalTransform(FbxImportTime(ctx, f)), camera, &t);
    poses.push_back(t);
  }
  bool still = true;
  // The comparison is bitwise: any rounding difference between two frames counts as motion and
  // keys the whole range.
  for (const Transform& t : poses) still = still && std::memcmp(&t, &poses[0], sizeof t) == 0;
  const size_t keys = still ? 1 : poses.size();
  // poses[k] belongs to frame first + k, so a still node gets its single key on the first frame.
  for (size_t k = 0; k < keys; ++k) {
    OldTransformKey key{};
    key.xform = poses[k];
    key.state = 2;
    key.keyTypes = DefaultPathKeyTypes;
    ctx->scene->SetObjPose(o, ctx->first + static_cast<int>(k), &key, kPathSeed);
  }
  // Run once after the last key, so the path is derived from the complete set.
  ctx->scene->InterpolateObjPath(o, 1, 0);
}

void ReadMovingObject(FbxImportContext* ctx, FbxNode* node) {
  if (ctx->Detail()) ctx->Log("Reading moving object %s\n", node->GetName());
  const ObjRef o = ctx->scene->NewObject(1);
  ctx->scene->SetString(node->GetName(), A_OBJ, o.row, ObjF::Name);
  RecordNode(&ctx->objectNodes, o.row, node);
  ReadPoseTrack(ctx, node, o, false);
}

// The camera the active object is shot by: up its host links to an object
// that hosts itself.
ObjRef ActiveCamera(QilI* s) {
  int o = s->activeObject.row;
  const int n = s->GetSafeCount(A_OBJ);
  // The step limit ends the walk when host links form a ring without a self-hosted object, such as
  // 3 to 4 and back to 3. The answer is then an empty reference, as it is when no object is
  // active.
  for (int steps = 0; o >= 0 && o < n && steps <= n; ++steps) {
    const int host = s->GetInt(A_OBJ, o, ObjF::Host);
    if (host == o) return ObjRef{o};
    o = host;
  }
  return ObjRef{};
}

// Fills one camera object and adjusts the shot it belongs to: first the aspect, then the timing,
// then the pose path and the field of view. Unusable apertures or angles are logged and counted,
// but the camera and its path are still read.
void ReadCamera(FbxImportContext* ctx, FbxNode* node) {
  QilI* s = ctx->scene;
  FbxCamera* camera = node->GetCamera();
  if (ctx->Detail()) ctx->Log("Reading camera %s\n", node->GetName());
  ObjRef o;
  if (ctx->options.intoActiveCamera) {
    o = ActiveCamera(s);
    // Cleared at once so that only the first camera in the file can take over the active one;
    // later cameras get objects of their own.
    ctx->options.intoActiveCamera = 0;
    if (o.Ok() && ctx->Detail()) ctx->Log("---using existing Quillmere camera\n");
  }
  // Also reached when the active camera was asked for but none was found.
  if (!o.Ok()) o = s->NewCamera();
  s->SetString(node->GetName(), A_OBJ, o.row, ObjF::Name);
  RecordNode(&ctx->objectNodes, o.row, node);
  const int shot = s->GetInt(A_OBJ, o.row, ObjF::Shot);
  if (ctx->cameraShot < 0) ctx->cameraShot = shot;

  const double w = camera->GetApertureWidth(), h = camera->GetApertureHeight();
  // The quotient is tested as well, because two positive numbers can still overflow when divided.
  // A NaN aperture already fails the comparisons.
  const bool apertureOk = w > 0 && h > 0 && std::isfinite(w / h);
  if (apertureOk) {
    const double aspect = w / h;
    // Read before the new aspect is stored, since the splines are rescaled from the old value.
    const double old = s->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
    s->SetShotAspectRef(shot, aspect);
    s->SyncAspects(shot, 0);
    if (old != aspect) {
      s->RescaleShotSplines(shot, old);
      if (ctx->Detail()) ctx->Log("Aspect ratio %g, originally %g\n", aspect, old);
    }
  } else {
    // A zero or negative film back has no aspect: the shot keeps its own.
    ctx->Log("*** Camera %s has aperture %g x %g, aspect kept\n", node->GetName(), w, h);
    ++ctx->errorCount;
  }
  GiveShotFbxTiming(ctx, shot);
  ReadPoseTrack(ctx, node, o, true);

  if (ctx->last >= ctx->first) {
    std::vector<double> fovs;
    // All angles are computed before one is keyed, so a single bad frame leaves the camera without
    // field-of-view keys rather than with part of them. FbxCameraFovAt reports an unusable angle
    // as 0, which fails the test below.
    for (int f = ctx->first; f <= ctx->last; ++f) fovs.push_back(FbxCameraFovAt(ctx, camera, f));
    bool usable = apertureOk;
    for (double v : fovs) usable = usable && std::isfinite(v) && v > 0;
    if (!usable) {
      ctx->Log("*** Camera %s has no usable field of view, none keyed\n", node->GetName());
      ++ctx->errorCount;
    } else {
      bool animated = false;
      for (double v : fovs) animated = animated || v != fovs[0];
      if (ctx->Detail())
        ctx->Log("First FOV is %g, %s animated\n", fovs[0] * kDegPerRad, animated ? "is" : "not");
      // A constant angle needs one key at the first frame. The comparison is exact, as with the
      // poses.
      const size_t keys = animated ? fovs.size() : 1;
      for (size_t k = 0; k < keys; ++k) s->SetObjSeedFOV(o, ctx->first + static_cast<int>(k), 2, fovs[k]);
      s->InterpolateObjFOV(o, 1, 0);
    }
  }
  ++ctx->camerasRead;
}

}  // namespace

void ConvertFbxTransform(FbxImportContext* ctx, const FbxAMatrix& m, bool camera, Transform* out,
                         double* scale) {
  const FbxVector4 t = m.GetT(), r = m.GetR(), sc = m.GetS();
  // A caller that passes `scale` takes over the handling, so nothing is reported. The scale never
  // enters *out in either case.
  if (scale) {
    for (int k = 0; k < 3; ++k) scale[k] = sc[k];
  } else if (std::fabs(sc[0] - 1) > 1e-6) {
    // The log line is written only when the scale differs from the last one reported, but the
    // error count rises on each call. An object with a constant scale of 2 over 100 frames gives
    // one line and 100 errors.
    if (sc[0] != gFbxLastReportedScale[0] || sc[1] != gFbxLastReportedScale[1] ||
        sc[2] != gFbxLastReportedScale[2]) {
      ctx->Log("*** Scaling present! %.12f %.12f %.12f ignored\n", sc[0], sc[1], sc[2]);
      for (int k = 0; k < 3; ++k) gFbxLastReportedScale[k] = sc[k];
    }
    ++ctx->errorCount;
  }
  // The file's angles are in degrees.
  const double x = r[0] * kRadPerDeg, y = r[1] * kRadPerDeg, z = r[2] * kRadPerDeg;
  const double cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y),
               cz = std::cos(z), sz = std::sin(z);
  const double s = ctx->options.scale;
  // The rotation is about X, then Y, then Z, for row vectors: each group of three is the image of
  // one axis. With only z = 90 degrees the first row is (0, 1, 0), so X turns to Y. The last three
  // numbers are the translation, the only part that option "s" scales.
  const Transform local{{cy * cz, cy * sz, -sy, sx * sy * cz - cx * sz, sx * sy * sz + cx * cz,
                         sx * cy, cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy, t[0] * s,
                         t[1] * s, t[2] * s}};
  // The camera correction goes in before the local transform, so it turns the camera about its own
  // centre and leaves its position alone.
  Transform a = ctx->toFbx;
  if (camera) a = Mul(a, kCameraFix);
  *out = Mul(Mul(a, local), ctx->fromFbx);
}

double FbxCameraFovAt(FbxImportContext* ctx, FbxCamera* camera, int frame) {
  const FbxTime t = FbxImportTime(ctx, frame);
  // FBX film backs are in inches and focal lengths in millimetres, hence the factor 25.4.
  const double w = camera->GetApertureWidth() * 25.4, h = camera->GetApertureHeight() * 25.4;
  switch (camera->GetApertureMode()) {
    case FbxCamera::eHorizAndVert:
    case FbxCamera::eHorizontal:
      return camera->FindProperty("FieldOfView").EvaluateValue(t) * kRadPerDeg;
    case FbxCamera::eVertical:
      // The result is always the horizontal angle in radians, so a vertical one is converted
      // through the film back. A vertical 45 degrees with w / h = 2 gives 2 * atan(0.4142 * 2),
      // about 79.3 degrees.
      return 2 * std::atan(std::tan(camera->FindProperty("FieldOfView").EvaluateValue(t) *
                                    kRadPerDeg * 0.5) *
                           w / h);
    case FbxCamera::eFocalLength: {
      const double focal = camera->FindProperty("FocalLength").EvaluateValue(t);
      // A film back 1 inch wide with a focal length of 25.4 gives 2 * atan(0.5), about 53.1
      // degrees. A focal length that is not positive gives 0, which ReadCamera takes as unusable.
      return focal > 0 ? 2 * std::atan(w * 0.5 / focal) : 0;
    }
    default:
      return 0;
  }
}

void ReadFbxLight(FbxImportContext* ctx, FbxNode* node) {
  FbxLight* light = node->GetLight();
  const int type = light->FindProperty("LightType").GetInt();
  if (type == 2) ctx->Log("Spot light %s converted to point\n", node->GetName());
  if (type == 3) {
    ctx->Log("*** Area light %s not supported, ignored\n", node->GetName());
    return;
  }
  if (type == 4) {
    ctx->Log("*** Volumetric light %s not supported, ignored\n", node->GetName());
    return;
  }
  Transform t;
  double scale[3];
  // The scale is received only to keep it from being reported as an error; it is not used further.
  ConvertFbxTransform(ctx, node->EvaluateGlobalTransform(FbxTime(FbxNode::kInfinite)), true, &t,
                      scale);
  QilI* s = ctx->scene;
  const int row = CreateLight(s);
  SetLightName(s, row, node->GetName());
  s->SetInt(light->FindProperty("CastShadows").GetBool() ? 1 : 0, A_LIGHT, row, LightF::Show);
  Vector p{t.m[9], t.m[10], t.m[11]};
  // For this type the position is replaced by a point at the world size along the transform's
  // negative Z axis, so the node's own location has no effect. With Z at (0, 0, 1) and a world
  // size of 100 it is (0, 0, -100).
  if (type == 1) {
    const double world = PrefDouble(PrefId::WorldSize);
    p = Vector{-t.m[6] * world, -t.m[7] * world, -t.m[8] * world};
  }
  s->Set(DT_VECTOR, &p, sizeof p, A_LIGHT, row, LightF::FixedPos);
  const FbxDouble3 c = light->FindProperty("Color").GetDouble3();
  const double intensity = light->FindProperty("Intensity").GetDouble();
  int packed = 0;
  for (int k = 0; k < 3; ++k) {
    // The intensity is a percentage, so 2.55 brings the product to 0 to 255. A channel of 1 gives
    // 51 at intensity 20, and at 200 it gives 510, clamped to 255. The clamp keeps the packed
    // bytes apart.
    double v = std::rint(c[k] * intensity * 2.55);
    v = std::isfinite(v) ? std::min(255.0, std::max(0.0, v)) : 0;
    packed |= static_cast<int>(v) << (8 * k);
  }
  s->SetInt(packed, A_LIGHT, row, LightF::Color);
}

int64_t CountFbxImportSamples(const FbxImportContext* ctx, FbxNode* node) {
  // Widened before the subtraction, so extreme frame numbers cannot overflow an int. A reversed
  // range counts as no frames.
  const int64_t frames = ctx->last >= ctx->first ? int64_t(ctx->last) - ctx->first + 1 : 0;
  const int what = ctx->options.what;
  int64_t n = 0;
  switch (KindOf(node)) {
    case NodeKind::kCamera:
      if (what & 1) n += frames;
      break;
    case NodeKind::kObject:
      // With frames 1 to 100, ten skeleton nodes count 1000 samples, and 2000 when the rig is
      // keyed at every frame too.
      if (what & 2) n += frames;
      // Rigs keyed at every frame key every bone there once more.
      if ((what & 2) && (what & 16) && ctx->options.rigKeys == 4) n += frames;
      break;
    default:
      break;
  }
  for (int k = 0; k < node->GetChildCount(); ++k)
    n += CountFbxImportSamples(ctx, node->GetChild(k));
  return n;
}

// Reads a node before its children, so a parent's row is made before those of its descendants. The
// options decide only whether a node itself is read; its children are visited in any case.
void ReadFbxNode(FbxImportContext* ctx, FbxNode* node) {
  FbxNodeAttribute* attribute = node->GetNodeAttribute();
  const int type = attribute ? attribute->GetAttributeType() : 0;
  const int what = ctx->options.what;
  if (ctx->Detail()) ctx->Log("Examining node %s\n", node->GetName());
  const NodeKind kind = KindOf(node);
  if (kind == NodeKind::kMesh) {
    if (what & 4) {
      int row;
      ReadFbxMesh(&row, ctx, node);
    }
  } else if (kind == NodeKind::kCamera) {
    if (what & 1) ReadCamera(ctx, node);
  } else if (kind == NodeKind::kObject) {
    if (!attribute) ctx->Log("   %s has no attribute, treated as a null\n", node->GetName());
    if (what & 2) ReadMovingObject(ctx, node);
  } else if (node->GetLight()) {
    if (what & 8) ReadFbxLight(ctx, node);
  } else {
    // The bound limits how far a type number can grow the table; types outside it are ignored
    // without a log line.
    if (type >= 0 && type < 4096) {
      if (static_cast<int>(gReportedTypes.size()) <= type) gReportedTypes.resize(type + 1, false);
      if (!gReportedTypes[type]) {
        if (type < kTypeNameCount)
          ctx->Log("   %s cannot be read, ignored\n", kTypeNames[type]);
        else
          ctx->Log("   type %d (cannot be read)\n", type);
        gReportedTypes[type] = true;
      }
    }
  }
  for (int k = 0; k < node->GetChildCount(); ++k) ReadFbxNode(ctx, node->GetChild(k));
}
