// Lasso selection in the camera view (see camlasso.h).
#include "camview/camlasso.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "camview/camlayers_pvt.h"
#include "camview/splineoutline.h"
#include "camview/camview.h"
#include "camview/map3d.h"
#include "camview/camhooks.h"
#include "core/base/globals.h"
#include "platform/keys.h"
#include "core/winding.h"
#include "mesh/data/meshrow.h"
#include "scene/types/fields.h"
#include "scene/camdrag.h"
#include "scene/qili.h"
#include "ui/viewrefresh.h"

namespace {

// Turns the points of a mouse drag into a selection. CamLassoStep extends the path, restores the
// selection held at the press, closes the polygon and passes it to the spline, tracker or mesh
// routine. Each of those tests image positions against the polygon by winding number. Trackers are
// tested in chunks, possibly in parallel, into a flag array, and the selection is changed from it
// afterwards.
constexpr int kRotoPanel = 8;
constexpr int kTrkValidFlag = 0x04;

CamMeshSelect gMeshSelect = nullptr;

// The closed lasso as (x, y) pairs for the winding number.
bool InsideLasso(const Tab<Point>& closed, double u, double v) {
  if (closed.Count() < 2) return false;
  // The closing point repeats the first and is left out of the count. Passing the address of the
  // first x relies on Point being just two adjacent doubles. Any nonzero winding counts as inside,
  // so the drawing direction does not matter.
  return PolygonWindingNumber(&closed[0].x, closed.Count() - 1, u, v) != 0;
}

}  // namespace

namespace {

// `P` has members x and y; `count` and `resize` adapt the list type.
template <class P, class List, class Count, class Resize>
void RectCorners(QilI* scene, List* pts, int rect, Count count, Resize resize) {
  if (rect < 0) rect = scene->ui.rectangularLasso;
  const int n = count(*pts);
  // Two points are a fresh drag; five are the four corners of the last step plus the new mouse
  // point. Other counts are left alone.
  if (rect == 0 || (n != 2 && n != 5)) return;
  // The end points are copied before the list is resized and overwritten. From (1, 1) to (3, 2)
  // the corners become (1, 1), (1, 2), (3, 2), (3, 1).
  const P a = (*pts)[0], b = (*pts)[n - 1];
  resize(pts, 4);
  (*pts)[0] = P{a.x, a.y};
  (*pts)[1] = P{a.x, b.y};
  (*pts)[2] = P{b.x, b.y};
  (*pts)[3] = P{b.x, a.y};
}

}  // namespace

void LassoToRect(QilI* scene, Tab<Point>* pts, int rect) {
  RectCorners<Point>(scene, pts, rect, [](const Tab<Point>& t) { return t.Count(); },
                     [](Tab<Point>* t, int n) { t->SetCount(n); });
}

void LassoToRect(QilI* scene, std::vector<POINT>* pts, int rect) {
  RectCorners<POINT>(scene, pts, rect, [](const std::vector<POINT>& v) { return static_cast<int>(v.size()); },
                     [](std::vector<POINT>* v, int n) { v->resize(static_cast<size_t>(n)); });
}

CamLassoTask::CamLassoTask(QilI* scene, Map3DCamView* map, int object, bool onlyVisible3D, int mouseMode,
                           const Tab<Point>* closedLasso, uint8_t* inside)
    : scene_(scene),
      map_(map),
      object_(object),
      onlyVisible3D_(onlyVisible3D),
      mouseMode_(mouseMode),
      lasso_(closedLasso),
      inside_(inside) {}

bool CamLassoTask::Inside(double u, double v) const { return InsideLasso(*lasso_, u, v); }

void CamLassoTask::Run(int first, int count, int) {
  const int frame = scene_->currentFrame;
  for (int i = first; i < first + count; ++i) {
    // `i` is a position in the object's tracker list and `t` the tracker row it names; the result
    // is stored under `i`.
    const int t = scene_->GetInt(A_OBJ, object_, ObjF::Trackers, i);
    if (t < 0 || t >= scene_->GetCount(A_TRACKER) || !scene_->GetInt(A_TRACKER, t, TrkF::Show)) continue;
    double u = 0, v = 0;
    const bool valid = (scene_->GetPos2D(t, frame, &u, &v) & kTrkValidFlag) != 0;
    // The tests from here on only ever set the flag, so a tracker is taken when any one of its
    // positions is inside: the solved point in Control mode, the valid 2-D position, or the
    // prediction for an unfinished tracker without a valid one.
    if (mouseMode_ == kLassoCtrlMode && !(onlyVisible3D_ && !valid) && scene_->GetInt(A_TRACKER, t, TrkF::SolveState)) {
      Vector w;
      double ndc[2];
      if (scene_->GetWorldPos3D(t, frame, &w)) {
        const double p[3] = {w.x, w.y, w.z};
        if (map_->WorldToNormalized(p, ndc) && Inside(ndc[0], ndc[1])) inside_[i] = 1;
      }
    }
    if (valid && Inside(u, v)) inside_[i] = 1;
    if (!valid && !scene_->IsDone(t) && PredictTrackerPos2D(scene_, t, frame, &u, &v) && Inside(u, v))
      inside_[i] = 1;
  }
}

void LassoTrackers(CamView* view, Map3DCamView* map, int mouseMode, const Tab<Point>& closedLasso) {
  QilI* s = view->scene;
  const int n = s->GetSafeCount(A_OBJ, view->objRow, ObjF::Trackers);
  if (n <= 0) return;
  std::vector<uint8_t> inside(n, 0);
  CamLassoTask task(s, map, view->objRow, (s->trackerViewFlags & (1u << 14)) != 0, mouseMode, &closedLasso,
                    inside.data());
  if (ThePool && ThePool->threads > 1) {
    // Aims at about 16 chunks per thread, rounded up, but never under 32 trackers each. With 4
    // threads, 10000 trackers give chunks of 157, while 1000 would give 16 and are raised to 32.
    const int quantum = std::max(32, (n + 16 * ThePool->threads - 1) / (16 * ThePool->threads));
    ParallelPool::Run(ThePool, &task, 0, n, quantum);
  } else {
    task.Run(0, n, 0);
  }
  // Selecting happens here and not in the task, so the chunks never write to the scene's
  // selection.
  for (int i = 0; i < n; ++i)
    if (inside[i]) s->SetSelected(s->GetInt(A_OBJ, view->objRow, ObjF::Trackers, i), 1);
}

void LassoSplinePoints(QilI* s, const Tab<Point>& closedLasso, int mode) {
  const int sp = s->GetInt(A_SCENE, ScnF::SelectedSpline);
  if (sp < 0 || sp >= s->GetSafeCount(A_SPLINE)) return;
  const double aspect = SplineAspect(s, sp);
  const int points = s->GetSafeCount(A_SPLINEVTX, sp);
  if (points < 3) return;
  if (s->GetSafeType(A_SPLINE, sp, SplF::SelectedPoints) != DT_LIS) {
    const int zero = 0;
    s->NewList(DT_INT, &zero, 4, A_SPLINE, sp, SplF::SelectedPoints);
  }
  for (int i = 2; i < points; ++i) {
    double u = 0, v = 0;
    if (!SplineVertexUV(s, sp, i, s->currentFrame, &u, &v)) continue;
    // Dividing by the aspect brings the spline's horizontal coordinate to the scale of the lasso
    // points.
    const bool inside = InsideLasso(closedLasso, u / aspect, v);
    // Points past the end of the selection list count as unselected.
    const int was = i < s->GetCount(A_SPLINE, sp, SplF::SelectedPoints) ? FieldInt(s, A_SPLINE, sp, SplF::SelectedPoints, 0, i) : 0;
    // A selected point outside the lasso is cleared in mode 0 but keeps its state in modes 1 and
    // 2.
    const int now = mode == 0 ? (inside ? 1 : 0) : mode == 1 ? (inside ? 1 : was) : (inside ? 0 : was);
    if (now != was) s->Set(DT_INT, &now, 4, A_SPLINE, sp, SplF::SelectedPoints, i);
  }
}

void InstallCamMeshSelect(CamMeshSelect select) { gMeshSelect = select; }

void LassoMeshes(CamView* view, Map3DCamView* map, const Tab<Point>& closedLasso) {
  QilI* s = view->scene;
  for (int m = 0, n = s->GetSafeCount(A_MESH); m < n; ++m) {
    if (FieldInt(s, A_MESH, m, MeshF::Show) != 1) continue;
    Vector lo{0, 0, 0}, hi{0, 0, 0}, scale{1, 1, 1};
    FieldGet(s, DT_VECTOR, &lo, sizeof lo, A_MESH, m, MeshF::BoxLow);
    FieldGet(s, DT_VECTOR, &hi, sizeof hi, A_MESH, m, MeshF::BoxHigh);
    // Written as a negation so that a box with NaN bounds is skipped as well as an inverted one.
    if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z)) continue;
    if (s->GetSafeType(A_MESH, m, MeshF::Scale) == DT_VECTOR) FieldGet(s, DT_VECTOR, &scale, sizeof scale, A_MESH, m, MeshF::Scale);
    // The box centre, scaled, where the mesh is drawn: its world transform
    // (a far mesh follows its parent by position only).
    Transform world;
    GetMeshWorldTransform(s, m, s->currentFrame, &world);
    const double c[3] = {(lo.x + hi.x) / 2 * scale.x, (lo.y + hi.y) / 2 * scale.y, (lo.z + hi.z) / 2 * scale.z};
    double p[3];
    // The point is a row vector: the matrix rows are the axes, followed by the translation. A box
    // from (0, 0, 0) to (2, 4, 6) with scale (2, 1, 1) enters as (2, 2, 3).
    for (int k = 0; k < 3; ++k) p[k] = c[0] * world.m[k] + c[1] * world.m[3 + k] + c[2] * world.m[6 + k] + world.m[9 + k];
    double ndc[2];
    if (map->WorldToNormalized(p, ndc) && InsideLasso(closedLasso, ndc[0], ndc[1]) && gMeshSelect) gMeshSelect(s, m);
  }
}

void CamLassoStep(CamView* view, POINT mouse, int* mouseMode, WPARAM keys) {
  QilI* s = view->scene;
  Tab<Point>& lasso = s->camDrag.lassoPts;
  double ndc[2];
  view->ClientToNDC(mouse.x, mouse.y, ndc);
  lasso.Add(Point{ndc[0], ndc[1]});
  LassoToRect(s, &lasso, -1);
  // Fewer than three points enclose no area, so the selection stays untouched until then.
  if (lasso.Count() < 3) return;
  Map3DCamView map(view);
  ObjRef camera{view->objRow};
  map.Setup(nullptr, s->currentFrame, &camera);
  // This has to precede the selecting below, which it would otherwise undo.
  s->RevertToSubStart();
  // The mode is not set back here when Control is released, so it lasts into later steps.
  if (keys & MK_CONTROL) *mouseMode = kLassoCtrlMode;
  const int count = lasso.Count();
  // The polygon is closed only for the tests. The count is restored at the end so that the next
  // mouse point continues the open path; for a rectangle, that makes four corners plus one, the
  // five points LassoToRect expects.
  lasso.Add(lasso[0]);
  const int spline = s->GetInt(A_SCENE, ScnF::SelectedSpline);
  if (s->currentPanel == kRotoPanel && spline >= 0 && spline < s->GetSafeCount(A_SPLINE)) {
    // Control wins over Shift when both are down.
    const int mode = (keys & MK_CONTROL) ? 2 : (keys & MK_SHIFT) ? 1 : 0;
    LassoSplinePoints(s, lasso, mode);
  } else if (s->ui.lassoMeshes == 0) {
    LassoTrackers(view, &map, *mouseMode, lasso);
  } else {
    LassoMeshes(view, &map, lasso);
  }
  lasso.SetCount(count);
  UpdateAllViews(s, 0);
}
