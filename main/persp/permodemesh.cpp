/*
 * Edits the vertices of the scene's edit mesh by mouse, inside an undo hold that opens at the
 * press and ends in Accept at the release or Cancel on an abort. The moving mode puts its
 * selection change below a sub-start and reverts to that on each move, so the whole displacement
 * is applied afresh to the positions at the press. The adding mode cancels and reopens the hold on
 * each move and builds the vertex, its extra data and its optional face again. Vertices are stored
 * in mesh coordinates, so both modes convert to world space before they compute.
 */
#include "persp/permodemesh.h"

#include <cmath>

#include "persp/permodecreate.h"
#include "persp/perspect.h"
#include "persp/perspentry.h"
#include "persp/perspmeshops.h"
#include "persp/perspsample.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/timescrub.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kShiftFlag = 4, kControlFlag = 8;

// An index beyond the mesh list gives -1 as well, so callers need only a sign test.
int EditMesh(QilI* s) {
  const int m = s->GetEditMesh();
  return m >= 0 && m < s->GetSafeCount(A_MESH) ? m : -1;
}

void FlushMesh(QilI* s, int mesh) {
  if (ThePerspMeshCacheDrop && mesh >= 0) ThePerspMeshCacheDrop(s, mesh);
}

void MeshWorld(QilI* s, int mesh, int frame, Transform* w) {
  *w = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  if (ThePerspMeshWorldTransform) ThePerspMeshWorldTransform(s, mesh, frame, w);
}

Vector Scale(QilI* s, int mesh) {
  Vector v{1, 1, 1};
  s->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Scale);
  return v;
}

// Scales the stored vertex, rotates it, then adds the translation in m[9..11]. With scale 2, no
// rotation and translation (10, 0, 0), the vertex (1, 0, 0) lands at (12, 0, 0). The caller passes
// the transform so that a loop fetches it once.
Vector WorldOf(QilI* s, int mesh, const Transform& w, int i) {
  Vector v;
  s->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Vertices, i);
  const Vector S = Scale(s, mesh);
  const double p[3] = {v.x * S.x, v.y * S.y, v.z * S.z};
  double o[3];
  XformApplyRot(o, p, &w);
  return Vector{o[0] + w.m[9], o[1] + w.m[10], o[2] + w.m[11]};
}

double Inv(double x) { return x != 0 ? 1 / x : 0; }

void WrapAtEdge(Perspect* view, int keyFlags, int x, int y, int* rx, int* ry) {
  if (view->window) WrapCursorAtScreenEdge(view->window, keyFlags, MAKELPARAM(x, y), rx, ry);
}

}  // namespace

int MoveMshPMode::ButtonDown(Perspect* view, int x, int y, int keyFlags) {
  QilI* s = view->scene;
  mesh = EditMesh(s);
  // Refused before Begin, so no hold is left open.
  if (mesh < 0) return 0;
  pressX = x, pressY = y;
  s->Begin(QM_BEGIN_TAG);
  const int mouse[2] = {x, y};
  const int vertex = view->PickEditMeshVertex(view->ViewFrame(), mouse);
  if (vertex >= 0) {
    const PerspMeshOps& ops = ThePerspMeshOps();
    // A plain press on a vertex replaces the selection, Shift adds to it and Control takes the
    // vertex out. A press that hits no vertex leaves the selection alone, so the drag moves what
    // was already selected.
    if (!(keyFlags & (kShiftFlag | kControlFlag))) {
      if (ops.clearVertexSelection) ops.clearVertexSelection(s, mesh);
      if (ops.clearFaceSelection) ops.clearFaceSelection(s, mesh);
    }
    selectFlag = keyFlags & kControlFlag ? 0 : 1;
    if (ops.setVertexSelected) ops.setVertexSelected(s, mesh, vertex, selectFlag != 0);
  }
  // Each move starts again from the press: the selection change stays.
  s->SetSubStart();
  UpdateAllViews(s, 0);
  return 1;
}

int MoveMshPMode::Drag(Perspect* view, int x, int y, int keyFlags) {
  QilI* s = view->scene;
  // Taken before the wrap below, which may shift the press point for the next move.
  const int dx = x - pressX, dy = y - pressY;
  WrapAtEdge(view, keyFlags, x, y, &pressX, &pressY);
  s->RevertToSubStart();
  // World units per pixel: with worldSize 10 that is 0.002, or 0.0002 while Control is down.
  const double k = 0.0005 * (keyFlags & kControlFlag ? 0.04000000000000001 : 0.4) * view->worldSize;
  Transform grid;
  PerspectGridTransform(view, &grid);
  double m[3];
  // The grid's rows at m[0] and m[3] span its plane and the one at m[6] is its normal. Screen y
  // grows downwards, hence the minus signs. Shift uses only the vertical travel, along the normal.
  for (int j = 0; j < 3; ++j)
    m[j] = keyFlags & kShiftFlag ? -dy * k * grid.m[6 + j] : dx * k * grid.m[j] + -dy * k * grid.m[3 + j];
  const int frame = view->ViewFrame();
  Transform w;
  MeshWorld(s, mesh, frame, &w);
  const PerspMeshOps& ops = ThePerspMeshOps();
  const int n = s->GetSafeCount(A_MESH, mesh, MeshF::SelVertices);
  // After the revert these are the positions at the press, so adding the full displacement does
  // not accumulate over moves.
  for (int i = 0; i < n && ops.setVertexWorldPos; ++i) {
    const int v = s->GetInt(A_MESH, mesh, MeshF::SelVertices, i);
    const Vector p = WorldOf(s, mesh, w, v);
    ops.setVertexWorldPos(s, mesh, v, Vector{p.x + m[0], p.y + m[1], p.z + m[2]}, frame);
  }
  FlushMesh(s, mesh);
  return 2;
}

int MoveMshPMode::ButtonUp(Perspect* view, int, int, int) {
  view->scene->Accept("Move/Select Vertex");
  UpdateAllViews(view->scene, 0);
  return 1;
}

void MoveMshPMode::Cancel(Perspect* view) {
  view->scene->Cancel();
  FlushMesh(view->scene, mesh);
}

int AddVertPMode::ButtonDown(Perspect* view, int x, int y, int keyFlags) {
  QilI* s = view->scene;
  mesh = EditMesh(s);
  if (mesh < 0) return 0;
  pressX = x, pressY = y;
  lastY = y;
  depth = 0;
  s->Begin(QM_BEGIN_TAG);
  // The press already places a vertex, so a click without any movement adds one.
  Drag(view, x, y, keyFlags);
  FlushMesh(s, mesh);
  UpdateAllViews(s, 0);
  return 1;
}

int AddVertPMode::Drag(Perspect* view, int x, int y, int keyFlags) {
  QilI* s = view->scene;
  CreaCreator creator(view);
  // While Shift is down pressX and pressY stay put, which keeps the grid point fixed and changes
  // only the depth.
  if (keyFlags & kShiftFlag) {
    // Lifts the vertex off the grid by the mouse's vertical travel,
    // measured in world units at the cursor.
    const double ppu = creator.PixelsPerUnit(x, y);
    // Moving up 20 pixels at 40 pixels per unit adds 0.5 to the depth. A zero or non-finite scale
    // leaves it unchanged.
    if (ppu > 0 && std::isfinite(ppu)) depth -= (y - lastY) / ppu;
  } else {
    pressX = x, pressY = y;
    int ignored = x;
    WrapAtEdge(view, keyFlags, x, y, &ignored, &pressY);
    depth = 0;
  }
  lastY = y;
  // Every move replaces the vertex the previous one placed.
  s->Cancel();
  s->Begin(QM_BEGIN_TAG);
  Transform at;
  if (!creator.PlaceHit(pressX, pressY, &at)) return 1;  // the ray misses the grid: nothing placed
  // Counted after the Cancel, so n is the same index on each move and the vertex is appended
  // there.
  const int n = s->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  const int frame = view->ViewFrame();
  const Vector p{at.m[9] + depth * at.m[6], at.m[10] + depth * at.m[7], at.m[11] + depth * at.m[8]};
  const PerspMeshOps& ops = ThePerspMeshOps();
  if (!ops.setVertexWorldPos || !ops.setVertexWorldPos(s, mesh, n, p, frame)) return 1;
  Transform w;
  MeshWorld(s, mesh, frame, &w);
  // Normals, texture coordinates and colours are extended only when the mesh already has them, so
  // an array that was empty stays empty.
  if (s->GetSafeCount(A_MESH, mesh, MeshF::Normals) > 0) {
    // The grid normal in mesh coordinates (the inverse of the 3x3, then
    // the scale), left unnormalised.
    Transform r = w, inv;
    r.m[9] = r.m[10] = r.m[11] = 0;
    XformInvert(&inv, &r);
    double g[3];
    XformApplyRot(g, at.m + 6, &inv);
    const Vector S = Scale(s, mesh);
    const Vector normal{g[0] * Inv(S.x), g[1] * Inv(S.y), g[2] * Inv(S.z)};
    s->Set(DT_VECTOR, &normal, sizeof normal, A_MESH, mesh, MeshF::Normals, n);
  }
  if (s->GetSafeCount(A_MESH, mesh, MeshF::TexCoords) > 0) {
    const Point uv{0, 0};
    s->Set(DT_POINT, &uv, sizeof uv, A_MESH, mesh, MeshF::TexCoords, n);
  }
  if (s->GetSafeCount(A_MESH, mesh, MeshF::VertexColors) > 0)
    s->SetInt(kNewVertexColor, A_MESH, mesh, MeshF::VertexColors, n);
  // A triangle needs two earlier vertices: with n = 2 it joins 0, 1 and 2.
  if ((keyFlags & kControlFlag) && n > 1) {
    const Vector a = WorldOf(s, mesh, w, n - 2), b = WorldOf(s, mesh, w, n - 1), c = WorldOf(s, mesh, w, n);
    const double e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    const double fn[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    double eye[3], dir[3];
    creator.Ray(x, y, eye, dir);
    const double mid[3] = {(a.x + b.x + c.x) * 0.3333333333333333, (a.y + b.y + c.y) * 0.3333333333333333,
                           (a.z + b.z + c.z) * 0.3333333333333333};
    // Positive when the eye is on the side the face normal points to. For a (0, 0, 0), b (1, 0,
    // 0), c (0, 1, 0) the normal is (0, 0, 1): an eye at z = 5 gives 5 and keeps the order, one at
    // z = -5 gives -5 and swaps the last two corners.
    const double facing = fn[0] * (eye[0] - mid[0]) + fn[1] * (eye[1] - mid[1]) + fn[2] * (eye[2] - mid[2]);
    Face f{7, {n - 2, n - 1, n}};
    if (facing < 0) f = Face{7, {n - 2, n, n - 1}};
    s->Set(DT_FACE, &f, sizeof f, A_MESH, mesh, MeshF::Faces, s->GetSafeCount(A_MESH, mesh, MeshF::Faces));
  }
  FlushMesh(s, mesh);
  return 2;
}

int AddVertPMode::ButtonUp(Perspect* view, int, int, int) {
  view->scene->Accept("Add Mesh Vertices");
  UpdateAllViews(view->scene, 0);
  return 1;
}

void AddVertPMode::Cancel(Perspect* view) {
  view->scene->Cancel();
  FlushMesh(view->scene, mesh);
}
