/*
 * Draws the scene's shown meshes into a viewport and finds the mesh under a point. Both jobs go
 * through the meshes twice, split by selection, but in opposite order: drawing leaves the selected
 * ones for last, while the hit test tries them first. The hit test compares the point with each
 * mesh's projected bounding box, not with its faces. The light and vertex picks find nothing, and
 * the lasso helper only reshapes the caller's point list.
 */
#include "ui/viewport_standin.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "camview/fragrender.h"
#include "camview/map3d.h"
#include "mesh/meshgeom.h"
#include "mesh/meshrow.h"
#include "mesh/meshsel.h"
#include "prefs/wfprefs.h"
#include "scene/fields.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "scene/things.h"
#include "ui/map3dvpt.h"
#include "ui/viewport.h"
#include "ui/vptmesh.h"

void DrawSceneMeshes(QilI* scene, int frame, HDC dc, Map3D* map) {
  auto* vpt = dynamic_cast<Map3DVpt*>(map);
  if (!vpt || !vpt->view) return;
  std::vector<int> order;  // unselected meshes first: selected ones end on top
  for (int pass = 0; pass < 2; ++pass)
    for (int m = 0, n = scene->GetCount(A_MESH); m < n; ++m)
      if (scene->GetInt(A_MESH, m, MeshF::Show) == 1 && IsMeshSelected(scene, m) == (pass == 1))
        order.push_back(m);
  if (order.empty()) return;
  if (!(TheWFPrefs && PrefInt(PrefId::SwRender))) {
    for (int m : order) DrawViewportMeshGDI(scene, m, frame, dc, vpt);
    return;
  }
  FragRenderer* r = GetViewFragRendererSized(scene, vpt->view->clientWidth, vpt->view->clientHeight);
  if (!r) return;  // no area, or no buffers for it: this frame draws no meshes
  // One Clear and one Present enclose all the meshes, as clearing between them would wipe those
  // already drawn.
  r->Clear();
  for (int m : order) DrawViewportMeshSoftware(scene, m, frame, vpt, r);
  FragRenderer::Present(r, dc);
}

namespace {

bool BoxSpans(QilI* scene, int mesh, int frame, POINT pt, Map3D* map) {
  double low[3], high[3];
  if (!GetMeshBox(scene, mesh, low, high)) return false;
  Transform world;
  GetMeshWorldTransform(scene, mesh, frame, &world);
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  for (int c = 0; c < 8; ++c) {
    // The bits of c choose the corner: c = 5 (binary 101) takes high x, low y and high z.
    const double p[3] = {c & 1 ? high[0] : low[0], c & 2 ? high[1] : low[1], c & 4 ? high[2] : low[2]};
    double w[3];
    XformApplyRot(w, p, &world);
    for (int i = 0; i < 3; ++i) w[i] += world.m[9 + i];
    Map3DPixel px;
    // One corner that can't be projected makes the whole mesh a miss.
    if (!map->ProjectPoint(w, &px, nullptr)) return false;
    x0 = std::min(x0, px.x);
    y0 = std::min(y0, px.y);
    x1 = std::max(x1, px.x);
    y1 = std::max(y1, px.y);
  }
  return pt.x >= x0 && pt.x <= x1 && pt.y >= y0 && pt.y <= y1;
}

}  // namespace

int HitTestSceneMeshes(QilI* scene, int frame, POINT pt, Map3D* map) {
  const int n = scene->GetCount(A_MESH);
  for (int pass = 0; pass < 2; ++pass)
    for (int m = 0; m < n; ++m) {
      if (!scene->GetInt(A_MESH, m, MeshF::Show)) continue;
      if (IsMeshSelected(scene, m) != (pass == 0)) continue;
      // Within a pass the lowest mesh index wins, however deep the meshes lie.
      if (BoxSpans(scene, m, frame, pt, map)) return m;
    }
  return -1;
}

int ProjectLightToView(QilI*, POINT, int, int, Map3D*) { return -1; }
Thing* PickMeshVertexInView(QilI*, POINT, int, Map3D*) { return nullptr; }

void LassoToRect(QilI* scene, std::vector<POINT>* points) {
  if (!scene->ui.rectangularLasso || points->size() < 2) return;
  // Copies, since the assignment below replaces the points they come from. A drag from (10,20) to
  // (50,60) becomes (10,20), (50,20), (50,60), (10,60).
  const POINT a = points->front(), b = points->back();
  *points = {a, POINT{b.x, a.y}, b, POINT{a.x, b.y}};
}
