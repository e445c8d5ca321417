// The view's grid kinds: six world planes, a plane facing the view's
// camera, the custom plane shared by every view, and six planes carried by a
// moving object; the commands that choose, fit and apply them.
#include <cmath>
#include <memory>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "persp/cardplane.h"
#include "persp/perspect.h"
#include "phase/interface/applytransform.h"
#include "core/base/win32.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/analytics.h"

namespace {

// Turns the view's grid choice into a transform, and carries out the menu commands that change
// that choice. The state is gridMode, gridPos and gridObject in the view, plus the custom plane in
// the scene. GridTransform derives the plane from these on each call, while GridCommand routes a
// menu id to the code that rewrites them. In each transform the first two rows span the plane, the
// third is its normal and the last three numbers are its origin. Fitting and mesh parenting store
// a finished plane as the custom grid; making the grid the ground instead moves the scene by the
// inverse transform.
constexpr int kCameraGrid = 6, kCustomGrid = 7, kFirstObjectGrid = 8, kLastGridKind = 13;

// Rows R0, R1, R2 of the world kinds 0-5; the object kinds 8-13 carry
// kinds 2, 3, 0, 1, 5, 4.
constexpr double kWorldRows[6][9] = {
    {1, 0, 0, 0, 1, 0, 0, 0, 1},  {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {1, 0, 0, 0, 0, 1, 0, -1, 0},
    {-1, 0, 0, 0, 0, 1, 0, 1, 0}, {0, 1, 0, 0, 0, 1, 1, 0, 0},   {0, -1, 0, 0, 0, 1, -1, 0, 0},
};
constexpr int kObjectGridWorldKind[6] = {2, 3, 0, 1, 5, 4};

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The result is built in a local array, so `out` may be one of the inputs.
void Cross(const double* a, const double* b, double* out) {
  const double r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  out[0] = r[0], out[1] = r[1], out[2] = r[2];
}
// Returns false and leaves the vector untouched when its length is zero, NaN or infinite, so
// callers can fall back on what they had.
bool Normalise(double v[3]) {
  const double l = std::sqrt(Dot(v, v));
  if (!(l > 0) || !std::isfinite(l)) return false;
  v[0] /= l, v[1] /= l, v[2] /= l;
  return true;
}
bool Finite(const Transform& t) {
  for (double v : t.m)
    if (!std::isfinite(v)) return false;
  return true;
}

// A world kind's transform, with `offset` along its normal axis.
Transform WorldKind(int kind, double offset) {
  Transform t{};
  std::copy(kWorldRows[kind], kWorldRows[kind] + 9, t.m);
  // The offset runs along the positive world axis, not along the normal: kind 2 with offset 5 has
  // its origin at (0, 5, 0) although its normal is (0, -1, 0).
  const int axis = kind < 2 ? 2 : kind < 4 ? 1 : 0;
  t.m[9 + axis] = offset;
  return t;
}

int IntOr(QilI* scene, int table, int row, int field, int def) {
  return scene->GetSafeType(table, row, field) == DT_INT ? scene->GetInt(table, row, field) : def;
}

void Usage(const char* operation) { Analytics::Event(&TheAnalytics, "PerspectMenu", "Operation", operation); }

// The world points of an edit mesh's vertices at the frame.
void MeshWorldPoints(Perspect* view, int mesh, int frame, const std::vector<int>& vertices, std::vector<double>* out) {
  QilI* scene = view->scene;
  const int count = scene->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  Transform world;
  view->GetSubframeMeshTransform(mesh, frame, &world);
  Vector scale{1, 1, 1};
  if (scene->GetSafeType(A_MESH, mesh, MeshF::Scale) == DT_VECTOR)
    scene->Get(DT_VECTOR, &scale, sizeof scale, A_MESH, mesh, MeshF::Scale);
  for (int i : vertices) {
    // Indices outside the vertex table are dropped, so the caller may get fewer points than it
    // asked for and must count the result.
    if (i < 0 || i >= count) continue;
    Vector v;
    scene->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Vertices, i);
    // Scale applies in the mesh's own axes, so it comes before the rotation and translation.
    const double p[3] = {v.x * scale.x, v.y * scale.y, v.z * scale.z};
    for (int j = 0; j < 3; ++j) out->push_back(p[0] * world.m[j] + p[1] * world.m[3 + j] + p[2] * world.m[6 + j] + world.m[9 + j]);
  }
}

}  // namespace

// Lets code outside the class, and DrawGrid, reach the transform through a plain function.
void PerspectGridTransform(Perspect* view, Transform* out) { view->GridTransform(out); }

void Perspect::GridTransform(Transform* out) {
  int kind = gridMode;
  if (kind < 0 || kind > kLastGridKind) {
    // A settings file may hold any value: it must not stop every paint.
    static bool logged = false;
    // The static flag limits this to one message per run, across all views. Only the local kind is
    // replaced; gridMode keeps its value.
    if (!logged && TheErrorLog) ErrorLog::Log(TheErrorLog, "Perspective view: an unknown grid kind is shown as the floor");
    logged = true;
    kind = 0;
  }
  if (kind < kCameraGrid) {
    *out = WorldKind(kind, gridPos);
  } else if (kind == kCameraGrid) {
    std::copy(viewLocation, viewLocation + 12, out->m);
    // Moves the plane away from the eye, against the third view axis: an eye at (0, 0, 10) with
    // axis (0, 0, 1) and gridPos 4 puts the origin at (0, 0, 6).
    for (int j = 0; j < 3; j++) out->m[9 + j] -= gridPos * viewLocation[6 + j];
  } else if (kind == kCustomGrid) {
    // The custom plane carries its own origin, so gridPos has no effect here.
    std::copy(scene->ui.customGrid, scene->ui.customGrid + 12, out->m);
  } else {
    *out = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    const int objects = scene->GetSafeCount(A_OBJ);
    // The parent is checked on each call because its row may have gone since it was chosen.
    // Without a valid moving object the grid is the identity plane; a row that hosts itself is a
    // camera and does not qualify.
    if (gridObject < 0 || gridObject >= objects || scene->GetInt(A_OBJ, gridObject, ObjF::Host) == gridObject) return;
    // The rendered frame, so that a preview movie's frames carry the grid.
    OldTransformKey pose{};
    scene->GetObjPose(ObjRef{gridObject}, drawFrame >= 0 ? drawFrame : ViewFrame(), &pose, kPathSolvedElseSeed);
    // The offset is applied in the object's axes before its pose, so the plane keeps its distance
    // as the object moves. Kind 12 uses world kind 5.
    const Transform local = WorldKind(kObjectGridWorldKind[kind - kFirstObjectGrid], gridPos);
    XformMul(out, &local, &pose.xform);
  }
}

// A selected mesh takes priority and is only a snapshot: its plane at the current frame is stored
// as the custom grid and does not follow later motion. A moving object is remembered by row
// instead, so its grid follows its pose.
void Perspect::SetObjectGrid(int kind) {
  std::unique_ptr<Thing> item(GetSelectionThing(scene));
  if (item && item->GetKind() == KIND_MESH) {
    Transform world;
    GetSubframeMeshTransform(item->GetMesh(), scene->currentFrame, &world);
    Transform local = WorldKind(kObjectGridWorldKind[kind - kFirstObjectGrid], 0), custom;
    XformMul(&custom, &local, &world);
    // The custom grid is shared, so other views showing it change as well.
    std::copy(custom.m, custom.m + 12, scene->ui.customGrid);
    gridMode = kCustomGrid, gridObject = -1, gridPos = 0;
  } else if (scene->activeObject.row < 0 || scene->activeObject.row >= scene->GetSafeCount(A_OBJ) ||
             scene->GetInt(A_OBJ, scene->activeObject.row, ObjF::Host) == scene->activeObject.row) {
    ThePerspMessageBox(window,
                       "This grid type requires one mesh to be selected or a moving-object to be active in the main "
                       "user interface to be the parent.",
                       "Perspective window", 0);
    return;
  } else {
    gridMode = kind, gridPos = 0, gridObject = scene->activeObject.row;
  }
}

// Collects world points, then acts on their number: three or more define a whole plane, one moves
// the origin, two turn the grid within its plane, and none changes nothing. The edit mesh's
// selection comes first; selected solved trackers are used when it yields no points.
void Perspect::FitCustomGrid() {
  const int frame = ViewFrame();
  std::vector<double> points;
  const int edit = EditMesh();
  if (edit >= 0) {
    std::vector<int> vertices;
    // Exactly one selected face supplies its three corners; any other count uses the selected
    // vertices.
    if (scene->GetSafeCount(A_MESH, edit, MeshF::SelFaces) == 1) {
      const int f = scene->GetInt(A_MESH, edit, MeshF::SelFaces, 0);
      if (f >= 0 && f < scene->GetSafeCount(A_MESH, edit, MeshF::Faces)) {
        Face face;
        scene->Get(DT_FACE, &face, sizeof face, A_MESH, edit, MeshF::Faces, f);
        vertices.assign(face.v, face.v + 3);
      }
    } else {
      for (int k = 0, n = scene->GetSafeCount(A_MESH, edit, MeshF::SelVertices); k < n; k++)
        vertices.push_back(scene->GetInt(A_MESH, edit, MeshF::SelVertices, k));
    }
    MeshWorldPoints(this, edit, frame, vertices, &points);
  }
  if (points.empty()) {
    for (int i = 0, n = scene->SelectedCount(); i < n; i++) {
      const int t = scene->GetSelected(i);
      Vector p;
      if (!IntOr(scene, A_TRACKER, t, TrkF::SolveState, 0) || !scene->GetWorldPos3D(t, frame, &p)) continue;
      points.insert(points.end(), {p.x, p.y, p.z});
    }
  }
  const int n = int(points.size() / 3);
  if (n == 0) return;
  double* custom = scene->ui.customGrid;
  if (n >= 3) {
    // The eye position is read below, to fit and to orient the plane, so a locked view is
    // synchronised first.
    if (lockObject >= 0) SyncToLockedCamera();
    double normal[3], c[3];
    if (n == 3) {
      const double* p = points.data();
      const double u[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]}, v[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
      Cross(u, v, normal);
      for (int j = 0; j < 3; j++) c[j] = (p[j] + p[3 + j] + p[6 + j]) / 3;
      // Three points along one line span no plane: the grid stays as it was.
      if (!Normalise(normal)) return;
    } else {
      std::vector<Vector> pts(n);
      for (int i = 0; i < n; i++) pts[i] = {points[3 * i], points[3 * i + 1], points[3 * i + 2]};
      Vector nv;
      double offset = 0;
      std::vector<uint8_t> keep;
      const Vector eye{viewLocation[9], viewLocation[10], viewLocation[11]};
      // Four or more points go through a fit that can reject some of them. On failure the stored
      // grid and mode stay as they were.
      if (!FitCardPlane(pts, &nv, &offset, &keep, eye, false, nullptr)) return;
      normal[0] = nv.x, normal[1] = nv.y, normal[2] = nv.z;
      // The mean of the kept points moved onto the plane.
      int kept = 0;
      c[0] = c[1] = c[2] = 0;
      for (int i = 0; i < n; i++) {
        if (!keep[i]) continue;
        const double* p = &points[3 * i];
        // Signed distance from the plane; subtracting it along the normal drops the point onto the
        // plane. With normal (0, 0, 1) and offset 2, a point at height 2.5 has d = 0.5 and lands
        // at height 2.
        const double d = Dot(p, normal) - offset;
        for (int j = 0; j < 3; j++) c[j] += p[j] - d * normal[j];
        kept++;
      }
      if (kept == 0) return;
      for (int j = 0; j < 3; j++) c[j] /= kept;
    }
    // This row has no z part, so one grid direction stays level. Normal (1, 0, 0) gives rows (0,
    // 1, 0) and (0, 0, 1). A vertical normal leaves nothing to normalise, so the x axis is used.
    double r0[3] = {-normal[1], normal[0], 0}, r1[3];
    if (!Normalise(r0)) r0[0] = 1, r0[1] = 0, r0[2] = 0;
    Cross(normal, r0, r1);
    Normalise(r1);
    const double toEye[3] = {viewLocation[9] - c[0], viewLocation[10] - c[1], viewLocation[11] - c[2]};
    // Turns the normal towards the eye. The first row is negated with it because flipping one row
    // alone would mirror the grid.
    if (Dot(toEye, normal) < 0)
      for (int j = 0; j < 3; j++) normal[j] = -normal[j], r0[j] = -r0[j];
    const double grid[12] = {r0[0], r0[1], r0[2], r1[0], r1[1], r1[2], normal[0], normal[1], normal[2], c[0], c[1], c[2]};
    std::copy(grid, grid + 12, custom);
    gridMode = kCustomGrid;
    return;
  }
  // One or two points only adjust a grid, so the plane now displayed is copied first. This must
  // precede the change of gridMode, or GridTransform would return the old custom plane.
  if (gridMode != kCustomGrid) {
    Transform g;
    GridTransform(&g);
    std::copy(g.m, g.m + 12, custom);
  }
  if (n == 1) {
    std::copy(points.begin(), points.begin() + 3, custom + 9);
    gridMode = kCustomGrid;
    return;
  }
  const double nrm[3] = {custom[6], custom[7], custom[8]};
  const double v[3] = {points[3] - points[0], points[4] - points[1], points[5] - points[2]};
  double r1[3], r0[3];
  // The two cross products keep the part of v that lies in the plane: normal (0, 0, 1) and v = (3,
  // 0, 4) give r1 = (0, 1, 0) and r0 = (1, 0, 0). The origin is not moved.
  Cross(nrm, v, r1);
  gridMode = kCustomGrid;
  // Coincident points, or a line along the normal, give no direction; the custom grid is then
  // shown with its rows unchanged.
  if (!Normalise(r1)) return;
  Cross(r1, nrm, r0);
  std::copy(r0, r0 + 3, custom);
  std::copy(r1, r1 + 3, custom + 3);
}

// Applies the inverse grid transform to the scene, so what lay on the grid lands on the plane z =
// 0: a level grid at height 5 moves everything down by 5. Returns false with the scene untouched
// if the grid cannot be inverted.
bool Perspect::MakeGridTheGround() {
  Transform g, inverse;
  GridTransform(&g);
  XformInvert(&inverse, &g);
  // A singular grid inverts to zeros, which would collapse the whole scene.
  const double det = g.m[0] * (g.m[4] * g.m[8] - g.m[5] * g.m[7]) - g.m[1] * (g.m[3] * g.m[8] - g.m[5] * g.m[6]) +
                     g.m[2] * (g.m[3] * g.m[7] - g.m[4] * g.m[6]);
  // Tested before Begin, so a refusal opens no scene operation. The negated comparison also
  // refuses a NaN determinant.
  if (!Finite(g) || !Finite(inverse) || !(std::fabs(det) > 1e-12)) return false;
  Usage("Make grid the ground");
  scene->Begin(QM_BEGIN_TAG);
  // A local copy, so the pointer passed on does not refer into the scene being changed.
  const ObjRef active = scene->activeObject;
  ApplyTransform(scene, &active, ViewFrame(), &inverse, 1, scene->wholeAffectsMeshes, 1);
  gridMode = 0;
  scene->Accept("Make grid the ground");
  return true;
}

// The result says whether the id belongs here, not whether anything changed: a refused fit or
// ground command still returns true.
bool Perspect::GridCommand(int id) {
  static const struct {
    int id, kind;
  } kWorldItems[] = {{40118, 0}, {40124, 1}, {40119, 2}, {40125, 3}, {40120, 4}, {40126, 5}};
  for (const auto& item : kWorldItems)
    if (id == item.id) {
      gridMode = item.kind, gridPos = 0;
      return true;
    }
  switch (id) {
    case 40121:
      // One world size in front of the eye; zero would put the plane through the eye itself.
      gridMode = kCameraGrid, gridPos = worldSize;
      return true;
    case 40130:
      gridMode = kCustomGrid;
      return true;
    case 40127:
      FitCustomGrid();
      return true;
    case 40129:
      MakeGridTheGround();
      return true;
    default:
      break;
  }
  if (id >= 40136 && id <= 40141) {
    // Ids 40136 to 40141 become kinds 8 to 13, for example 40138 becomes 10. SetObjectGrid indexes
    // a six-entry table with the kind, so the range test above must match it.
    SetObjectGrid(kFirstObjectGrid + id - 40136);
    return true;
  }
  return false;
}
