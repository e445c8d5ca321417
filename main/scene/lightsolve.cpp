#include "scene/lightsolve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/matrix.h"
#include "scene/types/fields.h"
#include "scene/lens/lensray.h"
#include "scene/lights.h"
#include "scene/lightvec_pvt.h"
#include "scene/meshcast.h"
#include "scene/qili.h"

namespace {

enum Kind { kLine = 1, kDistance = 2, kPlane = 3, kDirection = 4 };

struct LightConstraint {
  Vector a{0, 0, 0}, b{0, 0, 0}, c{0, 0, 0};
  double distance = 0;
  int idA = -1, idShared = -1, idB = -1;
  int kind = kLine;
};

using lightvec::Cross;
using lightvec::Dot;
using lightvec::Sub;
using lightvec::Unit;

// Two unit normals of the direction d: rows that pin a point to its line.
void LineNormals(const Vector& d, Vector* m, Vector* w) {
  *m = Unit(Cross(d, Vector{1, 0, 0}));
  if (lightvec::IsZero(*m)) *m = {0, 1, 0};
  *w = Unit(Cross(d, *m));
}

bool IsSolved(QilI* s, int t) { return s->GetInt(A_TRACKER, t, TrkF::SolveState) != 0; }

// A shadow ray from s to t at frame f: a new line, or the first open line
// sharing a tracker turned into the plane both rays span.
void AddShadowRay(QilI* scene, int s, int t, int f, double d, std::vector<LightConstraint>* recs) {
  if (!IsSolved(scene, s) || !IsSolved(scene, t)) return;
  Vector a, b;
  if (!scene->GetWorldPos3D(s, f, &a) || !scene->GetWorldPos3D(t, f, &b)) return;
  LightConstraint* hit = nullptr;
  for (LightConstraint& r : *recs) {
    // Direction records keep out of the merge: they have no second point.
    if (r.kind == kDirection || r.idShared != -1) continue;
    // The same ray at another frame is another line, not a plane: a plane
    // through its own two ends has no normal and would lose the line.
    if ((r.idA == s && r.idB == t) || (r.idA == t && r.idB == s)) continue;
    if (r.idA == s || r.idA == t || r.idB == s || r.idB == t) {
      hit = &r;
      break;
    }
  }
  if (!hit) {
    LightConstraint line;
    line.a = a;
    line.b = b;
    line.idA = s;
    line.idB = t;
    recs->push_back(line);
  } else {
    LightConstraint& r = *hit;
    r.kind = kPlane;
    if (s == r.idA) {
      r.idShared = s, r.c = a, r.idA = t, r.a = b;
    } else if (s == r.idB) {
      r.idShared = s, r.c = a, r.idB = t, r.b = b;
    } else if (t == r.idA) {
      r.idShared = t, r.c = b, r.idA = s, r.a = a;
    } else {
      r.idShared = t, r.c = b, r.idB = s, r.b = a;
    }
  }
  if (d != 0) {
    LightConstraint dist;
    dist.kind = kDistance;
    dist.a = a;
    dist.b = b;
    dist.distance = d;
    recs->push_back(dist);
  }
}

// The camera that tracker k's object hangs from (its host chain's end).
int CameraOfTracker(QilI* scene, int k) {
  int o = scene->GetInt(A_TRACKER, k, TrkF::Owner);
  const int objects = scene->GetSafeCount(A_OBJ);
  for (int guard = 0; guard < objects && o >= 0 && o < objects; ++guard) {
    const int host = scene->GetInt(A_OBJ, o, ObjF::Host);
    if (host == o) return o;
    o = host;
  }
  return -1;  // a broken chain names no camera
}

// A highlight ray: tracker k follows a specular highlight, so the light
// lies on the camera's ray through it reflected off the mesh it meets.
void AddHighlightRay(QilI* scene, int k, int f, double d, std::vector<LightConstraint>* recs) {
  const int cam = CameraOfTracker(scene, k);
  if (cam < 0) return;
  const int shot = scene->GetInt(A_OBJ, cam, ObjF::Shot);
  if (shot < 0 || shot >= scene->GetSafeCount(A_SHOT)) return;
  if (f < scene->GetInt(A_SHOT, shot, ShotF::Start) || f > scene->GetInt(A_SHOT, shot, ShotF::Stop)) return;
  double u = 0, v = 0;
  if (!(scene->GetPos2D(k, f, &u, &v) & kTrkValid)) return;
  Vector o, dir;
  if (!CameraRayThrough(scene, ObjRef{cam}, f, u, v, &o, &dir)) return;
  SceneMeshHit hit;
  if (!CastRayAtSceneMeshes(scene, f, -1, o, dir, 0, &hit)) return;
  const Vector& p = hit.point;
  const Vector& n = hit.normal;
  const double dn = Dot(dir, n);
  const Vector r{dir.x - 2 * dn * n.x, dir.y - 2 * dn * n.y, dir.z - 2 * dn * n.z};
  const double reach = std::sqrt(Dot(p, p)) * 0.01;
  LightConstraint line;
  line.a = Vector{p.x + r.x * reach, p.y + r.y * reach, p.z + r.z * reach};
  line.b = p;
  recs->push_back(line);
  if (d != 0) {
    LightConstraint dist = line;
    dist.kind = kDistance;
    dist.distance = d;
    recs->push_back(dist);
  }
}

void CollectFrame(QilI* scene, int light, int f, bool far, std::vector<LightConstraint>* recs) {
  const int rays = LightRayCount(scene, light);
  for (int i = 0; i < rays; ++i) {
    const int s = LightRaySource(scene, light, i);
    const int t = LightRayTarget(scene, light, i);
    const double d = far ? 0 : LightRayDistance(scene, light, i);
    if (s < 0) continue;
    if (t < 0) {
      if (far && IsSolved(scene, s) && scene->GetInt(A_TRACKER, s, TrkF::IsFar)) {
        LightConstraint dir;
        dir.kind = kDirection;
        scene->Get(DT_VECTOR, &dir.a, sizeof dir.a, A_TRACKER, s, TrkF::SolvedPos);
        dir.idA = s;
        recs->push_back(dir);
      }
    } else if (s != t) {
      AddShadowRay(scene, s, t, f, d, recs);
    } else {
      AddHighlightRay(scene, s, f, d, recs);
    }
  }
}

int RowCount(const std::vector<LightConstraint>& recs) {
  int n = 0;
  for (const LightConstraint& r : recs) n += r.kind == kLine || r.kind == kDirection ? 2 : 1;
  return n;
}

void AddRow(Matrix& A, Matrix& b, int* row, const Vector& n, double rhs) {
  A.At(*row, 0) = n.x;
  A.At(*row, 1) = n.y;
  A.At(*row, 2) = n.z;
  b.At(*row, 0) = rhs;
  ++*row;
}

void BuildRows(const std::vector<LightConstraint>& recs, bool far, Matrix& A, Matrix& b) {
  int row = 0;
  for (const LightConstraint& r : recs) {
    Vector m, w;
    switch (r.kind) {
      case kLine:
        LineNormals(Sub(r.a, r.b), &m, &w);
        AddRow(A, b, &row, m, far ? 0 : Dot(m, r.b));
        AddRow(A, b, &row, w, far ? 0 : Dot(w, r.b));
        break;
      case kDistance: {
        const Vector u = Unit(Sub(r.a, r.b));
        AddRow(A, b, &row, u, Dot(u, r.b) + r.distance);
        break;
      }
      case kPlane: {
        const Vector n = Unit(Cross(Sub(r.a, r.c), Sub(r.b, r.c)));
        AddRow(A, b, &row, n, Dot(n, r.c));
        break;
      }
      default:  // direction
        LineNormals(r.a, &m, &w);
        AddRow(A, b, &row, m, 0);
        AddRow(A, b, &row, w, 0);
        break;
    }
  }
}

// The null direction put at the world size, on the source side of the
// first line (or along the first direction).
bool SolveFar(QilI* scene, const Matrix& A, const std::vector<LightConstraint>& recs, Vector* x) {
  Matrix v(3, 1);
  if (Matrix::SolveNull(A, v) < 0) return false;
  const double size = scene->GetDouble(A_OBJ, scene->activeObject.row, ObjF::WorldSize);
  *x = {v.At(0, 0) * size, v.At(1, 0) * size, v.At(2, 0) * size};
  for (const LightConstraint& r : recs) {
    if (r.kind != kLine && r.kind != kDirection) continue;
    const Vector side = r.kind == kLine ? Unit(Sub(r.a, r.b)) : r.a;
    if (Dot(side, *x) < 0) *x = {-x->x, -x->y, -x->z};
    break;
  }
  return true;
}

}  // namespace

bool SolveLightPosition(QilI* scene, int light, int frame, Vector* out) {
  if (LightRayCount(scene, light) == 0) return false;
  int first = frame, last = frame;
  if (frame < 0) {
    first = scene->GetInt(A_SHOT, scene->activeShot, ShotF::Start);
    last = scene->GetInt(A_SHOT, scene->activeShot, ShotF::Stop);
    if (last < first) return false;
  }
  const bool far = scene->GetInt(A_LIGHT, light, LightF::AtInfinity) != 0;
  std::vector<LightConstraint> recs;
  for (int f = first; f <= last; ++f) CollectFrame(scene, light, f, far, &recs);

  const int rows = RowCount(recs);
  if (rows < (far ? 2 : 3)) return false;
  Matrix A(std::max(rows, 3), 3), b(std::max(rows, 3), 1);
  BuildRows(recs, far, A, b);  // any rows past those built stay zero
  Vector x;
  if (far) {
    if (!SolveFar(scene, A, recs, &x)) return false;
  } else {
    Matrix sol(3, 1);
    if (Matrix::SolveSVD(A, sol, b, nullptr, -1e-6) < 0) return false;
    x = {sol.At(0, 0), sol.At(1, 0), sol.At(2, 0)};
  }
  *out = x;
  return true;
}
