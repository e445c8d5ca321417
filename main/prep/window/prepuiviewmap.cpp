// The image view's geometry: its planes and box, the mapping between view
// pixels and the planes, warped outlines, the hit tests of check lines, the
// ROI outline and trackers, and the lasso selection of trackers.
#include "prep/window/prepui.h"

#include <cmath>
#include <cstdlib>

#include "camview/map3d.h"
#include "platform/draw.h"
#include "platform/window.h"
#include "prep/window/checklines.h"
#include "prep/window/prepuiview_pvt.h"
#include "prep/warpmap.h"
#include "core/winding.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/access/linepick.h"

namespace {

// Enough straight pieces for an edge to follow the lens warp's curve. Drawing and hit testing
// share the same points, so what is drawn is what can be grabbed.
constexpr int kPiecesPerEdge = 12;
constexpr int kEndPick = 4;  // pixels either way of a check line's end

// MapPoint flags from plane to plane ([from][to]; -1 none needed).
constexpr int kPadToFinal = MAP_PROJECTIVE;
// MAP_TO_SOURCE turns the direction round: the other flags name the same stages as in the opposite
// mapping.
constexpr int kFinalToPad = MAP_PROJECTIVE | MAP_TO_SOURCE;
constexpr int kSourceToFinal = MAP_PROJECTIVE | MAP_LENS | MAP_PADDING;
constexpr int kSourceToPad = MAP_LENS | MAP_PADDING;
constexpr int kFinalToSource = MAP_TO_SOURCE | MAP_PROJECTIVE | MAP_LENS | MAP_PADDING;
constexpr int kPadToSource = MAP_TO_SOURCE | MAP_LENS | MAP_PADDING;

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
int Rint(double v) { return static_cast<int>(std::nearbyint(v)); }

// to must be the padded or the final plane, the two the view can show. Mapping to the source plane
// is left to FromView, which names its flags itself.
int FlagsBetween(int from, int to) {
  if (from == to) return -1;
  if (to == kPlaneFinal) return from == kPlanePadded ? kPadToFinal : kSourceToFinal;
  return from == kPlaneFinal ? kFinalToPad : kSourceToPad;
}

// A point the warp cannot map is drawn where it is: an unusable map (a
// shot without images) then shows the planes as one.
void MapBetween(const WarpMap* warp, int flags, const double in[2], double out[2]) {
  // The input is copied first and the warp writes to a temporary, so a failed mapping leaves the
  // point unchanged.
  out[0] = in[0], out[1] = in[1];
  if (flags < 0 || !warp) return;
  double m[2];
  if (warp->MapPoint(flags, in, m)) out[0] = m[0], out[1] = m[1];
}

bool Near(POINT a, POINT b, int d) { return std::abs(a.x - b.x) <= d && std::abs(a.y - b.y) <= d; }

// The outline's 48 pieces as view points, 49 in all, the last the first.
void OutlinePoints(PrepUI* ui, const double c0[2], const double c1[2], int plane, POINT out[4 * kPiecesPerEdge + 1]) {
  // The first corner is repeated as a fifth so that edge e always runs from corner e to e + 1.
  const double corners[5][2] = {{c0[0], c0[1]}, {c1[0], c0[1]}, {c1[0], c1[1]}, {c0[0], c1[1]}, {c0[0], c0[1]}};
  int n = 0;
  for (int e = 0; e < 4; ++e)
    for (int k = 0; k < kPiecesPerEdge; ++k) {
      // t stops at 11/12, so each corner is added once, by the edge that starts there. On an edge
      // from -1 to 1, k = 3 gives t 0.25 and the coordinate -0.5.
      const double t = static_cast<double>(k) / kPiecesPerEdge;
      const double x = corners[e][0] + t * (corners[e + 1][0] - corners[e][0]);
      const double y = corners[e][1] + t * (corners[e + 1][1] - corners[e][1]);
      out[n++] = ui->ToView(plane, x, y);
    }
  out[n] = out[0];
}

}  // namespace

// With halve set, a shot whose interlace value is 1 or 2 gets half the frame number, rounded down
// for positive frames: 7 gives 3.
int PrepUI::ViewFrame(int halve) {
  int frame = GetFrame();
  if (halve && shot >= 0 && shot < scene->GetCount(A_SHOT)) {
    const int interlace = scene->GetInt(A_SHOT, shot, ShotF::Interlace);
    if (interlace == 1 || interlace == 2) frame /= 2;
  }
  return frame;
}

// The largest box of the display aspect that fits the view. At aspect 1.6, a client area of 800 by
// 600 gives 800 by 500, and one of 800 by 400 is limited by its height and gives 640 by 400.
SIZE PrepUI::ViewBox() {
  RECT r = viewRect;
  if (view) GetClientRect(view, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // Written as a negated test so that a NaN aspect also falls back to the whole client area.
  if (!(displayAspect > 0) || !std::isfinite(displayAspect)) return SIZE{w, h};
  const int h0 = Rint(w / displayAspect);
  if (h0 > 0 && h < h0) return SIZE{Rint(static_cast<double>(w) * h / h0), h};
  return SIZE{w, h0};
}

// Maps to the shown plane, shrinks by the margin, then takes -1 to 1 onto pixels 0 to box size -
// 1. In a box 641 wide with margin 0.25, x = 1 becomes 0.667 and lands on pixel 533; x = 0 lands
// on 320.
POINT PrepUI::ToView(int plane, double x, double y) {
  const double in[2] = {x, y};
  double p[2];
  MapBetween(warp, FlagsBetween(plane, displayType == 1 ? kPlaneFinal : kPlanePadded), in, p);
  if (margin != 0) p[0] /= 1 + 2 * margin, p[1] /= 1 + 2 * margin;
  const SIZE box = ViewBox();
  return POINT{Rint((p[0] / 2 + 0.5) * (box.cx - 1)), Rint((p[1] / 2 + 0.5) * (box.cy - 1))};
}

// Undoes ToView's steps in reverse order, the margin before the warp, but ends in the source
// plane, where check lines are kept. A box one pixel wide or high gives 0 on that axis instead of
// dividing by zero.
void PrepUI::FromView(POINT pt, double out[2]) {
  const SIZE box = ViewBox();
  double p[2] = {box.cx > 1 ? 2.0 * pt.x / (box.cx - 1) - 1 : 0, box.cy > 1 ? 2.0 * pt.y / (box.cy - 1) - 1 : 0};
  if (margin != 0) p[0] *= 1 + 2 * margin, p[1] *= 1 + 2 * margin;
  MapBetween(warp, displayType == 1 ? kFinalToSource : kPadToSource, p, out);
}

void PrepUI::DrawWarpedRect(HDC dc, const double corner0[2], const double corner1[2], int plane) {
  POINT pts[4 * kPiecesPerEdge + 1];
  OutlinePoints(this, corner0, corner1, plane, pts);
  for (int i = 0; i < 4 * kPiecesPerEdge; ++i) {
    MoveToEx(dc, pts[i].x, pts[i].y, nullptr);
    LineTo(dc, pts[i + 1].x, pts[i + 1].y);
  }
}

// Returns how many pieces pass near the point, so a spot by a joint can count twice; callers only
// test for nonzero.
int PrepUI::HitRoiOutline(POINT p, const double corner0[2], const double corner1[2]) {
  POINT pts[4 * kPiecesPerEdge + 1];
  OutlinePoints(this, corner0, corner1, kPlaneFinal, pts);
  int count = 0;
  for (int i = 0; i < 4 * kPiecesPerEdge; ++i) count += PointNearSegment(pts[i], pts[i + 1], p) ? 1 : 0;
  return count;
}

int PrepUI::HitCheckLine(POINT p, int* code) {
  const Tab<CheckLine>& lines = TheCheckLines.lines;
  for (int i = 0; i < lines.Count(); ++i) {
    const POINT a = ToView(kPlaneSource, lines[i].a[0], lines[i].a[1]);
    const POINT b = ToView(kPlaneSource, lines[i].b[0], lines[i].b[1]);
    int found = -1;
    // Ends come before the body, because an end also lies on the segment and could otherwise not
    // be grabbed by itself.
    if (Near(a, p, kEndPick)) found = 4 * i + 1;
    else if (Near(b, p, kEndPick)) found = 4 * i + 2;
    else if (PointNearSegment(a, b, p)) found = 4 * i;
    if (found >= 0) {
      *code = found;
      return 1;
    }
  }
  return 0;
}

void CollectViewTrackers(PrepUI* ui, int frame, Tab<PrepViewTracker>* selected, Tab<PrepViewTracker>* unselected) {
  // Cleared before the early returns, so a caller reusing its lists never sees old entries.
  selected->Clear();
  unselected->Clear();
  QilI* s = ui->scene;
  if (ui->shot < 0 || ui->shot >= s->GetCount(A_SHOT)) return;
  const int camera = s->GetShotCamera(ui->shot);
  if (camera < 0) return;
  const bool solved = s->GetSafeCount(A_OBJ, camera, ObjF::SolvedPath) > 0;
  Map3DUV uv(s);
  if (solved) {
    ObjRef cam{camera};
    uv.Setup(nullptr, frame, &cam);
  }
  const int n = s->GetSafeCount(A_OBJ, camera, ObjF::Trackers);
  for (int i = 0; i < n; ++i) {
    const int t = s->GetInt(A_OBJ, camera, ObjF::Trackers, i);
    PrepViewTracker tr{t, {0, 0}};
    Vector w;
    const double* at = nullptr;
    double world[3];
    if (solved && s->GetWorldPos3D(t, frame, &w)) {
      world[0] = w.x, world[1] = w.y, world[2] = w.z;
      if (uv.WorldToNormalized(world, tr.pos)) at = tr.pos;
    }
    // Reached also in a solved scene, when the tracker has no 3D position or it does not project;
    // the tracked 2D position then serves if it is valid.
    if (!at && (s->GetPos2D(t, frame, &tr.pos[0], &tr.pos[1]) & kTrkValid)) at = tr.pos;
    if (!at) continue;
    (s->GetInt(A_TRACKER, t, TrkF::Selected) ? selected : unselected)->Add(tr);
  }
}

// Selected trackers are tried first, so where marks overlap the selected one takes the click.
// Returns the tracker's row, or -1.
int PrepUI::HitTracker(POINT p) {
  Tab<PrepViewTracker> sel, unsel;
  CollectViewTrackers(this, GetFrame(), &sel, &unsel);
  const int t = gLineHitTolerance;
  for (const Tab<PrepViewTracker>* list : {&sel, &unsel})
    for (int i = 0; i < list->Count(); ++i) {
      // With tolerance 2 and a mark at x 100, the horizontal bar takes x 94 to 106 and two pixels
      // above and below its centre.
      const POINT m = ToView(kPlanePadded, (*list)[i].pos[0], (*list)[i].pos[1]);
      // The plus sign's two bars, each widened by the tolerance.
      const bool across = m.x - t - 4 <= p.x && p.x < m.x + t + 5 && m.y - t <= p.y && p.y < m.y + t + 1;
      const bool down = m.x - t <= p.x && p.x < m.x + t + 1 && m.y - t - 4 <= p.y && p.y < m.y + t + 5;
      if (across || down) return (*list)[i].row;
    }
  return -1;
}

// The caller must close the lasso by adding its first point again, as LassoStep does. Trackers are
// only selected here, never deselected; LassoStep's revert before each call drops those the lasso
// no longer encloses.
void PrepUI::LassoSelectTrackers() {
  const int n = lassoPoints.Count();
  if (n < 2) return;
  Tab<double> xy;
  xy.SetCount(2 * n);
  for (int i = 0; i < n; ++i) xy[2 * i] = lassoPoints[i].x, xy[2 * i + 1] = lassoPoints[i].y;
  Tab<PrepViewTracker> sel, unsel;
  CollectViewTrackers(this, GetFrame(), &sel, &unsel);
  for (const Tab<PrepViewTracker>* list : {&sel, &unsel})
    for (int i = 0; i < list->Count(); ++i) {
      const POINT m = ToView(kPlanePadded, (*list)[i].pos[0], (*list)[i].pos[1]);
      // n - 1 leaves the closing copy out of the count: a triangle arrives as 4 points and passes
      // 3. Testing for nonzero keeps areas the lasso circles twice in the same direction inside.
      if (PolygonWindingNumber(&xy[0], n - 1, m.x, m.y) != 0) scene->SetSelected((*list)[i].row, 1);
    }
}
