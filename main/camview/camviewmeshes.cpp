// The camera view's mesh dispatch (see the header).
#include "camview/camviewmeshes.h"

#include <algorithm>
#include <vector>

#include "camview/camglyph.h"
#include "camview/camview.h"
#include "camview/camwire.h"
#include "camview/camwirehit.h"
#include "camview/contour.h"
#include "camview/fragrender.h"
#include "camview/map3d.h"
#include "camview/meshflat.h"
#include "camview/meshhit.h"
#include "camview/meshsource.h"
#include "camview/solidmeshview.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

constexpr unsigned kShowMeshes = 1u << 0, kSolidMeshes = 1u << 4, kCartoonMeshes = 1u << 21;

// True only when meshes are shown and neither solid nor cartoon is on: the show bit alone passes,
// show plus solid does not.
bool PlainWires(const QilI* s) {
  return (s->viewFlags & (kShowMeshes | kSolidMeshes | kCartoonMeshes)) == kShowMeshes;
}

// The shown meshes, unselected ones first so that selected ones end on top.
std::vector<int> WireOrder(CamView* view, int frame) {
  std::vector<int> order;
  SolidMeshDrawOrder(view->scene, view->objRow, frame, &order);
  // The stable partition keeps the draw order within each group: 4, 7, 2, 9 with 7 selected
  // becomes 4, 2, 9, 7.
  std::stable_partition(order.begin(), order.end(),
                        [&](int mesh) { return !SolidMeshSelected(view->scene, mesh); });
  return order;
}

// Shown moving objects (hosted by a camera, not cameras themselves).
std::vector<int> GlyphObjects(QilI* s) {
  // An object whose Host is its own row is a camera and is passed over.
  std::vector<int> out;
  for (int row = 0; row < s->GetCount(A_OBJ); ++row)
    if (s->GetInt(A_OBJ, row, ObjF::Show) && s->GetInt(A_OBJ, row, ObjF::Host) != row)
      out.push_back(row);
  return out;
}

// The moving objects' glyphs over what the renderer holds; a lone camera
// has none.
void GlyphFrags(QilI* s, int frame, CamView* view, FragRenderer* r) {
  if (s->GetCount(A_OBJ) < 2) return;
  for (int obj : GlyphObjects(s)) DrawObjectGlyphFrags(view, &obj, frame, r);
  r->RenderAll();
}

void DrawWiresSoft(QilI* s, int frame, HDC dc, CamView* view) {
  FragRenderer* r = GetViewFragRendererSized(s, view->clientW, view->clientH);
  if (!r) return;  // no area, or no buffers for it: this frame draws nothing
  r->Clear();
  Map3DCamView map(view);
  for (int mesh : WireOrder(view, frame)) DrawCamMeshWireFrags(s, &mesh, frame, &map, r, 0xFF000000u);
  GlyphFrags(s, frame, view, r);
  FragRenderer::Present(r, dc);
}

// The solid meshes composite themselves; the glyphs go over them.
void DrawSolidSoft(QilI* s, int frame, HDC dc, CamView* view) {
  DrawSolidMeshesSoft(view, dc, frame);
  // Tested again before a renderer is fetched, so a lone camera does not present an empty picture
  // over the meshes.
  if (s->GetCount(A_OBJ) < 2) return;
  FragRenderer* r = GetViewFragRendererSized(s, view->clientW, view->clientH);
  if (!r) return;
  // The meshes are already on the device context, so this second pass must hold nothing but the
  // glyphs.
  r->Clear();
  GlyphFrags(s, frame, view, r);
  FragRenderer::Present(r, dc);
}

}  // namespace

// Chooses one style per paint: solid beats cartoon, and cartoon beats plain wires. The software
// switch picks the renderer for solid and plain meshes, while cartoon contours take the same path
// either way.
void DrawCamViewMeshes(QilI* scene, int frame, HDC dc, CamView* view, void*) {
  if (!scene || !view) return;
  // Nothing to draw: the renderer is left alone.
  if (scene->GetCount(A_MESH) == 0 && scene->GetCount(A_OBJ) == 1) return;
  // The scene's switch, which the "Software mesh render" command toggles.
  const bool software = scene->swRender != 0;
  if (scene->viewFlags & kSolidMeshes) {
    if (software) {
      DrawSolidSoft(scene, frame, dc, view);
      return;
    }
    Map3DCamView map(view);
    for (int mesh : WireOrder(view, frame)) DrawMeshFlatDC(scene, &mesh, frame, dc, &map);
    return;
  }
  if (scene->viewFlags & kCartoonMeshes) {
    Map3DCamView map(view);
    for (int mesh : WireOrder(view, frame)) DrawContourGDI(scene, mesh, frame, dc, &map);
    return;
  }
  // Solid and cartoon are both off by now, so this only asks whether meshes are shown at all.
  if (!PlainWires(scene)) return;
  if (software) {
    DrawWiresSoft(scene, frame, dc, view);
    return;
  }
  Map3DCamView map(view);
  for (int mesh : WireOrder(view, frame)) DrawCamMeshWireDC(scene, &mesh, frame, dc, &map);
}

void DrawCamViewWiresGL(CamView* view, int frame) {
  QilI* s = view->scene;
  if (PlainWires(s))
    for (int mesh : WireOrder(view, frame)) DrawCamMeshWireGL(view, &mesh, frame);
  else if ((s->viewFlags & (kShowMeshes | kSolidMeshes | kCartoonMeshes)) == (kShowMeshes | kCartoonMeshes))
    for (int mesh : WireOrder(view, frame)) DrawContourGL(view, mesh, frame);
  // Outside the mesh branches on purpose of drawing order: glyphs follow the wires or contours,
  // and are drawn even when meshes are hidden or solid.
  for (int obj : GlyphObjects(s)) DrawObjectGlyphGL(view, &obj, frame);
}

// Follows the drawing precedence, so with solid and cartoon both on the solid test decides.
// Returns the mesh row, or -1 when meshes are hidden or nothing is hit.
int PickCamViewMesh(CamView* view, int frame, POINT pt) {
  QilI* s = view->scene;
  if ((s->viewFlags & (kShowMeshes | kSolidMeshes)) == (kShowMeshes | kSolidMeshes))
    return PickSolidMeshInView(view, frame, pt);
  const bool cartoon = (s->viewFlags & (kShowMeshes | kCartoonMeshes)) == (kShowMeshes | kCartoonMeshes);
  if (!cartoon && !PlainWires(s)) return -1;
  std::vector<int> order = WireOrder(view, frame);
  // Turns the two groups round for picking: the drawing order 4, 2, 9, 7 with 7 selected is tested
  // as 7, 4, 2, 9. The first hit wins, so a selected mesh, painted on top, is preferred where
  // wires cross.
  std::stable_partition(order.begin(), order.end(), [&](int mesh) { return SolidMeshSelected(s, mesh); });
  Map3DCamView map(view);
  for (int mesh : order)
    if (cartoon ? HitTestContour(s, mesh, frame, pt, &map) : HitTestCamMeshWire(s, &mesh, frame, pt, &map))
      return mesh;
  return -1;
}

// Tests glyphs in ascending row order, so where two overlap the lower row is returned. Cameras and
// hidden objects cannot be picked, as GlyphObjects leaves them out.
int PickCamViewObject(CamView* view, int frame, POINT pt) {
  for (int obj : GlyphObjects(view->scene))
    if (HitTestObjectGlyph(view, &obj, frame, &pt)) return obj;
  return -1;
}
