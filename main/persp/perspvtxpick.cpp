// The vertex of the mesh under edit under a pixel of the view: the nearest
// to the eye among those within the vertex pick radius, leaving out
// vertices whose faces all turn away when the mesh hides back faces.
#include <array>
#include <cmath>

#include "core/transform.h"
#include "persp/perspect.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

struct CamPoint {
  double x, y, d;  // projected x, y (before the divide) and depth in front of the eye
};

// Takes the two transforms that ViewProjection returns separately, the view already joined with
// the mesh's own. Only elements 0, 4 and 8 of the projection are used, as the rest are zero.
CamPoint ToCamera(const Transform& toCam, const Transform& diag, const double p[3]) {
  double q[3];
  for (int j = 0; j < 3; ++j) q[j] = p[0] * toCam.m[j] + p[1] * toCam.m[3 + j] + p[2] * toCam.m[6 + j] + toCam.m[9 + j];
  return CamPoint{q[0] * diag.m[0], q[1] * diag.m[4], q[2] * diag.m[8]};
}

}  // namespace

// Returns the vertex row, or -1 with no edit mesh, no vertices or none near enough.
int Perspect::PickEditMeshVertex(int frame, const int mouse[2]) {
  const int m = EditMesh();
  if (m < 0) return -1;
  const int count = scene->GetSafeCount(A_MESH, m, MeshF::Vertices);
  if (count <= 0) return -1;
  Transform world, view, diag, toCam;
  GetSubframeMeshTransform(m, frame, &world);
  ViewProjection(frame, &view, &diag);
  XformMul(&toCam, &world, &view);
  Vector scale{1, 1, 1};
  if (scene->GetSafeType(A_MESH, m, MeshF::Scale) == DT_VECTOR)
    scene->Get(DT_VECTOR, &scale, sizeof scale, A_MESH, m, MeshF::Scale);
  // Only a stored 0 hides back faces. A mesh without the field, or with the 1 that
  // PerspNewTrackerMesh writes, has every vertex open to picking.
  const bool cull = scene->GetSafeType(A_MESH, m, MeshF::BackFace) == DT_INT && scene->GetInt(A_MESH, m, MeshF::BackFace) == 0;
  double size = 0;
  if (scene->GetSafeType(A_SCENE, ScnF::PerspMeshVertexSize) == DT_DBL)
    size = scene->GetDouble(A_SCENE, ScnF::PerspMeshVertexSize);
  // In client pixels: a size of 10 gives a radius of 7, and an unset or zero size gives 3.5.
  const double r = size != 0 ? 0.7 * size : 3.5;
  // Read after ViewProjection, which may just have refreshed these sizes.
  const double w = clientWidth, h = clientHeight;
  const auto* verts = static_cast<const Vector*>(scene->GetElemPtr(DT_VECTOR, sizeof(Vector), A_MESH, m, MeshF::Vertices, 0));
  const int faceCount = scene->GetSafeCount(A_MESH, m, MeshF::Faces);
  const auto* faces = faceCount > 0 ? static_cast<const Face*>(scene->GetElemPtr(DT_FACE, sizeof(Face), A_MESH, m, MeshF::Faces, 0))
                                    : nullptr;
  // Camera space with the eye at the origin, so the vector to a face's centre is also the line of
  // sight to it.
  auto camOf = [&](int i) {
    const double p[3] = {verts[i].x * scale.x, verts[i].y * scale.y, verts[i].z * scale.z};
    std::array<double, 3> q;
    for (int j = 0; j < 3; ++j) q[j] = p[0] * toCam.m[j] + p[1] * toCam.m[3 + j] + p[2] * toCam.m[6 + j] + toCam.m[9 + j];
    return q;
  };
  int best = -1;
  double bestDepth = 1e10;
  for (int i = 0; i < count; ++i) {
    const double p[3] = {verts[i].x * scale.x, verts[i].y * scale.y, verts[i].z * scale.z};
    const CamPoint c = ToCamera(toCam, diag, p);
    if (c.d < 0) continue;
    // Undoes the frustum's zoom and offset and turns -1..1 into pixels: x / d of 0.25 at zoom 1 in
    // a view 800 wide gives 499.5. The y offset is added because projected y runs down.
    const double sx = (zoom2D * (c.x / c.d - offset2D[0]) + 1) * w / 2 - 0.5;
    const double sy = (zoom2D * (c.y / c.d + offset2D[1]) + 1) * h / 2 - 0.5;
    const double dx = mouse[0] - sx, dy = mouse[1] - sy;
    // Written as a negated test so that a NaN from a zero depth is rejected too.
    if (!(dx * dx + dy * dy < r * r)) continue;
    if (cull && faces) {
      bool towards = false, away = false;
      // One face turned towards the eye is enough to keep the vertex, so the search stops there.
      for (int k = 0; k < faceCount && !towards; ++k) {
        const Face& fc = faces[k];
        if (fc.v[0] != i && fc.v[1] != i && fc.v[2] != i) continue;
        // Faces that name a missing vertex are skipped before their corners are read.
        if (fc.v[0] < 0 || fc.v[1] < 0 || fc.v[2] < 0 || fc.v[0] >= count || fc.v[1] >= count || fc.v[2] >= count) continue;
        const std::array<double, 3> a = camOf(fc.v[0]), b = camOf(fc.v[1]), e = camOf(fc.v[2]);
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {e[0] - a[0], e[1] - a[1], e[2] - a[2]};
        // Corners that run anticlockwise as seen give a normal towards the eye: with normal (0, 0,
        // 1) and centre (0, 0, -5) the product is -5, so the face counts as towards.
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double g[3] = {(a[0] + b[0] + e[0]) / 3, (a[1] + b[1] + e[1]) / 3, (a[2] + b[2] + e[2]) / 3};
        // The sign of n.g alone decides; the length does not matter.
        if (n[0] * g[0] + n[1] * g[1] + n[2] * g[2] < 0)
          towards = true;
        else
          away = true;
      }
      // A vertex without usable faces has neither flag set and can still be picked.
      if (!towards && away) continue;
    }
    // At equal depth the lower row wins.
    if (c.d < bestDepth) {
      bestDepth = c.d;
      best = i;
    }
  }
  return best;
}
