// Trackers in the Alembic export: a group transform per camera or moving
// object, one translation per exported, solved tracker (world space for a
// camera's, the object's frame for a moving object's) and, when asked, a
// small pyramid under each.
#include <string>

#include "interchange/abcwriter.h"
#include "interchange/filmbox.h"
#include "interchange/filmbox_pvt.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// Writes solved 3D points into an Alembic archive as transforms with optional marker meshes.
// WriteAbcTrackers filters one object's list and, for each tracker it keeps, asks TrackerPoint for
// a position at every frame of the export range. TrackerPoint works in world space first, then
// moves into the object's frame where needed, and ends in ToArchive. WriteChisel sends its corners
// through ToArchive too, so markers and positions share the archive's axes and scale.
std::string RowName(QilI* s, int table, int row) {
  Str name;
  s->GetString(&name, table, row, 0);
  return name.Text();
}

// The scale is applied last, so it covers the conversion's offset too: a rotated value of 2 with
// offset 1 and scaling 10 gives 30.
void ToArchive(const AbcExportContext* ctx, const double p[3], double out[3]) {
  const Transform& a = ctx->axisConv;
  XformApplyRot(out, p, &a);
  for (int k = 0; k < 3; ++k) out[k] = (out[k] + a.m[9 + k]) * ctx->options.scaling;
}

// The tracker's position at the frame as written: world space for a
// camera's tracker, the object's frame at f for a moving object's.
void TrackerPoint(AbcExportContext* ctx, int t, int object, bool isCamera, bool anamorphic, int camera,
                  int f, double out[3]) {
  QilI* s = ctx->scene;
  Vector p{0, 0, 0};
  s->GetWorldPos3D(t, f, &p);
  const bool far = FbxRowInt(s, A_TRACKER, t, TrkF::IsFar, 0) != 0;
  // This adjusts the world position, so it has to come before the change to the object's frame.
  // Far trackers of a camera are left out.
  if (anamorphic && (!isCamera || !far)) {
    Vector q;
    s->AnamorphicAdjustPoint(&q, ObjRef{camera}, f, p);
    p = q;
  }
  if (!isCamera) {
    OldTransformKey key{};
    s->GetObjPose(ObjRef{object}, f, &key, kPathSolvedElseSeed);
    Transform inverse;
    XformInvert(&inverse, &key.xform);
    // The object's position is subtracted here, so only the inverse's rotation is applied below.
    // With an unrotated object at x = 10, a tracker at x = 12 is written at x = 2.
    const double d[3] = {p.x - key.xform.m[9], p.y - key.xform.m[10], p.z - key.xform.m[11]};
    double r[3];
    XformApplyRot(r, d, &inverse);
    p = Vector{r[0], r[1], r[2]};
  }
  ToArchive(ctx, &p.x, out);
}

void WriteChisel(AbcExportContext* ctx, AbcOObject* parent, const std::string& trackerName) {
  // A size of 0 selects the default: a world size of 500 gives h = 1, a base 2 wide lying 3 from
  // the tip at the origin.
  const double h = ctx->options.trksiz != 0 ? ctx->options.trksiz : 0.002 * ctx->worldSize;
  const double v[5][3] = {{0, 0, 0}, {-h, -h, 3 * h}, {-h, h, 3 * h}, {h, h, 3 * h}, {h, -h, 3 * h}};
  float points[15];
  for (int k = 0; k < 5; ++k) {
    double w[3];
    ToArchive(ctx, v[k], w);
    for (int j = 0; j < 3; ++j) points[3 * k + j] = static_cast<float>(w[j]);
  }
  // The program's triangles with their vertex order reversed.
  static const int32_t kIndices[18] = {2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 0, 3, 1, 2, 1, 3, 4};
  // Four sides meet at vertex 0 and two triangles close the base, 18 indices in all.
  static const int32_t kCounts[6] = {3, 3, 3, 3, 3, 3};
  std::string name = trackerName + "Chisel";
  MakeUniqueAbcName(ctx, &name);
  AbcOPolyMesh mesh(parent, name, ctx->timeSampling, false, false);
  mesh.Set(points, 5, kIndices, 18, kCounts, 6, nullptr, nullptr);
}

}  // namespace

void WriteAbcTrackers(AbcExportContext* ctx, int object, AbcOObject* parent, int camera) {
  QilI* s = ctx->scene;
  const int listed =
      s->GetSafeType(A_OBJ, object, ObjF::Trackers) == DT_LIS ? s->GetSafeCount(A_OBJ, object, ObjF::Trackers) : 0;
  if (listed == 0) return;
  std::string groupName = RowName(s, A_OBJ, object) + "Trackers";
  MakeUniqueAbcName(ctx, &groupName);
  AbcOXform group(parent, groupName, 0);
  const bool anamorphic =
      ctx->options.fixAD && camera >= 0 && s->HasObjAnamorphicDistance(ObjRef{camera}) != 0;
  // An object that is its own host counts as a camera.
  const bool isCamera = FbxRowInt(s, A_OBJ, object, ObjF::Host, object) == object;
  for (int k = 0; k < listed; ++k) {
    const int t = s->GetInt(A_OBJ, object, ObjF::Trackers, k);
    if (t < 0 || t >= s->GetCount(A_TRACKER)) continue;
    if (!FbxRowInt(s, A_TRACKER, t, TrkF::IsExported, 1) || !FbxRowInt(s, A_TRACKER, t, TrkF::SolveState, 0))
      continue;
    const bool moves = isCamera && IsTrackerPositionAnimated(s, t);
    std::string name = RowName(s, A_TRACKER, t);
    // The name is made unique in place, and the marker's name is built from the result.
    MakeUniqueAbcName(ctx, &name);
    AbcOXform xform = AbcOXform::Translation(group.object, name, moves ? ctx->timeSampling : 0);
    for (int f = ctx->start; f <= ctx->stop; ++f) {
      double p[3];
      TrackerPoint(ctx, t, object, isCamera, anamorphic, camera, f, p);
      xform.Set3(p);
    }
    if (ctx->options.markers) WriteChisel(ctx, xform.object, name);
  }
}
