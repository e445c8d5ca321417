// "Frame On Selected": a locked view frames the selection with its 2-D zoom
// and offset, a free view turns and moves its own camera until the
// selection fills 85 % of the view, centred; either way the change is shown
// in five synchronous steps.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "core/transform.h"
#include "persp/perspect.h"
#include "platform/view.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "tracker/access/trackeraxs.h"

namespace {

// Image coordinates run from -1 to 1 across the view, so a largest coordinate of 0.85 fills 85 %
// of it. The tolerance applies to that size and to the centring alike.
constexpr double kFill = 0.85, kTolerance = 0.002;
constexpr UINT kRedrawNow = 385;

struct Box {
  // The limits start inside out, so the first point added sets both; while nothing has been added,
  // lo stays above hi, which is what Empty tests.
  double lo[3] = {3.4028234663852886e38, 3.4028234663852886e38, 3.4028234663852886e38};
  double hi[3] = {-3.4028234663852886e38, -3.4028234663852886e38, -3.4028234663852886e38};
  void Add(const double p[3]) {
    for (int j = 0; j < 3; ++j) lo[j] = std::min(lo[j], p[j]), hi[j] = std::max(hi[j], p[j]);
  }
  bool Empty() const { return lo[0] > hi[0]; }
  void Corner(int k, double out[3]) const {
    // Bit j of k chooses the high side on axis j: corner 5, binary 101, is high x, low y, high z.
    for (int j = 0; j < 3; ++j) out[j] = (k >> j) & 1 ? hi[j] : lo[j];
  }
};

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A vector of zero or non-finite length is refused and left unchanged; callers use that to detect
// a direction that has cancelled out.
bool Normalise(double v[3]) {
  const double n = std::sqrt(Dot(v, v));
  if (!(n > 0) || !std::isfinite(n)) return false;
  for (int j = 0; j < 3; ++j) v[j] /= n;
  return true;
}

void Cross(const double* a, const double* b, double* out) {
  // The result is built apart and then copied, so out may be one of the inputs.
  const double r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  std::copy(r, r + 3, out);
}

bool Finite(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Rows R0 horizontal and R1 = R2 x R0 from the backward axis R2 (row 6 of
// m); when R2 is vertical the old R0, made perpendicular, is kept.
bool LevelFromBack(double m[12]) {
  double* r0 = m;
  double* r1 = m + 3;
  const double* r2 = m + 6;
  // This is the world's z axis crossed with R2, which is horizontal by construction. With R2 = (0,
  // -1, 0) it gives R0 = (1, 0, 0), and R1 then comes out as (0, 0, 1).
  double level[3] = {-r2[1], r2[0], 0};
  if (!Normalise(level)) {
    const double along = Dot(r0, r2);
    for (int j = 0; j < 3; ++j) level[j] = r0[j] - along * r2[j];
    if (!Normalise(level)) return false;
  }
  std::copy(level, level + 3, r0);
  Cross(r2, r0, r1);
  return Normalise(r1);
}

// The world points of a mesh's vertices (all, or its selected ones).
void AddMeshPoints(Perspect* view, int mesh, int frame, bool selectedOnly, Box* box) {
  QilI* scene = view->scene;
  const int count = scene->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  if (count <= 0) return;
  Transform world;
  view->GetSubframeMeshTransform(mesh, frame, &world);
  Vector scale{1, 1, 1};
  if (scene->GetSafeType(A_MESH, mesh, MeshF::Scale) == DT_VECTOR)
    scene->Get(DT_VECTOR, &scale, sizeof scale, A_MESH, mesh, MeshF::Scale);
  auto add = [&](int i) {
    // The index can come from the mesh's list of selected vertices, so it is checked against the
    // vertex count before the read.
    if (i < 0 || i >= count) return;
    Vector v;
    scene->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Vertices, i);
    // The scale applies in the mesh's own space, before the world transform; a mesh without one
    // uses 1 on each axis.
    const double p[3] = {v.x * scale.x, v.y * scale.y, v.z * scale.z};
    double w[3];
    for (int j = 0; j < 3; ++j) w[j] = p[0] * world.m[j] + p[1] * world.m[3 + j] + p[2] * world.m[6 + j] + world.m[9 + j];
    box->Add(w);
  };
  if (selectedOnly) {
    const int n = scene->GetSafeCount(A_MESH, mesh, MeshF::SelVertices);
    for (int k = 0; k < n; ++k) add(scene->GetInt(A_MESH, mesh, MeshF::SelVertices, k));
  } else {
    for (int i = 0; i < count; ++i) add(i);
  }
}

}  // namespace

// Prefers the solved position, and otherwise takes the lock position, but only for a seed or a
// tracker locked on all three axes: the low three bits must all be set, so a mask of 3 fails and 7
// passes. On false, out is not written by this function.
bool PerspTrackerPoint(QilI* scene, int t, int frame, double out[3]) {
  Vector p;
  if (scene->GetWorldPos3D(t, frame, &p)) {
    out[0] = p.x, out[1] = p.y, out[2] = p.z;
    return true;
  }
  const bool seeded = scene->GetSafeType(A_TRACKER, t, TrkF::IsSeed) == DT_INT && scene->GetInt(A_TRACKER, t, TrkF::IsSeed);
  const bool locked = scene->GetSafeType(A_TRACKER, t, TrkF::AxisLocks) == DT_INT &&
                      (scene->GetInt(A_TRACKER, t, TrkF::AxisLocks) & 7) == 7;
  if (!seeded && !locked) return false;
  scene->GetWorldLockPos(t, frame, out);
  return true;
}

// The selection box at the frame and, for a tracker selection, its points.
bool Perspect::SelectionBox(int frame, double lo[3], double hi[3], std::vector<double>* trackerPoints) {
  Box box;
  trackerPoints->clear();
  const auto& sel = ThePerspMeshSelection;
  bool meshes = false;
  for (int m = 0, n = scene->GetSafeCount(A_MESH); m < n; ++m) {
    // The selection test is a replaceable hook that may be unset, in which case no mesh counts as
    // selected here.
    if (!sel.isSelected || !sel.isSelected(scene, m)) continue;
    meshes = true;
    AddMeshPoints(this, m, frame, false, &box);
  }
  // The sources are tried in order and the first present decides: selected meshes, selected
  // trackers, the single selected item, then the mesh being edited. Selected trackers without a
  // usable position leave the box empty, and the result is false rather than a fall to the next
  // source.
  if (!meshes) {
    const int selected = scene->SelectedCount();
    if (selected > 0) {
      for (int i = 0; i < selected; ++i) {
        double p[3];
        if (!PerspTrackerPoint(scene, scene->GetSelected(i), frame, p)) continue;
        box.Add(p);
        trackerPoints->insert(trackerPoints->end(), p, p + 3);
      }
    } else if (std::unique_ptr<Thing> item(GetSelectionThing(scene)); item) {
      if (item->GetKind() == KIND_MESH) {
        AddMeshPoints(this, item->GetMesh(), frame, false, &box);
      } else {
        Transform w;
        item->GetWorldTransform(frame, w);
        // Any other item counts as the single point at its origin, which makes a box of no size.
        box.Add(w.m + 9);
      }
    } else {
      const int edit = EditMesh();
      if (edit < 0) return false;
      // With some vertices selected only those are framed, otherwise the whole mesh.
      AddMeshPoints(this, edit, frame, scene->GetSafeCount(A_MESH, edit, MeshF::SelVertices) > 0, &box);
    }
  }
  if (box.Empty()) return false;
  std::copy(box.lo, box.lo + 3, lo);
  std::copy(box.hi, box.hi + 3, hi);
  return true;
}

// Image coordinates of a world point seen from the camera; false behind it.
static bool ProjectTo(const double cam[12], double s, double aspect, const double p[3], double* u, double* v,
                      double* depth) {
  // The camera looks along the negative of its third row, hence the sign on depth. Dividing by s,
  // the tangent of half the field of view, puts the side edges at 1 and -1: with s = 1, a point 5
  // to the right at depth 10 has u = 0.5. v grows downwards.
  const double rel[3] = {p[0] - cam[9], p[1] - cam[10], p[2] - cam[11]};
  const double q[3] = {Dot(rel, cam), Dot(rel, cam + 3), Dot(rel, cam + 6)};
  *depth = -q[2];
  if (*depth == 0) return false;
  *u = q[0] / (s * *depth);
  *v = -aspect * q[1] / (s * *depth);
  return *depth > 0;
}

// Works out the target zoom and offset without changing the view; FrameOnSelected applies them in
// steps.
bool Perspect::FrameSelectedLocked(double* zoom, double offset[2]) {
  const int frame = ViewFrame();
  double lo[3], hi[3];
  std::vector<double> points;
  if (!SelectionBox(frame, lo, hi, &points)) return false;
  Transform cam;
  ViewCamera(frame, &cam);
  const double s = std::tan(ViewFov(frame) / 2);
  const double aspect = clientHeight > 0 ? double(clientWidth) / clientHeight : 1;
  double umin = 1e30, umax = -1e30, vmin = 1e30, vmax = -1e30;
  auto add = [&](const double* p) {
    double u, v, d;
    if (!ProjectTo(cam.m, s, aspect, p, &u, &v, &d)) return;
    umin = std::min(umin, u), umax = std::max(umax, u), vmin = std::min(vmin, v), vmax = std::max(vmax, v);
  };
  // Tracker points are projected one by one, which fits more closely than the eight corners of
  // their common box.
  if (!points.empty()) {
    for (size_t i = 0; i + 2 < points.size(); i += 3) add(&points[i]);
  } else {
    Box box;
    std::copy(lo, lo + 3, box.lo);
    std::copy(hi, hi + 3, box.hi);
    for (int k = 0; k < 8; ++k) {
      double c[3];
      box.Corner(k, c);
      add(c);
    }
  }
  // Nothing in front of the locked camera: there is nothing to frame.
  if (umin > umax) return false;
  offset[0] = (umin + umax) / 2;
  // v runs down the image and the offset runs up, so the sign changes.
  offset[1] = -(vmin + vmax) / 2;
  *zoom = zoom2D;
  // Half the larger extent is scaled up to the fill: u from -0.1 to 0.3, with a smaller spread in
  // v, gives 0.85 / 0.2 = 4.25. A single point has no extent to divide by and keeps the current
  // zoom.
  if (umin != umax || vmin != vmax) *zoom = kFill / std::max((umax - umin) / 2, (vmax - vmin) / 2);
  // FrameOnSelected takes a logarithm of the zoom, so it must be finite and above zero.
  return std::isfinite(*zoom) && *zoom > 0 && Finite(offset, 2);
}

bool Perspect::FrameSelectedFree(double pose[12]) {
  const int frame = ViewFrame();
  double lo[3], hi[3];
  std::vector<double> points;
  if (!SelectionBox(frame, lo, hi, &points)) return false;
  // The fit below reckons with the field of view alone, so the 2-D zoom and offset are cleared. It
  // comes after the selection test, so having nothing selected leaves them as they were.
  ResetView2D();
  Box box;
  std::copy(lo, lo + 3, box.lo);
  std::copy(hi, hi + 3, box.hi);
  double corners[8][3];
  for (int k = 0; k < 8; ++k) box.Corner(k, corners[k]);
  double m[12];
  std::copy(viewLocation, viewLocation + 12, m);
  // The new backward axis is the sum of the unit directions from the corners to the camera, so
  // near and far corners weigh the same. A corner exactly at the camera has no direction and is
  // left out, and if the directions cancel there is no pose.
  double b[3] = {0, 0, 0};
  for (const auto& c : corners) {
    double d[3] = {m[9] - c[0], m[10] - c[1], m[11] - c[2]};
    if (!Normalise(d)) continue;
    for (int j = 0; j < 3; ++j) b[j] += d[j];
  }
  if (!Normalise(b)) return false;
  std::copy(b, b + 3, m + 6);
  if (!LevelFromBack(m)) return false;
  // A box of no size cannot fill the view: the camera only turns towards it and keeps its
  // position.
  const bool point = lo[0] == hi[0] && lo[1] == hi[1] && lo[2] == hi[2];
  if (!point) {
    double nearest = 1e20;
    for (const auto& c : corners) {
      const double rel[3] = {m[9] - c[0], m[10] - c[1], m[11] - c[2]};
      nearest = std::min(nearest, Dot(rel, m + 6));
    }
    if (nearest < 0)
      for (int j = 0; j < 3; ++j) m[9 + j] += 2 * nearest * m[6 + j];
    const double s = std::tan(fov / 2);
    const double w = clientWidth > 0 ? clientWidth : 1, h = clientHeight > 0 ? clientHeight : 1;
    // Moving and turning disturb each other, so they alternate until size and centring are both
    // within tolerance. After 20 rounds the pose reached so far is used.
    for (int it = 0; it < 20; ++it) {
      double emax = -1, dmax = 0, umin = 1e30, umax = -1e30, vmin = 1e30, vmax = -1e30;
      for (const auto& c : corners) {
        double u, v, d;
        ProjectTo(m, s, w / h, c, &u, &v, &d);
        const double e = std::max(std::fabs(u), std::fabs(v));
        if (e > emax) emax = e, dmax = d;
        umin = std::min(umin, u), umax = std::max(umax, u), vmin = std::min(vmin, v), vmax = std::max(vmax, v);
      }
      const double uc = (umin + umax) / 2, vc = (vmin + vmax) / 2;
      if (std::fabs(emax - kFill) < kTolerance && std::fabs(uc) < kTolerance && std::fabs(vc) < kTolerance) break;
      // Image size falls as one over the depth, so this puts the widest corner at the fill: an
      // extent of 1.7 at depth 10 gives a move of 10 back, and at depth 20 the extent is 0.85. A
      // negative move goes forward.
      const double move = (emax / kFill - 1) * dmax;
      if (!std::isfinite(move)) return false;
      for (int j = 0; j < 3; ++j) m[9 + j] += move * m[6 + j];
      // This undoes the projection for the image centre of the selection, giving its sideways and
      // upward slope per unit of depth; the direction built from it becomes the new line of sight.
      const double x = uc * s, y = -vc * s * h / w;
      double dir[3];
      for (int j = 0; j < 3; ++j) dir[j] = x * m[j] + y * m[3 + j] - m[6 + j];
      if (!Normalise(dir)) return false;
      for (int j = 0; j < 3; ++j) m[6 + j] = -dir[j];
      if (!LevelFromBack(m)) return false;
    }
  }
  if (!Finite(m, 12)) return false;
  // The pose is written only on success, and viewLocation is left for the caller to change.
  std::copy(m, m + 12, pose);
  return true;
}

void Perspect::AnimationStep() {
  if (!window) return;
  RedrawWindow(window, nullptr, nullptr, kRedrawNow);
  // The wait holds up the calling thread, so the five steps of a change take at least a tenth of a
  // second.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void Perspect::FrameOnSelected() {
  if (lockObject >= 0) {
    const double z0 = zoom2D, o0[2] = {offset2D[0], offset2D[1]};
    double z1, o1[2];
    if (!FrameSelectedLocked(&z1, o1)) return;
    for (int k = 1; k <= 5; ++k) {
      // The steps shown are 1/6 to 5/6 of the way; the exact target is stored after the loop.
      const double f = k / 6.0;
      offset2D[0] = o0[0] + f * (o1[0] - o0[0]);
      offset2D[1] = o0[1] + f * (o1[1] - o0[1]);
      // The zoom moves evenly in its logarithm, so each step enlarges by the same ratio: from 1 to
      // 4, the halfway step is 2 and not 2.5.
      zoom2D = std::exp(std::log(z0) + f * std::log(z1 / z0));
      AnimationStep();
    }
    zoom2D = z1;
    offset2D[0] = o1[0], offset2D[1] = o1[1];
    return;
  }
  Transform a;
  std::copy(viewLocation, viewLocation + 12, a.m);
  Transform b;
  if (!FrameSelectedFree(b.m)) return;
  Transform inv, rel;
  XformInvert(&inv, &a);
  // The turn from a to b is expressed relative to a, so that a part of it can be applied on top of
  // a's rotation below.
  XformMul(&rel, &inv, &b);
  double angles[3];
  XformToAngles(&rel, angles);
  for (int k = 1; k <= 5; ++k) {
    const double f = k / 6.0;
    const double part[3] = {angles[0] * f, angles[1] * f, angles[2] * f};
    Transform turn, step;
    RotFromAnglesAlt(&turn, part);
    Transform rotA = a;
    // The position is taken out before the multiplication, because it is blended separately in a
    // straight line.
    rotA.m[9] = rotA.m[10] = rotA.m[11] = 0;
    XformMul(&step, &rotA, &turn);
    std::copy(step.m, step.m + 9, viewLocation);
    for (int j = 0; j < 3; ++j) viewLocation[9 + j] = a.m[9 + j] + f * (b.m[9 + j] - a.m[9 + j]);
    AnimationStep();
  }
  // Storing b itself means that rounding in the scaled angles affects only the steps in between.
  std::copy(b.m, b.m + 12, viewLocation);
}
