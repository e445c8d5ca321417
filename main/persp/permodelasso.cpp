/*
 * Keeps a lasso outline during a drag and selects whatever lies inside it, for trackers and for
 * meshes. Both modes share the same path: the press opens an undo step and sets a mark, each move
 * adds a point, goes back to the mark and tests everything afresh, and the release accepts the
 * step. Cursor points and world points are both brought to the same camera plane, so the test
 * itself needs no zoom, pan or window size.
 */
#include "persp/permodelasso.h"

#include <cmath>

#include "persp/perspect.h"
#include "persp/perspsample.h"
#include "core/winding.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"
#include "scene/selection.h"
#include "ui/viewrefresh.h"

namespace {

// Bits of the keyFlags word, the same values as MK_SHIFT and MK_CONTROL.
constexpr int kShiftFlag = 4, kControlFlag = 8;

// Shared press of both modes: an empty lasso, the hold, the selection
// cleared without modifiers, and the mark every move reverts to.
int StartLasso(Perspect* view, int keyFlags, int* selectFlag) {
  QilI* s = view->scene;
  view->lassoPoints.clear();
  // The step is opened before the selection is cleared, so the clearing belongs to the same undo
  // step as the lasso.
  s->Begin(QM_BEGIN_TAG);
  if (!(keyFlags & (kShiftFlag | kControlFlag))) {
    s->DeselectAll();
    SelectThing(s, nullptr);
  }
  *selectFlag = keyFlags & kControlFlag ? 0 : 1;
  // The mark comes after the clearing: each move then goes back to the cleared selection, not to
  // the one before the press.
  s->SetSubStart();
  UpdateAllViews(s, 0);
  return 1;
}

// Adds the cursor's point; true when the outline can hold anything (three
// points or more), which also reverts to the press and closes the outline.
bool GrowLasso(Perspect* view, int x, int y) {
  double p[2];
  LassoPlanePoint(view, x, y, p);
  AddLassoPoint(&view->lassoPoints, p[0], p[1], view->scene->ui.rectangularLasso != 0);
  // The list holds two doubles a point, so 6 means three points. A rectangle gets there sooner,
  // since its second point already makes four corners.
  if (view->lassoPoints.size() < 6) return false;
  // Without this, things that were inside on an earlier move would stay selected after the outline
  // had left them.
  view->scene->RevertToSubStart();
  return true;
}

bool InLasso(Perspect* view, int frame, const double world[3]) {
  double p[2];
  return LassoPlaneOfWorld(view, frame, world, p) && LassoContains(view->lassoPoints, p[0], p[1]);
}

void EndLasso(Perspect* view) {
  view->lassoPoints.clear();
  UpdateAllViews(view->scene, 0);
}

}  // namespace

void LassoPlanePoint(Perspect* view, int x, int y, double out[2]) { LassoPlanePointAt(view, x, y, out); }

void LassoPlanePointAt(Perspect* view, double x, double y, double out[2]) {
  const double t = std::tan(view->ViewFov(view->ViewFrame()) / 2);
  const double w = view->clientWidth > 0 ? view->clientWidth : 1, h = view->clientHeight > 0 ? view->clientHeight : 1;
  const double z = view->zoom2D != 0 ? view->zoom2D : 1;
  // The half pixel puts the point at the pixel's centre: at width 200 without zoom or pan, x =
  // 99.5 gives 0 and x = 0 gives -0.995 * t.
  out[0] = (((x + 0.5) * 2 / w - 1) / z + view->offset2D[0]) * t;
  // Pixel y grows downwards and plane y upwards, hence the minus. The field of view is taken
  // across the width, so the height is scaled by h / w.
  out[1] = (-((y + 0.5) * 2 / h - 1) / z + view->offset2D[1]) * t * h / (w * view->aspectScale);
}

bool LassoPlaneOfWorld(Perspect* view, int frame, const double world[3], double out[2]) {
  Transform toCamera, proj;
  view->ViewProjection(frame, &toCamera, &proj);
  double c[3];
  XformApplyRot(c, world, &toCamera);
  for (int j = 0; j < 3; ++j) c[j] += toCamera.m[9 + j];
  // The camera looks along -z. The negated test also rejects a NaN depth, and a point at depth
  // zero never reaches the division. A point at (2, 1, -4) in camera space lands on (0.5, 0.25).
  if (!(c[2] < 0)) return false;
  out[0] = c[0] / -c[2];
  out[1] = c[1] / -c[2];
  return true;
}

void AddLassoPoint(std::vector<double>* points, double x, double y, bool rectangular) {
  const size_t before = points->size() / 2;
  points->push_back(x);
  points->push_back(y);
  // One point before this one means the second corner has just arrived; four mean a rectangle is
  // being resized. With (0, 0) first and (3, 2) new, the list becomes (0, 0), (0, 2), (3, 2), (3,
  // 0). The first corner stays in front, so the next move can start from it.
  if (!rectangular || (before != 1 && before != 4)) return;
  const double x0 = (*points)[0], y0 = (*points)[1];
  *points = {x0, y0, x0, y, x, y, x, y0};
}

bool LassoContains(const std::vector<double>& points, double x, double y) {
  const int n = static_cast<int>(points.size() / 2);
  if (n < 3) return false;
  // The winding test takes n edges and reads n + 1 points, so a copy gets the first point again at
  // its end and the caller's list stays open for further points.
  std::vector<double> closed(points.begin(), points.begin() + 2 * n);
  closed.push_back(points[0]);
  closed.push_back(points[1]);
  return PolygonWindingNumber(closed.data(), n, x, y) != 0;
}

int SelectPMode::ButtonDown(Perspect* view, int x, int y, int keyFlags) {
  pressX = x, pressY = y;
  return StartLasso(view, keyFlags, &selectFlag);
}

int SelectPMode::Drag(Perspect* view, int x, int y, int) {
  if (!GrowLasso(view, x, y)) return 2;
  QilI* s = view->scene;
  const int frame = view->ViewFrame();
  const int object = s->activeObject.row;
  for (int i = 0, n = s->GetSafeCount(A_OBJ, object, ObjF::Trackers); i < n; ++i) {
    const int t = s->GetInt(A_OBJ, object, ObjF::Trackers, i);
    if (!s->GetInt(A_TRACKER, t, TrkF::Show)) continue;
    Vector solved;
    // Stays false for a tracker without a solved position, which can then be caught only by its
    // lock position.
    bool inside = false;
    if (s->GetWorldPos3D(t, frame, &solved)) {
      const double p[3] = {solved.x, solved.y, solved.z};
      inside = InLasso(view, frame, p);
    }
    // A seed (or a fully locked tracker without a stereo partner) is also
    // where its lock position is drawn.
    const bool seeded = s->GetInt(A_TRACKER, t, TrkF::IsSeed) ||
                        ((s->GetInt(A_TRACKER, t, TrkF::AxisLocks) & 7) == 7 && s->GetInt(A_TRACKER, t, TrkF::Opposite) < 0);
    if (!inside && seeded) {
      double lock[3];
      s->GetWorldLockPos(t, frame, lock);
      inside = InLasso(view, frame, lock);
    }
    // Trackers outside are left alone; the revert in GrowLasso has already given them back their
    // state at the mark.
    if (inside) s->SetSelected(t, selectFlag);
  }
  return 2;
}

int SelectPMode::ButtonUp(Perspect* view, int, int, int) {
  QilI* s = view->scene;
  const char* name = "Clear Selection";
  // An empty outline means that no move came after the press. Nothing is deleted then, even in
  // delete mode.
  if (!view->lassoPoints.empty()) {
    name = "Lasso Selection";
    if (s->ui.deleteTrkMode) {
      // Runs before Accept, so one undo brings back both the trackers and the earlier selection.
      DeleteTrackers(s, nullptr);
      name = "Delete lassoed trackers";
    }
  }
  s->Accept(name);
  EndLasso(view);
  return 1;
}

void SelectPMode::Cancel(Perspect* view) {
  view->lassoPoints.clear();
  view->scene->Cancel();
}

int SelectMeshMode::ButtonDown(Perspect* view, int x, int y, int keyFlags) {
  pressX = x, pressY = y;
  return StartLasso(view, keyFlags, &selectFlag);
}

int SelectMeshMode::Drag(Perspect* view, int x, int y, int) {
  if (!GrowLasso(view, x, y)) return 2;
  QilI* s = view->scene;
  const int frame = view->ViewFrame();
  for (int m = 0, n = s->GetSafeCount(A_MESH); m < n; ++m) {
    if (!s->GetInt(A_MESH, m, MeshF::Show)) continue;
    Vector lo, hi, S{1, 1, 1};
    s->Get(DT_VECTOR, &lo, sizeof lo, A_MESH, m, MeshF::BoxLow);
    s->Get(DT_VECTOR, &hi, sizeof hi, A_MESH, m, MeshF::BoxHigh);
    // A box whose low corner exceeds its high one has no centre to test; NaN bounds fail here as
    // well.
    if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z)) continue;
    // The centre is scaled before the mesh's transform is applied: bounds of -1 and 3 with scale 2
    // give 2 on that axis.
    s->Get(DT_VECTOR, &S, sizeof S, A_MESH, m, MeshF::Scale);
    // Meshes are picked by their box centre, not their vertices.
    const double centre[3] = {(lo.x + hi.x) * 0.5 * S.x, (lo.y + hi.y) * 0.5 * S.y, (lo.z + hi.z) * 0.5 * S.z};
    // Identity to start with, so without the transform hook the scaled centre is used as the world
    // position.
    Transform w{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    if (ThePerspMeshWorldTransform) ThePerspMeshWorldTransform(s, m, frame, &w);
    double p[3];
    XformApplyRot(p, centre, &w);
    for (int j = 0; j < 3; ++j) p[j] += w.m[9 + j];
    if (InLasso(view, frame, p) && ThePerspMeshSelection.setSelected)
      ThePerspMeshSelection.setSelected(s, m, selectFlag != 0);
  }
  return 2;
}

int SelectMeshMode::ButtonUp(Perspect* view, int, int, int) {
  view->scene->Accept(view->lassoPoints.empty() ? "Clear Selection" : "Lasso Selection");
  EndLasso(view);
  return 1;
}

void SelectMeshMode::Cancel(Perspect* view) {
  view->lassoPoints.clear();
  view->scene->Cancel();
}
