/*
 * Projects a mesh's vertices into a camera's image in one shared pass, which feeds two entry
 * points. One turns the resulting points into a single list node on the mesh and then refreshes
 * the bounds; the other folds them into a box. Only the storing path asks for lens distortion, so
 * where the lens distorts, the box can differ from the stored coordinates.
 */
#include "mesh/meshcameramap.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "camview/map3d.h"
#include "mesh/data/meshgeom.h"
#include "mesh/data/meshrow.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"

namespace {

constexpr double kPi = 3.141592653589793;

// The camera set up once (pose inverse with the mesh's world transform,
// focal factor, aspect, anamorphic distance, lens) and every vertex mapped.
void MapVertices(QilI* s, int mesh, ObjRef* camera, int frame, bool lens, std::vector<Point>* out) {
  Transform world;
  GetMeshWorldTransform(s, mesh, frame, &world);
  Map3DUV map(s);
  map.Setup(&world, frame, camera);
  const int n = s->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  Vector S{1, 1, 1};
  s->Get(DT_VECTOR, &S, sizeof S, A_MESH, mesh, MeshF::Scale);
  const bool distorts = lens && !map.vr && map.engine && map.engine->Distorts();
  out->resize(n);
  for (int i = 0; i < n; ++i) {
    Vector v;
    s->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Vertices, i);
    const double p[3] = {v.x * S.x, v.y * S.y, v.z * S.z};
    double c[3];
    map.ToCamera(p, c);
    Point& uv = (*out)[i];
    if (map.vr) {
      // The view direction is -z: a point straight ahead gives phi = theta = 0 and lands on (0.5,
      // 0.5), one straight up has v = 1.
      const double phi = std::atan2(c[0], -c[2]), theta = std::atan2(c[1], std::sqrt(c[0] * c[0] + c[2] * c[2]));
      uv = Point{(phi + kPi) * 0.15915494309189535, 1 - (1.5707963267948966 - theta) * 0.3183098861837907};
      continue;
    }
    const double depth = -c[2], anamorphicDepth = -c[2] + map.anamorphic;
    // Only exact zeros are caught, to avoid the division; a depth close to zero still gives very
    // large coordinates.
    if (depth == 0 || anamorphicDepth == 0) {
      uv = Point{0, 0};
      continue;
    }
    // With f = 2, a point at c = (1, 0, -2) gets x = 1 and so u = 1. A positive c[1] makes y
    // negative, which raises v above 0.5.
    double x = map.f * c[0] / depth, y = -map.aspect * map.f * c[1] / anamorphicDepth;
    if (distorts) map.engine->Distort(&x, &y, map.f);
    uv = Point{0.5 + 0.5 * x, 0.5 - 0.5 * y};
  }
}

}  // namespace

void ApplyCameraMap(QilI* s, int mesh, ObjRef* camera, int frame) {
  std::vector<Point> uv;
  MapVertices(s, mesh, camera, frame, true, &uv);
  // A mesh without vertices keeps the texture coordinates and bounds it had.
  if (uv.empty()) return;
  // One node for the whole list: one undo record.
  const Point zero{0, 0};
  auto* list = new ListHdr(DT_POINT, &zero, sizeof zero);
  const int n = static_cast<int>(uv.size());
  list->ReserveElems(n);
  list->PadToCount(n);
  for (int i = 0; i < n; ++i) *reinterpret_cast<Point*>(list->Elem(i)) = uv[i];
  s->PutNode(list, A_MESH, mesh, MeshF::TexCoords);
  // Must follow PutNode, so that the bounds come from the new list.
  UpdateMeshTexCoordBounds(s, mesh);
}

void GetCameraMapBounds(QilI* s, int mesh, ObjRef* camera, int frame, double box[4]) {
  std::vector<Point> uv;
  MapVertices(s, mesh, camera, frame, false, &uv);
  // Inverted limits, so the first point replaces all four. Vertices on the camera's plane count as
  // (0, 0) and can stretch the box.
  box[0] = box[1] = 1e30;
  box[2] = box[3] = -1e30;
  for (const Point& p : uv) {
    box[0] = std::min(box[0], p.x), box[1] = std::min(box[1], p.y);
    box[2] = std::max(box[2], p.x), box[3] = std::max(box[3], p.y);
  }
}
