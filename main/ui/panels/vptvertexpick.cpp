/*
 * Finds whether a shown vertex of the scene's edit mesh lies under a viewport point.
 * PickMeshVertexInView checks the mesh, reads its transform and scale once, and passes candidate
 * vertices to VertexUnder, which scales, places and projects each one. The first hit ends the
 * search.
 */
#include "ui/panels/vptvertexpick.h"

#include "camview/map3d.h"
#include "core/transform.h"
#include "mesh/data/meshrow.h"
#include "scene/qili.h"
#include "scene/things.h"
#include "scene/types/fields.h"
#include "tracker/access/linepick.h"

namespace {

// Whether vertex v of the mesh (scaled, placed by `world`) lands within the
// tolerance of the point.
bool VertexUnder(QilI* s, int mesh, int v, const Transform& world, const Vector& scale, Map3D* map, POINT pt) {
  Vector p{};
  s->Get(DT_VECTOR, &p, sizeof p, A_MESH, mesh, MeshF::Vertices, v);
  const double local[3] = {p.x * scale.x, p.y * scale.y, p.z * scale.z};
  double w[3];
  // This applies only the matrix part of the transform; the translation is added in the next loop.
  XformApplyRot(w, local, &world);
  for (int k = 0; k < 3; ++k) w[k] += world.m[9 + k];
  Map3DPixel px;
  if (!map->ProjectPoint(w, &px, nullptr)) return false;
  const POINT at{px.x, px.y};
  // A segment with equal ends turns the line test into a distance test around one point, so
  // vertices share the tolerance of lines.
  return PointNearSegment(at, at, pt);
}

}  // namespace

Thing* PickMeshVertexInView(QilI* s, POINT pt, int frame, Map3D* map) {
  const int mesh = s->GetInt(A_SCENE, ScnF::EditMesh);
  if (!map || mesh < 0 || mesh >= s->GetCount(A_MESH) || !s->GetInt(A_MESH, mesh, MeshF::Show)) return nullptr;
  const int vertices = s->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  if (vertices <= 0) return nullptr;
  Transform world;
  GetMeshWorldTransform(s, mesh, frame, &world);
  // Stays at 1 on each axis when the mesh stores no vector scale.
  Vector scale{1, 1, 1};
  if (s->GetSafeType(A_MESH, mesh, MeshF::Scale) == DT_VECTOR)
    s->Get(DT_VECTOR, &scale, sizeof scale, A_MESH, mesh, MeshF::Scale);
  const bool all = s->GetSafeType(A_MESH, mesh, MeshF::ShowVertices) == DT_INT && s->GetInt(A_MESH, mesh, MeshF::ShowVertices);
  const int count = all ? vertices : s->GetSafeCount(A_MESH, mesh, MeshF::SelVertices);
  for (int i = 0; i < count; ++i) {
    const int v = all ? i : s->GetInt(A_MESH, mesh, MeshF::SelVertices, i);
    if (v < 0 || v >= vertices) continue;  // a stale number from an older edit
    if (VertexUnder(s, mesh, v, world, scale, map, pt)) return new MeshThing(s, mesh);
  }
  return nullptr;
}
