// Point estimation for 360-VR shots.
#include "solver/estimpntvr.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/base/errorlog.h"
#include "core/matrix.h"
#include "solver/crank_pvt.h"
#include "solver/estim_pvt.h"
#include "solver/vrpartials.h"

namespace {

// A weight of 0 in the third obs value takes the frame out, so the first two values are read as a
// ray only after this test passes.
bool Usable(const CrankObject* ot, const CrankTracker* pt, int f) {
  return ot->camValid[f] && pt->obs[3 * f + 2] != 0;
}

// Null unless the object is OBJ_IN_WLD. ObjectRay and ToCamera use the result unchecked in their
// last branch, so no other kind may reach it.
const CrankObject* Host(const CrankObject* ot) {
  return ot->kind == OBJ_IN_WLD ? ot->lensTrack->camTrk : nullptr;
}

// The observation's ray in the object's frame: origin C, unit direction D.
void ObjectRay(const CrankObject* ot, int f, const double* d, double* C, double* D) {
  const double* R = ot->rot + 9 * f;
  const double* t = ot->pos + 3 * f;
  if (ot->kind == OBJ_IS_CAM) {
    // The pose here is d = R·(X − t), so the ray turns back by Rᵀ and the stored position is
    // already the origin.
    MulTVec3(D, R, d);
    std::memcpy(C, t, sizeof(double) * 3);
  } else if (ot->kind == OBJ_ON_CAM) {
    // With q = R·X + t in camera space, the camera centre q = 0 lies at X = −Rᵀ·t.
    MulTVec3(D, R, d);
    MulTVec3(C, R, t);
    for (int k = 0; k < 3; ++k) C[k] = -C[k];
  } else {
    const CrankObject* hc = Host(ot);
    double M[9], e[3];
    // Two transforms chain here: the object's into the world, then the host camera's. The
    // direction undoes both, while the origin is the host's position taken into the object's
    // frame.
    Mul3(M, hc->rot + 9 * f, R);
    MulTVec3(D, M, d);
    for (int k = 0; k < 3; ++k) e[k] = hc->pos[3 * f + k] - t[k];
    MulTVec3(C, R, e);
  }
}

// X in the camera's coordinates on frame f.
void ToCamera(const CrankObject* ot, int f, const double* X, double* out) {
  // The three cases must follow the same pose conventions as ObjectRay, or the behind test would
  // compare vectors from different frames.
  const double* R = ot->rot + 9 * f;
  const double* t = ot->pos + 3 * f;
  if (ot->kind == OBJ_IS_CAM) {
    const double x[3] = {X[0] - t[0], X[1] - t[1], X[2] - t[2]};
    MulVec3(out, R, x);
    return;
  }
  double w[3];
  MulVec3(w, R, X);
  for (int k = 0; k < 3; ++k) w[k] += t[k];
  if (ot->kind == OBJ_ON_CAM) {
    std::memcpy(out, w, sizeof w);
    return;
  }
  const CrankObject* hc = Host(ot);
  for (int k = 0; k < 3; ++k) w[k] -= hc->pos[3 * f + k];
  MulVec3(out, hc->rot + 9 * f, w);
}

void Ray(const CrankTracker* pt, int f, double* d) {
  VRRay(pt->obs[3 * f], pt->obs[3 * f + 1], d);
}

void Place(CrankTracker* pt, const double* X, int first) {
  std::memcpy(pt->pos, X, sizeof pt->pos);
  pt->solved = 1;
  pt->refFrm = first;
}

// The weighted mean of the rays carried into the object's frame by Rᵀ (for
// every kind: a Far point is a direction of the object itself).
int EstimFar(CrankObject* ot, CrankTracker* pt) {
  double S[3] = {0, 0, 0};
  int first = -1;
  for (int f = 0; f < ot->nframe; ++f) {
    if (!Usable(ot, pt, f)) continue;
    double d[3], D[3];
    Ray(pt, f, d);
    MulTVec3(D, ot->rot + 9 * f, d);
    const double w = pt->obs[3 * f + 2];
    for (int k = 0; k < 3; ++k) S[k] += w * D[k];
    if (first < 0) first = f;
  }
  // Without a usable frame there is no direction: refuse rather than put
  // the point at the origin.
  if (first < 0) return 0;
  // The sum is not divided by the total weight because only its direction survives. The length is
  // then set to posScale.
  Normalize3(S);
  for (double& e : S) e *= ot->posScale;
  Place(pt, S, first);
  return 1;
}

}  // namespace

int EstimPntVR(Crank* crank, int obj, int trk) {
  CrankObject* ot = crank->objTracks[obj];
  CrankTracker* pt = ot->trk[trk];
  if (pt->disabled) return 0;
  if (pt->isFar) return EstimFar(ot, pt);
  Matrix A(3, 3), b(3, 1), X(3, 1);
  std::memset(A.data, 0, sizeof(double) * 9);
  std::memset(b.data, 0, sizeof(double) * 3);
  double lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  int rows = 0, first = -1;
  for (int f = 0; f < ot->nframe; ++f) {
    if (!Usable(ot, pt, f)) continue;
    if (first < 0) first = f;
    double d[3], C[3], D[3], u[3], v[3];
    Ray(pt, f, d);
    ObjectRay(ot, f, d, C, D);
    const double ex[3] = {1, 0, 0}, ez[3] = {0, 0, 1};
    // The helper axis must not be near D, or the cross product vanishes: D = (0, 0, −1) with ez
    // gives zero. Switching at 0.7 keeps its length at about 0.7 or more.
    Cross3(u, D, std::fabs(D[2]) > 0.7 ? ex : ez);
    Normalize3(u);
    Cross3(v, D, u);
    Normalize3(v);
    const double w = pt->obs[3 * f + 2];
    // u and v span the plane across the ray, and each gives the equation n·X = n·C. Scaling an
    // equation by w puts w² into both sums.
    for (const double* n : {u, v}) {
      const double rhs = w * w * Dot3(n, C);
      for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) A.data[3 * i + k] += w * w * n[i] * n[k];
        b.data[i] += n[i] * rhs;
      }
      rows += 1;
    }
    const double* t = ot->pos + 3 * f;
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::fmin(lo[k], t[k]);
      hi[k] = std::fmax(hi[k], t[k]);
    }
  }
  // Each usable frame adds two rows, so this asks for two frames; one ray leaves the distance
  // along it open.
  if (rows < 4) return 0;
  // A zeroed singular value: the rays run too close to one line.
  if (Matrix::SolveSVD(A, X, b, nullptr, -1e-6) != 0) return 0;
  const double* P = X.data;
  double c[3], d[3];
  ToCamera(ot, first, P, c);
  Ray(pt, first, d);
  // A panoramic view has no single depth axis, so in front means along the observed ray. The
  // negated comparison also refuses a NaN.
  if (!(Dot3(d, c) > 0)) {
    DebugLog("Sanity: %s (p %d) is behind the camera - estimvr\n", pt->name.Text(), trk);
    return 0;
  }
  double dist2 = 0;
  for (int k = 0; k < 3; ++k) {
    const double e = P[k] - 0.5 * (lo[k] + hi[k]);
    dist2 += e * e;
  }
  // The limit is ten world sizes from the centre of the position box: 1000 units at a posScale of
  // 100. A NaN distance fails too.
  if (!(std::sqrt(dist2) <= 10 * ot->posScale)) {
    DebugLog("Sanity: %s (p %d) is too far from the camera - estimvr\n", pt->name.Text(), trk);
    return 0;
  }
  Place(pt, P, first);
  DebugLog("EstimPnt p %d %s got %lf %lf %lf\n", trk, pt->name.Text(), P[0], P[1], P[2]);
  return 1;
}
