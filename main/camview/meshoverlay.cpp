// Save Sequence's mesh overlay: see the header.
#include "camview/meshoverlay.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "camview/camwire.h"
#include "camview/fragrender.h"
#include "camview/map3d.h"
#include "camview/meshsource.h"
#include "camview/solidmesh.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

constexpr unsigned kSolidMeshes = 1u << 4;

bool Shown(QilI* s, int mesh) {
  return s->GetSafeType(A_MESH, mesh, MeshF::Show) == DT_INT && s->GetInt(A_MESH, mesh, MeshF::Show) == 1;
}

// 255 x opacity, rounded; an opacity that is not a number counts as opaque.
uint32_t CoverageOf(QilI* s, int mesh) {
  const double opacity = SolidMeshOpacity(s, mesh);
  if (std::isnan(opacity)) return 255;
  return static_cast<uint32_t>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
}

}  // namespace

void DrawMeshOverlay(QilI* s, int frame, Map3D* map, FragRenderer* r) {
  const int n = s->GetCount(A_MESH);
  if (s->viewFlags & kSolidMeshes) {
    // One depth-tested picture of every shown mesh, in table order.
    for (int mesh = 0; mesh < n; ++mesh)
      if (Shown(s, mesh)) DrawSolidMeshSoft(s, mesh, frame, map, r, CoverageOf(s, mesh));
    return;
  }
  std::vector<int> order;
  for (int mesh = 0; mesh < n; ++mesh)
    if (Shown(s, mesh)) order.push_back(mesh);
  // Lines take no depth: what comes later lies on top.
  std::stable_partition(order.begin(), order.end(), [&](int mesh) { return !SolidMeshSelected(s, mesh); });
  for (int mesh : order) DrawCamMeshWireFrags(s, &mesh, frame, map, r, CoverageOf(s, mesh) << 24);
}

void RenderMeshOverlay(QilI* s, int shot, int frame, uint8_t* target, int width, int height) {
  if (!s || !target || width <= 0 || height <= 0) return;
  const int camera = s->GetShotCamera(shot);
  if (camera < 0 || shot >= s->shotImages.Count()) return;
  Map3DShotView map(s, camera, 1);
  if (map.vrWidth <= 0 || map.vrHeight <= 0) return;
  map.scale = static_cast<double>(width) / map.vrWidth;  // 2 for the writer's target
  FragRenderer r;
  if (!r.Init(reinterpret_cast<uint32_t*>(target), width, height, width)) return;
  r.Clear();
  DrawMeshOverlay(s, frame, &map, &r);
  r.RenderAll();
}
