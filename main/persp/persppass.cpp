// The drawing passes' shared mechanics (scratch arrays, tagged runs, the
// hand-over to the batch hit test) and two small passes: the extra points
// and the lights with their rays. Each pass draws, or with `picking` set
// builds the same primitives and hit-tests them.
#include <GL/gl.h>

#include <cmath>
#include <memory>

#include "persp/perspect.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/lightsolve.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"

namespace {

constexpr int kColourSelectedMesh = 21, kColourRay = 44, kColourSelectedRay = 45;
constexpr double kDeg = 3.14159265358979323846 / 180;

// The word holds red in its low byte, then green, then blue; the top byte is ignored. The factor
// is 1/255, so a byte of 255 becomes 1.0 and the word 0x0000FF is pure red.
void ColorFromWord(int word) {
  glColor3f((word & 0xFF) * 0.003921569f, ((word >> 8) & 0xFF) * 0.003921569f, ((word >> 16) & 0xFF) * 0.003921569f);
}

int IntOr(QilI* scene, int table, int row, int field, int def) {
  return scene->GetSafeType(table, row, field) == DT_INT ? scene->GetInt(table, row, field) : def;
}

// A missing or wrongly typed field yields the zero vector, so callers need no check of their own.
Vector VectorOr(QilI* scene, int table, int row, int field) {
  Vector v{0, 0, 0};
  if (scene->GetSafeType(table, row, field) == DT_VECTOR) scene->Get(DT_VECTOR, &v, sizeof v, table, row, field);
  return v;
}

// The current selection's kind and code, or (-1, -1).
void SelectionKindCode(QilI* scene, int* kind, int* code) {
  // The item belongs to this function and is deleted on return; only its two numbers leave.
  std::unique_ptr<Thing> item(GetSelectionThing(scene));
  *kind = item ? item->GetKind() : -1;
  *code = item ? item->GetCode() : -1;
}

// A scene value is used as it is, while the preference is relative and gets multiplied by the
// world size. Zero counts as unset: with a preference of 0.01 and a world size of 100, a stored 0
// gives 1.
double SizeOr(QilI* scene, int field, int pref, double worldSize) {
  const double v = scene->GetSafeType(A_SCENE, field) == DT_DBL ? scene->GetDouble(A_SCENE, field) : 0;
  return v != 0 ? v : PrefDouble(pref) * worldSize;
}

}  // namespace

// Use *a and *b only after a true result: an early false leaves them unwritten, a later one may
// leave rows outside the tracker table in them.
bool LightRayTrackers(QilI* scene, int light, int ray, int* a, int* b) {
  // The two lists may differ in length (a file, a script): a ray needs an
  // entry in both, and rows of the tracker table.
  const int firsts = scene->GetSafeCount(A_LIGHT, light, LightF::Trackers);
  const int seconds = scene->GetSafeCount(A_LIGHT, light, LightF::Trackers2);
  if (ray < 0 || ray >= firsts || ray >= seconds) return false;
  *a = scene->GetInt(A_LIGHT, light, LightF::Trackers, ray);
  *b = scene->GetInt(A_LIGHT, light, LightF::Trackers2, ray);
  const int trackers = scene->GetSafeCount(A_TRACKER);
  return *a >= 0 && *b >= 0 && *a < trackers && *b < trackers;
}

void Perspect::ClearScratch() {
  scratchVertices.clear();
  pickTags.clear();
}

// Appends three floats and one tag, so vertex i starts at scratchVertices[3 * i]. Both arrays grow
// together by 3/8, at least 4096 vertices: a full 16384 grows by 6144. Growth can move the
// storage, so take data() only after the last vertex is added.
void Perspect::AddTaggedVertex(const double* p, int tag) {
  const size_t count = pickTags.size();
  if (count == pickTags.capacity()) {
    const size_t grow = 3 * count / 8 > 4096 ? 3 * count / 8 : 4096;
    pickTags.reserve(count + grow);
    scratchVertices.reserve(3 * (count + grow));
  }
  scratchVertices.insert(scratchVertices.end(), {float(p[0]), float(p[1]), float(p[2])});
  pickTags.push_back(tag);
}

// Here `first` and `count` are in vertices, not floats. The batch test takes depthFactor before
// index, unlike this method's own order. Calls share pickRecord, which PickThing resets once
// before its passes.
void Perspect::HitTestScratch(int mode, int first, int count, int kind, int index, double depthFactor, int subIndex) {
  PickScratch s;
  s.view = this;
  HitTestBatch(&s, mode, scratchVertices.data(), first, count, kind, depthFactor, index, subIndex, pickPoint,
               &pickRecord);
  PickScratch::Release(&s);
}

// Splits the scratch vertices into runs of equal neighbouring tags and issues one call per run.
// The tag is a colour word when drawing but the item's row when picking, so the caller must choose
// it by `picking`. Tags 7,7,7,7,9,9 give the runs (0, 4) and (4, 2). With GL_LINES every run needs
// an even length, or its last vertex is dropped.
void Perspect::TaggedRuns(unsigned primitive, int hitMode, int kind) {
  const int n = int(pickTags.size());
  if (!picking && n > 0) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, scratchVertices.data());
  }
  for (int first = 0; first < n;) {
    int end = first + 1;
    while (end < n && pickTags[end] == pickTags[first]) end++;
    if (picking) {
      HitTestScratch(hitMode, first, end - first, kind, pickTags[first], 1, 0);
    } else {
      ColorFromWord(pickTags[first]);
      glDrawArrays(primitive, first, end - first);
    }
    first = end;
  }
  if (!picking && n > 0) glDisableClientState(GL_VERTEX_ARRAY);
}

// Each extra point is a small X built from the view's first two axes, so it faces the viewer. The
// selected point takes the selection colour instead of its own.
void Perspect::DrawExtraPoints() {
  ClearScratch();
  int selKind, selCode;
  SelectionKindCode(scene, &selKind, &selCode);
  const double d = SizeOr(scene, ScnF::PerspTrackerSize, kPrefRelTrackerSize, worldSize);
  const double* X = viewLocation;
  const double* Y = viewLocation + 3;
  for (int h = 0, count = scene->GetSafeCount(A_HELPER); h < count; h++) {
    if (!IntOr(scene, A_HELPER, h, HelpF::Show, 1)) continue;
    const Vector v = VectorOr(scene, A_HELPER, h, HelpF::Pos);
    const double P[3] = {v.x, v.y, v.z};
    // When picking, the tag is the row, so that TaggedRuns can report it as the hit item; a colour
    // here would name the wrong point.
    const int tag = picking ? h
                    : selKind == KIND_EXTRA && selCode == h ? PrefColor(kColourSelectedMesh)
                                                            : IntOr(scene, A_HELPER, h, HelpF::Color, 0);
    // Consecutive pairs are the ends of one diagonal: (1,1) to (-1,-1), then (-1,1) to (1,-1).
    // Reordering them would turn the X into two parallel sides.
    const int signs[4][2] = {{1, 1}, {-1, -1}, {-1, 1}, {1, -1}};  // (Y, X) factors
    for (const auto& s : signs) {
      const double q[3] = {P[0] + d * (s[0] * Y[0] + s[1] * X[0]), P[1] + d * (s[0] * Y[1] + s[1] * X[1]),
                           P[2] + d * (s[0] * Y[2] + s[1] * X[2])};
      AddTaggedVertex(q, tag);
    }
  }
  TaggedRuns(GL_LINES, 1, KIND_EXTRA);
}

// Draws or picks a light as a disc facing the view, plus one two-segment path for each usable
// tracker pair. Disc and rays share the light's row and differ only in the sub-index, -1 for the
// disc and the list index for a ray.
void Perspect::DrawLight(int light, int frame) {
  if (!IntOr(scene, A_LIGHT, light, LightF::Show, 1)) return;
  const int timeMode = IntOr(scene, A_LIGHT, light, LightF::TimeMode, 2);
  Vector p{0, 0, 0};
  // Mode 2 uses the stored position directly. Mode 1 solves with frame -1, other modes with the
  // current frame, and a failed solve falls back to the stored position.
  if (timeMode == 2 || !SolveLightPosition(scene, light, timeMode == 1 ? -1 : frame, &p))
    p = VectorOr(scene, A_LIGHT, light, LightF::FixedPos);
  double P[3] = {p.x, p.y, p.z};
  // A light at infinity is offset by the view's position, so it keeps its place relative to the
  // viewer when the view moves.
  if (IntOr(scene, A_LIGHT, light, LightF::AtInfinity, 0) == 1)
    for (int j = 0; j < 3; j++) P[j] += viewLocation[9 + j];
  int selKind, selCode, u = -1, t = -1;
  SelectionKindCode(scene, &selKind, &selCode);
  if (selKind == KIND_LIGHT) u = CodeRow(selCode), t = CodePart(selCode);
  const double l = SizeOr(scene, ScnF::PerspLightSize, kPrefRelLightSize, worldSize);
  const double* X = viewLocation;
  const double* Y = viewLocation + 3;
  auto rim = [&](double theta, double* out) {
    for (int j = 0; j < 3; j++) out[j] = P[j] + l * (std::cos(theta) * X[j] + std::sin(theta) * Y[j]);
  };
  ClearScratch();
  double a[3], b[3];
  if (picking) {
    // Triangle j spans (j - 1) * 10 to j * 10 degrees, from -10 up to 350, which closes the
    // circle: 36 triangles of 3 vertices make the 108 passed below.
    for (int j = 0; j < 36; j++) {
      rim((j - 1) * 10 * kDeg, a), rim(j * 10 * kDeg, b);
      AddTaggedVertex(a, light), AddTaggedVertex(b, light), AddTaggedVertex(P, light);
    }
    HitTestScratch(kBatchTriangles, 0, 108, KIND_LIGHT, light, 1, -1);
  } else {
    ColorFromWord(PrefColor(u == light && t == -1 ? kColourSelectedRay : kColourRay));
    AddTaggedVertex(P, 0);
    // The 37 rim points run from 5 to 365 degrees, so the last repeats the first and closes the
    // fan; with the centre that makes 38 vertices.
    for (int j = 0; j <= 36; j++) rim((j + 0.5) * 10 * kDeg, a), AddTaggedVertex(a, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, scratchVertices.data());
    glDrawArrays(GL_TRIANGLE_FAN, 0, 38);
    glDisableClientState(GL_VERTEX_ARRAY);
    // Stays open through the ray loop until the glEnd after it. Inside the loop only calls allowed
    // between glBegin and glEnd may be made, such as setting colours and vertices.
    glBegin(GL_LINES);
  }
  for (int i = 0, rays = scene->GetSafeCount(A_LIGHT, light, LightF::Trackers); i < rays; i++) {
    int ta, tb;
    Vector pa, pb;
    // Unusable pairs are skipped without renumbering, so i remains the index in the light's list
    // that the selection code refers to.
    if (!LightRayTrackers(scene, light, i, &ta, &tb)) continue;
    if (!IntOr(scene, A_TRACKER, ta, TrkF::SolveState, 0) || !IntOr(scene, A_TRACKER, tb, TrkF::SolveState, 0)) continue;
    if (!scene->GetWorldPos3D(ta, frame, &pa) || !scene->GetWorldPos3D(tb, frame, &pb)) continue;
    const double A[3] = {pa.x, pa.y, pa.z}, B[3] = {pb.x, pb.y, pb.z};
    if (picking) {
      // Emptied for each ray so that its four vertices start at 0 and are tested under their own
      // sub-index. The path goes from the light to the first tracker and on to the second.
      ClearScratch();
      AddTaggedVertex(P, light), AddTaggedVertex(A, light), AddTaggedVertex(A, light), AddTaggedVertex(B, light);
      HitTestScratch(kBatchSegments, 0, 4, KIND_LIGHT, light, 1, i);
    } else {
      ColorFromWord(PrefColor(u == light && t == i ? kColourSelectedRay : kColourRay));
      glVertex3dv(P), glVertex3dv(A), glVertex3dv(A), glVertex3dv(B);
    }
  }
  if (!picking) glEnd();
}
