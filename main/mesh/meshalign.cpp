/*
 * Pairs linked mesh points with their trackers and moves one side onto the other. LinkedPoints
 * collects the pairs; FitMeshToLinks centres both sets, solves scale and rotation, and writes
 * either the mesh's scale and world transform or the opposite move of an object. AlignMeshViaLinks
 * wraps that fit in a loop with AxisFactors and stores tracker locks last.
 * UpdateMeshVerticesFromLinks leaves the placement alone and rewrites vertices instead. The scene
 * rows are the only shared state and are read again on each pass, so a pass sees the scale and
 * transform the one before it wrote.
 */
#include "mesh/meshalign.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/base/str.h"
#include "core/matrix.h"
#include "core/symeig.h"
#include "core/transform.h"
#include "mesh/data/meshgeom.h"
#include "mesh/data/meshrow.h"
#include "phase/interface/applytransform.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/sceneaxs.h"

namespace {

// The type is tested before the read, so an unset field or one of another type yields def.
int IntOr(QilI* s, int def, int table, int row, int field) {
  return s->GetSafeType(table, row, field) == DT_INT ? s->GetInt(table, row, field) : def;
}

// def is a copy that doubles as the read buffer: it comes back untouched when the field holds no
// vector.
Vector VecOf(QilI* s, int table, int row, int field, Vector def) {
  if (s->GetSafeType(table, row, field) == DT_VECTOR) s->Get(DT_VECTOR, &def, sizeof def, table, row, field);
  return def;
}

// The tracker's owner is the mesh's parent frame: a camera for a mesh with
// no parent, else the mesh's moving object.
bool InParentFrame(QilI* s, int tracker, int parent) {
  const int owner = IntOr(s, -1, A_TRACKER, tracker, TrkF::Owner);
  if (owner < 0 || owner >= s->GetSafeCount(A_OBJ)) return false;
  if (parent >= 0) return owner == parent;
  // A camera is an object that is its own host: for a parentless mesh, owner 4 passes when its
  // Host is 4 and fails when its Host is 2.
  return IntOr(s, -1, A_OBJ, owner, ObjF::Host) == owner;
}

// Whether the tracker is solved, not far, and of the mesh's parent (a
// camera's when the mesh has none).
bool Qualifies(QilI* s, int tracker, int parent) {
  if (tracker < 0 || tracker >= s->GetSafeCount(A_TRACKER)) return false;
  // The defaults decide for unset fields: no solve state counts as unsolved, no far flag as not
  // far.
  if (IntOr(s, 0, A_TRACKER, tracker, TrkF::SolveState) == 0 || IntOr(s, 0, A_TRACKER, tracker, TrkF::IsFar) != 0)
    return false;
  return InParentFrame(s, tracker, parent);
}

Transform Identity() { return Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}; }

// The scale acts first, along the mesh's own axes, then the rotation, then the translation in
// m[9..11]. With no rotation, v (1, 2, 3), scale 2 on each axis and translation (10, 0, 0) give
// (12, 4, 6).
Vector Carry(const Vector& v, const Vector& scale, const Transform& t) {
  const double p[3] = {v.x * scale.x, v.y * scale.y, v.z * scale.z};
  double q[3];
  XformApplyRot(q, p, &t);
  return {q[0] + t.m[9], q[1] + t.m[10], q[2] + t.m[11]};
}

// The index is not checked here, so callers compare it with the vertex count first. The result is
// unscaled.
Vector StoredVertex(QilI* s, int mesh, int v) {
  Vector p{0, 0, 0};
  s->Get(DT_VECTOR, &p, sizeof p, A_MESH, mesh, MeshF::Vertices, v);
  return p;
}

// One linked point of the mesh: its tracker and the point as the mesh
// stores it (a vertex, or a weighted sum of a triangle's three).
struct LinkedPoint {
  int tracker;
  Vector stored;
};

// Every link whose vertices exist and whose tracker is a row with a solve
// state passing want: vertex links first, then triangle links.
template <typename Want>
std::vector<LinkedPoint> LinkedPoints(QilI* s, int mesh, Want want) {
  std::vector<LinkedPoint> points;
  const int nv = s->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  const int nt = s->GetSafeCount(A_TRACKER);
  auto usable = [&](int tracker) {
    // want sees 0 for a tracker without a solve state, so both tests used in this file turn it
    // down.
    return tracker >= 0 && tracker < nt && want(IntOr(s, 0, A_TRACKER, tracker, TrkF::SolveState));
  };
  for (int i = 0, n = s->GetSafeCount(A_MESH, mesh, MeshF::TrackerLinks); i < n; ++i) {
    VertexTrackerLink l{};
    s->Get(DT_VTXTRKLINK, &l, sizeof l, A_MESH, mesh, MeshF::TrackerLinks, i);
    if (l.vertex < 0 || l.vertex >= nv || !usable(l.tracker)) continue;
    points.push_back({l.tracker, StoredVertex(s, mesh, l.vertex)});
  }
  for (int i = 0, n = s->GetSafeCount(A_MESH, mesh, MeshF::TripleLinks); i < n; ++i) {
    TripleLink l{};
    s->Get(DT_TRIPLELINK, &l, sizeof l, A_MESH, mesh, MeshF::TripleLinks, i);
    bool ok = usable(l.tracker);
    for (int k = 0; k < 3 && ok; ++k) ok = l.v[k] >= 0 && l.v[k] < nv;
    if (!ok) continue;
    // The weights are used as stored, without dividing by their sum: 0.5, 0.25 and 0.25 on x
    // values 0, 4 and 8 give x = 3.
    const double w[3] = {l.a, l.b, l.c};
    Vector p{0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      const Vector v = StoredVertex(s, mesh, l.v[k]);
      p.x += w[k] * v.x, p.y += w[k] * v.y, p.z += w[k] * v.z;
    }
    points.push_back({l.tracker, p});
  }
  return points;
}

// The rotation (row vectors, p·R) best carrying the centred a's onto the
// centred b's: the unit quaternion of the largest eigenvalue of Horn's
// 4 x 4 matrix. False when the decomposition fails or no eigenvalue
// exceeds -1.
bool FitRotation(const std::vector<Vector>& a, const std::vector<Vector>& b, double R[9]) {
  // S[j][k] sums axis j of a times axis k of b over the pairs. Both sets must already be centred,
  // or their offsets would enter the sums and bend the rotation.
  double S[3][3] = {};
  for (size_t i = 0; i < a.size(); ++i) {
    const double p[3] = {a[i].x, a[i].y, a[i].z}, q[3] = {b[i].x, b[i].y, b[i].z};
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) S[j][k] += p[j] * q[k];
  }
  const double xx = S[0][0], xy = S[0][1], xz = S[0][2], yx = S[1][0], yy = S[1][1], yz = S[1][2], zx = S[2][0],
               zy = S[2][1], zz = S[2][2];
  const double N[4][4] = {{xx + yy + zz, yz - zy, zx - xz, xy - yx},
                          {yz - zy, xx - yy - zz, xy + yx, zx + xz},
                          {zx - xz, xy + yx, -xx + yy - zz, yz + zy},
                          {xy - yx, zx + xz, yz + zy, -xx - yy + zz}};
  // SymEigen leaves the eigenvalues in column 0 of d and the matching eigenvectors in the columns
  // of V.
  Matrix A(4, 4), d, V;
  for (int j = 0; j < 4; ++j)
    for (int k = 0; k < 4; ++k) A.At(j, k) = N[j][k];
  if (!SymEigen(A, d, V)) return false;
  int best = -1;
  // The diagonal of N sums to zero, so for finite input the largest eigenvalue is not below 0, and
  // the bound of -1 leaves room for rounding. A NaN fails the comparison and leaves best at -1.
  for (int k = 0; k < 4; ++k)
    if (d.At(k, 0) > -1 && (best < 0 || d.At(k, 0) > d.At(best, 0))) best = k;
  if (best < 0) return false;
  double q[4];
  double len = 0;
  for (int j = 0; j < 4; ++j) q[j] = V.At(j, best), len += q[j] * q[j];
  len = std::sqrt(len);
  // Written as a negated test so that a NaN length is refused along with zero.
  if (!(len > 0)) return false;
  for (double& x : q) x /= len;
  const double q0 = q[0], q1 = q[1], q2 = q[2], q3 = q[3];
  // Laid out for row vectors. A quarter turn about z has q0 = q3 = √½ and q1 = q2 = 0, which makes
  // the first row (0, 1, 0): the x axis goes to y.
  const double r[9] = {q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3, 2 * (q1 * q2 + q0 * q3), 2 * (q1 * q3 - q0 * q2),
                       2 * (q1 * q2 - q0 * q3), q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3, 2 * (q2 * q3 + q0 * q1),
                       2 * (q1 * q3 + q0 * q2), 2 * (q2 * q3 - q0 * q1), q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3};
  std::copy(r, r + 9, R);
  return true;
}

// An empty list would divide zero by zero, so callers return before this when they have no points.
Vector Mean(const std::vector<Vector>& v) {
  Vector c{0, 0, 0};
  for (const Vector& p : v) c.x += p.x, c.y += p.y, c.z += p.z;
  const double n = static_cast<double>(v.size());
  return {c.x / n, c.y / n, c.z / n};
}

// Centres the points in place as well as returning their summed squared distance from c. The
// callers go on to use the centred points.
double SpreadAbout(std::vector<Vector>* v, const Vector& c) {
  double sum = 0;
  for (Vector& p : *v) {
    p.x -= c.x, p.y -= c.y, p.z -= c.z;
    sum += p.x * p.x + p.y * p.y + p.z * p.z;
  }
  return sum;
}

// The per-axis factors that would bring the mesh's linked points to the
// spread of their trackers (solve state 1 only), both taken in the mesh's
// own unscaled axes: the trackers' world positions through the inverse of
// the mesh's world transform at the frame.
void AxisFactors(QilI* s, int mesh, int frame, double factor[3]) {
  // Set before any early return, so that a mesh with nothing to measure reports factors of 1 and
  // ends the caller's loop.
  factor[0] = factor[1] = factor[2] = 1;
  const std::vector<LinkedPoint> points = LinkedPoints(s, mesh, [](int state) { return state == 1; });
  if (points.empty()) return;
  Transform world, inverse;
  GetMeshWorldTransform(s, mesh, frame, &world);
  XformInvert(&inverse, &world);
  const Vector scale = VecOf(s, A_MESH, mesh, MeshF::Scale, {1, 1, 1});
  std::vector<Vector> r, v;
  for (const LinkedPoint& p : points) {
    Vector t{0, 0, 0};
    // A tracker without a position at the frame is dropped before either push, which keeps r[i]
    // and v[i] a pair.
    if (!s->GetWorldPos3D(p.tracker, frame, &t)) continue;
    const Vector local = Carry(t, {1, 1, 1}, inverse);
    // The inverse transform leaves the mesh's scale in the coordinates, so it is divided out to
    // match the stored vertices. With scale 2, a tracker at local x 6 becomes 3; if the stored
    // points spread over 2 where the trackers now spread over 3, the factor is 1.5 and the next
    // scale 3.
    r.push_back({scale.x != 0 ? local.x / scale.x : 0, scale.y != 0 ? local.y / scale.y : 0,
                 scale.z != 0 ? local.z / scale.z : 0});
    v.push_back(p.stored);
  }
  if (r.empty()) return;
  SpreadAbout(&r, Mean(r));
  SpreadAbout(&v, Mean(v));
  double sr[3] = {0, 0, 0}, sv[3] = {0, 0, 0};
  for (size_t i = 0; i < r.size(); ++i) {
    // Walks x, y and z through a pointer, which relies on Vector holding three doubles in that
    // order.
    const double* a = &r[i].x;
    const double* b = &v[i].x;
    for (int k = 0; k < 3; ++k) sr[k] += a[k] * a[k], sv[k] += b[k] * b[k];
  }
  // When the linked points share one coordinate on an axis, that axis has no spread to compare and
  // keeps its scale.
  for (int k = 0; k < 3; ++k) factor[k] = sv[k] > 0 ? std::sqrt(sr[k] / sv[k]) : 1;
}

// Each linked tracker of the mesh's parent frame takes its point's position
// in that frame as its locked position, x, y and z locked. Written straight
// into the tracker rows: a done tracker's setters would refuse.
void StoreTrackerLocks(QilI* s, int mesh) {
  Transform local = Identity();
  if (s->GetSafeType(A_MESH, mesh, MeshF::Xform) == DT_TRANSFORM) s->Get(DT_TRANSFORM, &local, sizeof local, A_MESH, mesh, MeshF::Xform);
  const Vector scale = VecOf(s, A_MESH, mesh, MeshF::Scale, {1, 1, 1});
  const int parent = IntOr(s, -1, A_MESH, mesh, MeshF::Parent);
  // Takes any nonzero solve state, where AxisFactors accepts only state 1.
  for (const LinkedPoint& p : LinkedPoints(s, mesh, [](int state) { return state != 0; })) {
    // The locked position is written in the parent's coordinates, which would mean something else
    // to a tracker of another object.
    if (!InParentFrame(s, p.tracker, parent)) continue;
    const Vector at = Carry(p.stored, scale, local);
    s->Set(DT_VECTOR, &at, sizeof at, A_TRACKER, p.tracker, TrkF::LockPos);
    const int bits = IntOr(s, 0, A_TRACKER, p.tracker, TrkF::AxisLocks);
    // Replaces the low four bits by 0111 and keeps those above: 0x1A becomes 0x17.
    s->SetInt((bits & ~0xF) | 0x7, A_TRACKER, p.tracker, TrkF::AxisLocks);
  }
}

}  // namespace

// Every write comes after the last failing return, which is what keeps the scene unchanged when
// the fit fails.
bool FitMeshToLinks(QilI* s, int mesh, int frame, Str* message, int options, int object) {
  message->Empty();
  if (mesh < 0 || mesh >= s->GetSafeCount(A_MESH)) {
    *message = "Must have a valid mesh";
    return false;
  }
  Transform world;
  GetMeshWorldTransform(s, mesh, frame, &world);
  const Vector scale = VecOf(s, A_MESH, mesh, MeshF::Scale, {1, 1, 1});
  std::vector<Vector> a, b;
  for (const LinkedPoint& p : LinkedPoints(s, mesh, [](int state) { return state != 0; })) {
    Vector t{0, 0, 0};
    // Trackers with no position at this frame drop out here, so n can be smaller than the number
    // of links.
    if (!s->GetWorldPos3D(p.tracker, frame, &t)) continue;
    a.push_back(Carry(p.stored, scale, world));
    b.push_back(t);
  }
  const size_t n = a.size();
  // Two pairs leave the turn about the line through them open, so they are refused. One pair is
  // accepted as a plain shift.
  if (n == 0 || n == 2) {
    *message = "Need at least 3 solved and linked trackers for this operation";
    return false;
  }
  if (n == 1) options = 0;
  const Vector cA = Mean(a), cB = Mean(b);
  const double spreadA = SpreadAbout(&a, cA), spreadB = SpreadAbout(&b, cB);
  // The spreads are sums of squares, so the length ratio is the root of their quotient: 4 for the
  // mesh and 36 for the trackers give f = 3.
  double f = 1;
  // Points that all coincide have no size to scale: they keep it.
  if ((options & kAlignUniformScale) && spreadA > 0) f = std::sqrt(spreadB / spreadA);
  for (Vector& p : a) p.x *= f, p.y *= f, p.z *= f;
  double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (n >= 3 && !FitRotation(a, b, R)) return false;
  Transform rot = Identity();
  std::copy(R, R + 9, rot.m);
  if (object < 0) {
    if (f != 1) {
      // The factor goes into the mesh's scale field and not into the matrix, so the transform
      // written below stays free of it.
      const double k[3] = {scale.x * f, scale.y * f, scale.z * f};
      SetMeshScale(s, mesh, k);
    }
    Transform t;
    // With row vectors the mesh's present rotation stands on the left and the fitted one acts
    // after it.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        t.m[3 * i + j] = world.m[3 * i] * R[j] + world.m[3 * i + 1] * R[3 + j] + world.m[3 * i + 2] * R[6 + j];
    // The mesh's origin follows the same mapping as its points: its offset from cA is scaled by f,
    // turned by R and set down from cB.
    const double moved[3] = {f * (world.m[9] - cA.x), f * (world.m[10] - cA.y), f * (world.m[11] - cA.z)};
    XformApplyRot(&t.m[9], moved, &rot);
    t.m[9] += cB.x, t.m[10] += cB.y, t.m[11] += cB.z;
    SetMeshWorldTransform(s, mesh, frame, t);
    return true;
  }
  // The object moves by the inverse similarity p -> cA + (1/f)(p - cB)·R⁻¹.
  Transform z = Identity();
  // The transpose serves as the inverse because R is a pure rotation.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) z.m[3 * i + j] = R[3 * j + i];
  // Multiplied out, the inverse is p·R⁻¹/f + (cA − cB·R⁻¹/f). The bracket becomes the translation
  // of z, and 1/f is passed to ApplyTransform separately.
  const double back[3] = {cB.x / f, cB.y / f, cB.z / f};
  double turned[3];
  XformApplyRot(turned, back, &z);
  z.m[9] = cA.x - turned[0], z.m[10] = cA.y - turned[1], z.m[11] = cA.z - turned[2];
  const ObjRef obj{object};
  ApplyTransform(s, &obj, frame, &z, 0, 0, 1 / f);
  return true;
}

bool AlignMeshViaLinks(QilI* s, int mesh, int frame, Str* message, int options, int object) {
  message->Empty();
  if (object >= 0) options &= ~(kAlignAxisScale | kAlignStoreLocks);
  if (options & kAlignAxisScale) options |= kAlignUniformScale;
  // Tested before anything is written. An invalid mesh index skips this test and gets its message
  // from FitMeshToLinks.
  if (object < 0 && mesh >= 0 && mesh < s->GetSafeCount(A_MESH) && IsMeshLocked(s, mesh)) {
    *message = kLockedText;
    return false;
  }
  if (!FitMeshToLinks(s, mesh, frame, message, options, object)) return false;
  if (object < 0 && (options & kAlignAxisScale)) {
    // A change of scale per axis alters the best rotation and position, and these alter the
    // factors, so the two steps alternate. If 50 passes do not settle it, the last state stays and
    // the call still succeeds.
    for (int pass = 0; pass < 50; ++pass) {
      double k[3];
      AxisFactors(s, mesh, frame, k);
      if (std::fabs(k[0] - 1) <= 1e-7 && std::fabs(k[1] - 1) <= 1e-7 && std::fabs(k[2] - 1) <= 1e-7) break;
      const Vector scale = VecOf(s, A_MESH, mesh, MeshF::Scale, {1, 1, 1});
      const double next[3] = {scale.x * k[0], scale.y * k[1], scale.z * k[2]};
      SetMeshScale(s, mesh, next);
      // The result of a repeated fit is ignored: the caller's message stays empty, and a failed
      // fit leaves the placement as it was.
      Str ignored;
      FitMeshToLinks(s, mesh, frame, &ignored, options, -1);
    }
  }
  // Runs after the refinement because the locks record the final scale and transform.
  if (object < 0 && (options & kAlignStoreLocks)) StoreTrackerLocks(s, mesh);
  return true;
}

int UpdateMeshVerticesFromLinks(QilI* s, int mesh, int frame, int shot) {
  if (mesh < 0 || mesh >= s->GetSafeCount(A_MESH)) return 0;
  const int parent = IntOr(s, -1, A_MESH, mesh, MeshF::Parent);
  const int nv = s->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  const int n = s->GetSafeType(A_MESH, mesh, MeshF::TrackerLinks) == DT_LIS ? s->GetCount(A_MESH, mesh, MeshF::TrackerLinks) : 0;
  Transform toMesh;
  // Solved positions are in the parent's frame, so the mesh's local transform is undone; positions
  // at a frame are in the world, so the world transform is.
  if (shot < 0) {
    Transform local{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    if (s->GetSafeType(A_MESH, mesh, MeshF::Xform) == DT_TRANSFORM) s->Get(DT_TRANSFORM, &local, sizeof local, A_MESH, mesh, MeshF::Xform);
    XformInvert(&toMesh, &local);
  } else {
    Transform world;
    GetMeshWorldTransform(s, mesh, frame, &world);
    XformInvert(&toMesh, &world);
  }
  const Vector sc = VecOf(s, A_MESH, mesh, MeshF::Scale, {1, 1, 1});
  const double k[3] = {sc.x, sc.y, sc.z};
  int moved = 0;
  for (int i = 0; i < n; ++i) {
    VertexTrackerLink l{};
    s->Get(DT_VTXTRKLINK, &l, sizeof l, A_MESH, mesh, MeshF::TrackerLinks, i);
    if (l.vertex < 0 || l.vertex >= nv) continue;
    Vector p{0, 0, 0};
    if (shot < 0) {
      if (!Qualifies(s, l.tracker, parent)) continue;
      p = VecOf(s, A_TRACKER, l.tracker, TrkF::SolvedPos, {0, 0, 0});
    } else {
      if (l.shot != shot || l.tracker < 0 || l.tracker >= s->GetSafeCount(A_TRACKER) || !s->GetWorldPos3D(l.tracker, frame, &p))
        continue;
    }
    double x[3] = {p.x, p.y, p.z}, y[3];
    XformApplyRot(y, x, &toMesh);
    Vector v{};
    double* out = &v.x;
    // Undoes scale, rotation and translation in reverse order, the scale last: 6 on an axis of
    // scale 2 stores 3. An axis of zero scale is left undivided.
    for (int j = 0; j < 3; ++j) out[j] = (y[j] + toMesh.m[9 + j]) / (k[j] != 0 ? k[j] : 1);
    s->Set(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Vertices, l.vertex);
    // Counts writes, not distinct vertices: a vertex with two usable links counts twice and keeps
    // the later position.
    ++moved;
  }
  if (moved) UpdateMeshBoundingBox(s, mesh);
  return moved;
}
