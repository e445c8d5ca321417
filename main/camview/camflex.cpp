// Flexes, lights, 2-D curves, roto spline points and script overlay
// segments: drawing and picking (see camflex.h).
#include "camview/camflex.h"
#include "prefs/prefids.h"
#include "scene/lightsolve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "camview/camlayers.h"
#include "camview/camlayers_pvt.h"
#include "camview/splineoutline.h"
#include "camview/camview.h"
#include "camview/map3d.h"
#include "core/spline.h"
#include "core/transform.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/thing.h"

namespace {

// Draws flexes and lights into a layer sink and finds which flex, light, curve or roto spline lies
// under a click. 3-D items reach pixels through Map3D, curves and splines through CamClient, and
// hits are measured in those pixels. Drawing and picking share FlexSamples, EndHandle, LightCentre
// and RayArrow, so a change of shape there moves both the picture and its hit area. For flexes,
// part 0 and up is a control point, -2 the start handle and -3 the other end; the selection uses
// the same codes. No function here sets a scene field.
constexpr int kNoOwnColour = 0x818283;

COLORREF Colour(int index) { return static_cast<COLORREF>(PrefColor(index)); }

POINT Px(const Map3DPixel& p) { return POINT{p.x, p.y}; }

// A flex's control points in world coordinates at the frame: its solved
// points when it has them, else its seed points, carried by its host.
void FlexPoints(QilI* s, int flex, int frame, std::vector<Vector>* out) { *out = s->GetFlexWorldPoints(flex, frame); }

bool Solved(QilI* s, int flex) { return s->GetSafeCount(A_FLEX, flex, FlexF::SolvedPoints) > 0; }

// The 3-D cubic spline through the points sampled at t = k / n, n = 24 per
// point, each sample projected; `visible` tells which project visibly.
void FlexSamples(const std::vector<Vector>& pts, Map3D* map, std::vector<POINT>* px, std::vector<bool>* visible) {
  px->clear();
  visible->clear();
  const int n = static_cast<int>(pts.size());
  // No points leaves both lists empty; callers then get a step count of -1 and their loops do not
  // run.
  if (n == 0) return;
  std::vector<double> x(n), y(3 * n), y2(3 * n), c(n), c2(n);
  for (int i = 0; i < n; ++i) {
    // Knots are spread evenly over 0 to 1, so four points sit at 0, 1/3, 2/3 and 1. A single point
    // takes 0, which avoids dividing by zero.
    x[i] = n > 1 ? static_cast<double>(i) / (n - 1) : 0;
    y[3 * i] = pts[i].x, y[3 * i + 1] = pts[i].y, y[3 * i + 2] = pts[i].z;
  }
  // SplineSetup takes one coordinate at a time, so each is copied out of the interleaved array and
  // its result is woven back in for SplineEval3.
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < n; ++i) c[i] = y[3 * i + k];
    SplineSetup(x.data(), c.data(), n, c2.data());
    for (int i = 0; i < n; ++i) y2[3 * i + k] = c2[i];
  }
  // Four points give 96 steps and 97 samples, both ends included.
  const int steps = 24 * n;
  for (int k = 0; k <= steps; ++k) {
    double p[3];
    SplineEval3(p, x.data(), y.data(), y2.data(), n, static_cast<double>(k) / steps);
    Map3DPixel out;
    // Hidden samples are stored too, which keeps the two lists the same length and lets the picker
    // turn an index back into a spline parameter.
    visible->push_back(map->ProjectPoint(p, &out, nullptr) != 0);
    px->push_back(Px(out));
  }
}

// Both members stay -1 when the current selection is not a flex, so no row matches.
struct FlexSel {
  int flex = -1, part = -1;
};
FlexSel SelectedFlex(QilI* s) {
  const CamSelected sel = CamCurrentSelection(s);
  FlexSel f;
  if (sel.kind == KIND_FLEX) f.flex = sel.flex, f.part = sel.part;
  return f;
}

// The end handle (0 start, 1 the other end) through the host's pose at the
// frame; false when it is not shown or projects nowhere.
bool EndHandle(QilI* s, int flex, int end, int frame, Map3D* map, POINT* out) {
  if (!FieldInt(s, A_FLEX, flex, end == 0 ? FlexF::ShowStart : FlexF::ShowEnd)) return false;
  Vector v{0, 0, 0};
  FieldGet(s, DT_VECTOR, &v, sizeof v, A_FLEX, flex, end == 0 ? FlexF::StartHandle : FlexF::EndHandle);
  const double local[3] = {v.x, v.y, v.z};
  // The handle is stored in the host's own space. XformApplyRot is applied first, and the
  // translation in m[9] to m[11] is added afterwards.
  const Transform host = s->GetFlexHostTransform(flex, frame);
  double p[3];
  XformApplyRot(p, local, &host);
  for (int k = 0; k < 3; ++k) p[k] += host.m[9 + k];
  Map3DPixel px;
  if (!map->ProjectPoint(p, &px, nullptr)) return false;
  *out = Px(px);
  return true;
}

void FlexSquare(CamLayerSink* sink, POINT c, bool selected, int hs) {
  // A selected handle grows by 2 pixels on each side; PickFlexInView widens its hit box by the
  // same 2.
  const int h = selected ? hs + 2 : hs;
  // Outside OpenGL the far edges go one pixel further, as GDI rectangles leave out their right and
  // bottom edges; a half size of 3 then covers 7 pixels.
  if (sink->IsGL())
    sink->FillBox(c.x - h, c.y - h, c.x + h, c.y + h, Colour(selected ? 106 : 105));
  else
    sink->FillBox(c.x - h, c.y - h, c.x + h + 1, c.y + h + 1, Colour(selected ? 106 : 105));
}

// Where a light is drawn; false when it projects nowhere.
bool LightCentre(QilI* s, int light, int frame, Map3D* map, POINT* out) {
  Vector pos{0, 0, 0};
  const int mode = FieldInt(s, A_LIGHT, light, LightF::TimeMode);
  // Time mode 2 always takes the fixed position. Mode 1 solves with frame -1, other modes with the
  // given frame, and a failed solve falls back to the fixed position.
  if (mode == 2 || !SolveLightPosition(s, light, mode == 1 ? -1 : frame, &pos))
    FieldGet(s, DT_VECTOR, &pos, sizeof pos, A_LIGHT, light, LightF::FixedPos);
  const double p[3] = {pos.x, pos.y, pos.z};
  Map3DPixel px;
  // For a light at infinity the vector is a direction, so it is projected without a position.
  const int visible = FieldInt(s, A_LIGHT, light, LightF::AtInfinity) == 1 ? map->ProjectDirection(p, &px)
                                                                        : map->ProjectPoint(p, &px, nullptr);
  *out = Px(px);
  return visible != 0;
}

struct Arrow {
  POINT shaft0, shaft1, tip, c1, c2;
};
// Ray i of the light as an arrow from its first tracker towards its second;
// false unless both trackers exist and are solved.
bool RayArrow(QilI* s, int light, int i, int frame, Map3D* map, Arrow* out) {
  // Callers count the rays by the first tracker list, so the second may be shorter; a ray without
  // a second tracker is refused.
  if (i >= s->GetSafeCount(A_LIGHT, light, LightF::Trackers2)) return false;
  const int ta = FieldInt(s, A_LIGHT, light, LightF::Trackers, 0, i), tb = FieldInt(s, A_LIGHT, light, LightF::Trackers2, 0, i);
  const int n = s->GetCount(A_TRACKER);
  // Row numbers are checked before they index the tracker table below.
  if (ta < 0 || tb < 0 || ta >= n || tb >= n) return false;
  if (!s->GetInt(A_TRACKER, ta, TrkF::SolveState) || !s->GetInt(A_TRACKER, tb, TrkF::SolveState)) return false;
  Vector wa, wb;
  if (!s->GetWorldPos3D(ta, frame, &wa) || !s->GetWorldPos3D(tb, frame, &wb)) return false;
  const double pa[3] = {wa.x, wa.y, wa.z}, pb[3] = {wb.x, wb.y, wb.z};
  Map3DPixel a, b;
  map->ProjectPoint(pa, &a, nullptr);
  map->ProjectPoint(pb, &b, nullptr);
  const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
  // The screen direction scaled to 7 pixels. When both trackers land on the same pixel it is 0,
  // and the head shrinks to a point.
  const long ux = len > 0 ? std::lround(7 * dx / len) : 0, uy = len > 0 ? std::lround(7 * dy / len) : 0;
  // The shaft starts a fifth of the distance behind the first tracker and the head's tip sits 70%
  // along it. With a = (100, 50) and b = (200, 50), the shaft runs from x = 80 to 200, the tip is
  // at (164, 50), and the other two corners are at (157, 57) and (157, 43).
  out->shaft0 = POINT{static_cast<LONG>(a.x - std::lround(0.2 * dx)), static_cast<LONG>(a.y - std::lround(0.2 * dy))};
  out->shaft1 = Px(b);
  const LONG mx = std::lround(0.3 * out->shaft0.x) + std::lround(0.7 * b.x);
  const LONG my = std::lround(0.3 * out->shaft0.y) + std::lround(0.7 * b.y);
  out->tip = POINT{mx, my};
  out->c1 = POINT{static_cast<LONG>(mx - ux - uy), static_cast<LONG>(my + ux - uy)};
  out->c2 = POINT{static_cast<LONG>(mx - ux + uy), static_cast<LONG>(my - ux - uy)};
  return true;
}

bool AtSquare(POINT c, POINT pt, int r) { return std::abs(pt.x - c.x) <= r && std::abs(pt.y - c.y) <= r; }

}  // namespace

void DrawFlexesInView(QilI* s, CamLayerSink* sink, int frame, Map3D* map) {
  // Bit 13 of the view flags shows flexes; PickFlexInView tests the same bit, so hidden flexes
  // cannot be clicked.
  if (!(s->viewFlags & (1u << 13))) return;
  const FlexSel sel = SelectedFlex(s);
  const int hs = PrefInt(kPrefHandleSize);
  std::vector<Vector> pts;
  std::vector<POINT> px, run;
  std::vector<bool> visible;
  for (int f = 0, n = s->GetSafeCount(A_FLEX); f < n; ++f) {
    if (!FieldInt(s, A_FLEX, f, FlexF::Shown)) continue;
    const bool selected = f == sel.flex;
    // A colour counts as the flex's own only if the field holds an integer other than
    // kNoOwnColour. The selection colour overrides it, and colour 107 serves flexes without one.
    const int own = s->GetSafeType(A_FLEX, f, FlexF::Color) == DT_INT ? FieldInt(s, A_FLEX, f, FlexF::Color) : kNoOwnColour;
    const COLORREF colour = selected ? Colour(108) : own != kNoOwnColour ? static_cast<COLORREF>(own) : Colour(107);
    FlexPoints(s, f, frame, &pts);
    FlexSamples(pts, map, &px, &visible);
    // Invisible samples are skipped; the line goes on from the last
    // visible one (the OpenGL strip starts at the first sample regardless).
    run.clear();
    for (size_t k = 0; k < px.size(); ++k)
      if (visible[k] || (k == 0 && sink->IsGL())) run.push_back(px[k]);
    // A line needs two points, so a flex with fewer usable samples draws no curve, though its
    // handles may still appear.
    if (run.size() > 1) sink->Polyline(run.data(), static_cast<int>(run.size()), colour, 0, false);
    // Control points are shown, and can be picked, only on the selected flex and only while it has
    // no solved points.
    if (selected && !Solved(s, f)) {
      for (size_t j = 0; j < pts.size(); ++j) {
        const double p[3] = {pts[j].x, pts[j].y, pts[j].z};
        Map3DPixel c;
        if (map->ProjectPoint(p, &c, nullptr)) FlexSquare(sink, Px(c), sel.part == static_cast<int>(j), hs);
      }
    }
    for (int end = 0; end < 2; ++end) {
      POINT c;
      if (EndHandle(s, f, end, frame, map, &c)) FlexSquare(sink, c, selected && sel.part == (end == 0 ? -2 : -3), hs);
    }
  }
}

void DrawLightInView(QilI* s, int light, int frame, CamLayerSink* sink, Map3D* map) {
  if (!FieldInt(s, A_LIGHT, light, LightF::Show)) return;
  const CamSelected sel = CamCurrentSelection(s);
  const int code = sel.code;
  const bool mine = sel.kind == KIND_LIGHT && CodeRow(code) == light;
  // The part is -1 for the light itself and 0 or more for a ray, so -2 stands for a selection that
  // is not on this light.
  const int selRay = mine ? CodePart(code) : -2;
  POINT c;
  LightCentre(s, light, frame, map, &c);
  const COLORREF ring = Colour(selRay == -1 ? 45 : 44);
  sink->Ellipse(RECT{c.x - 8, c.y - 8, c.x + 9, c.y + 9}, ring);  // radius 8 about the centre
  for (int i = 0, n = s->GetSafeCount(A_LIGHT, light, LightF::Trackers); i < n; ++i) {
    Arrow a;
    // Refused rays are skipped without renumbering, so i still matches the ray number in the
    // selection code.
    if (!RayArrow(s, light, i, frame, map, &a)) continue;
    const COLORREF colour = Colour(mine && selRay == i ? 45 : 44);
    const POINT shaft[2] = {a.shaft0, a.shaft1};
    sink->Polyline(shaft, 2, colour, 0, false);
    const POINT head[4] = {a.tip, a.c1, a.c2, a.tip};
    sink->Polyline(head, 4, colour, 0, false);
  }
}

int PickLightInView(QilI* s, POINT pt, int light, int frame, Map3D* map, int* ray) {
  if (!FieldInt(s, A_LIGHT, light, LightF::Show)) return 0;
  const double w = PrefInt(kPrefHitLineTol);
  POINT c;
  LightCentre(s, light, frame, map, &c);
  const double r2 = static_cast<double>(pt.x - c.x) * (pt.x - c.x) + static_cast<double>(pt.y - c.y) * (pt.y - c.y);
  // Only the ring is hit, not its inside: with a tolerance of 3, distances from 5 to 11 pixels
  // count. Comparing squares saves the root. The ring is tested before the rays and so wins where
  // they overlap; *ray is left alone on a miss.
  if ((8 - w) * (8 - w) <= r2 && r2 <= (8 + w) * (8 + w)) {
    *ray = -1;
    return 1;
  }
  for (int i = 0, n = s->GetSafeCount(A_LIGHT, light, LightF::Trackers); i < n; ++i) {
    Arrow a;
    if (!RayArrow(s, light, i, frame, map, &a)) continue;
    // The shaft and all three sides of the head count, so the arrow can be hit wherever it has a
    // line.
    if (NearSegmentPx(a.shaft0, a.shaft1, pt, w) || NearSegmentPx(a.tip, a.c1, pt, w) ||
        NearSegmentPx(a.c1, a.c2, pt, w) || NearSegmentPx(a.c2, a.tip, pt, w)) {
      *ray = i;
      return 1;
    }
  }
  return 0;
}

bool PickCurveInView(CamView* view, POINT pt, int shot, int frame, CamCurveHit* out) {
  QilI* s = view->scene;
  (void)shot;
  if (!(s->viewFlags & (1u << 14))) return false;
  const CamSelected sel = CamCurrentSelection(s);
  const int selCurve = sel.kind == KIND_CURVE ? sel.curve : -1;
  const int camera = s->GetObjCamera(ObjRef{view->objRow}).row;
  const int r = PrefInt(kPrefHandleSize) + PrefInt(kPrefHandleSlop);
  const double tol = PrefInt(kPrefHitLineTol);
  std::vector<Point> pts, samples;
  for (int c = 0, n = s->GetSafeCount(A_CURVE); c < n; ++c) {
    // Curves belong to a camera, so only those of the camera behind this view's object are
    // candidates.
    if (FieldInt(s, A_CURVE, c, CurveF::Object) != camera || !FieldInt(s, A_CURVE, c, CurveF::Visible)) continue;
    if (!EnabledAt(s, A_CURVE, c, CurveF::Enables, frame)) continue;
    CurvePoints(s, c, frame, &pts);
    // Points can be hit only on the selected curve, and they are tried before its line. Curves are
    // searched in row order and the first hit ends the search, so an earlier curve's line wins
    // over a later curve's point.
    if (c == selCurve) {
      for (int k = 0; k < static_cast<int>(pts.size()); ++k) {
        // A point keyed at this frame has a hit box 2 pixels larger on each side than an unkeyed
        // one.
        if (AtSquare(CamClient(view, pts[k].x, pts[k].y), pt, r + (CurveKeyed(s, c, k, frame) ? 3 : 1))) {
          *out = CamCurveHit{c, k, 0};
          return true;
        }
      }
    }
    SampleCurve(pts, &samples);
    const int steps = static_cast<int>(samples.size()) - 1;
    for (int k = 1; k <= steps; ++k) {
      if (NearSegmentPx(CamClient(view, samples[k - 1].x, samples[k - 1].y), CamClient(view, samples[k].x, samples[k].y), pt, tol)) {
        *out = CamCurveHit{c, kCamCurveWhole, (k - 0.5) / steps};
        return true;
      }
    }
  }
  return false;
}

bool PickFlexInView(QilI* s, POINT pt, int frame, Map3D* map, CamCurveHit* out) {
  if (!(s->viewFlags & (1u << 13))) return false;
  const FlexSel sel = SelectedFlex(s);
  const int r = PrefInt(kPrefHandleSize) + PrefInt(kPrefHandleSlop);
  const double tol = PrefInt(kPrefHitLineTol);
  std::vector<Vector> pts;
  std::vector<POINT> px;
  std::vector<bool> visible;
  for (int f = 0, n = s->GetSafeCount(A_FLEX); f < n; ++f) {
    if (!FieldInt(s, A_FLEX, f, FlexF::Shown)) continue;
    const bool selected = f == sel.flex;
    FlexPoints(s, f, frame, &pts);
    if (selected && !Solved(s, f)) {
      for (int j = 0; j < static_cast<int>(pts.size()); ++j) {
        const double p[3] = {pts[j].x, pts[j].y, pts[j].z};
        Map3DPixel c;
        if (map->ProjectPoint(p, &c, nullptr) && AtSquare(Px(c), pt, r + 1 + (sel.part == j ? 2 : 0))) {
          *out = CamCurveHit{f, j, 0};
          return true;
        }
      }
    }
    FlexSamples(pts, map, &px, &visible);
    const int steps = static_cast<int>(px.size()) - 1;
    for (int k = 1; k <= steps; ++k) {
      // Both ends must be visible, so the stretches that drawing bridges across hidden samples
      // cannot be clicked.
      if (visible[k - 1] && visible[k] && NearSegmentPx(px[k - 1], px[k], pt, tol)) {
        *out = CamCurveHit{f, kCamCurveWhole, (k - 0.5) / steps};
        return true;
      }
    }
    // End handles are tried on every shown flex, selected or not, but after its line, so a click
    // within the line tolerance is reported as the whole flex.
    for (int end = 0; end < 2; ++end) {
      const int part = end == 0 ? -2 : -3;
      POINT c;
      if (EndHandle(s, f, end, frame, map, &c) && AtSquare(c, pt, r + 1 + (selected && sel.part == part ? 2 : 0))) {
        *out = CamCurveHit{f, part, 0};
        return true;
      }
    }
  }
  return false;
}

int PickRotoSplinePoint(CamView* view, POINT pt, int shot, int frame, int* which, double* t) {
  QilI* s = view->scene;
  if (shot < 0 || shot >= s->GetCount(A_SHOT)) return -1;
  const int splines = s->GetSafeCount(A_SPLINE);
  int selected = s->GetInt(A_SCENE, ScnF::SelectedSpline);
  // A selection beyond the spline table counts as none.
  if (selected >= splines) selected = -1;
  const bool onlySelected = (s->viewFlags & (1u << 12)) != 0;
  const int r = PrefInt(kPrefHandleSize) + PrefInt(kPrefHandleSlop);
  const double tol = PrefInt(kPrefHitLineTol);
  int result = -1;
  Tab<Point> outline;
  Tab<double> params;
  for (int k = 0, n = s->GetSafeCount(A_SHOT, shot, ShotF::Splines); k < n; ++k) {
    const int sp = s->GetInt(A_SHOT, shot, ShotF::Splines, k);
    if (sp < 0 || sp >= splines) continue;
    // With bit 12 set only the selected spline is considered, and its Show field is not consulted;
    // otherwise Show decides.
    if (onlySelected ? sp != selected : !FieldInt(s, A_SPLINE, sp, SplF::Show)) continue;
    const double aspect = SplineAspect(s, sp);
    double u = 0, v = 0;
    // Locking removes the points from picking, but the outline can still be hit below.
    if (!FieldInt(s, A_SPLINE, sp, SplF::Lock)) {
      // Vertex 0 is tried first and with a box 2 pixels larger, so it wins where it overlaps
      // others. Dividing u by the aspect gives the x that CamClient expects.
      if (SplineVertexUV(s, sp, 0, frame, &u, &v) && AtSquare(CamClient(view, u / aspect, v), pt, r + 2)) {
        *which = 0;
        return sp;
      }
      // Index 1 is not tested. The loop has no count of its own and ends when SplineVertexUV
      // returns false.
      for (int i = 2; SplineVertexUV(s, sp, i, frame, &u, &v); ++i) {
        if (AtSquare(CamClient(view, u / aspect, v), pt, r)) {
          *which = i;
          return sp;
        }
      }
    }
    // A null t asks for vertices only, which also avoids building the outline.
    if (!t) continue;
    SplineOutline(s, sp, frame, 0.001, &outline, &params);
    for (int i = 1; i < outline.Count(); ++i) {
      const POINT a = CamClient(view, outline[i - 1].x / aspect, outline[i - 1].y);
      const POINT b = CamClient(view, outline[i].x / aspect, outline[i].y);
      if (!NearSegmentPx(a, b, pt, tol)) continue;
      const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
      // The click is projected onto the segment and held within its ends, and the parameter is
      // interpolated by that fraction. From (0, 0) to (10, 0), a click at (4, 1) gives f = 0.4;
      // between parameters 0.2 and 0.3 that is 0.24. A segment of zero length uses its start.
      const double f = len2 > 0 ? std::clamp(((pt.x - a.x) * dx + (pt.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
      result = sp;
      *which = -1;
      *t = params[i - 1] + f * (params[i] - params[i - 1]);
      // Only this outline's search ends. Later splines are still tried: a vertex hit there returns
      // at once, and a later outline hit replaces this one. A caller should therefore read *t only
      // when *which is -1, since a vertex hit can leave an earlier outline's value in it.
      break;
    }
  }
  return result;
}

