// The flexes in the perspective view: each a smooth line strip, the control
// points of the selected unsolved flex and the start and end points as
// view-facing squares. In pick mode a flex's own parts are weighed against
// each other before the flex replaces an earlier hit.
#include <GL/gl.h>

#include <memory>

#include "curves/access/pointspline.h"
#include "persp/perspect.h"
#include "platform/kernel.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"

namespace {

constexpr int kColourPoint = 105, kColourPointSelected = 106, kColourCurve = 107, kColourCurveSelected = 108;
// Stands for "no colour of its own": a flex whose colour field is absent, or holds exactly this
// value, is drawn in the preference colour.
constexpr int kNoColour = 0x818283;
constexpr unsigned kShowFlexes = 1u << 13;

// The type is checked before the read, so a field that is absent or of another type gives the
// default.
int IntOr(QilI* scene, int table, int row, int field, int def) {
  return scene->GetSafeType(table, row, field) == DT_INT ? scene->GetInt(table, row, field) : def;
}

void ColorFromWord(int word) {
  // Red is in the low byte and blue in the third: 0x0080FF gives red 1.0, green about 0.502 and
  // blue 0. Bits above the third byte are ignored.
  glColor3f((word & 0xFF) * 0.003921569f, ((word >> 8) & 0xFF) * 0.003921569f, ((word >> 16) & 0xFF) * 0.003921569f);
}

// Points are row vectors: m[0..2], m[3..5] and m[6..8] are the images of the axes and m[9..11] is
// the translation, so (1, 0, 0) goes to the first axis plus the translation.
Vector Apply(const Transform& m, const Vector& p) {
  return Vector{p.x * m.m[0] + p.y * m.m[3] + p.z * m.m[6] + m.m[9], p.x * m.m[1] + p.y * m.m[4] + p.z * m.m[7] + m.m[10],
                p.x * m.m[2] + p.y * m.m[5] + p.z * m.m[8] + m.m[11]};
}

}  // namespace

// The square reaches factor times up and right to each side of the centre, so its sides are twice
// that long. The sub value goes into the hit: a control point's index, -2 for the start handle or
// -3 for the end handle. Drawing needs the vertex array state that DrawFlexes switches on.
void Perspect::DrawFlexPointSquare(const Vector* c, const Vector* up, const Vector* right, int flex, int sub,
                                   double factor) {
  const double u[3] = {factor * up->x, factor * up->y, factor * up->z};
  const double r[3] = {factor * right->x, factor * right->y, factor * right->z};
  const double C[3] = {c->x, c->y, c->z};
  double corner[4][3];
  for (int j = 0; j < 3; j++) {
    // The corners run round the outline in order, as GL_QUADS needs; the pick branch splits the
    // same square into triangles 0-1-2 and 2-3-0.
    corner[0][j] = C[j] + u[j] + r[j], corner[1][j] = C[j] + u[j] - r[j];
    corner[2][j] = C[j] - u[j] - r[j], corner[3][j] = C[j] - u[j] + r[j];
  }
  // The scratch buffers are shared with the curve, which DrawFlexes has already drawn or tested by
  // the time a square overwrites them.
  ClearScratch();
  if (picking) {
    for (int k : {0, 1, 2, 2, 3, 0}) AddTaggedVertex(corner[k], flex);
    HitTestScratch(kBatchTriangles, 0, 6, KIND_FLEX, flex, 1, sub);
  } else {
    for (const auto& k : corner) AddTaggedVertex(k, 0);
    glVertexPointer(3, GL_FLOAT, 0, scratchVertices.data());
    glDrawArrays(GL_QUADS, 0, 4);
  }
}

void Perspect::DrawFlexes(int frame) {
  if (!(scene->viewFlags & kShowFlexes)) return;
  int g = -1, e = -1;
  {
    std::unique_ptr<Thing> item(GetSelectionThing(scene));
    if (item && item->GetKind() == KIND_FLEX) g = CodeRow(item->GetCode()), e = CodePart(item->GetCode());
  }
  double a = scene->GetSafeType(A_SCENE, ScnF::PerspKeyMarkSize) == DT_DBL ? scene->GetDouble(A_SCENE, ScnF::PerspKeyMarkSize) : 0;
  // A size that is missing or zero in the scene falls back to the preference, which is relative to
  // the world size.
  if (a == 0) a = PrefDouble(kPrefRelKeySize) * worldSize;
  // The view's own right and up axes, scaled to the mark size, are what turn the squares towards
  // the viewer.
  const Vector R{a * viewLocation[0], a * viewLocation[1], a * viewLocation[2]};
  const Vector U{a * viewLocation[3], a * viewLocation[4], a * viewLocation[5]};
  if (!picking) glEnableClientState(GL_VERTEX_ARRAY);
  const PickRecord nothing{0, 0, 0, kPickNothing};
  for (int i = 0, count = scene->GetSafeCount(A_FLEX); i < count; i++) {
    if (!IntOr(scene, A_FLEX, i, FlexF::Shown, 1)) continue;
    PointSpline3 spline;
    scene->GetFlexPoints(i, frame, &spline);
    const int n = spline.Count();
    // The best hit so far is set aside, because pickRecord is reset for each group of this flex's
    // parts; the choice at the end of the loop puts one record back.
    const PickRecord before = pickRecord;
    PickRecord curve = nothing, points = nothing;
    if (n > 0) {
      ClearScratch();
      scratchVertices.reserve(3 * size_t(24 * n + 1)), pickTags.reserve(size_t(24 * n + 1));
      // There are 24 segments for each control point and one closing vertex: 3 points give 73
      // vertices with the parameter running from 0 to 1 in steps of 1/72. The n > 0 test keeps the
      // division from being by zero.
      for (int j = 0; j <= 24 * n; j++) {
        const Vector p = spline.Eval(double(j) / (24 * n));
        const double q[3] = {p.x, p.y, p.z};
        AddTaggedVertex(q, i);
      }
      if (picking) {
        pickRecord = nothing;
        HitTestScratch(kBatchStrip, 0, 24 * n + 1, KIND_FLEX, i, 1, -1);
        curve = pickRecord;
      } else {
        const int own = IntOr(scene, A_FLEX, i, FlexF::Color, kNoColour);
        // Selection wins over the flex's own colour, which wins over the general preference.
        ColorFromWord(i == g ? PrefColor(kColourCurveSelected) : own == kNoColour ? PrefColor(kColourCurve) : own);
        glVertexPointer(3, GL_FLOAT, 0, scratchVertices.data());
        glDrawArrays(GL_LINE_STRIP, 0, 24 * n + 1);
      }
    }
    pickRecord = nothing;
    if (i == g && scene->GetSafeCount(A_FLEX, i, FlexF::SolvedPoints) == 0) {
      for (int j = 0; j < n; j++) {
        const Vector p{spline.p[3 * size_t(j)], spline.p[3 * size_t(j) + 1], spline.p[3 * size_t(j) + 2]};
        if (!picking) ColorFromWord(PrefColor(j == e ? kColourPointSelected : kColourPoint));
        DrawFlexPointSquare(&p, &U, &R, i, j, j == e ? 2 : 1);
      }
      points = pickRecord;
    }
    // The end handles start from an empty record, so that they are weighed as a group apart from
    // the control points.
    pickRecord = nothing;
    const Transform host = scene->GetFlexHostTransform(i, frame);
    const struct {
      int shown, field, sub;
    } ends[] = {{FlexF::ShowStart, FlexF::StartHandle, -2}, {FlexF::ShowEnd, FlexF::EndHandle, -3}};
    for (const auto& end : ends) {
      if (!IntOr(scene, A_FLEX, i, end.shown, 0) || scene->GetSafeType(A_FLEX, i, end.field) != DT_VECTOR) continue;
      Vector local;
      scene->Get(DT_VECTOR, &local, sizeof local, A_FLEX, i, end.field);
      // The handle positions are stored in the host's space, while the curve and its points are
      // already in world space.
      const Vector p = Apply(host, local);
      const bool chosen = i == g && e == end.sub;
      if (!picking) ColorFromWord(PrefColor(chosen ? kColourPointSelected : kColourPoint));
      DrawFlexPointSquare(&p, &U, &R, i, end.sub, chosen ? 2 : 1);
    }
    if (!picking) continue;
    const PickRecord handles = pickRecord;
    // A control point or handle beats the curve even when the curve is nearer, provided it is no
    // deeper than the earlier hit. With the curve at depth 4, a point at 5 and an earlier hit at
    // 6, the point wins; with the earlier hit at 4.5 the point is out and the curve wins. A tie
    // with the earlier hit goes to the flex.
    if (handles.depth < kPickNothing && handles.depth <= points.depth && handles.depth <= before.depth)
      pickRecord = handles;
    else if (points.depth < kPickNothing && points.depth <= before.depth)
      pickRecord = points;
    else if (curve.depth < kPickNothing && curve.depth <= before.depth)
      pickRecord = curve;
    else
      pickRecord = before;
  }
  if (!picking) glDisableClientState(GL_VERTEX_ARRAY);
}

void Perspect::AddFlexPoint(int flex, int frame, POINT point) {
  PointSpline3 spline;
  scene->GetFlexPoints(flex, frame, &spline);
  Transform view;
  ViewProjection(frame, &view, nullptr);
  ProjectParams pixels;
  SetProjectPixels(&pixels, clientWidth, clientHeight, zoom2D, offset2D);
  // The curve sample nearest the point on screen, in front of the eye.
  double best = -1, bestDistance = 0;
  // The samples run from 0.002 to 0.998, so a new point does not land exactly on either end of the
  // curve.
  for (int k = 1; k < 500; k++) {
    const double t = 0.002 * k;
    const Vector p = Apply(view, spline.Eval(t));
    const double depth = p.z;  // the projection's diagonal makes it the distance ahead
    if (!(depth > 0.1 * nearClip)) continue;
    const double dx = pixels.ox + pixels.kx * p.x / depth - point.x, dy = pixels.oy + pixels.ky * p.y / depth - point.y;
    if (best < 0 || dx * dx + dy * dy < bestDistance) best = t, bestDistance = dx * dx + dy * dy;
  }
  if (best < 0 || spline.Count() == 0) {
    MessageBeep(0);
    return;
  }
  // The new point goes in at the first index from 1 up whose parameter is not below the sample's:
  // with parameters 0, 0.5 and 1, a sample at 0.3 gives index 1 and one at 0.7 gives index 2. If
  // there is none it goes after the last point.
  int g = spline.Count() < 2 ? 1 : spline.Count();
  for (int i = 1; i < spline.Count(); i++)
    if (spline.t[size_t(i)] >= best) {
      g = i;
      break;
    }
  Transform host = scene->GetFlexHostTransform(flex, frame), toHost;
  XformInvert(&toHost, &host);
  const int at = scene->InsertSeedPoint(flex, g);  // a locked flex refuses with its report
  if (at < 0) return;
  // The local spline still holds the curve from before the insertion, so the point lies on the old
  // curve; it is taken from world to host space to be stored.
  scene->SetSeedPoint(flex, at, Apply(toHost, spline.Eval(best)));
  // The code packs the flex row above the low 16 bits and the point index into them: flex 2, point
  // 5 is 0x20005. The temporary item is freed on return.
  std::unique_ptr<Thing> item(MakeCheckedThing(scene, KIND_FLEX, flex << 16 | (at & 0xFFFF)));
  if (item) SelectThing(scene, item.get());
}
