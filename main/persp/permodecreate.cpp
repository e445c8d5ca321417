/*
 * Turns mouse positions in a perspective view into points on the construction grid, and passes the
 * view's mouse events on to the creation hooks in ThePerspMeshOps. Each handler builds its own
 * short-lived CreaCreator, so no placement is kept here between events; the stage of a creation is
 * read from the scene's creationClickCount. Placement rests on one ray per pixel, cut with the
 * grid plane. A hook that is not set is skipped.
 */
#include "persp/permodecreate.h"

#include <cmath>

#include "persp/permodes.h"
#include "persp/perspect.h"
#include "persp/perspentry.h"
#include "persp/perspmeshops.h"
#include "platform/message.h"
#include "scene/qili.h"

void CreaCreator::Ray(int x, int y, double origin[3], double direction[3]) {
  Transform toCamera, proj, camera;
  view->ViewProjection(view->ViewFrame(), &toCamera, &proj);
  XformInvert(&camera, &toCamera);
  const double w = view->clientWidth > 0 ? view->clientWidth : 1, h = view->clientHeight > 0 ? view->clientHeight : 1;
  const double tanHalf = proj.m[0] != 0 ? 1 / proj.m[0] : 1;
  const double aspect = w / h * view->aspectScale;
  const double z = view->zoom2D != 0 ? 1 / view->zoom2D : 1;
  const double u = 2 * x / w - 1, v = 2 * y / h - 1;  // v grows downwards
  // The vertical half extent is the horizontal one divided by the aspect: for 200 by 100 pixels,
  // aspectScale 1 and no pan or zoom, the top edge y = 0 gives tanHalf / 2. The direction is not
  // normalized.
  const double d[3] = {(view->offset2D[0] + u * z) * tanHalf, (view->offset2D[1] - v * z) * tanHalf / aspect, -1};
  XformApplyRot(direction, d, &camera);
  for (int j = 0; j < 3; ++j) origin[j] = camera.m[9 + j];
}

void CreaCreator::PlaceAt(int x, int y, Transform* out) { PlaceHit(x, y, out); }

bool CreaCreator::PlaceHit(int x, int y, Transform* out) {
  PerspectGridTransform(view, out);
  double c[3], d[3];
  Ray(x, y, c, d);
  const double* g = out->m + 6;  // the grid's normal
  const double* o = out->m + 9;
  const double along = d[0] * g[0] + d[1] * g[1] + d[2] * g[2];
  // A ray along the plane makes `along` zero, so s becomes infinite or NaN; the finite test below
  // catches that before anything is written to out.
  const double s = ((o[0] - c[0]) * g[0] + (o[1] - c[1]) * g[1] + (o[2] - c[2]) * g[2]) / along;
  double p[3];
  for (int j = 0; j < 3; ++j) p[j] = c[j] + s * d[j];
  if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
  for (int j = 0; j < 3; ++j) out->m[9 + j] = p[j];
  return s > 0;
}

Vector CreaCreator::PointAt(int x, int y) {
  Transform t;
  PlaceAt(x, y, &t);
  return Vector{t.m[9], t.m[10], t.m[11]};
}

double CreaCreator::PixelsPerUnit(int x, int y) {
  const Vector p = PointAt(x, y);
  Transform toCamera, proj, camera;
  view->ViewProjection(view->ViewFrame(), &toCamera, &proj);
  XformInvert(&camera, &toCamera);
  const double dist = std::hypot(p.x - camera.m[9], p.y - camera.m[10], p.z - camera.m[11]);
  const double w = view->clientWidth, h = view->clientHeight > 0 ? view->clientHeight : 1;
  const double tanHalf = proj.m[0] != 0 ? 1 / proj.m[0] : 1;
  // A point at the eye has no finite scale: one pixel per unit then.
  if (!(dist > 0)) return 1;
  // Reduces to w / (2 * dist * tanHalf): 200 pixels across, tanHalf 1 and a distance of 10 give 10
  // pixels per unit.
  return ((w / h) / tanHalf) / (2 * dist / h);
}

HWND CreaCreator::GetWindow() { return view->window; }

int CreatePMode::ButtonDown(Perspect* view, int x, int y, int keyFlags) {
  QilI* s = view->scene;
  if (s->ui.createType < 0) return 0;
  // Once clicks are counted, a press during a running drag must not start the creation again.
  if (view->dragKind != 0 && s->creationClickCount > 0) return 0;
  const PerspMeshOps& ops = ThePerspMeshOps();
  if (!ops.creationButtonDown) return 0;
  CreaCreator creator(view);
  ops.creationButtonDown(s, &creator, x, y);
  return 1;
}

namespace {

bool TakesPoint(const Perspect* view, int x, int y) {
  return CreationTakesPoint(view->scene->creationClickCount, x, y, view->clientWidth, view->clientHeight);
}

}  // namespace

int CreatePMode::Drag(Perspect* view, int x, int y, int keyFlags) {
  if (!TakesPoint(view, x, y)) return 0;
  const PerspMeshOps& ops = ThePerspMeshOps();
  CreaCreator creator(view);
  if (ops.creationDrag) ops.creationDrag(view->scene, &creator, static_cast<WPARAM>(keyFlags), x, y);
  return 2;
}

int CreatePMode::ButtonUp(Perspect* view, int x, int y, int keyFlags) {
  if (!TakesPoint(view, x, y)) return -1;
  const PerspMeshOps& ops = ThePerspMeshOps();
  CreaCreator creator(view);
  // Without a hook the release reports the creation as finished; -1 would keep the view dragging
  // with nothing to end it.
  if (!ops.creationButtonUp) return 1;
  return ops.creationButtonUp(view->scene, &creator, static_cast<WPARAM>(keyFlags), x, y) ? 1 : -1;
}

void CreatePMode::Cancel(Perspect* view) {
  const PerspMeshOps& ops = ThePerspMeshOps();
  if (ops.creationCancel) ops.creationCancel(view->scene);
}

namespace {

bool IsCreationObject(int id) {
  static constexpr int kFixed[] = {40176, 40177, 40178, 40179, 40180, 40181, 40182,
                                   40604, 40745, 40721, 40219, 40500, 40216, 40217};
  for (int f : kFixed)
    if (f == id) return true;
  // Both ends belong to the range: 56099 passes, 56100 does not.
  return id >= 56000 && id <= 56099;
}

}  // namespace

bool PerspectCreationCommand(Perspect* view, int id) {
  // The name and the 0 are what a default CreatePMode returns from GetName and GetWhich; change
  // them together.
  PerspectMode* create = FindPerspectMode("Create mesh object", 0);
  if (id == 40123) {
    view->ToggleMode(create);
    return true;
  }
  if (!IsCreationObject(id)) return false;
  view->SetMode(create);
  // SendMessage returns only after the main window has handled the command, so the mode is already
  // set when it runs.
  if (view->scene->mainWindow) SendMessage(view->scene->mainWindow, WM_COMMAND, static_cast<WPARAM>(id), 0);
  return true;
}
