// Point estimation by three-pass linear triangulation.
//
// Each contributing observation gives two equations linear in X, from
// f·q.x = u·z and −f·a·q.y = v·(z + d) with q = M·X + t the frame transform,
// z = −q.z the depth and d the anamorphic distance.
#include "solver/estimpnt.h"

#include <cfloat>
#include <cstring>

#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "core/matrix.h"
#include "solver/estim_pvt.h"

namespace {

// Relative threshold of the 3 x 3 normal system: 1e-6 on the singular
// values of the rows it squares. A threshold of 1e-6 on the squared system
// itself zeroes the depth of any point whose rays are less than about 1e-3
// apart, some way inside the one-pixel too-far limit (600 units at a spread
// of 1 and 1000 px at 90°), and such a point then failed without a word.
constexpr double kNormalThreshold = -1e-12;

struct Source {
  const CrankObject* ot;
  const CrankTracker* pt;
  EstimLens lens;
};

bool Seen(const Source& s, int j) { return s.ot->camValid[j] && s.pt->obs[3 * j + 2] != 0; }

// One pass's sums and counts.
struct Pass {
  double N[9] = {};
  double b[3] = {};
  int rows = 0, behind = 0, frames = 0, first = -1;
  double focalSum = 0;
  double lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};

  double Extent() const {
    double e = 0;
    for (int k = 0; k < 3; ++k) e = std::fmax(e, hi[k] - lo[k]);
    return e;
  }
};

void AddRow(Pass* p, const double* r, double rhs) {
  for (int a = 0; a < 3; ++a) {
    for (int c = 0; c < 3; ++c) p->N[a * 3 + c] += r[a] * r[c];
    p->b[a] += r[a] * rhs;
  }
}

// Adds source s at frame j to pass p; prev is the previous pass's estimate
// (null in pass 0).
void AddObservation(Source& s, int j, const double* prev, Pass* p) {
  const CrankCamera* lt = s.ot->lensTrack;
  const float* ob = s.pt->obs + 3 * j;
  const double w = ob[2], a = lt->aspect, d = AnamorphicAt(lt, j), f = FocalAt(lt, j);
  FrameXf xf;
  GetFrameXf(s.ot, j, &xf);
  // M' = diag(f, −f·a, −1)·M and t' likewise, so q' = (f·q.x, −f·a·q.y, z).
  const double sc[3] = {f, -f * a, -1};
  double M[9], t[3];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) M[r * 3 + c] = sc[r] * xf.M[r * 3 + c];
    t[r] = sc[r] * xf.t[r];
  }
  // The box and the mean focal length count every visited frame, also one
  // the depth test below passes over.
  for (int k = 0; k < 3; ++k) {
    p->lo[k] = std::fmin(p->lo[k], s.ot->pos[3 * j + k]);
    p->hi[k] = std::fmax(p->hi[k], s.ot->pos[3 * j + k]);
  }
  p->focalSum += f;
  ++p->frames;
  double su = w * a, sv = w;
  if (prev) {
    const double z = Dot3(M + 6, prev) + t[2];
    if (z == 0) return;
    if (d != 0) {
      if (z + d == 0) return;
      p->behind += (z < 0) + (z + d < 0);
      su = w / z * a;
      sv = w / (z + d);
    } else {
      p->behind += z < 0;
      su = w / z * a;
      sv = w / z;
    }
  }
  s.lens.Prepare(lt, j);
  double uv[2];
  s.lens.Undistort(j, ob[0], ob[1], uv);
  const double u = uv[0], v = uv[1];
  double ru[3], rv[3];
  for (int k = 0; k < 3; ++k) {
    ru[k] = su * (M[k] - u * M[6 + k]);
    rv[k] = sv * (M[3 + k] - v * M[6 + k]);
  }
  AddRow(p, ru, -su * (t[0] - u * t[2]));
  AddRow(p, rv, -sv * (t[1] - v * t[2]) + sv * v * d);
  p->rows += 2;
  if (p->first < 0) p->first = j;
}

// The three passes over the sources; false on too few rows or a failed
// solve. `label` names the point in the pass messages.
bool Triangulate(Source* src, int nsrc, int nframe, const char* label, double* X, Pass* last) {
  double prev[3] = {0, 0, 0};
  for (int pass = 0; pass < 3; ++pass) {
    Pass p;
    for (int j = 0; j < nframe; ++j)
      for (int s = 0; s < nsrc; ++s)
        if (Seen(src[s], j)) AddObservation(src[s], j, pass ? prev : nullptr, &p);
    if (p.rows < 4) return false;
    Matrix N(3, 3), b(3, 1), x(3, 1);
    std::memcpy(N.data, p.N, sizeof p.N);
    std::memcpy(b.data, p.b, sizeof p.b);
    if (Matrix::SolveSVD(N, x, b, nullptr, kNormalThreshold) < 0) return false;
    std::memcpy(prev, x.data, sizeof prev);
    DebugLog("%s pass %d got %lf %lf %lf\n", label, pass, prev[0], prev[1], prev[2]);
    *last = p;
  }
  std::memcpy(X, prev, sizeof prev);
  return true;
}

// The too-far limit of pass p for image width W: the distance at which the
// spread of the camera positions subtends one pixel; 0 when the test does
// not apply. X is too far when its distance from the box centre exceeds it,
// or is not a number.
bool TooFar(const Pass& p, int W, const double* X) {
  const double E = p.Extent();
  if (p.frames == 0 || E == 0) return false;
  const double F = p.focalSum / p.frames;
  const double limit = E * W / (2 * std::atan(1 / F));
  double d[3];
  for (int k = 0; k < 3; ++k) d[k] = X[k] - 0.5 * (p.lo[k] + p.hi[k]);
  return !(Norm3(d) <= limit);
}

// The mean viewing direction of a far tracker: the weighted sum of its
// rays in world terms; false without a contributing frame.
bool FarDirection(Source& s, double* sum, int* first) {
  const CrankObject* ot = s.ot;
  const CrankCamera* lt = ot->lensTrack;
  sum[0] = sum[1] = sum[2] = 0;
  *first = -1;
  for (int j = 0; j < ot->nframe; ++j) {
    if (!Seen(s, j)) continue;
    const float* ob = s.pt->obs + 3 * j;
    s.lens.Prepare(lt, j);
    double uv[2];
    s.lens.Undistort(j, ob[0], ob[1], uv);
    const double f = FocalAt(lt, j);
    double n[3] = {uv[0] / f, -uv[1] / (f * lt->aspect), -1};
    Normalize3(n);
    double wn[3];
    MulTVec3(wn, ot->rot + 9 * j, n);
    for (int k = 0; k < 3; ++k) sum[k] += ob[2] * wn[k];
    if (*first < 0) *first = j;
  }
  return *first >= 0;
}

void ScaleTo(double* v, double length) {
  const double l = Norm3(v);
  if (l == 0) return;
  for (int k = 0; k < 3; ++k) v[k] *= length / l;
}

void Place(CrankTracker* pt, const double* X, int first, bool writeFirst = true) {
  std::memcpy(pt->pos, X, sizeof pt->pos);
  pt->solved = 1;
  if (writeFirst) pt->refFrm = first;
}

bool Pegged(const CrankTracker* pt) { return (pt->pegBits & 7) == 7; }

void ApplyLocks(const CrankTracker* pt, double* X) {
  for (int k = 0; k < 3; ++k)
    if (pt->pegBits & (1 << k)) X[k] = pt->lockPos[k];
}

}  // namespace

int EstimPnt(Crank* crank, int obj, int trk) {
  CrankObject* ot = crank->objTracks[obj];
  CrankTracker* pt = ot->trk[trk];
  if (pt->disabled) return 0;
  if (Pegged(pt)) {
    int first = -1;
    for (int j = 0; j < ot->nframe && first < 0; ++j)
      if (pt->obs[3 * j + 2] != 0 && ot->camValid[j]) first = j;
    Place(pt, pt->lockPos, first);
    DebugLog("EstimPnt pegged p %d got %lf %lf %lf\n", trk, pt->pos[0], pt->pos[1], pt->pos[2]);
    return 1;
  }
  Source src{ot, pt, {}};
  if (pt->isFar) {
    double X[3];
    int first;
    if (!FarDirection(src, X, &first)) return 0;
    ApplyLocks(pt, X);  // before the scaling, so locked values scale too
    ScaleTo(X, ot->posScale);
    Place(pt, X, first);
    DebugLog("EstimPnt p %d got %lf %lf %lf\n", trk, X[0], X[1], X[2]);
    return 1;
  }
  Str label;
  label.Printf("EstimPnt p %d", trk);
  double X[3];
  Pass p;
  if (!Triangulate(&src, 1, ot->nframe, label.Text(), X, &p)) return 0;
  ApplyLocks(pt, X);
  if (p.behind != 0) {
    DebugLog("Sanity: %s (p %d) is behind the camera - estim\n", pt->name.Text(), trk);
    return 0;
  }
  // A solve that ran away (a nearly singular system) gives no finite point;
  // the too-far test below cannot see that when the box is flat.
  if (!Finite3(X) || TooFar(p, ot->lensTrack->imgWidth, X)) {
    DebugLog("Sanity: %s (p %d) is too far from the camera - estim\n", pt->name.Text(), trk);
    return 0;
  }
  Place(pt, X, p.first);
  DebugLog("EstimPnt p %d %s got %lf %lf %lf\n", trk, pt->name.Text(), X[0], X[1], X[2]);
  return 1;
}

int EstimStereoPnt(Crank* crank, int objA, CrankTracker* a, int objB, CrankTracker* b) {
  CrankObject* ot1 = crank->objTracks[objA];
  CrankObject* ot2 = crank->objTracks[objB];
  QM_ASSERT(ot1->nframe == ot2->nframe);
  if (a->disabled || b->disabled) return 0;
  int both = -1;
  for (int j = 0; j < ot1->nframe && both < 0; ++j)
    if (a->obs[3 * j + 2] != 0 && b->obs[3 * j + 2] != 0 && ot1->camValid[j] && ot2->camValid[j])
      both = j;
  if (Pegged(a) || Pegged(b)) {
    const double* X = Pegged(a) ? a->lockPos : b->lockPos;
    double P[3];
    std::memcpy(P, X, sizeof P);
    Place(a, P, both);
    Place(b, P, both);
    DebugLog("EstimSteroPnt pegged p %s got %lf %lf %lf\n", a->name.Text(), P[0], P[1], P[2]);
    return 1;
  }
  Source src[2] = {{ot1, a, {}}, {ot2, b, {}}};
  if (a->isFar) {
    double X[3];
    int first;
    if (!FarDirection(src[0], X, &first)) return 0;
    ScaleTo(X, ot1->posScale);
    Place(a, X, first, false);
    Place(b, X, first, false);
    DebugLog("EstimStereoPnt p %s got %lf %lf %lf\n", a->name.Text(), X[0], X[1], X[2]);
    return 1;
  }
  Str label;
  label.Printf("EstimStereoPnt p %s/%s", a->name.Text(), b->name.Text());
  double X[3];
  Pass p;
  if (!Triangulate(src, 2, ot1->nframe, label.Text(), X, &p)) return 0;
  ApplyLocks(a, X);
  ApplyLocks(b, X);  // B's lock wins where both lock an axis
  if (p.behind != 0) {
    DebugLog("Sanity: %s/%s is behind the camera - EstimStereoPnt\n", a->name.Text(),
             b->name.Text());
    return 0;
  }
  if (!Finite3(X) || TooFar(p, ot1->lensTrack->imgWidth, X)) {
    DebugLog("Sanity: %s/%s is too far from the camera - EstimStereoPnt\n", a->name.Text(),
             b->name.Text());
    return 0;
  }
  Place(a, X, both);
  Place(b, X, both);
  DebugLog("EstimStereoPnt %s/%s got %lf %lf %lf\n", a->name.Text(), b->name.Text(), X[0], X[1],
           X[2]);
  return 1;
}
