// Cameras, moving objects and meshes: their transforms, camera samples and
// mesh shapes.
#include <cmath>
#include <memory>

#include "interchange/abcwriter.h"
#include "interchange/filmbox.h"
#include "interchange/filmbox_pvt.h"
#include "mesh/meshedges.h"
#include "mesh/data/gmcache.h"
#include "mesh/data/meshrow.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/prefids.h"
#include "scene/qili.h"

namespace {

Transform Mul(const Transform& a, const Transform& b) {
  Transform out;
  XformMul(&out, &a, &b);
  return out;
}

// The fallback serves only when there is no preferences object at all.
double Pref(int id, double fallback) { return TheWFPrefs ? TheWFPrefs->GetDouble(id) : fallback; }

// Field 0 is read as the name; if it holds no string the result is empty, and MakeUniqueAbcName
// still tells such items apart.
std::string NameOf(QilI* s, int table, int row) {
  Str name;
  if (s->GetSafeType(table, row, 0) == DT_STR) s->GetString(&name, table, row, 0);
  return name.Text();
}

// The rows an id list field names, in list order; ids naming no row are
// left out.
std::vector<int> RowsOfIds(QilI* s, int row, int field, int table, int idField) {
  std::vector<int> rows;
  if (s->GetSafeType(A_OBJ, row, field) != DT_LIS) return rows;
  for (int i = 0, n = s->GetCount(A_OBJ, row, field); i < n; ++i) {
    int64_t id = 0;
    s->Get(DT_LONG, &id, sizeof id, A_OBJ, row, field, i);
    // An id whose row is gone gives -1 and is skipped, so a stale list entry does no harm.
    const int r = AbcRowOfId(s, table, idField, id);
    if (r >= 0) rows.push_back(r);
  }
  return rows;
}

void WriteAttachedMeshes(AbcExportContext* ctx, int row, AbcOObject* parent) {
  for (int mesh : RowsOfIds(ctx->scene, row, ObjF::GeoHMeshes, A_MESH, MeshF::UniqueId))
    WriteAbcMesh(ctx, mesh, parent, ctx->camera);
}

bool IsCamera(QilI* s, int row) { return FbxRowInt(s, A_OBJ, row, ObjF::Host, row) == row; }

AbcCameraSample CameraSample(AbcExportContext* ctx, int camera) {
  QilI* s = ctx->scene;
  const int shot = FbxRowInt(s, A_OBJ, camera, ObjF::Shot, 0);
  AbcCameraSample c;
  // Millimetres to the centimetres Alembic uses for apertures: a width of 36 is written as 3.6.
  // The focal length stays in millimetres.
  c.horizontalAperture = s->GetShotBackPlateWidth(shot) * 0.1;
  const double aspect = FbxRowDouble(s, A_SHOT, shot, ShotF::ImageAspect, 1.0);
  c.verticalAperture = aspect != 0 ? c.horizontalAperture / aspect : 0;
  c.shutterOpen = -0.25;
  c.shutterClose = 0.25;
  // Without this option the clip distances keep the defaults of the sample struct.
  if (ctx->options.setPlanes) {
    const double nearDist = s->GetSafeType(A_SCENE, ScnF::PerspNear) == DT_DBL ? s->GetDouble(A_SCENE, ScnF::PerspNear) : 0;
    const double farDist = s->GetSafeType(A_SCENE, ScnF::PerspFar) == DT_DBL ? s->GetDouble(A_SCENE, ScnF::PerspFar) : 0;
    // A scene distance of 0 counts as not set and is replaced by a share of the world size: 0.01
    // of 100 gives 1, before scaling. The context's world size must therefore already be this
    // camera's.
    c.nearClip = (nearDist != 0 ? nearDist : Pref(PrefId::RelNearClip, 0.01) * ctx->worldSize) * ctx->options.scaling;
    c.farClip = (farDist != 0 ? farDist : Pref(PrefId::RelFarClip, 100) * ctx->worldSize) * ctx->options.scaling;
  }
  return c;
}

}  // namespace

void WriteAbcCamera(AbcExportContext* ctx, int camera, AbcOObject* parent) {
  QilI* s = ctx->scene;
  // Skipping a camera also skips its trackers and the meshes attached to it.
  if (!FbxRowInt(s, A_OBJ, camera, ObjF::IsExported, 1)) return;
  ctx->worldSize = FbxRowDouble(s, A_OBJ, camera, ObjF::WorldSize, 100.0);
  const int moves = GetAbcObjectMotion(ctx, camera);
  std::string name = NameOf(s, A_OBJ, camera);
  MakeUniqueAbcName(ctx, &name);
  // Motion and lens are sampled independently: a moving camera with a fixed field of view gets one
  // lens sample, and a still one that zooms gets a single matrix.
  AbcOXform xform(parent, name, moves ? ctx->timeSampling : 0);
  const bool constantFov = IsCameraFovConstant(s, camera);
  const int lastLensFrame = constantFov ? ctx->start : ctx->stop;
  std::string dataName = NameOf(s, A_OBJ, camera) + "Data";
  MakeUniqueAbcName(ctx, &dataName);
  AbcOCamera lens(xform.object, dataName, constantFov ? 0 : ctx->timeSampling);
  // Built once, because only the focal length changes in the loop below.
  AbcCameraSample sample = CameraSample(ctx, camera);
  const double backPlate = s->GetShotBackPlateWidth(FbxRowInt(s, A_OBJ, camera, ObjF::Shot, 0));
  for (int f = ctx->start; f <= lastLensFrame; ++f) {
    double fov = 0;
    s->GetObjFOV(ObjRef{camera}, f, &fov);
    // Half the back plate over the tangent of half the angle, in radians: a width of 36 and a
    // right angle give 18.
    sample.focalLength = backPlate * 0.5 / std::tan(fov * 0.5);
    lens.Set(sample);
  }
  WriteAbcXformSamples(ctx, camera, moves, &xform);
  if (ctx->options.doScreen) WriteAbcCameraScreen(ctx, camera, xform.object);
  // The trackers go beside the camera, under its parent, so that its motion does not carry them
  // along; the attached meshes go under its transform.
  WriteAbcTrackers(ctx, camera, parent, ctx->camera);
  WriteAttachedMeshes(ctx, camera, xform.object);
}

void WriteAbcMovingObject(AbcExportContext* ctx, int object, AbcOObject* parent) {
  QilI* s = ctx->scene;
  // Ends the whole branch: children are reached only through their parent, so those of an object
  // left out are left out with it.
  if (!FbxRowInt(s, A_OBJ, object, ObjF::IsExported, 1)) return;
  // Each nested child sets its own world size, so the caller's value is put back at the end.
  const double savedWorldSize = ctx->worldSize;
  ctx->worldSize = FbxRowDouble(s, A_OBJ, object, ObjF::WorldSize, 100.0);
  const int moves = GetAbcObjectMotion(ctx, object);
  std::string name = NameOf(s, A_OBJ, object);
  MakeUniqueAbcName(ctx, &name);
  AbcOXform xform(parent, name, moves ? ctx->timeSampling : 0);
  WriteAbcXformSamples(ctx, object, moves, &xform);
  WriteAbcTrackers(ctx, object, xform.object, ctx->camera);
  WriteAttachedMeshes(ctx, object, xform.object);
  // The samples are relative to the GeoH parent, so a child has to be nested under this transform
  // to land in the right place. An object that lists itself is skipped, as it would recurse
  // without end.
  for (int child : RowsOfIds(s, object, ObjF::GeoHChildren, A_OBJ, ObjF::UniqueId))
    if (child != object) WriteAbcMovingObject(ctx, child, xform.object);
  ctx->worldSize = savedWorldSize;
}

void WriteAbcMesh(AbcExportContext* ctx, int mesh, AbcOObject* parent, int camera) {
  QilI* s = ctx->scene;
  // A mesh asked for by id is written even when it is marked as not exported.
  const bool single = mesh == ctx->singleMesh;
  if (!FbxRowInt(s, A_MESH, mesh, MeshF::IsExported, 1) && !single) return;
  const int owner = FbxRowInt(s, A_MESH, mesh, MeshF::Parent, -1);
  // Only a far mesh owned by a camera needs a matrix for every frame, since it is nested under a
  // transform that may move.
  const bool animated = owner >= 0 && owner < s->GetCount(A_OBJ) && IsCamera(s, owner) &&
                        FbxRowInt(s, A_MESH, mesh, MeshF::IsFar, 0) != 0;
  std::string name = NameOf(s, A_MESH, mesh);
  MakeUniqueAbcName(ctx, &name);
  AbcOXform xform(parent, name, animated ? ctx->timeSampling : 0);
  // A single mesh gets no matrix sample; its transform only carries the shape.
  if (!single) {
    double matrix[16];
    if (!animated) {
      // Identity remains when the mesh has no stored transform.
      Transform local{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
      if (s->GetSafeType(A_MESH, mesh, MeshF::Xform) == DT_TRANSFORM)
        s->Get(DT_TRANSFORM, &local, sizeof local, A_MESH, mesh, MeshF::Xform);
      AbcMatrixOf(ctx, Mul(Mul(ctx->axisConvInv, local), ctx->axisConv), matrix);
      xform.Set(matrix);
    } else {
      for (int f = ctx->start; f <= ctx->stop; ++f) {
        Transform world, pose, inverse;
        GetMeshWorldTransform(s, mesh, f, &world);
        OldTransformKey key{};
        s->GetObjPose(ObjRef{owner}, f, &key, kPathSolvedElseSeed);
        // This is the matrix the camera's own transform is written with, so its inverse cancels
        // the parent: a reader that multiplies the two gets the converted world transform back.
        pose = Mul(key.xform, ctx->axisConv);
        XformInvert(&inverse, &pose);
        AbcMatrixOf(ctx, Mul(Mul(Mul(ctx->axisConvInv, world), ctx->axisConv), inverse), matrix);
        xform.Set(matrix);
      }
    }
  }
  // The shape decides for itself whether it is animated, so a still mesh may deform and a moving
  // one may keep its points.
  WriteAbcMeshShape(ctx, mesh, xform.object, camera);
}

void AbcFlipTexCoord(int txFlip, double a, double b, float* u, float* v) {
  // Bit f of 170 swaps the pair, of 99 keeps the first written value and
  // of 57 the second; a cleared keep bit writes one minus the value.
  const int f = txFlip >= 0 && txFlip <= 7 ? txFlip : 0;
  // Orientation 1 swaps, keeps the first and inverts the second: (0.2, 0.3) is written as (0.3,
  // 0.8). Orientation 0, which also stands in for numbers outside 0 to 7, changes nothing.
  const bool swap = 170 >> f & 1;
  const double first = swap ? b : a, second = swap ? a : b;
  *u = static_cast<float>(99 >> f & 1 ? first : 1 - first);
  *v = static_cast<float>(57 >> f & 1 ? second : 1 - second);
}

void WriteAbcMeshShape(AbcExportContext* ctx, int mesh, AbcOObject* meshXform, int camera) {
  QilI* s = ctx->scene;
  const AbcExportOptions& o = ctx->options;
  // From here on a camera of 0 or more means that the points need the anamorphic adjustment. Far
  // meshes are exempt, as are cameras without an anamorphic distance.
  if (!(o.fixAD && camera >= 0 && !FbxRowInt(s, A_MESH, mesh, MeshF::IsFar, 0) &&
        s->HasObjAnamorphicDistance(ObjRef{camera}) != 0))
    camera = -1;
  Str cacheFile;
  if (s->GetSafeType(A_MESH, mesh, MeshF::VertexCache) == DT_STR) s->GetString(&cacheFile, A_MESH, mesh, MeshF::VertexCache);
  // The adjustment is asked for frame by frame, so it makes even a rigid mesh animated, just as a
  // vertex cache or a deformation does.
  const bool animated = camera >= 0 || cacheFile.Len() > 0 || MeshAccess::IsDeformed(s, mesh);
  std::string name = NameOf(s, A_MESH, mesh) + "Shape";
  MakeUniqueAbcName(ctx, &name);

  // Faces once, each in the reverse of the program's vertex order.
  std::vector<int32_t> indices, counts;
  std::vector<Face> faces;
  if (o.doQuad) {
    GetMeshFacesWithQuads(s, mesh, &faces);
  } else if (s->GetSafeType(A_MESH, mesh, MeshF::Faces) == DT_LIS) {
    const int n = s->GetSafeCount(A_MESH, mesh, MeshF::Faces);
    const Face* f = n > 0 ? static_cast<const Face*>(s->GetElemPtr(DT_FACE, sizeof(Face), A_MESH, mesh, MeshF::Faces, 0))
                          : nullptr;
    if (f) faces.assign(f, f + n);
    // Cleared so that no stored flag is taken for a fourth corner below; without the quad option
    // each face is a triangle.
    for (Face& face : faces) face.flags = 0;
  }
  for (const Face& f : faces) {
    // A negative flag is the complement of the fourth vertex, which lets vertex 0 be stored as -1.
    // Corners 1, 2, 3 with flag -8 are written as 7, 3, 2, 1 with a count of 4.
    if (f.flags < 0) indices.push_back(~f.flags);
    indices.insert(indices.end(), {f.v[2], f.v[1], f.v[0]});
    counts.push_back(f.flags < 0 ? 4 : 3);
  }

  // The stored vertex count sizes each sample, so points, texture coordinates and indices agree on
  // all frames even if the cache holds fewer vertices.
  const int vertexCount = s->GetSafeType(A_MESH, mesh, MeshF::Vertices) == DT_LIS ? s->GetSafeCount(A_MESH, mesh, MeshF::Vertices) : 0;
  std::vector<float> uv;
  if (s->GetSafeType(A_MESH, mesh, MeshF::TexCoords) == DT_LIS && s->GetSafeCount(A_MESH, mesh, MeshF::TexCoords) > 0) {
    const int flip = FbxRowInt(s, A_MESH, mesh, MeshF::TexFlip, 0);
    uv.resize(2 * static_cast<size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i) {
      Point t{};
      s->Get(DT_POINT, &t, sizeof t, A_MESH, mesh, MeshF::TexCoords, i);  // past the end: the default
      AbcFlipTexCoord(flip, t.x, t.y, &uv[2 * i], &uv[2 * i + 1]);
    }
  }
  const bool wantNormals = o.normals && s->GetSafeType(A_MESH, mesh, MeshF::Normals) == DT_LIS &&
                           s->GetSafeCount(A_MESH, mesh, MeshF::Normals) > 0;
  // The same two conditions choose the arrays passed to Set below; they must match, because Set
  // reads an array whenever its property exists.
  AbcOPolyMesh shape(meshXform, name, animated ? ctx->timeSampling : 0, !uv.empty(), wantNormals);
  const Transform& a = ctx->axisConv;
  std::vector<float> points(3 * static_cast<size_t>(vertexCount)), normals;
  if (wantNormals) normals.resize(points.size());
  const int last = animated ? ctx->stop : ctx->start;
  for (int f = ctx->start; f <= last; ++f) {
    GMCache cache(s, mesh, f);
    cache.UpdateVertices(wantNormals);
    AnamorphicAdjustRec adjust;
    if (camera >= 0) s->AnamorphicAdjustMesh(&adjust, ObjRef{camera}, mesh, nullptr, f, 0);
    for (int i = 0; i < vertexCount; ++i) {
      // A vertex the cache does not have starts from the origin instead of reading past its end.
      double v[3] = {0, 0, 0};
      if (i < cache.vertexCount) cache.GetVertex(i, v);
      AnamorphicAdjustVertex(adjust, v);
      double w[3];
      // Only the conversion itself is applied here. The mesh's transform begins with the inverse
      // conversion, so the two cancel and the points end up in the converted world.
      XformApplyRot(w, v, &a);
      // The rotation call leaves the translation out, so it is added here, and the export scale
      // covers both.
      for (int k = 0; k < 3; ++k) points[3 * i + k] = static_cast<float>((w[k] + a.m[9 + k]) * o.scaling);
      if (wantNormals) {
        // Used when the cache has no normal for the vertex. It is converted like the others and so
        // becomes (0, 1, 0) in a Y-up file; normals are neither moved nor scaled.
        double n[3] = {0, 0, 1};
        if (cache.vertexNormals && i < cache.vertexCount)
          for (int k = 0; k < 3; ++k) n[k] = cache.vertexNormals[3 * i + k];
        XformApplyRot(w, n, &a);
        for (int k = 0; k < 3; ++k) normals[3 * i + k] = static_cast<float>(w[k]);
      }
    }
    // Faces and texture coordinates are the same on each frame but are passed every time, since
    // one call writes a sample of all the mesh's properties.
    shape.Set(points.data(), static_cast<size_t>(vertexCount), indices.data(), indices.size(), counts.data(),
              counts.size(), uv.empty() ? nullptr : uv.data(), wantNormals ? normals.data() : nullptr);
  }
}
