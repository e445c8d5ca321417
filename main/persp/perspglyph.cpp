// Camera and object glyphs: a camera as a small movie camera, a moving
// object as an octahedron, flat-shaded at the object's pose for the frame.
// Drawn, or hit-tested as triangles while `picking`; the per-item model
// transform the passes share.
#include <GL/gl.h>

#include <cmath>
#include <memory>

#include "persp/perspect.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"

namespace {

// Walks the scene's objects, skips those that should not show, and puts a sized glyph at the pose
// of each remaining one. One path serves both painting and picking: the `picking` flag selects
// either OpenGL calls or tagged triangles handed to the hit test, with the same pose, size and
// skip rules. Push and pop of the item transform must be paired, and `picking` must not change
// between them, because each mode saves its state in a different place. The scratch vertices are
// shared and refilled for each glyph.
constexpr int kColourSelectedCamObj = 17;  // "3DOd Selected Cam/Obj"
constexpr int kSolverGeoHTrack = 10;

// The camera: body box, lens, and a ten-sided film reel across x; unit size,
// looking along -z.
constexpr float kCameraVertices[37][3] = {
    {-0.25f, -0.25f, 0}, {0.25f, -0.25f, 0}, {-0.25f, 0.25f, 0}, {0.25f, 0.25f, 0},
    {-0.25f, -0.25f, 0.5f}, {0.25f, -0.25f, 0.5f}, {-0.25f, 0.25f, 0.5f}, {0.25f, 0.25f, 0.5f},
    {0, 0, 0},
    {-0.25f, -0.25f, -0.5f}, {0.25f, -0.25f, -0.5f}, {0.25f, 0.25f, -0.5f}, {-0.25f, 0.25f, -0.5f}, {0, 0, -0.5f},
    {0, 0, 0},
    {0.1f, 0.4452f, 0.2469f},
    {0.1f, 0.2603f, 0.3034f}, {0.1f, 0.3289f, 0.4012f}, {0.1f, 0.4418f, 0.4401f}, {0.1f, 0.5561f, 0.4052f},
    {0.1f, 0.6280f, 0.3098f}, {0.1f, 0.6300f, 0.1903f}, {0.1f, 0.5615f, 0.0925f}, {0.1f, 0.4486f, 0.0536f},
    {0.1f, 0.3343f, 0.0885f}, {0.1f, 0.2624f, 0.1839f},
    {-0.1f, 0.2603f, 0.3034f}, {-0.1f, 0.3289f, 0.4012f}, {-0.1f, 0.4418f, 0.4401f}, {-0.1f, 0.5561f, 0.4052f},
    {-0.1f, 0.6280f, 0.3098f}, {-0.1f, 0.6300f, 0.1903f}, {-0.1f, 0.5615f, 0.0925f}, {-0.1f, 0.4486f, 0.0536f},
    {-0.1f, 0.3343f, 0.0885f}, {-0.1f, 0.2624f, 0.1839f},
    {-0.1f, 0.4452f, 0.2469f},
};
// Indices into kCameraVertices. In the reel, 15 and 36 are the hubs, 16 to 25 one rim and 26 to 35
// the other, so k and k + 10 face each other across x. DrawObjectGlyph repeats the sizes 37 and 62
// as literals; change them together.
constexpr unsigned kCameraTriangles[62][3] = {
    {0, 8, 1},    {4, 5, 7},    {7, 6, 4},    {0, 1, 5},    {5, 4, 0},    {1, 3, 7},    {7, 5, 1},    {3, 2, 6},
    {6, 7, 3},    {2, 0, 4},    {4, 6, 2},    {0, 2, 8},    {3, 1, 8},    {3, 8, 2},    {14, 9, 10},  {14, 10, 11},
    {14, 11, 12}, {14, 12, 9},  {9, 13, 10},  {10, 13, 11}, {11, 13, 12}, {12, 13, 9},  {15, 17, 16}, {15, 18, 17},
    {15, 16, 25}, {15, 19, 18}, {15, 20, 19}, {15, 21, 20}, {15, 22, 21}, {15, 23, 22}, {15, 24, 23}, {15, 25, 24},
    {16, 27, 26}, {16, 17, 27}, {17, 28, 27}, {17, 18, 28}, {18, 29, 28}, {18, 19, 29}, {19, 30, 29}, {19, 20, 30},
    {20, 31, 30}, {20, 21, 31}, {21, 32, 31}, {21, 22, 32}, {22, 33, 32}, {22, 23, 33}, {23, 34, 33}, {23, 24, 34},
    {24, 35, 34}, {24, 25, 35}, {25, 26, 35}, {25, 16, 26}, {36, 26, 27}, {36, 35, 26}, {36, 27, 28}, {36, 28, 29},
    {36, 29, 30}, {36, 30, 31}, {36, 31, 32}, {36, 32, 33}, {36, 33, 34}, {36, 34, 35},
};
// The moving object: an octahedron of half-size 0.5 with inner faces
// through its centre (vertex 6).
constexpr float kObjectVertices[7][3] = {{0, 0, 0.5f}, {0.5f, 0, 0}, {0, 0.5f, 0}, {-0.5f, 0, 0},
                                         {0, -0.5f, 0}, {0, 0, -0.5f}, {0, 0, 0}};
// Only four of the eight outer faces are filled: 0-1-2, 0-3-4, 1-4-5 and 3-2-5. The other twelve
// triangles join the centre to the twelve edges, so the open faces appear as pits.
constexpr unsigned kObjectTriangles[16][3] = {{0, 6, 1}, {0, 1, 2}, {0, 2, 6}, {1, 6, 2}, {0, 4, 6}, {0, 3, 4},
                                              {0, 6, 3}, {4, 3, 6}, {1, 6, 4}, {1, 4, 5}, {4, 6, 5}, {1, 5, 6},
                                              {6, 2, 3}, {6, 3, 5}, {6, 5, 2}, {3, 2, 5}};

// Red is the low byte and the factor is 1/255, so 0x0000FF gives pure red at 1.0. Bits above the
// third byte are ignored.
void ColorFromWord(int word) {
  glColor3f((word & 0xFF) * 0.003921569f, ((word >> 8) & 0xFF) * 0.003921569f, ((word >> 16) & 0xFF) * 0.003921569f);
}

int IntOr(QilI* scene, int table, int row, int field, int def) {
  return scene->GetSafeType(table, row, field) == DT_INT ? scene->GetInt(table, row, field) : def;
}

}  // namespace

// The scene's own size is in world units and is used as it is; zero or a missing value means
// unset. The preference is relative: 0.05 in a world of size 200 gives 10.
double PerspGlyphSize(Perspect* view, bool camera) {
  QilI* scene = view->scene;
  const int field = camera ? ScnF::PerspCameraSize : ScnF::PerspObjectSize;
  const double set = scene->GetSafeType(A_SCENE, field) == DT_DBL ? scene->GetDouble(A_SCENE, field) : 0;
  return set != 0 ? set : PrefDouble(camera ? kPrefRelCameraSize : kPrefRelObjectSize) * view->worldSize;
}

// Picking keeps a single saved transform, not a stack, so these calls must not nest while
// `picking` is set.
void Perspect::PushItemTransform(const Transform& xf) {
  if (picking) {
    savedPickXform = pickXform;
    // The product reads the saved copy, so its output does not overwrite one of its own inputs.
    XformMul(&pickXform, &xf, &savedPickXform);
    return;
  }
  const double* m = xf.m;
  // Each row of three in the Transform becomes one OpenGL column, with the translation m[9] to
  // m[11] in the last.
  const float columns[16] = {float(m[0]), float(m[1]), float(m[2]),  0, float(m[3]),  float(m[4]),  float(m[5]),  0,
                             float(m[6]), float(m[7]), float(m[8]),  0, float(m[9]),  float(m[10]), float(m[11]), 1};
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixf(columns);
}

// glPopMatrix works on the current matrix mode, so code between push and pop must leave it at
// GL_MODELVIEW.
void Perspect::PopItemTransform() {
  if (picking)
    pickXform = savedPickXform;
  else
    glPopMatrix();
}

void Perspect::DrawObjectGlyph(int frame, int object) {
  OldTransformKey pose{};
  scene->GetObjPose(ObjRef{object}, frame, &pose, kPathView);
  // An object that is its own host is a camera.
  const bool camera = scene->GetInt(A_OBJ, object, ObjF::Host) == object;
  const double s = PerspGlyphSize(this, camera);
  const double* p = pose.xform.m + 9;
  const double* e = viewLocation + 9;
  const double d[3] = {p[0] - e[0], p[1] - e[1], p[2] - e[2]};
  // Written as a negation so that a NaN size or distance is skipped too. At size 10 an eye 8 away
  // skips the glyph and one 10 away keeps it. Picking obeys the same test, so an undrawn glyph
  // cannot be hit.
  if (!(s <= std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]))) return;  // the eye is inside the glyph
  const float(*vertices)[3] = camera ? kCameraVertices : kObjectVertices;
  const unsigned(*triangles)[3] = camera ? kCameraTriangles : kObjectTriangles;
  const int nv = camera ? 37 : 7, nt = camera ? 62 : 16;
  PushItemTransform(pose.xform);
  scratchVertices.clear();
  if (picking) {
    // Cleared together with the vertices so that tags and vertices both start at zero for this
    // glyph. Picking expands the triangles, giving 186 vertices for a camera and 48 for an object.
    pickTags.clear();
    for (int t = 0; t < nt; t++)
      for (unsigned k : triangles[t]) {
        const double v[3] = {vertices[k][0] * s, vertices[k][1] * s, vertices[k][2] * s};
        AddTaggedVertex(v, object);
      }
    HitTestScratch(kBatchTriangles, 0, 3 * nt, camera ? KIND_CAMERA : KIND_OBJECT, object, 1, 0);
  } else {
    // The selection may be null, and the unique_ptr frees it at the end of this branch.
    std::unique_ptr<Thing> item(GetSelectionThing(scene));
    const bool selected = item && (item->GetKind() == KIND_CAMERA || item->GetKind() == KIND_OBJECT) &&
                          item->GetObject().row == object;
    ColorFromWord(selected ? PrefColor(kColourSelectedCamObj) : IntOr(scene, A_OBJ, object, ObjF::Color, 0));
    // The size goes into the vertices, not the matrix, so it does not scale the normals as well.
    for (int i = 0; i < nv; i++)
      for (int j = 0; j < 3; j++) scratchVertices.push_back(float(vertices[i][j] * s));
    glEnableClientState(GL_VERTEX_ARRAY);
    // OpenGL reads this memory during the draws below, so scratchVertices must not grow or change
    // until they are done.
    glVertexPointer(3, GL_FLOAT, 0, scratchVertices.data());
    // Each triangle has its own draw call because the normal set before it applies to all three
    // corners. Flat shading thus works with shared vertices.
    for (int t = 0; t < nt; t++) {
      const float* a = &scratchVertices[3 * triangles[t][0]];
      const float* b = &scratchVertices[3 * triangles[t][1]];
      const float* c = &scratchVertices[3 * triangles[t][2]];
      const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      // A triangle with no area keeps a zero normal instead of dividing by zero.
      if (l != 0) n[0] /= l, n[1] /= l, n[2] /= l;
      glNormal3fv(n);
      glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, triangles[t]);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
  }
  PopItemTransform();
}

void Perspect::DrawObjectGlyphs(int frame, int rootCamera) {
  for (int j = 0, n = scene->GetSafeCount(A_OBJ); j < n; j++) {
    // An object without a Show field is shown. The rootCamera row is left out, and a negative
    // value leaves out none.
    if (j == rootCamera || !IntOr(scene, A_OBJ, j, ObjF::Show, 1)) continue;
    if (IntOr(scene, A_OBJ, j, ObjF::SolverMode, 0) == kSolverGeoHTrack) continue;
    DrawObjectGlyph(frame, j);
  }
}
