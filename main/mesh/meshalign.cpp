#include "mesh/meshalign.h"

#include <cmath>
#include <vector>

#include "core/str.h"
#include "core/svd.h"
#include "core/transform.h"
#include "mesh/meshgeom.h"
#include "mesh/meshrow.h"
#include "scene/datatypes.h"
#include "scene/fields.h"
#include "scene/qili.h"

namespace {

struct Pair {
  int vertex;
  double q[3];  // the vertex, unscaled
  double p[3];  // where it should go
};

int IntOr(QilI* s, int def, int table, int row, int field) {
  return s->GetSafeType(table, row, field) == DT_INT ? s->GetInt(table, row, field) : def;
}

Vector VecOf(QilI* s, int table, int row, int field, Vector def) {
  if (s->GetSafeType(table, row, field) == DT_VECTOR) s->Get(DT_VECTOR, &def, sizeof def, table, row, field);
  return def;
}

// Whether the tracker is solved, not far, and of the mesh's parent (a
// camera's when the mesh has none).
bool Qualifies(QilI* s, int tracker, int parent) {
  if (tracker < 0 || tracker >= s->GetSafeCount(A_TRACKER)) return false;
  if (IntOr(s, 0, A_TRACKER, tracker, TrkF::SolveState) == 0 || IntOr(s, 0, A_TRACKER, tracker, TrkF::IsFar) != 0)
    return false;
  const int owner = IntOr(s, -1, A_TRACKER, tracker, TrkF::Owner);
  if (owner < 0 || owner >= s->GetSafeCount(A_OBJ)) return false;
  if (parent >= 0) return owner == parent;
  return IntOr(s, -1, A_OBJ, owner, ObjF::Host) == owner;
}

// The linked vertices with their solved trackers, each vertex once.
std::vector<Pair> SolvedPairs(QilI* s, int mesh) {
  std::vector<Pair> pairs;
  const int parent = IntOr(s, -1, A_MESH, mesh, MeshF::Parent);
  const int nv = s->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  const int n = s->GetSafeType(A_MESH, mesh, MeshF::TrackerLinks) == DT_LIS ? s->GetCount(A_MESH, mesh, MeshF::TrackerLinks) : 0;
  std::vector<bool> seen(nv > 0 ? nv : 0);
  for (int i = 0; i < n; ++i) {
    VertexTrackerLink l{};
    s->Get(DT_VTXTRKLINK, &l, sizeof l, A_MESH, mesh, MeshF::TrackerLinks, i);
    if (l.vertex < 0 || l.vertex >= nv || seen[l.vertex] || !Qualifies(s, l.tracker, parent)) continue;
    seen[l.vertex] = true;
    Vector q{0, 0, 0};
    s->Get(DT_VECTOR, &q, sizeof q, A_MESH, mesh, MeshF::Vertices, l.vertex);
    const Vector p = VecOf(s, A_TRACKER, l.tracker, TrkF::SolvedPos, {0, 0, 0});
    pairs.push_back({l.vertex, {q.x, q.y, q.z}, {p.x, p.y, p.z}});
  }
  return pairs;
}

// The rotation R and position t (row vectors: q·R + t) with the factor f
// minimising the distance of (q o k)·f·R + t to p; with fitScale the factor
// is fitted, else 1.
void FitRigid(const std::vector<Pair>& pairs, const double k[3], bool fitScale, Transform* out, double* f) {
  const double n = static_cast<double>(pairs.size());
  double qc[3] = {0, 0, 0}, pc[3] = {0, 0, 0};
  for (const Pair& x : pairs)
    for (int j = 0; j < 3; ++j) qc[j] += x.q[j] * k[j] / n, pc[j] += x.p[j] / n;
  double h[9] = {}, spread = 0;
  for (const Pair& x : pairs) {
    double a[3], b[3];
    for (int j = 0; j < 3; ++j) a[j] = x.q[j] * k[j] - qc[j], b[j] = x.p[j] - pc[j];
    for (int r = 0; r < 3; ++r) {
      spread += a[r] * a[r];
      for (int c = 0; c < 3; ++c) h[3 * r + c] += a[r] * b[c];
    }
  }
  double u[9], v[9], w[3];
  for (int i = 0; i < 9; ++i) u[i] = h[i];
  SingularValueDecompose(u, v, 3, 3, w, nullptr);
  // R = U·Vᵀ, the column of the smallest value negated when that would be a
  // reflection.
  auto rotation = [&](double* r) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r[3 * i + j] = u[3 * i] * v[3 * j] + u[3 * i + 1] * v[3 * j + 1] + u[3 * i + 2] * v[3 * j + 2];
  };
  double r[9];
  rotation(r);
  const double det = r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) + r[2] * (r[3] * r[7] - r[4] * r[6]);
  double sign[3] = {1, 1, 1};
  if (det < 0) {
    int smallest = 0;
    for (int j = 1; j < 3; ++j)
      if (w[j] < w[smallest]) smallest = j;
    for (int i = 0; i < 3; ++i) u[3 * i + smallest] = -u[3 * i + smallest];
    sign[smallest] = -1;
    rotation(r);
  }
  *f = 1;
  if (fitScale && spread > 0) *f = (sign[0] * w[0] + sign[1] * w[1] + sign[2] * w[2]) / spread;
  for (int i = 0; i < 9; ++i) out->m[i] = r[i];
  double qr[3];
  XformApplyRot(qr, qc, out);
  for (int j = 0; j < 3; ++j) out->m[9 + j] = pc[j] - *f * qr[j];
}

}  // namespace

bool AlignMeshViaLinks(QilI* s, int mesh, int mode, Str* message) {
  if (mesh < 0 || mesh >= s->GetSafeCount(A_MESH)) {
    *message = "Must have a valid mesh";
    return false;
  }
  const std::vector<Pair> pairs = SolvedPairs(s, mesh);
  if (pairs.size() < 3) {
    *message = "Need at least 3 solved and linked trackers for this operation";
    return false;
  }
  const Vector sc = VecOf(s, A_MESH, mesh, MeshF::Scale, {1, 1, 1});
  double k[3] = {sc.x, sc.y, sc.z};
  Transform t;
  double f = 1;
  if (mode & kAlignAxisScale) {
    // Alternately the pose for the scale, and each axis's scale for the pose
    // (least squares along the axis once the pose is fixed).
    for (int round = 0; round < 50; ++round) {
      FitRigid(pairs, k, false, &t, &f);
      Transform inv;
      XformInvert(&inv, &t);
      double num[3] = {0, 0, 0}, den[3] = {0, 0, 0};
      for (const Pair& x : pairs) {
        double back[3];
        const double moved[3] = {x.p[0] - t.m[9], x.p[1] - t.m[10], x.p[2] - t.m[11]};
        XformApplyRot(back, moved, &inv);
        for (int j = 0; j < 3; ++j) num[j] += x.q[j] * back[j], den[j] += x.q[j] * x.q[j];
      }
      for (int j = 0; j < 3; ++j)
        if (den[j] > 0) k[j] = num[j] / den[j];
    }
    FitRigid(pairs, k, false, &t, &f);
  } else {
    FitRigid(pairs, k, (mode & kAlignUniformScale) != 0, &t, &f);
    for (double& x : k) x *= f;
  }
  SetMeshLocalTransform(s, mesh, t);
  if (k[0] != sc.x || k[1] != sc.y || k[2] != sc.z) SetMeshScale(s, mesh, k);
  message->Empty();
  return true;
}

int UpdateMeshVerticesFromLinks(QilI* s, int mesh, int frame, int shot) {
  if (mesh < 0 || mesh >= s->GetSafeCount(A_MESH)) return 0;
  const int parent = IntOr(s, -1, A_MESH, mesh, MeshF::Parent);
  const int nv = s->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  const int n = s->GetSafeType(A_MESH, mesh, MeshF::TrackerLinks) == DT_LIS ? s->GetCount(A_MESH, mesh, MeshF::TrackerLinks) : 0;
  Transform toMesh;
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
    for (int j = 0; j < 3; ++j) out[j] = (y[j] + toMesh.m[9 + j]) / (k[j] != 0 ? k[j] : 1);
    s->Set(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Vertices, l.vertex);
    ++moved;
  }
  if (moved) UpdateMeshBoundingBox(s, mesh);
  return moved;
}
