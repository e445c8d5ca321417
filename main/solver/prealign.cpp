// Pre-alignment: constraints, start rotations, the fit of each start on the
// pool, and the transform's application to the object's group.
#include "solver/prealign.h"
#include "solver/prealign_pvt.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/matrix.h"
#include "core/parallel.h"
#include "core/symeig.h"
#include "core/varmet.h"
#include "solver/bundle.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;
constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Row-vector helpers: out = p·R, and out = a·b (out may alias).
void RowTimes(double* out, const double* p, const double* R) {
  // The result is built in a local first, so callers may pass the same array as input and output,
  // as Aligned does with its difference vector.
  const double r[3] = {p[0] * R[0] + p[1] * R[3] + p[2] * R[6],
                       p[0] * R[1] + p[1] * R[4] + p[2] * R[7],
                       p[0] * R[2] + p[1] * R[5] + p[2] * R[8]};
  std::memcpy(out, r, sizeof r);
}

double Norm(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// A zero vector is left as it is instead of being divided by zero, so callers that need a true
// unit vector check the length first.
void Unit(double* v) {
  const double n = Norm(v);
  if (n > 0)
    for (int k = 0; k < 3; ++k) v[k] /= n;
}

void Cross(double* out, const double* a, const double* b) {
  const double r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                       a[0] * b[1] - a[1] * b[0]};
  std::memcpy(out, r, sizeof r);
}

void Transposed(double* out, const double* a) {
  double r[9];
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) r[i * 3 + k] = a[k * 3 + i];
  std::memcpy(out, r, sizeof r);
}

// The aligned position of a point under (R, s, t) about the problem's c, o.
void Aligned(double* out, const AlignProblem& pb, const double* p, const double* R, double s,
             const double* t) {
  // Computes s·(p − c)·R + o + t. Turning and scaling about c keeps the offset t small and nearly
  // independent of the rotation and size, which suits the bounded fit. FinalXform later folds c, o
  // and t into one translation.
  const double d[3] = {p[0] - pb.c[0], p[1] - pb.c[1], p[2] - pb.c[2]};
  RowTimes(out, d, R);
  for (int k = 0; k < 3; ++k) out[k] = s * out[k] + pb.o[k] + t[k];
}

// Bits 0-2 forbid a negative x, y or z and bits 4-6 forbid a positive one; a coordinate of exactly
// 0 passes either way. With bits = 1, for example, v = (-0.1, 5, 5) is a violation, while bits =
// 16 accepts it.
bool ViolatesHint(const double* v, int bits) {
  for (int k = 0; k < 3; ++k) {
    if (bits & (1 << k)) {
      if (v[k] < 0) return true;
    } else if ((bits & (16 << k)) && v[k] > 0) {
      return true;
    }
  }
  return false;
}

// ---- the fit of one start ----

class OptimAlign : public VarMet {
 public:
  // Flag 1 holds the size, 2 the rotation and 4 the position. The free unknowns are packed in the
  // order rotation, position, size, so nRot_ and nRotPos_ are both counts and offsets. With flags
  // = 2 the rotation takes no slots, the position takes 0-2 and the size takes 3, giving four
  // parameters.
  OptimAlign(const AlignProblem& pb, const double* R, double s0, int flags)
      : pb_(pb), s0_(s0), flags_(flags) {
    std::memcpy(R_, R, sizeof R_);
    nRot_ = (flags & 2) ? 0 : 3;
    nRotPos_ = nRot_ + ((flags & 4) ? 0 : 3);
    nParam_ = nRotPos_ + ((flags & 1) ? 0 : 1);
  }
  int ParamCount() const { return nParam_; }

  double ParamLow(int i) override {
    // Each start may turn by at most 45 degrees per angle and shift by W per axis. The size
    // parameter is a logarithm, so its bound of 10 allows a factor of about 22000 either way.
    return i < nRot_ ? -kDeg * 45 : i < nRotPos_ ? -pb_.W : -10;
  }
  double ParamHigh(int i) override { return i < nRot_ ? kDeg * 45 : i < nRotPos_ ? pb_.W : 10; }
  int DerivMode(int) override { return 2; }
  int MaxIterations() override { return 100; }
  double DerivStep() override { return 1e-7; }
  double Evaluate() override {
    double R[9], s, t[3];
    Current(params, R, &s, t);
    return AlignObjective(pb_, R, s, t);
  }

  // The candidate at parameter values x.
  void Current(const double* x, double* R, double* s, double* t) const {
    // The correction is multiplied on the right, so in row-vector form a point is turned by the
    // start rotation first and by the small angles after it. Parameters of zero therefore
    // reproduce the start exactly.
    std::memcpy(R, R_, sizeof R_);
    if (nRot_) {
      double d[9];
      AlignRotation(d, x[0], x[1], x[2]);
      Mul3(R, R, d);
    }
    // A held position gives a zero offset, leaving c mapped onto o. The size goes through exp, so
    // it keeps the sign of s0_ and cannot cross zero, whatever step the minimiser takes.
    for (int k = 0; k < 3; ++k) t[k] = nRotPos_ > nRot_ ? x[nRot_ + k] : 0;
    *s = nParam_ > nRotPos_ ? s0_ * std::exp(x[nRotPos_]) : s0_;
  }

 private:
  // Held by reference, so the problem must outlive the fit; only the start rotation and size are
  // copied.
  const AlignProblem& pb_;
  double R_[9];
  double s0_;
  int flags_;
  int nRot_ = 0, nRotPos_ = 0, nParam_ = 0;
};

// ---- the search ----

struct AlignResult {
  double R[9];
  double s = 1;
  double t[3] = {0, 0, 0};
  double value = kAlignNoResult;
  int index = -1;  // the start it came from: equal values go to the lower index
};

// Equal values go to the lower start index, so a tie is settled the same way whichever thread
// reached it first. A rejected fit, whose value is kAlignNoResult, never replaces an empty slot,
// and neither does a NaN, because both comparisons are then false.
bool Better(double v, int index, const AlignResult& r) {
  return v < r.value || (v == r.value && r.index >= 0 && index < r.index);
}

void Store(AlignResult* r, const double* R, double s, const double* t, double v, int index) {
  std::memcpy(r->R, R, sizeof r->R);
  r->s = s;
  std::memcpy(r->t, t, sizeof r->t);
  r->value = v;
  r->index = index;
}

bool IsIdentity(const double* R) {
  // For a rotation matrix the diagonal alone is enough: three entries near 1 leave no room for
  // off-diagonal terms of any size.
  return R[0] >= 0.999999999 && R[4] >= 0.999999999 && R[8] >= 0.999999999;
}

// Fits every start rotation and keeps the best result per thread. Each thread writes only to its
// own slot, so no lock is needed, and Best merges the slots once the run has finished. The problem
// and the starts are held by reference and must stay unchanged during the run.
class PreAlignTask : public ParallelTask {
 public:
  PreAlignTask(const AlignProblem& pb, const std::vector<double>& starts, const double* R0,
               double s0, int flags, int slots)
      : pb_(pb), starts_(starts), s0_(s0), flags_(flags) {
    std::memcpy(R0_, R0, sizeof R0_);
    r0Identity_ = IsIdentity(R0);
    best_.resize(slots);
    // The second array exists only when no polarity hint says which way is up. It then keeps the
    // best fit of any final orientation, as a fallback for when no fit ends with R[8] at or above
    // 0.
    if (pb.hintSummary == 0) upright_.resize(slots);
    for (AlignResult& r : best_) std::memcpy(r.R, kIdentity, sizeof r.R);
    for (AlignResult& r : upright_) std::memcpy(r.R, kIdentity, sizeof r.R);
  }

  void Run(int first, int count, int thread) override {
    for (int i = first; i < first + count; ++i) One(i, thread);
  }

  // The best of the first array, else of the second (its value above 1e20
  // when there is none).
  const AlignResult& Best() const {
    const AlignResult* b = Merge(best_);
    if (b->value > 1.188e30 && !upright_.empty()) b = Merge(upright_);
    return *b;
  }

 private:
  static const AlignResult* Merge(const std::vector<AlignResult>& list) {
    const AlignResult* b = &list[0];
    for (const AlignResult& r : list)
      if (Better(r.value, r.index, *b)) b = &r;
    return b;
  }

  void One(int i, int thread) {
    const double* a = &starts_[3 * static_cast<size_t>(i)];
    double R[9];
    // The grid rotation comes first and R0 after it in row-vector order, so R0 acts on the already
    // turned points.
    AlignRotation(R, a[0], a[1], a[2]);
    if (!r0Identity_) Mul3(R, R, R0_);
    const bool upright = pb_.hintSummary == 0;
    if (upright && R[8] < 0) return;  // would turn the solution's +Z below the horizon
    double s = s0_, t[3] = {0, 0, 0};
    // A size of 0 means that no estimate exists, and the fit then begins at 1. It cannot begin at
    // 0, because the size is only ever multiplied by an exponential and would stay there.
    if (s0_ == 0) {
      s = 1;
    } else if (!(flags_ & 1)) {
      // With a size estimate and a free size, a first fit holds the size and finds the rotation.
      // Its result is used only if no hint rejected it; otherwise the full fit begins from the
      // unrefined start. The copies keep a rejected attempt from overwriting R.
      double Rp[9];
      std::memcpy(Rp, R, sizeof Rp);
      double sp = s0_, tp[3];
      if (FitAlignCandidate(pb_, Rp, &sp, tp, flags_ | 1) < kAlignNoResult)
        std::memcpy(R, Rp, sizeof R), std::memcpy(t, tp, sizeof t);
    }
    const double v = FitAlignCandidate(pb_, R, &s, t, flags_);
    if (!(s > 0)) return;
    if (!upright) {
      if (Better(v, i, best_[thread])) Store(&best_[thread], R, s, t, v, i);
      return;
    }
    // The fit can turn the solution by up to 45 degrees per angle, so R[8] is tested again on the
    // result: a start that was upright may end below the horizon, and then it counts only for the
    // fallback list.
    if (Better(v, i, upright_[thread])) Store(&upright_[thread], R, s, t, v, i);
    if (R[8] >= 0 && Better(v, i, best_[thread])) Store(&best_[thread], R, s, t, v, i);
  }

  const AlignProblem& pb_;
  const std::vector<double>& starts_;
  double R0_[9];
  bool r0Identity_ = true;
  double s0_;
  int flags_;
  std::vector<AlignResult> best_, upright_;
};

// ---- the start rotations ----

void FullGrid(std::vector<double>* a) {
  a->clear();
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 9; ++j)
      for (int k = 0; k < 12; ++k)
        a->insert(a->end(), {(-165 + 30 * i) * kDeg, (-80 + 20 * j) * kDeg, (-165 + 30 * k) * kDeg});
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 4; ++i) a->insert(a->end(), {90 * i * kDeg, 0, 90 * k * kDeg});
  for (int sign : {-1, 1})
    for (int k = 0; k < 4; ++k) a->insert(a->end(), {0, sign * 90 * kDeg, 90 * k * kDeg});
}

// The orthonormal frame (rows) with d first.
void FrameOf(double* F, const double* d) {
  // The helper axis is Y or Z, whichever d has the smaller component along, so it is never
  // parallel to d and the cross product cannot vanish. For d = (0, 0, 1) it is Y. The input must
  // already have unit length, as w is not normalised.
  const double e[3] = {0, std::fabs(d[1]) > std::fabs(d[2]) ? 0.0 : 1.0,
                       std::fabs(d[1]) > std::fabs(d[2]) ? 1.0 : 0.0};
  double u[3], w[3];
  Cross(u, d, e);
  Unit(u);
  Cross(w, d, u);
  std::memcpy(F, d, 3 * sizeof(double));
  std::memcpy(F + 3, u, sizeof u);
  std::memcpy(F + 6, w, sizeof w);
}

// Horn's closed-form absolute orientation (J. Opt. Soc. Am. A 4(4), 1987)
// of the fully locked points: fills R0 (row form), the size and c, o.
void HornEstimate(AlignProblem* pb, const std::vector<const AlignConstraint*>& full, double* R0,
                  double* sizeEst) {
  double cA[3] = {0, 0, 0}, cB[3] = {0, 0, 0};
  const double n = static_cast<double>(full.size());
  for (const AlignConstraint* k : full)
    for (int i = 0; i < 3; ++i) cA[i] += k->A[i] / n, cB[i] += k->B[i] / n;
  double sa = 0, sb = 0;
  for (const AlignConstraint* k : full)
    for (int i = 0; i < 3; ++i) {
      sa += (k->A[i] - cA[i]) * (k->A[i] - cA[i]);
      sb += (k->B[i] - cB[i]) * (k->B[i] - cB[i]);
    }
  // The size is the ratio of the two spreads about their centroids: targets twice as far apart as
  // the points give 2. If all the points coincide the spread is 0 and so is the size, which the
  // search reads as no estimate.
  const double s = sa > 0 ? std::sqrt(sb / sa) : 0;
  double S[9] = {};
  for (const AlignConstraint* k : full)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) S[i * 3 + j] += s * (k->A[i] - cA[i]) * (k->B[j] - cB[j]);
  const double Sxx = S[0], Sxy = S[1], Sxz = S[2], Syx = S[3], Syy = S[4], Syz = S[5];
  const double Szx = S[6], Szy = S[7], Szz = S[8];
  const double N[16] = {Sxx + Syy + Szz, Syz - Szy,        Szx - Sxz,        Sxy - Syx,
                        Syz - Szy,       Sxx - Syy - Szz,  Sxy + Syx,        Szx + Sxz,
                        Szx - Sxz,       Sxy + Syx,        -Sxx + Syy - Szz, Syz + Szy,
                        Sxy - Syx,       Szx + Sxz,        Syz + Szy,        -Sxx - Syy + Szz};
  Matrix M(4, 4), d, V;
  std::memcpy(M.data, N, sizeof N);
  std::memcpy(R0, kIdentity, 9 * sizeof(double));
  // The wanted quaternion is the eigenvector of the largest eigenvalue. The trace of N is 0, so
  // that eigenvalue is not negative and passes the test against -1. If the decomposition fails, R0
  // stays the identity set just before.
  if (SymEigen(M, d, V)) {
    int best = -1;
    for (int k = 0; k < 4; ++k)
      if (d.data[k] > -1 && (best < 0 || d.data[k] > d.data[best])) best = k;
    if (best >= 0) {
      const double w = V.data[best], x = V.data[4 + best], y = V.data[8 + best],
                   z = V.data[12 + best];
      // Eigenvectors are the columns of V, read as (w, x, y, z). The matrix is the transpose of
      // the usual column-vector form, because all the fitting code multiplies points as rows.
      const double q[9] = {w * w + x * x - y * y - z * z, 2 * (x * y + w * z), 2 * (x * z - w * y),
                           2 * (x * y - w * z), w * w - x * x + y * y - z * z, 2 * (y * z + w * x),
                           2 * (x * z + w * y), 2 * (y * z - w * x), w * w - x * x - y * y + z * z};
      std::memcpy(R0, q, sizeof q);
    }
  }
  std::memcpy(pb->c, cA, sizeof cA);
  std::memcpy(pb->o, cB, sizeof cB);
  *sizeEst = s;
}

// ---- collection helpers ----

const CrankCamera* LeftCamera(const Crank* crank, const CrankObject* o) {
  // The pair's stereo settings live on the left camera, so both sides resolve to it; null means
  // the object is not part of a usable pair.
  if (o->stereo == CRSTEREO_LEFT) return o->lensTrack;
  if (o->stereo == CRSTEREO_RIGHT && o->stereoPartner >= 0)
    return crank->objTracks[o->stereoPartner]->lensTrack;
  return nullptr;
}

void Say(Crank* crank, const char* format, const char* name) { CoreLog(crank, format, name); }

void AddRotationLock(AlignProblem* pb, const double* rot, const double* pre, const double* target,
                     int bits, int movingObject) {
  AlignRotationLock L;
  std::memcpy(L.rot, rot, sizeof L.rot);
  std::memcpy(L.pre, pre, sizeof L.pre);
  std::memcpy(L.target, target, sizeof L.target);
  L.bits = bits;
  L.movingObject = movingObject;
  pb->rotLocks.push_back(L);
}

}  // namespace

// ---------------------------------------------------------------------------

void AlignRotation(double* R, double a1, double a2, double a3) {
  // In row-vector use this turns about X by a1, then Y by a2, then Z by a3. With only a3 = 90
  // degrees, the point (1, 0, 0) goes to (0, 1, 0). The product is built for column vectors and
  // transposed at the end.
  const double c1 = std::cos(a1), s1 = std::sin(a1), c2 = std::cos(a2), s2 = std::sin(a2);
  const double c3 = std::cos(a3), s3 = std::sin(a3);
  const double rx[9] = {1, 0, 0, 0, c1, -s1, 0, s1, c1};
  const double ry[9] = {c2, 0, s2, 0, 1, 0, -s2, 0, c2};
  const double rz[9] = {c3, -s3, 0, s3, c3, 0, 0, 0, 1};
  double m[9];
  Mul3(m, rz, ry);
  Mul3(m, m, rx);
  Transposed(R, m);
}

// Returns the root mean square over all residuals. Lengths are divided by W and angles stay in
// radians, so that both kinds can share one sum. Polarity hints add nothing here;
// FitAlignCandidate tests them after the fit.
double AlignObjective(const AlignProblem& pb, const double* R, double s, const double* t) {
  double sum = 0;
  int n = 0;
  auto add = [&](double r) { sum += r * r, ++n; };
  for (const AlignConstraint& k : pb.cns) {
    double A[3], B[3];
    // Far points and rotation-only solves see the rotation alone, without centre, size or offset.
    // A linked partner (both) turns along with the point, while a fixed target stays put.
    if (pb.rotOnly || k.far) {
      RowTimes(A, k.A, R);
      if (k.both)
        RowTimes(B, k.B, R);
      else
        std::memcpy(B, k.B, sizeof B);
    } else if (k.objInWld) {
      Aligned(A, pb, k.A, R, s, t);
      // One world axis of an object held in the world: the camera's rotation row times the aligned
      // camera-relative position, plus the camera's coordinate B[0], minus the wanted coordinate
      // B[1].
      const double w = k.worldRow[0] * A[0] + k.worldRow[1] * A[1] + k.worldRow[2] * A[2];
      add((w + k.B[0] - k.B[1]) * pb.invW);
      continue;
    } else {
      Aligned(A, pb, k.A, R, s, t);
      if (k.both)
        Aligned(B, pb, k.B, R, s, t);
      else
        std::memcpy(B, k.B, sizeof B);
    }
    // The distance case must come before the axis bits: -2 in two's complement has bits 1 and 2
    // set and would otherwise read as a lock on Y and Z.
    if (k.kind == -2) {
      const double d[3] = {A[0] - B[0], A[1] - B[1], A[2] - B[2]};
      add((Norm(d) - k.d) * pb.invW);
      continue;
    }
    for (int a = 0; a < 3; ++a)
      if (k.kind & (1 << a)) add((A[a] - B[a]) * pb.invW);
  }
  for (const AlignRotationLock& L : pb.rotLocks) {
    double C[9], ang[3];
    // The frame's axes are rows, so they turn by R on the right. The factor on the left is the
    // identity for a camera, or the host camera's transposed rotation for an object held in the
    // world, which brings the angles into world terms.
    Mul3(C, L.rot, R);
    Mul3(C, L.pre, C);
    AnglesFromRotation(ang, C, L.movingObject);
    for (int a = 0; a < 3; ++a)
      if (L.bits & (8 << a)) {
        // The angle difference the short way round.
        add(std::remainder(ang[a] - L.target[a], 2 * 3.14159265358979323846));
      }
  }
  return n ? std::sqrt(sum / n) : 0;
}

// R and *s are the start on entry; R, *s and t are overwritten with the fitted candidate even when
// a hint rejects it. A caller that wants to keep its start on rejection must pass copies.
double FitAlignCandidate(const AlignProblem& pb, double* R, double* s, double* t, int flags) {
  OptimAlign fit(pb, R, *s, flags);
  const int n = fit.ParamCount();
  double value;
  double Rn[9], sn, tn[3];
  if (n > 0) {
    fit.Setup(n);
    std::vector<double> u(static_cast<size_t>(n), 0.0);  // 0 is the middle of every bound
    fit.Minimize(u.data());
    fit.Current(fit.params, Rn, &sn, tn);
    value = AlignObjective(pb, Rn, sn, tn);
  } else {
    fit.Current(nullptr, Rn, &sn, tn);
    value = AlignObjective(pb, Rn, sn, tn);
  }
  std::memcpy(R, Rn, sizeof Rn);
  *s = sn;
  std::memcpy(t, tn, sizeof tn);
  // Hints are pass or fail after the fit, not a penalty within it, so one wrong sign discards the
  // whole candidate. For a linked pair the sign is that of the difference between the two turned
  // points, not of either position.
  for (const AlignConstraint& k : pb.cns) {
    if (!k.hint || k.objInWld) continue;
    double v[3];
    if (k.far) {
      RowTimes(v, k.A, R);
      if (k.both) {
        double b[3];
        RowTimes(b, k.B, R);
        for (int a = 0; a < 3; ++a) v[a] -= b[a];
      }
    } else {
      Aligned(v, pb, k.A, R, *s, t);
      if (k.both) {
        double b[3];
        Aligned(b, pb, k.B, R, *s, t);
        for (int a = 0; a < 3; ++a) v[a] -= b[a];
      }
    }
    if (ViolatesHint(v, k.hint)) return kAlignNoResult;
  }
  for (const AlignHint& h : pb.hints) {
    double v[3];
    if (h.far)
      RowTimes(v, h.pos, R);
    else
      Aligned(v, pb, h.pos, R, *s, t);
    if (ViolatesHint(v, h.bits)) return kAlignNoResult;
  }
  return value;
}

// Turns the object's locks, links, distances and seeded poses into residual terms. For a stereo
// pair it runs once for each side with the other row as partner, so links between the two are
// skipped; -1 stands for no partner and excludes nothing.
void CollectAlignConstraints(AlignProblem* pb, int objRow, int partner) {
  Crank* crank = pb->crank;
  CrankObject* o = crank->objTracks[objRow];
  const bool constrain = crank->seedConstrain != 0;
  const bool locksApply = constrain || o->mode == kModeIndirectly;
  for (CrankTracker* t : o->trk) {
    if (!t->solved) continue;
    const CrankTracker* target = t->link && t->linkObj >= 0 ? t->link : nullptr;
    // A hint on an unlinked tracker concerns its own position. One on a linked tracker goes with
    // the link constraint below and is relative to the target. Either way it enters hintSummary,
    // which switches off the upright preference in the search.
    if (t->polarity && !target && constrain) {
      AlignHint h;
      std::memcpy(h.pos, t->pos, sizeof h.pos);
      h.far = t->isFar;
      h.bits = t->polarity;
      pb->hints.push_back(h);
      pb->hintSummary |= t->polarity;
    }
    // The tracker's axis locks: held exactly by the solve (pegBits), and as
    // coordinate constraints (lockBits, the same bits) when they take part.
    const int axisBits = (t->lockBits | t->pegBits) & 15;
    if ((axisBits & 7) && !target && locksApply) {
      AlignConstraint k;
      std::memcpy(k.A, t->pos, sizeof k.A);
      std::memcpy(k.B, t->lockPos, sizeof k.B);
      k.kind = axisBits;
      k.far = t->isFar;
      pb->cns.push_back(k);
    }
    if (!target || !target->solved) continue;
    const bool same = t->linkObj == objRow;
    // A distance to another tracker of the same object only matters while the tracker has a free
    // axis: with all three locked, its position is already settled.
    if (same && t->linkDist > 0 && (axisBits & 7) != 7 && constrain) {
      AlignConstraint k;
      std::memcpy(k.A, t->pos, sizeof k.A);
      std::memcpy(k.B, target->pos, sizeof k.B);
      k.d = t->linkDist;
      k.kind = -2;
      k.both = 1;
      pb->cns.push_back(k);
    }
    if (t->linkObj != partner && locksApply) {
      AlignConstraint k;
      std::memcpy(k.A, t->pos, sizeof k.A);
      std::memcpy(k.B, target->pos, sizeof k.B);
      k.far = t->isFar;
      // A target on the same object moves with the alignment, so both ends are transformed and
      // only the locked axes are compared. A target on another object stays still and fixes all
      // three axes.
      if (same) {
        k.kind = axisBits;
        k.both = 1;
        k.hint = t->polarity;
        pb->hintSummary |= t->polarity;
      } else {
        k.kind = 7;
      }
      // A same-object link without axis bits holds nothing; keep it only
      // for its hint.
      if (k.kind != 0 || k.hint) pb->cns.push_back(k);
    }
  }

  if (constrain && o->lockBits)
    for (int j = 0; j < o->nframe; ++j) {
      if (!o->camValid[j] || !o->lockBits[j]) continue;
      const int bits = o->lockBits[j];
      const double* rot = o->rot + 9 * j;
      if (o->kind == OBJ_IN_WLD) {
        // Kept camera-relative during the alignment: the world pose is the
        // camera's times the object's.
        const CrankObject* cam = o->lensTrack->camTrk;
        // The transpose turns camera-relative vectors into world ones, so row a of it gives world
        // axis a. Each locked axis becomes its own constraint, because a world coordinate mixes
        // all three components of the object's position.
        double camT[9];
        Transposed(camT, cam->rot + 9 * j);
        if (o->seedPos)
          for (int a = 0; a < 3; ++a) {
            if (!(bits & (1 << a))) continue;
            AlignConstraint k;
            std::memcpy(k.A, o->pos + 3 * j, sizeof k.A);
            std::memcpy(k.worldRow, camT + 3 * a, sizeof k.worldRow);
            k.B[0] = cam->pos[3 * j + a];
            k.B[1] = o->seedPos[3 * j + a];
            k.objInWld = 1;
            k.kind = 1 << a;
            pb->cns.push_back(k);
          }
        if ((bits & 0x38) && o->seedAng)
          AddRotationLock(pb, rot, camT, o->seedAng + 3 * j, bits & 0x38, 1);
        continue;
      }
      if ((bits & 7) && o->seedPos) {
        AlignConstraint k;
        std::memcpy(k.A, o->pos + 3 * j, sizeof k.A);
        std::memcpy(k.B, o->seedPos + 3 * j, sizeof k.B);
        k.kind = bits & 7;
        pb->cns.push_back(k);
      }
      if ((bits & 0x38) && o->seedAng)
        AddRotationLock(pb, rot, kIdentity, o->seedAng + 3 * j, bits & 0x38, o->IsMoving());
    }
  // A track without roll gets its third angle (0x20, bit 5) tied to 0 on every valid frame,
  // whether or not constraints are switched on.
  if (o->noRoll)
    for (int j = 0; j < o->nframe; ++j) {
      const double level[3] = {0, 0, 0};
      if (o->camValid[j]) AddRotationLock(pb, o->rot + 9 * j, kIdentity, level, 0x20, 0);
    }
}

// Chooses the start rotations by how many near points are fully locked, and moves the centre c and
// target o onto those points. Three or more give one computed start, two give a reduced set and
// fewer give the full grid. A size estimate of 0 means none was found.
void AlignStarts(AlignProblem* pb, int fitFlags, std::vector<double>* angles, double* R0,
                 double* sizeEst) {
  std::vector<const AlignConstraint*> full;
  double logSum = 0;
  int logCount = 0;
  for (const AlignConstraint& k : pb->cns) {
    if (k.kind == -2 && !k.far) {
      const double d[3] = {k.A[0] - k.B[0], k.A[1] - k.B[1], k.A[2] - k.B[2]};
      // Distance ratios are averaged as logarithms, so too long and too short count alike: ratios
      // of 2 and 8 give 4, not 5. Zero lengths are left out because their logarithm does not
      // exist.
      if (Norm(d) > 0 && k.d > 0) logSum += std::log(k.d / Norm(d)), ++logCount;
      continue;
    }
    if (k.both || k.far || k.objInWld || k.kind < 1 || k.kind > 15) continue;
    if ((k.kind & 7) == 7) full.push_back(&k);
  }
  std::memcpy(R0, kIdentity, 9 * sizeof(double));
  *sizeEst = 0;
  const double meanLog = logCount ? std::exp(logSum / logCount) : 0;
  angles->clear();
  if (full.size() >= 3) {
    HornEstimate(pb, full, R0, sizeEst);
    // A non-zero summary turns off the upright preference, as the locked points already decide
    // which way is up. The hints themselves are still tested in the fit.
    pb->hintSummary = -1;
    angles->assign(3, 0.0);
  } else if (full.size() == 2) {
    const double* A1 = full[0]->A;
    const double* A2 = full[1]->A;
    const double* B1 = full[0]->B;
    const double* B2 = full[1]->B;
    double ds[3] = {A2[0] - A1[0], A2[1] - A1[1], A2[2] - A1[2]};
    double dt[3] = {B2[0] - B1[0], B2[1] - B1[1], B2[2] - B1[2]};
    const double la = Norm(ds), lb = Norm(dt);
    if (la > 0 && lb > 0) {
      Unit(ds);
      Unit(dt);
      double Fs[9], Ft[9];
      FrameOf(Fs, ds);
      FrameOf(Ft, dt);
      // With the frames as rows, the transposed first frame takes the source direction to (1, 0,
      // 0), and the second takes that to the target direction, so R0 on its own carries the one
      // line onto the other.
      Transposed(Fs, Fs);
      Mul3(R0, Fs, Ft);
      for (int a = 0; a < 3; ++a) pb->c[a] = (A1[a] + A2[a]) / 2, pb->o[a] = (B1[a] + B2[a]) / 2;
      *sizeEst = lb / la;
      // The size from the two points counts as one more sample beside the distance constraints: a
      // point ratio of 2 and one distance ratio of 8 give exp((ln 2 + ln 8) / 2) = 4.
      if (logCount) *sizeEst = std::exp((std::log(*sizeEst) + logSum) / (logCount + 1));
      for (int a = 0; a < 36; ++a) {
        angles->insert(angles->end(), {10 * a * kDeg, 0, 0});
        angles->insert(angles->end(), {10 * a * kDeg, 0, 180 * kDeg});
      }
    } else {
      // Two locked points that coincide in the solve or in their targets define no direction, so
      // they are treated like a single one: it becomes the pivot and all rotations are searched.
      std::memcpy(pb->c, A1, sizeof pb->c);
      std::memcpy(pb->o, B1, sizeof pb->o);
      *sizeEst = meanLog;
      FullGrid(angles);
    }
  } else {
    if (full.size() == 1) {
      std::memcpy(pb->c, full[0]->A, sizeof pb->c);
      std::memcpy(pb->o, full[0]->B, sizeof pb->o);
    }
    *sizeEst = meanLog;
    FullGrid(angles);
  }
  // With the rotation held, different starts would bring nothing, so the list shrinks to a single
  // one with zero angles.
  if (fitFlags & 2) angles->assign(3, 0.0);
}

// ---------------------------------------------------------------------------

namespace {

// Takes c as the mean of the near points, counting both ends of a link, and o as the mean target
// per axis over the constraints that lock that axis. Targets x = 2 and x = 4 give o[0] = 3, and an
// axis nobody locks gives 0. AlignStarts may replace both with locked points.
void CentreAndOffset(AlignProblem* pb) {
  double sum[3] = {0, 0, 0}, osum[3] = {0, 0, 0};
  int n = 0, on[3] = {0, 0, 0};
  for (const AlignConstraint& k : pb->cns) {
    if (k.far) continue;
    for (int a = 0; a < 3; ++a) sum[a] += k.A[a];
    ++n;
    if (k.both) {
      for (int a = 0; a < 3; ++a) sum[a] += k.B[a];
      ++n;
    } else if (k.kind > 0) {
      for (int a = 0; a < 3; ++a)
        if (k.kind & (1 << a)) osum[a] += k.B[a], ++on[a];
    }
  }
  for (int a = 0; a < 3; ++a) {
    pb->c[a] = n ? sum[a] / n : 0;
    pb->o[a] = on[a] ? osum[a] / on[a] : 0;
  }
}

// Far points are directions, so they are stretched to length W; after the division by W in the
// objective they compare as unit vectors. A fixed target is stretched only when all three axes are
// locked, since otherwise its unlocked coordinates would distort the length.
void FarToWorldSize(AlignProblem* pb) {
  for (AlignConstraint& k : pb->cns) {
    if (!k.far) continue;
    const double a = Norm(k.A), b = Norm(k.B);
    if (a > 0)
      for (int i = 0; i < 3; ++i) k.A[i] *= pb->W / a;
    if ((k.both || (k.kind & 7) == 7) && b > 0)
      for (int i = 0; i < 3; ++i) k.B[i] *= pb->W / b;
  }
}

// The interocular distances of a pair as distance constraints between the
// two camera positions.
void StereoDistances(AlignProblem* pb, const CrankObject* a, const CrankObject* b) {
  const CrankCamera* left = LeftCamera(pb->crank, a);
  if (!left || a->IsMoving()) return;
  // Mode 1 uses the distance on every frame valid on both sides, mode 3 only on frames whose lock
  // flag has bit 0 set; other modes add nothing.
  const int mode = left->stState[0];
  if (mode != 1 && mode != 3) return;
  const int n = std::min(a->nframe, b->nframe);
  for (int j = 0; j < n; ++j) {
    if (!a->camValid[j] || !b->camValid[j]) continue;
    if (mode == 3 && !(left->stereoLockFrm && (left->stereoLockFrm[j] & 1))) continue;
    if (!left->stAxisVal[0]) continue;
    AlignConstraint k;
    std::memcpy(k.A, a->pos + 3 * j, sizeof k.A);
    std::memcpy(k.B, b->pos + 3 * j, sizeof k.B);
    k.d = left->stAxisVal[0][j];
    k.kind = -2;
    k.both = 1;
    pb->cns.push_back(k);
  }
}

void ApplyToMember(AlignProblem* pb, CrankObject* m, const CrankXform& x, double ratio) {
  // While no constraint sets the size, the object's own scale follows the alignment. It must
  // change before ApplyAlign, which places far points at exactly posScale from the origin.
  if (pb->nail & 1) m->posScale *= ratio;
  ApplyAlign(m, x, ratio);
}

// The stereo partner and all objects linked to this one get the same transform, so the group keeps
// its relative layout. The stereo distance value is a length and is scaled once for the pair, not
// once for each side.
void ApplyAlignToGroup(AlignProblem* pb, int objRow, const CrankXform& x, double ratio) {
  Crank* crank = pb->crank;
  CrankObject* o = crank->objTracks[objRow];
  for (int i = 0; i < crank->objTracks.Count(); ++i) {
    if (i == objRow) continue;
    const bool member = i == o->stereoPartner || crank->LinkTarget(i) == objRow;
    if (member) ApplyToMember(pb, crank->objTracks[i], x, ratio);
  }
  CrankCamera* left = const_cast<CrankCamera*>(LeftCamera(crank, o));
  if (left && o->stereoPartner >= 0 && left->stState[0] == 2) left->stereoVal[0] *= ratio;
  ApplyToMember(pb, o, x, ratio);
}

// (R, s) in row form about c, o with offset t as the Crank's column form.
CrankXform FinalXform(const AlignProblem& pb, const double* R, double s, const double* t) {
  CrankXform x;
  Transposed(x.rot, R);
  double cR[3];
  RowTimes(cR, pb.c, R);
  for (int a = 0; a < 3; ++a) x.pos[a] = pb.o[a] + t[a] - s * cR[a];
  return x;
}

}  // namespace

bool PreAlign(Crank* crank, int objRow) {
  const uint64_t start = MonotonicTicks();
  DebugLog("PreAlign oi %d %s enable_constraints %d\n", objRow,
           crank->objTracks[objRow]->name.Text(), crank->seedConstrain);
  CrankObject* o = crank->objTracks[objRow];
  // A stereo pair is aligned from its dominant side. When that is the partner, the rows are
  // swapped before anything is collected, so names, scale and locks all come from that side.
  if (o->stereoPartner >= 0 && crank->DominantSide(objRow) == -1) {
    objRow = o->stereoPartner;
    o = crank->objTracks[objRow];
  }
  const char* name = o->name.Text();
  crank->alignError = 0;
  AlignProblem pb;
  pb.crank = crank;
  pb.rotOnly = o->rotOnly;
  pb.nail = crank->NailCode(objRow, -1, -1, nullptr);  // over all frames
  pb.W = o->posScale;
  pb.invW = pb.W != 0 ? 1 / pb.W : 1;
  pb.ratio = o->savedPosScale != 0 ? o->posScale / o->savedPosScale : 1;

  CrankObject* partner = o->stereoPartner >= 0 ? crank->objTracks[o->stereoPartner] : nullptr;
  if (partner) {
    CollectAlignConstraints(&pb, objRow, partner->row);
    CollectAlignConstraints(&pb, partner->row, objRow);
    StereoDistances(&pb, o, partner);
  } else {
    CollectAlignConstraints(&pb, objRow, -1);
  }
  // The objective takes the rotation-only branch before the world-held one, so such a constraint
  // would lose its camera terms if the two ever met.
  QM_ASSERT(!pb.rotOnly || std::none_of(pb.cns.begin(), pb.cns.end(),
                                        [](const AlignConstraint& k) { return k.objInWld; }));
  if (!pb.rotOnly && o->kind != OBJ_IN_WLD) CentreAndOffset(&pb);
  FarToWorldSize(&pb);
  if (crank->seedConstrain) {
    if ((pb.nail & 4) && !pb.rotOnly)
      Say(crank, "%s: Please set up position (origin) constraints. Camera position used temporarily.", name);
    if (pb.nail & 2)
      Say(crank, "%s: Please set up orientation constraints. Camera orientation used temporarily.", name);
    if (pb.nail & 1)
      Say(crank, "%s: Please set up a size (scale) constraint. Using a semi-arbitrary size.", name);
  }
  // The nail bits match the fit flags: 1 size, 2 orientation and 4 position are held because no
  // constraint settles them. A rotation-only solve adds 5, holding size and position.
  int flags = pb.nail | (pb.rotOnly ? 5 : 0);
  // Constraints that give no residual here (hard locks of trackers not yet
  // solved, say) leave every start equally good: nothing is fitted rather
  // than an arbitrary start taken.
  if (pb.cns.empty() && pb.rotLocks.empty()) flags = 7;
  if (flags == 7) {
    // With nothing to fit, only a scale that drifted more than 10 percent from the saved one is
    // undone. A saved scale of 10 and a current one of 20 give a ratio of 2, so the group is
    // halved; a ratio of 1.05 is left alone.
    if (std::fabs(pb.ratio - 1) > 0.1) {
      CrankXform x{};
      std::memcpy(x.rot, kIdentity, sizeof x.rot);
      ApplyAlignToGroup(&pb, objRow, x, 1 / pb.ratio);
    }
    return true;
  }

  std::vector<double> starts;
  double R0[9], sizeEst;
  AlignStarts(&pb, flags, &starts, R0, &sizeEst);
  double s0 = sizeEst;
  // A held size without an estimate returns the object to its saved scale. When the size is free,
  // s0 stays 0 and the search begins at 1.
  if (s0 == 0 && (flags & 1) && !pb.rotOnly) s0 = 1 / pb.ratio;
  const int count = static_cast<int>(starts.size() / 3);
  DebugLog("About to prealign, %d rotes, scale_est %g prenail %d\n", count, sizeEst, pb.nail);

  const int threads = ThePool && ThePool->threads > 0 ? ThePool->threads : 0;
  PreAlignTask task(pb, starts, R0, s0, flags, std::max(threads, 1));
  if (threads > 0 && count > 1) {
    // About eight chunks per thread even out fits of unequal length: 1320 starts on 8 threads give
    // chunks of 21. Without a pool, or with a single start, everything runs here and uses slot 0.
    const int quantum = (count + 8 * threads - 1) / (8 * threads);
    ParallelPool::Run(ThePool, &task, 0, count, quantum);
  } else {
    task.Run(0, count, 0);
  }
  const AlignResult& best = task.Best();
  // Every start was rejected. The return comes before the transform is applied, so points and
  // poses keep their old values and alignError stays 0.
  if (best.value > 1e20) {
    Say(crank, "%s: *** Alignment failed, polarity hints probably conflict!", name);
    return false;
  }
  ApplyAlignToGroup(&pb, objRow, FinalXform(pb, best.R, best.s, best.t), best.s);
  crank->alignError = best.value;
  const double ms = static_cast<double>(MonotonicTicks() - start) * SecondsPerTick() * 1000;
  CoreLog(crank, "%s: Pre-alignment error %lg (%.1lf msec)", name, best.value, ms);
  return true;
}

// ---------------------------------------------------------------------------

int ApplyAlign(CrankObject* o, const CrankXform& x, double ratio) {
  // Applies p' = ratio·R·p + pos in place to the solved points and valid poses of one object. R is
  // in column form here, the transpose of the matrix used by the fit. Each call transforms the
  // current values again, so it must run once per object and alignment.
  const double* R = x.rot;
  DebugLog("ApplyAlign to %s with sizerat %lf\n", o->name.Text(), ratio);
  for (int i = 0; i < 3; ++i) DebugLog("%lf\t%lf\t%lf\n", R[3 * i], R[3 * i + 1], R[3 * i + 2]);
  DebugLog("%lf\t%lf\t%lf\n", x.pos[0], x.pos[1], x.pos[2]);
  for (CrankTracker* t : o->trk) {
    if (!t->solved) continue;
    double p[3];
    MulVec3(p, R, t->pos);
    if (t->isFar) {
      // A far point keeps only its direction: it is turned, then put back at distance posScale,
      // without translation or ratio. A point at the origin stays there.
      const double d = Norm(p);
      for (int k = 0; k < 3; ++k) t->pos[k] = d != 0 ? o->posScale * p[k] / d : 0;
    } else {
      for (int k = 0; k < 3; ++k) t->pos[k] = ratio * p[k] + x.pos[k];
    }
    // The fit meets locks only approximately, so pegged axes of unlinked trackers are set to their
    // lock values exactly. This has to follow the transform, which would otherwise move them off
    // again.
    if (t->linkObj < 0)
      for (int k = 0; k < 3; ++k)
        if ((t->pegBits >> k) & 1) t->pos[k] = t->lockPos[k];
    DebugLog("PreAlign Apply final: %s %lg %lg %lg\n", t->name.Text(), t->pos[0], t->pos[1],
             t->pos[2]);
  }
  for (int j = 0; j < o->nframe; ++j) {
    if (!o->camValid[j]) continue;
    double* p = o->pos + 3 * j;
    // Positions are scaled on every valid frame, but a rotation-only track is neither turned nor
    // shifted here; its rotation is still updated below.
    for (int k = 0; k < 3; ++k) p[k] *= ratio;
    if (!o->rotOnly) {
      MulVec3(p, R, p);
      for (int k = 0; k < 3; ++k) p[k] += x.pos[k];
    }
    // The pose's rows are the object's axes: they turn with R as row vectors.
    double* rot = o->rot + 9 * j;
    double Rt[9];
    Transposed(Rt, R);
    Mul3(rot, rot, Rt);
  }
  CrankCamera* cam = o->lensTrack;
  // Anamorphic distances are lengths and must follow the size, both as keys and as per-frame
  // values. Only the camera's own track does this, so other objects sharing the lens do not scale
  // them a second time.
  if (cam && cam->camTrk == o && cam->anamDist) {
    LensChannel* ch = cam->anamDist;
    for (int k = 0; k < ch->keyCount; ++k) ch->keys[k].value *= ratio;
    if (ch->perFrame)
      for (int j = 0; j < ch->frameCount; ++j) ch->perFrame[j].value *= ratio;
  }
  return 1;
}
