#include "ui/panels/vptscenemeshes.h"

#include "camview/fragrender.h"
#include "mesh/data/meshsel.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/panels/map3dvpt.h"
#include "ui/panels/viewport.h"
#include "ui/panels/vptmesh.h"

namespace {

// Shown meshes whose selection is `selected`, in row order.
void AppendPass(QilI* scene, bool selected, std::vector<int>* rows) {
  for (int m = 0, n = scene->GetCount(A_MESH); m < n; ++m)
    if (scene->GetInt(A_MESH, m, MeshF::Show) != 0 && IsMeshSelected(scene, m) == selected) rows->push_back(m);
}

}  // namespace

std::vector<int> VptMeshDrawOrder(QilI* scene) {
  std::vector<int> rows;
  AppendPass(scene, false, &rows);
  AppendPass(scene, true, &rows);
  return rows;
}

void DrawSceneMeshes(QilI* scene, int frame, HDC dc, Map3DVpt* map) {
  if (!map || !map->view) return;
  const std::vector<int> order = VptMeshDrawOrder(scene);
  if (order.empty()) return;
  // The scene's switch, which the "Software mesh render" command toggles.
  if (!scene->swRender) {
    for (int m : order) DrawViewportMeshGDI(scene, m, frame, dc, map);
    return;
  }
  FragRenderer* r = GetViewFragRendererSized(scene, map->view->clientWidth, map->view->clientHeight);
  if (!r) return;  // no area, or no buffers for it: this frame draws no meshes
  r->Clear();
  for (int m : order) DrawViewportMeshSoftware(scene, m, frame, map, r);
  FragRenderer::Present(r, dc);
}

int HitTestSceneMeshes(QilI* scene, int frame, POINT pt, Map3DVpt* map) {
  std::vector<int> order;
  AppendPass(scene, true, &order);
  AppendPass(scene, false, &order);
  for (int m : order)
    if (HitTestViewportMesh(scene, m, frame, pt, map)) return m;
  return -1;
}
