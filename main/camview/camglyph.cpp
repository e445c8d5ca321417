// Moving-object glyphs: see the header.
#include "camview/camglyph.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "camview/camview.h"
#include "camview/fragrender.h"
#include "camview/map3d.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "tracker/access/linepick.h"

namespace {

// Turns an object's pose and its GeoH children into wire glyphs, then draws or picks them.
// ObjectGlyphPlacements decides which glyphs stand where and how large they are. WalkGlyphEdges
// projects each one and passes its visible edges to a callback. The fragment, OpenGL and hit-test
// entry points differ only in that callback, so what can be picked follows the same edges as what
// is drawn.
struct Glyph {
  const double (*vertices)[3];
  int vertexCount;
  const int (*faces)[3];
  int faceCount;
};

// Six corners at distance 0.5 from the centre, plus the centre itself as vertex 6. The faces that
// use vertex 6 add the spokes, which make the wire figure a star and not a bare octahedron.
constexpr double kOcta[7][3] = {{0, 0, 0.5}, {0.5, 0, 0}, {0, 0.5, 0}, {-0.5, 0, 0},
                                {0, -0.5, 0}, {0, 0, -0.5}, {0, 0, 0}};
constexpr int kOctaFaces[16][3] = {{0, 6, 1}, {0, 1, 2}, {0, 2, 6}, {1, 6, 2}, {0, 4, 6}, {0, 3, 4},
                                   {0, 6, 3}, {4, 3, 6}, {1, 6, 4}, {1, 4, 5}, {4, 6, 5}, {1, 5, 6},
                                   {6, 2, 3}, {6, 3, 5}, {6, 5, 2}, {3, 2, 5}};
// The ring's 0.1 and 0.3 are single-precision values widened.
constexpr double kRing = static_cast<double>(0.1f), kRingAt = static_cast<double>(0.3f);
// One unit long on +Z, from the object at the origin to the child at vertex 5. A uniform scale
// equal to the child's distance puts the tip on the child: at distance 10 the ring sits at z = 3
// with radius 1.
constexpr double kBone[6][3] = {{0, 0, 0},      {kRing, 0, kRingAt},  {0, kRing, kRingAt},
                                {-kRing, 0, kRingAt}, {0, -kRing, kRingAt}, {0, 0, 1}};
constexpr int kBoneFaces[8][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1},
                                  {5, 2, 1}, {5, 3, 2}, {5, 4, 3}, {5, 1, 4}};

// The counts are written by hand and must change together with the table sizes; the face entries
// index the vertex table of the same glyph.
Glyph GlyphOf(bool bone) {
  return bone ? Glyph{kBone, 6, kBoneFaces, 8} : Glyph{kOcta, 7, kOctaFaces, 16};
}

void Position(QilI* s, int row, int frame, double out[3]) {
  OldTransformKey key{};
  s->GetObjPose(ObjRef{row}, frame, &key, kPathView);
  // Elements 9 to 11 of a transform hold its translation.
  for (int a = 0; a < 3; ++a) out[a] = key.xform.m[9 + a];
}

double Distance(const double a[3], const double b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

void Cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// A zero-length vector stays as it is.
void Normalise(double v[3]) {
  const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len != 0) v[0] /= len, v[1] /= len, v[2] /= len;
}

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A right-handed frame with `dir` as its Z axis, its X and Y near the
// object's own.
Transform BoneFrame(const Transform& pose, const double dir[3], const double at[3]) {
  const double x[3] = {pose.m[0], pose.m[1], pose.m[2]}, y[3] = {pose.m[3], pose.m[4], pose.m[5]};
  double xs[3], ys[3];
  // The cross product starts from whichever of the object's X and Y is less aligned with dir,
  // because crossing nearly parallel vectors gives no usable direction. With dir equal to a Y of
  // (0, 1, 0), X (1, 0, 0) is used: ys becomes (0, 0, -1) and xs comes back as (1, 0, 0).
  if (std::fabs(Dot(dir, y)) > std::fabs(Dot(dir, x))) {
    Cross(dir, x, ys);
    Normalise(ys);
    Cross(ys, dir, xs);
    Normalise(xs);
  } else {
    Cross(y, dir, xs);
    Normalise(xs);
    Cross(dir, xs, ys);
    Normalise(ys);
  }
  return Transform{{xs[0], xs[1], xs[2], ys[0], ys[1], ys[2], dir[0], dir[1], dir[2], at[0], at[1],
                    at[2]}};
}

bool IsSelectedObject(QilI* s, int object) {
  // The unique_ptr takes ownership of the returned Thing, so it is freed on each return path.
  std::unique_ptr<Thing> item(GetSelectionThing(s));
  if (!item) return false;
  const int kind = item->GetKind();
  return (kind == KIND_OBJECT || kind == KIND_CAMERA) && item->GetObject().row == object;
}

// Projects each placement's glyph and hands every shown edge whose ends are
// both visible to `edge`; stops when it answers true.
template <typename EdgeFn, typename PlacementFn>
void WalkGlyphEdges(CamView* view, const std::vector<GlyphPlacement>& placements, int frame,
                    EdgeFn edge, PlacementFn done) {
  Map3DCamView map(view);
  std::vector<Map3DPixel> px;
  std::vector<int> vis;
  for (const GlyphPlacement& p : placements) {
    const Glyph g = GlyphOf(p.bone);
    ObjRef cam{-1};
    // The placement's transform goes into the projection set-up, so the vertices below are only
    // scaled and stay in the glyph's own space.
    map.Setup(&p.xform, frame, &cam);
    // Both arrays are refilled for each placement, since the two glyphs have different vertex
    // counts and old visibility must not carry over.
    px.assign(g.vertexCount, Map3DPixel{});
    vis.assign(g.vertexCount, 0);
    for (int v = 0; v < g.vertexCount; ++v) {
      const double q[3] = {g.vertices[v][0] * p.scale, g.vertices[v][1] * p.scale,
                           g.vertices[v][2] * p.scale};
      vis[v] = map.ProjectPoint(q, &px[v], nullptr);
    }
    for (int f = 0; f < g.faceCount; ++f)
      for (int e = 0; e < 3; ++e) {
        // The modulo closes the triangle: face {0, 6, 1} gives edges 0-6, 6-1 and 1-0. An edge
        // shared by two faces is handed over twice.
        const int a = g.faces[f][e], b = g.faces[f][(e + 1) % 3];
        // This leaves the whole walk, not just this glyph, and skips `done` for the current
        // placement.
        if (vis[a] && vis[b] && edge(px, a, b)) return;
      }
    done(px);
  }
}

}  // namespace

bool ObjectGlyphPlacements(CamView* view, int object, int frame, std::vector<GlyphPlacement>* out,
                           COLORREF* colour) {
  out->clear();
  QilI* s = view->scene;
  // An object that is its own host gets no glyph. The list is already empty by then, but the
  // colour is not written.
  if (s->GetInt(A_OBJ, object, ObjF::Host) == object) return false;
  OldTransformKey key{};
  s->GetObjPose(ObjRef{object}, frame, &key, kPathView);
  const Transform pose = key.xform;
  const double here[3] = {pose.m[9], pose.m[10], pose.m[11]};
  double size = s->GetDouble(A_SCENE, ScnF::PerspObjectSize);
  // A scene size of 0 means a relative size: the preference times the world size of the view's
  // object, not of the object being drawn.
  if (size == 0)
    size = PrefDouble(PrefId::RelObjsiz) * s->GetDouble(A_OBJ, view->objRow, ObjF::WorldSize);
  std::vector<int> children;
  if (s->GetSafeType(A_OBJ, object, ObjF::GeoHChildren) == DT_LIS) {
    for (int i = 0; i < s->GetCount(A_OBJ, object, ObjF::GeoHChildren); ++i) {
      int64_t uid = 0;
      s->Get(DT_LONG, &uid, 8, A_OBJ, object, ObjF::GeoHChildren, i);
      // A negative row is kept in the list, so the object still counts as having children; the
      // loops below test for it.
      children.push_back(FindRowByRuid(s, uid, A_OBJ, ObjF::UniqueId));
    }
  }
  // This size matters only for children at the object's own position, as bones take their length
  // as scale. An object with a parent uses a fifth of the distance to it, so 10 units give 2. A
  // root uses the mean child distance: 4 and 6 give 5. If that sum is zero, the earlier size
  // stands.
  if (!children.empty()) {
    const int parent = s->GetGeoHParentRow(ObjRef{object});
    if (parent >= 0) {
      double p[3];
      Position(s, parent, frame, p);
      size = 0.2 * Distance(here, p);
    } else {
      double sum = 0;
      for (int row : children) {
        double p[3];
        if (row >= 0) Position(s, row, frame, p);
        sum += row >= 0 ? Distance(here, p) : 0;
      }
      if (sum != 0) size = sum / static_cast<double>(children.size());
    }
  }
  for (int row : children) {
    if (row < 0) continue;  // the GeoH lists are kept consistent; a stale id draws nothing
    double p[3];
    Position(s, row, frame, p);
    const double len = Distance(here, p);
    // A bone of no length has no direction and would divide by zero below, so an octahedron in the
    // object's own pose stands in for it.
    if (len == 0) {
      out->push_back(GlyphPlacement{pose, size, false});
      continue;
    }
    const double dir[3] = {(p[0] - here[0]) / len, (p[1] - here[1]) / len, (p[2] - here[2]) / len};
    out->push_back(GlyphPlacement{BoneFrame(pose, dir, here), len, true});
  }
  if (children.empty()) out->push_back(GlyphPlacement{pose, size, false});
  *colour = IsSelectedObject(s, object) ? static_cast<COLORREF>(PrefColor(17)) & 0xFFFFFF
                                        : static_cast<COLORREF>(s->GetInt(A_OBJ, object, ObjF::Color)) & 0xFFFFFF;
  return true;
}

void DrawObjectGlyphFrags(CamView* view, const int* object, int frame, FragRenderer* r) {
  std::vector<GlyphPlacement> placements;
  COLORREF colour = 0;
  if (!ObjectGlyphPlacements(view, *object, frame, &placements, &colour)) return;
  // COLORREF leaves its top byte clear; setting it makes the line colour opaque.
  const uint32_t c = 0xFF000000u | colour;
  WalkGlyphEdges(
      view, placements, frame,
      [&](const std::vector<Map3DPixel>& px, int a, int b) {
        r->EmitFlatLine(FragFlatVertex{px[a].x, px[a].y}, FragFlatVertex{px[b].x, px[b].y}, c,
                        FRAG_NO_DEPTH, 0);
        return false;
      },
      [](const std::vector<Map3DPixel>&) {});
}

void DrawObjectGlyphGL(CamView* view, const int* object, int frame) {
  std::vector<GlyphPlacement> placements;
  COLORREF colour = 0;
  if (!ObjectGlyphPlacements(view, *object, frame, &placements, &colour)) return;
  // Red is the lowest byte of the colour: 0x00FF8000 becomes red 0, green about 0.5 and blue 1.
  const float rgb[3] = {static_cast<float>(colour & 255) / 255.0f,
                        static_cast<float>(colour >> 8 & 255) / 255.0f,
                        static_cast<float>(colour >> 16 & 255) / 255.0f};
  glColor3fv(rgb);
  glEnableClientState(GL_VERTEX_ARRAY);
  // Index pairs collect for one placement at a time, because they refer to that placement's pixel
  // array, which the walk overwrites for the next one.
  std::vector<GLuint> pairs;
  WalkGlyphEdges(
      view, placements, frame,
      [&](const std::vector<Map3DPixel>&, int a, int b) {
        pairs.push_back(static_cast<GLuint>(a));
        pairs.push_back(static_cast<GLuint>(b));
        return false;
      },
      [&](const std::vector<Map3DPixel>& px) {
        if (!pairs.empty()) {
          // OpenGL reads two ints from the start of each Map3DPixel and strides over the rest, so
          // x and y must remain its first members and stay ints.
          glVertexPointer(2, GL_INT, sizeof(Map3DPixel), px.data());
          glDrawElements(GL_LINES, static_cast<GLsizei>(pairs.size()), GL_UNSIGNED_INT, pairs.data());
        }
        // Without this, the next glyph would draw these indices again with its own vertices.
        pairs.clear();
      });
  glDisableClientState(GL_VERTEX_ARRAY);
}

bool HitTestObjectGlyph(CamView* view, const int* object, int frame, const POINT* point) {
  std::vector<GlyphPlacement> placements;
  COLORREF colour = 0;
  if (!ObjectGlyphPlacements(view, *object, frame, &placements, &colour)) return false;
  bool hit = false;
  WalkGlyphEdges(
      view, placements, frame,
      [&](const std::vector<Map3DPixel>& px, int a, int b) {
        // Each edge overwrites `hit`, so the result survives only because returning true ends the
        // walk at once.
        hit = PointNearSegment(POINT{px[a].x, px[a].y}, POINT{px[b].x, px[b].y}, *point);
        return hit;
      },
      [](const std::vector<Map3DPixel>&) {});
  return hit;
}
