// The manipulator handles of the selection: three double-ended axis arrows
// across the item's extent with a cone at each end, and for a single
// selected mesh the outline of its base, the edge handle. Drawn, or in pick
// mode hit-tested with kind -1 and the handle's code as the item.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/transform.h"
#include "persp/perspect.h"
#include "persp/perspentry.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prep/config/configtab.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/lights.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "scene/things.h"

namespace {

constexpr int kColourDragBase = 408;
// An axis arrow's code is this base plus 4 * (mesh + 1) plus its axis 0 to 2; slot 3 of each block
// belongs to the edge handle. Items without a mesh use block 0. For example, axis 1 of mesh 2
// gives 0x6000000 + 12 + 1 = 0x600000D. HandleLayoutOf and DrawHandles both build codes this way
// and must stay in step.
constexpr int kHandleBase = 0x6000000;

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A missing, non-double or zero scene value counts as unset, and the preference, a fraction of the
// world size, stands in for it.
double SceneSize(QilI* scene, int field, int pref, double worldSize) {
  const double v = scene->GetSafeType(A_SCENE, field) == DT_DBL ? scene->GetDouble(A_SCENE, field) : 0;
  return v != 0 ? v : PrefDouble(pref) * worldSize;
}

// p (item frame) to world.
void ToWorld(const Transform& f, const double p[3], double out[3]) {
  // Points are row vectors: m[0..8] holds the frame's three axes as rows and m[9..11] its origin.
  for (int j = 0; j < 3; ++j) out[j] = p[0] * f.m[j] + p[1] * f.m[3 + j] + p[2] * f.m[6 + j] + f.m[9 + j];
}

// The view's pick transform composed with an item frame, for the batch tests.
class PickFrame {
 public:
  // The old transform is saved before the body overwrites pickXform, and the product is formed
  // from that copy: item frame first, then the view.
  PickFrame(Perspect* view, const Transform& f) : view(view), saved(view->pickXform) {
    XformMul(&view->pickXform, &f, &saved);
  }
  // Restores the view's own transform, so the object must stay in scope for as long as the hit
  // tests in this frame run.
  ~PickFrame() { view->pickXform = saved; }

 private:
  Perspect* view;
  Transform saved;
};

// Multiplies the frame onto the modelview stack and leaves it pushed; the caller owes one
// glPopMatrix. The matrix mode stays at modelview so that this pop reaches the right stack.
void PushFrame(const Transform& f) {
  const double* m = f.m;
  // OpenGL reads the array column by column, so each axis row of the frame becomes a column and
  // the origin lands in elements 12 to 14.
  const double columns[16] = {m[0], m[1], m[2], 0, m[3], m[4], m[5], 0, m[6], m[7], m[8], 0, m[9], m[10], m[11], 1};
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixd(columns);
}

// Red sits in the low byte: 0x336699 gives red 0x99 / 255 = 0.6, green 0.4 and blue 0.2.
void SetColourWord(int rgb) { glColor3d((rgb & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, ((rgb >> 16) & 0xFF) / 255.0); }

// The type is checked before the read, so an absent cell or one of another type yields the
// fallback.
int IntOr(QilI* scene, int table, int row, int field, int fallback) {
  return scene->GetSafeType(table, row, field) == DT_INT ? scene->GetInt(table, row, field) : fallback;
}

}  // namespace

// Gives a frame with axes aligned to the object's path and the origin of the pose passed in. False
// means that the caller should keep its own frame: path handles are off, the row is out of range,
// the solver mode is 10 or no aligned pose was found.
bool Perspect::PathHandleFrame(int row, int frame, const Transform& pose, Transform* out) {
  if (!scene->ui.pathHandles || row < 0 || row >= scene->GetSafeCount(A_OBJ)) return false;
  if (IntOr(scene, A_OBJ, row, ObjF::SolverMode, 0) == 10) return false;
  // How many neighbouring frames smooth the path is a tuning value; none
  // means the bare path.
  const int reach = static_cast<int>(std::lround(ConfigTable::GetNumber(ConfigCode("glob"), ConfigCode("pthf"))));
  const int seedPath = (scene->viewFlags >> 17) & 1;
  if (!scene->GetObjPathAlignedPose(ObjRef{row}, frame, std::max(reach, 0), out, seedPath)) return false;
  // The origin is taken back from the pose, so the handles stay on the object and just their axes
  // follow the path.
  std::copy(pose.m + 9, pose.m + 12, out->m + 9);
  return true;
}

// Works out where the handles go, without drawing. A mesh index of 0 or more takes precedence over
// the item. The result holds two boxes: the item's own frame and extent for the edge handle, and
// the frame and extent the arrows run along, which may be the grid's. False means that there are
// no handles, with the layout left reset.
bool Perspect::HandleLayoutOf(int frame, Thing* item, int mesh, HandleLayout* out) {
  *out = HandleLayout{};
  Transform f{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  double half[3] = {0, 0, 0}, lo[3], hi[3];
  bool local = scene->ui.localHandles != 0, boxIsMesh = false;
  const int kind = mesh >= 0 ? KIND_MESH : item ? item->GetKind() : 0;
  // A mesh reached through its Thing takes the same path as one given by index. If no valid index
  // comes back, the chain below ends in false.
  if (mesh < 0 && item && kind == KIND_MESH) mesh = item->GetMesh();
  if (mesh >= 0) {
    if (mesh >= scene->GetSafeCount(A_MESH)) return false;
    GetSubframeMeshTransform(mesh, frame, &f);
    // These defaults hold when a field is missing. A mesh without box corners gets a zero box,
    // hence arrows of zero length, which DrawHandleArrow skips.
    Vector l{0, 0, 0}, h{0, 0, 0}, s{1, 1, 1};
    if (scene->GetSafeType(A_MESH, mesh, MeshF::BoxLow) == DT_VECTOR)
      scene->Get(DT_VECTOR, &l, sizeof l, A_MESH, mesh, MeshF::BoxLow);
    if (scene->GetSafeType(A_MESH, mesh, MeshF::BoxHigh) == DT_VECTOR)
      scene->Get(DT_VECTOR, &h, sizeof h, A_MESH, mesh, MeshF::BoxHigh);
    if (scene->GetSafeType(A_MESH, mesh, MeshF::Scale) == DT_VECTOR)
      scene->Get(DT_VECTOR, &s, sizeof s, A_MESH, mesh, MeshF::Scale);
    lo[0] = l.x * s.x, lo[1] = l.y * s.y, lo[2] = l.z * s.z;
    hi[0] = h.x * s.x, hi[1] = h.y * s.y, hi[2] = h.z * s.z;
    boxIsMesh = true;
  } else if (kind == KIND_CAMERA || kind == KIND_OBJECT) {
    const int row = item->GetObject().row;
    const bool geoh = IntOr(scene, A_OBJ, row, ObjF::SolverMode, 0) == 10;
    // In solver mode 10, pivot editing puts the handles on the pivot rather than on the object.
    if (geoh && scene->ui.editPivots)
      scene->GetGeoHPivotWorld(ObjRef{row}, frame, &f);
    else
      item->GetWorldTransform(frame, f);
    // For mode 10 the local handle setting is overruled: the axes are local unless the rig is
    // being adjusted. PathHandleFrame refuses mode 10, so the path override below cannot undo this
    // choice.
    if (geoh) local = !scene->ui.adjustRig;
    // A path frame forces local axes; turned to the grid, the arrows would lose the path's
    // direction.
    if (Transform path; PathHandleFrame(row, frame, f, &path)) f = path, local = true;
    const double c = SceneSize(scene, ScnF::PerspCameraSize, kPrefRelCameraSize, worldSize);
    std::fill(half, half + 3, 0.5 * c);
  } else if (kind == KIND_EXTRA) {
    Transform w;
    item->GetWorldTransform(frame, w);
    // The position alone is copied, so the axes remain those of the identity set above.
    std::copy(w.m + 9, w.m + 12, f.m + 9);
    std::fill(half, half + 3,
              2.5 * SceneSize(scene, ScnF::PerspTrackerSize, kPrefRelTrackerSize, worldSize));
  } else if (kind == KIND_TRACKER) {
    // Only seeds and fully locked trackers while spinal editing.
    const int t = item->GetTracker();
    // The mask keeps the low four bits, which must be exactly 7: a value of 23 passes, since 23 &
    // 15 = 7, but 15 does not.
    const bool seed = IntOr(scene, A_TRACKER, t, TrkF::IsSeed, 0) || (IntOr(scene, A_TRACKER, t, TrkF::AxisLocks, 0) & 15) == 7;
    if (scene->ui.spinalMode == 0 || !seed) return false;
    item->GetWorldTransform(frame, f);
    std::fill(half, half + 3,
              2.5 * SceneSize(scene, ScnF::PerspTrackerSize, kPrefRelTrackerSize, worldSize));
  } else if (kind == KIND_LIGHT) {
    const int light = item->GetIndex();
    if (light < 0 || light >= scene->GetSafeCount(A_LIGHT)) return false;
    GetLightXform(scene, light, frame, &f);
    // With AtInfinity at 1 the light's position is taken as an offset from the eye, so its handles
    // travel with the view.
    if (IntOr(scene, A_LIGHT, light, LightF::AtInfinity, 0) == 1)
      for (int j = 0; j < 3; ++j) f.m[9 + j] += viewLocation[9 + j];
    std::fill(half, half + 3,
              1.5 * SceneSize(scene, ScnF::PerspLightSize, kPrefRelLightSize, worldSize));
  } else if (kind == KIND_FLEX) {
    const int flex = item->GetFlex(), part = item->GetPart();
    if (flex < 0 || flex >= scene->GetSafeCount(A_FLEX)) return false;
    f = scene->GetFlexHostTransform(flex, frame);
    // Moved to the chosen point: an end, the centroid or a control point.
    Vector p{0, 0, 0};
    bool at = true;
    const int points = scene->GetSafeCount(A_FLEX, flex, FlexF::SeedPoints);
    // Negative parts are named points, -3 and -2 the handles and -1 the centroid, while 0 and up
    // index the seed points. A part with no usable point leaves the frame at the host's origin.
    if (part == -3 && scene->GetSafeType(A_FLEX, flex, FlexF::EndHandle) == DT_VECTOR)
      scene->Get(DT_VECTOR, &p, sizeof p, A_FLEX, flex, FlexF::EndHandle);
    else if (part == -2 && scene->GetSafeType(A_FLEX, flex, FlexF::StartHandle) == DT_VECTOR)
      scene->Get(DT_VECTOR, &p, sizeof p, A_FLEX, flex, FlexF::StartHandle);
    else if (part == -1)
      p = scene->GetFlexCentroid(flex);
    else if (part >= 0 && part < points)
      scene->Get(DT_VECTOR, &p, sizeof p, A_FLEX, flex, FlexF::SeedPoints, part);
    else
      at = false;
    if (at) {
      // The point is in the host's frame. Its world position replaces the origin, while the host's
      // axes stay.
      const double local[3] = {p.x, p.y, p.z};
      double w[3];
      ToWorld(f, local, w);
      std::copy(w, w + 3, f.m + 9);
    }
    std::fill(half, half + 3,
              0.5 * SceneSize(scene, ScnF::PerspCameraSize, kPrefRelCameraSize, worldSize));
  } else {
    return false;
  }
  if (!boxIsMesh)
    for (int j = 0; j < 3; ++j) lo[j] = -half[j], hi[j] = half[j];
  // Saved before any change to grid axes, because the edge handle follows the item's own base even
  // when the arrows do not.
  out->itemFrame = f;
  std::copy(lo, lo + 3, out->itemLo);
  std::copy(hi, hi + 3, out->itemHi);
  if (!local) {
    // The grid's axes through the item's origin; the box around the item's
    // placed corners in those axes.
    Transform g;
    PerspectGridTransform(this, &g);
    std::copy(f.m + 9, f.m + 12, g.m + 9);
    double glo[3] = {1e300, 1e300, 1e300}, ghi[3] = {-1e300, -1e300, -1e300};
    for (int k = 0; k < 8; ++k) {
      // The bits of k pick low or high for each axis: k = 5, binary 101, is high x, low y, high z.
      const double c[3] = {k & 1 ? hi[0] : lo[0], k & 2 ? hi[1] : lo[1], k & 4 ? hi[2] : lo[2]};
      double w[3];
      ToWorld(f, c, w);
      const double rel[3] = {w[0] - g.m[9], w[1] - g.m[10], w[2] - g.m[11]};
      for (int j = 0; j < 3; ++j) {
        // The dot product with a grid axis measures the corner along it from the item's origin. A
        // cube of half size 1 turned 45 degrees about a unit grid axis spans about -1.41 to 1.41
        // on the other two axes and -1 to 1 on that one.
        const double v = Dot(rel, g.m + 3 * j);
        glo[j] = std::min(glo[j], v), ghi[j] = std::max(ghi[j], v);
      }
    }
    f = g;
    std::copy(glo, glo + 3, lo);
    std::copy(ghi, ghi + 3, hi);
  }
  out->frame = f;
  std::copy(lo, lo + 3, out->lo);
  std::copy(hi, hi + 3, out->hi);
  const double e[3] = {f.m[9] - viewLocation[9], f.m[10] - viewLocation[10], f.m[11] - viewLocation[11]};
  // The view's width at the item's distance times a percentage, so a head keeps its size on screen
  // as the eye moves. At distance 10 with a field of view of 90 degrees and a preference of 3, it
  // is 2 * 10 * 1 * 3 / 100 = 0.6.
  double head = 2 * std::sqrt(Dot(e, e)) * std::tan(fov / 2) * PrefDouble(kPrefHeadSize) / 100;
  // Zooming in magnifies the picture, so the head shrinks by the same factor; at zoom 2 the 0.6
  // becomes 0.3. A zoom of 1 or less leaves it alone.
  if (zoom2D > 1) head /= zoom2D;
  out->head = head;
  double largest = 0;
  for (int j = 0; j < 3; ++j) largest = std::max(largest, (hi[j] - lo[j]) / 2);
  // One margin serves all three axes, taken from the largest half extent, so that thin items still
  // get arrows that stand clear. A box of half sizes 1, 2, 1 gives 0.6: the x arrow runs from -1.6
  // to 1.6 and the y arrow from -2.6 to 2.6.
  const double m = 0.3 * largest;
  bool outside = false;
  // The origin lies outside the box as soon as one axis range misses zero.
  for (int j = 0; j < 3; ++j) outside = outside || lo[j] > 0 || hi[j] < 0;
  double c[3] = {0, 0, 0};
  // The arrows then cross at the box's centre instead of far from the item. While pivots are
  // edited they stay on the origin, which is the point being moved.
  if (outside && !scene->ui.editPivots)
    for (int j = 0; j < 3; ++j) c[j] = (lo[j] + hi[j]) / 2;
  const int b = mesh >= 0 ? 4 * (mesh + 1) : 0;
  for (int k = 0; k < 3; ++k) {
    HandleArrow& a = out->arrows[k];
    // Both ends start at the crossing point and differ along axis k alone, which keeps each arrow
    // parallel to its axis.
    std::copy(c, c + 3, a.base);
    std::copy(c, c + 3, a.tip);
    a.base[k] = lo[k] - m;
    a.tip[k] = hi[k] + m;
    a.code = kHandleBase + b + k;
  }
  out->mesh = mesh;
  return true;
}

namespace {

// The segment counts of the edge handle: the primitive's, else 12 x 12.
void EdgeSegments(QilI* scene, int mesh, int* nx, int* ny) {
  *nx = *ny = 12;
  const int type = IntOr(scene, A_MESH, mesh, MeshF::PrimType, -1);
  // Divisions are used for primitive types 0 to 2 only. They are truncated and held to at least 1,
  // so 3.9 gives 3 and 0 gives 1, and no edge is left without a piece.
  if (type >= 0 && type <= 2 && scene->GetSafeType(A_MESH, mesh, MeshF::Divisions) == DT_VECTOR) {
    Vector seg;
    scene->Get(DT_VECTOR, &seg, sizeof seg, A_MESH, mesh, MeshF::Divisions);
    *nx = std::max(1, int(seg.x)), *ny = std::max(1, int(seg.y));
  }
}

// The closed strip c1 -> c2 (ny pieces) -> c3 (nx) -> c4 (ny) -> c1 (nx).
void OutlineBetween(const double c[4][3], int nx, int ny, std::vector<double>* points) {
  points->clear();
  // The order matches EdgeCorners, whose first edge runs along y and second along x.
  const int pieces[4] = {ny, nx, ny, nx};
  for (int e = 0; e < 4; ++e) {
    const double* a = c[e];
    const double* b = c[(e + 1) % 4];
    for (int i = 0; i < pieces[e]; ++i) {
      // t stops short of 1, since the next edge supplies the shared corner. With the closing point
      // this makes 2 * (nx + ny) + 1 points, or 49 for 12 x 12.
      const double t = double(i) / pieces[e];
      points->insert(points->end(), {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])});
    }
  }
  points->insert(points->end(), c[0], c[0] + 3);
}

// The four corners lie in the box's low z plane and go round it, so that successive corners share
// an edge.
void EdgeCorners(const double lo[3], const double hi[3], double c[4][3]) {
  const double xy[4][2] = {{lo[0], lo[1]}, {lo[0], hi[1]}, {hi[0], hi[1]}, {hi[0], lo[1]}};
  for (int i = 0; i < 4; ++i) c[i][0] = xy[i][0], c[i][1] = xy[i][1], c[i][2] = lo[2];
}

}  // namespace

// Gives the outline on the box itself, in the item's frame, as x, y, z triples that replace the
// contents of points. Pick mode tests this one; the drawn outline is pushed outward first.
void EdgeHandleOutline(QilI* scene, int mesh, const double lo[3], const double hi[3], std::vector<double>* points) {
  int nx, ny;
  EdgeSegments(scene, mesh, &nx, &ny);
  double c[4][3];
  EdgeCorners(lo, hi, c);
  OutlineBetween(c, nx, ny, points);
}

// Moves p away from q by about the given number of pixels. A probe step of a thousandth of p - q
// is projected, and its length on screen scales the real step. If p and q are 2 units apart and
// the probe covers 0.5 pixels, a push of 2 pixels moves p by 2 / 0.5 * 0.002 = 0.008 units.
bool Perspect::ClampHandlePoint(double out[3], const double p[3], const double q[3], const Transform& toCamera,
                                double pixels) {
  // Set before anything can fail, so out is usable even on false; DrawHandles relies on this and
  // ignores the result.
  std::copy(p, p + 3, out);
  double pp[3];
  for (int j = 0; j < 3; ++j) pp[j] = p[j] + 0.001 * (p[j] - q[j]);
  Transform diag, view;
  ViewProjection(ViewFrame(), &view, &diag);
  (void)view;
  auto screen = [&](const double* v, double* sx, double* sy) {
    double c[3];
    for (int j = 0; j < 3; ++j) c[j] = v[0] * toCamera.m[j] + v[1] * toCamera.m[3 + j] + v[2] * toCamera.m[6 + j] + toCamera.m[9 + j];
    // The camera looks down its negative z axis, so this is the distance ahead of the eye. Points
    // behind it or much nearer than the near plane are refused, as the division would blow up or
    // flip them.
    const double d = -c[2];
    if (!(d > 0.1 * nearClip)) return false;
    *sx = (zoom2D * (c[0] * diag.m[0] / d - offset2D[0]) + 1) * clientWidth / 2;
    *sy = (zoom2D * (c[1] * diag.m[4] / d + offset2D[1]) + 1) * clientHeight / 2;
    return true;
  };
  double ax, ay, bx, by;
  if (!screen(p, &ax, &ay) || !screen(pp, &bx, &by)) return false;
  const double l = std::hypot(bx - ax, by - ay);
  // The length is zero when p equals q or when their line runs straight at the eye; there is no
  // direction on screen to push in.
  if (!(l > 0)) return false;
  for (int j = 0; j < 3; ++j) out[j] = p[j] + pixels / l * 0.001 * (p[j] - q[j]);
  return true;
}

// Works in the arrows' frame, which the caller must already have applied with PushFrame or, for
// picking, PickFrame. The shaft comes first and then both cones, all under the arrow's one code.
// inverseFrame brings the eye into the same frame.
void Perspect::DrawHandleArrow(const HandleArrow& arrow, const double rgb[3], const Transform& inverseFrame,
                               double head) {
  double d[3] = {arrow.tip[0] - arrow.base[0], arrow.tip[1] - arrow.base[1], arrow.tip[2] - arrow.base[2]};
  const double len = std::sqrt(Dot(d, d));
  if (!(len > 0)) return;
  for (double& v : d) v /= len;
  // Shaft: 65 points from the tip to just short of the base cone.
  ClearScratch();
  // The base cone fills the stretch from one head length behind base up to base, so the shaft ends
  // halfway inside it and no gap shows.
  const double l[3] = {arrow.base[0] - d[0] * head / 2, arrow.base[1] - d[1] * head / 2, arrow.base[2] - d[2] * head / 2};
  for (int i = 0; i <= 64; ++i) {
    const double t = i / 64.0;
    const double p[3] = {arrow.tip[0] + (l[0] - arrow.tip[0]) * t, arrow.tip[1] + (l[1] - arrow.tip[1]) * t,
                         arrow.tip[2] + (l[2] - arrow.tip[2]) * t};
    AddTaggedVertex(p, 0);
  }
  // Pick mode hands the same points to the hit test instead of to OpenGL, so what can be picked
  // matches what is drawn.
  if (picking) {
    HitTestScratch(kBatchStrip, 0, 65, -1, arrow.code, 0.9999995, 0);
  } else {
    glColor3d(rgb[0], rgb[1], rgb[2]);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, scratchVertices.data());
    glDrawArrays(GL_LINE_STRIP, 0, 65);
  }
  // Cones: the rim's first axis across the line from the eye.
  const double eyeWorld[3] = {viewLocation[9], viewLocation[10], viewLocation[11]};
  double eye[3];
  ToWorld(inverseFrame, eyeWorld, eye);
  std::vector<float> tri;
  std::vector<float> normals;
  auto cone = [&](const double centre[3], const double apex[3]) {
    double toEye[3] = {eye[0] - centre[0], eye[1] - centre[1], eye[2] - centre[2]};
    // The cross product of the arrow and the direction to the eye is at right angles to both,
    // which puts rim points at the cone's visible sides.
    double u1[3] = {d[1] * toEye[2] - d[2] * toEye[1], d[2] * toEye[0] - d[0] * toEye[2], d[0] * toEye[1] - d[1] * toEye[0]};
    double n = std::sqrt(Dot(u1, u1));
    // When the eye is on the arrow's line the cross product vanishes, so an axis that is not
    // nearly parallel to d takes its place: for d = (0, 0, 1) that is x, giving u1 = (0, 1, 0).
    if (!(n > 0)) {
      const double any[3] = {std::fabs(d[0]) < 0.9 ? 1.0 : 0.0, std::fabs(d[0]) < 0.9 ? 0.0 : 1.0, 0};
      u1[0] = d[1] * any[2] - d[2] * any[1], u1[1] = d[2] * any[0] - d[0] * any[2], u1[2] = d[0] * any[1] - d[1] * any[0];
      n = std::sqrt(Dot(u1, u1));
    }
    for (double& v : u1) v /= n;
    // d and u1 are perpendicular unit vectors, so this one has unit length without scaling.
    const double u2[3] = {d[1] * u1[2] - d[2] * u1[1], d[2] * u1[0] - d[0] * u1[2], d[0] * u1[1] - d[1] * u1[0]};
    const double r = 0.35 * head;
    auto rim = [&](int step, double* p, double* radial) {
      // Fifteen steps of 24 degrees make the full 360, so step 15 meets step 0 again.
      const double a = step * 24.0 * 3.14159265358979323846 / 180;
      for (int j = 0; j < 3; ++j) {
        radial[j] = std::cos(a) * u1[j] + std::sin(a) * u2[j];
        p[j] = centre[j] + r * radial[j];
      }
    };
    auto put = [&](const double* p, const double* nrm) {
      tri.insert(tri.end(), {float(p[0]), float(p[1]), float(p[2])});
      normals.insert(normals.end(), {float(nrm[0]), float(nrm[1]), float(nrm[2])});
    };
    const double back[3] = {-d[0], -d[1], -d[2]};
    // Each step adds one side triangle with radial normals and one triangle of the flat cap facing
    // backwards. That is 90 vertices per cone and 180 for the pair.
    for (int s = 0; s < 15; ++s) {
      double p0[3], p1[3], n0[3], n1[3];
      rim(s, p0, n0);
      rim(s + 1, p1, n1);
      put(apex, n0), put(p0, n0), put(p1, n1);
      put(centre, back), put(p0, back), put(p1, back);
    }
  };
  const double tipCentre[3] = {arrow.tip[0], arrow.tip[1], arrow.tip[2]};
  const double tipApex[3] = {arrow.tip[0] + head * d[0], arrow.tip[1] + head * d[1], arrow.tip[2] + head * d[2]};
  // Both cones point the same way along d: this one's apex sits on base, with its rim a head
  // length behind.
  const double baseCentre[3] = {arrow.base[0] - head * d[0], arrow.base[1] - head * d[1], arrow.base[2] - head * d[2]};
  cone(tipCentre, tipApex);
  cone(baseCentre, arrow.base);
  const int count = int(tri.size() / 3);
  if (picking) {
    // The shaft has been tested by now, so the scratch buffer can be reused for the cones.
    ClearScratch();
    for (int i = 0; i < count; ++i) {
      const double p[3] = {tri[3 * i], tri[3 * i + 1], tri[3 * i + 2]};
      AddTaggedVertex(p, 0);
    }
    HitTestScratch(kBatchTriangles, 0, count, -1, arrow.code, 1, 0);
    return;
  }
  if (PrefInt(kPrefLitArrows) == 1)
    glEnable(GL_LIGHTING);
  else
    glDisable(GL_LIGHTING);
  glEnableClientState(GL_NORMAL_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, tri.data());
  glNormalPointer(GL_FLOAT, 0, normals.data());
  glDrawArrays(GL_TRIANGLES, 0, count);
  glDisableClientState(GL_NORMAL_ARRAY);
  // Lighting goes off again so that the next arrow's shaft is drawn in its plain colour.
  glDisable(GL_LIGHTING);
}

// Draws or hit-tests all handles of one item. The edge handle and the arrows may use different
// frames, so each part applies and removes its own.
void Perspect::DrawHandles(int frame, Thing* item, int mesh) {
  HandleLayout h;
  if (!HandleLayoutOf(frame, item, mesh, &h)) return;
  // The edge handle needs a mesh and a selection of exactly one.
  const bool single = h.mesh >= 0 && scene->GetSafeCount(A_SCENE, ScnF::MultiSelection) == 1;
  if (single) {
    std::vector<double> outline;
    if (picking) {
      EdgeHandleOutline(scene, h.mesh, h.itemLo, h.itemHi, &outline);
    } else {
      // Drawn a little outside the box, so that the mesh's own edges do not
      // cover it: each corner 2 points farther along both its edges.
      double c[4][3], pushed[4][3];
      EdgeCorners(h.itemLo, h.itemHi, c);
      Transform toCamera, view3, diag;
      ViewProjection(frame, &view3, &diag);
      XformMul(&toCamera, &h.itemFrame, &view3);
      const double pixels = 2 * pixelScale / zoom2D;
      for (int i = 0; i < 4; ++i) {
        double once[3];
        // Corner i is pushed away from its next neighbour, and the result away from its previous
        // one; for corner 0 these are corners 1 and 3. A push that fails returns its input, so the
        // outline still closes.
        ClampHandlePoint(once, c[i], c[(i + 1) % 4], toCamera, pixels);
        ClampHandlePoint(pushed[i], once, c[(i + 3) % 4], toCamera, pixels);
      }
      int nx, ny;
      EdgeSegments(scene, h.mesh, &nx, &ny);
      OutlineBetween(pushed, nx, ny, &outline);
    }
    const int n = int(outline.size() / 3);
    ClearScratch();
    for (int i = 0; i < n; ++i) AddTaggedVertex(&outline[3 * i], 0);
    if (picking) {
      // Lives to the end of this branch; the arrows below need the view's plain pick transform
      // back before they compose their own frame.
      PickFrame pf(this, h.itemFrame);
      HitTestScratch(kBatchStrip, 0, n, -1, kHandleBase + 4 * (h.mesh + 1) + 3, 0.999999, 0);
    } else {
      PushFrame(h.itemFrame);
      // Lets the line pass where its depth equals what is already drawn. The depth test and line
      // width are set back after the strip.
      glDepthFunc(GL_LEQUAL);
      glLineWidth(float(4 * pixelScale));
      SetColourWord(PrefColor(kColourDragBase));
      glEnableClientState(GL_VERTEX_ARRAY);
      glVertexPointer(3, GL_FLOAT, 0, scratchVertices.data());
      glDrawArrays(GL_LINE_STRIP, 0, n);
      glPopMatrix();
      glDepthFunc(GL_LESS);
      glLineWidth(float(pixelScale));
    }
  }
  // In stereo the colours are paled so that both eyes get some of each: red (1, 0, 0) becomes (1,
  // 0.6, 0.6). s + t is 1 in both cases.
  const double s = stereoEye == 0 ? 0 : 0.6, t = stereoEye == 0 ? 1.0 : 0.4;
  const bool zUp = scene->GetSafeType(A_SCENE, ScnF::AxisMode) != DT_INT || scene->GetInt(A_SCENE, ScnF::AxisMode) == 0;
  // The first axis is red. Green and blue trade places with the axis mode, so the vertical axis is
  // blue either way; a missing mode counts as z up.
  const double colours[3][3] = {{1, s, s}, {s, zUp ? s + t : s, zUp ? s : s + t}, {s, zUp ? s : s + t, zUp ? s + t : s}};
  Transform inverse;
  XformInvert(&inverse, &h.frame);
  if (picking) {
    PickFrame pf(this, h.frame);
    for (int k = 0; k < 3; ++k) DrawHandleArrow(h.arrows[k], colours[k], inverse, h.head);
    return;
  }
  PushFrame(h.frame);
  for (int k = 0; k < 3; ++k) DrawHandleArrow(h.arrows[k], colours[k], inverse, h.head);
  glPopMatrix();
}

// Goes through the selected meshes first and turns to the single selected item just when there are
// none. PickHandle runs this same routine, so drawing and picking see the same handles.
void Perspect::DrawSelectionHandles(int frame) {
  if (!showHandles) return;
  const auto& sel = ThePerspMeshSelection;
  bool any = false;
  for (int m = 0, n = scene->GetSafeCount(A_MESH); m < n; ++m) {
    if (!sel.isSelected || !sel.isSelected(scene, m)) continue;
    // Set before the visibility check: a selected but hidden mesh shows no handles, yet still
    // keeps the fallback item from being used.
    any = true;
    if (IntOr(scene, A_MESH, m, MeshF::Show, 1) != 0) DrawHandles(frame, nullptr, m);
  }
  if (any) return;
  std::unique_ptr<Thing> item(GetSelectionThing(scene));
  if (item) DrawHandles(frame, item.get(), -1);
}

// Runs the drawing path with picking on and returns the code of the handle hit, or -1. Handle
// codes start at 0x6000000, so -1 cannot be mistaken for one.
int Perspect::PickHandle(int frame, POINT point) {
  picking = 1;
  Transform proj;
  // The view goes into pickXform, on which each PickFrame composes its item frame; the transform,
  // point and empty record must all be set before the handles are walked.
  ViewProjection(frame, &pickXform, &proj);
  pickDiag[0] = proj.m[0], pickDiag[1] = proj.m[4], pickDiag[2] = proj.m[8];
  pickPoint = point;
  pickRecord = PickRecord{0, 0, 0, kPickNothing};
  DrawSelectionHandles(frame);
  picking = 0;
  // A depth still at kPickNothing means that nothing was hit; the kind -1 is the one the handles
  // pass to the hit test.
  return pickRecord.depth < kPickNothing && pickRecord.kind == -1 ? pickRecord.item : -1;
}
