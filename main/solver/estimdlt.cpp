// Direct linear transform and its refinement.
#include "solver/estimdlt.h"

#include <cstring>
#include <vector>

#include "core/base/errorlog.h"
#include "core/matrix.h"
#include "solver/estim_pvt.h"

namespace {

constexpr int kRefineTrials = 200;

// fn(tracker, undistorted (u, v)) for every usable tracker of ot seen at j.
template <typename Fn>
void ForEachSeen(const CrankObject* ot, int j, Fn fn) {
  // Prepared once for the whole walk, as every observation visited belongs to frame j.
  EstimLens lens;
  lens.Prepare(ot->lensTrack, j);
  for (const CrankTracker* pt : ot->trk) {
    const float* ob = pt->obs + 3 * j;
    if (!pt->solved || ob[2] == 0) continue;
    double uv[2];
    // The linear camera has no lens terms, so the distortion has to come off the observations
    // first.
    lens.Undistort(j, ob[0], ob[1], uv);
    fn(pt, uv);
  }
}

}  // namespace

bool EstimDLT(Crank* crank, int obj, int j, Matrix& P) {
  const CrankObject* ot = crank->objTracks[obj];
  std::vector<double> rows;
  const double* last = nullptr;
  ForEachSeen(ot, j, [&](const CrankTracker* pt, const double* uv) {
    const double X = pt->pos[0], Y = pt->pos[1], Z = pt->pos[2], u = uv[0], v = uv[1];
    // u = (p1·X) / (p3·X) multiplied out gives p1·X − u·(p3·X) = 0, linear in the twelve matrix
    // entries, and the same for v with the second row.
    const double a[24] = {X, Y, Z, 1, 0, 0, 0, 0, -u * X, -u * Y, -u * Z, -u,
                          0, 0, 0, 0, X, Y, Z, 1, -v * X, -v * Y, -v * Z, -v};
    rows.insert(rows.end(), a, a + 24);
    last = pt->pos;
  });
  // Each tracker adds 24 values, two rows of 12, so the test below asks for six trackers. It also
  // guarantees that last is set.
  const int m = static_cast<int>(rows.size() / 12);
  if (m < 12) return false;
  Matrix A(m, 12), p(12, 1);
  std::memcpy(A.data, rows.data(), rows.size() * sizeof(double));
  if (Matrix::SolveNull(A, p) < 0) return false;
  P.Resize(3, 4);
  std::memcpy(P.data, p.data, 12 * sizeof(double));
  // The null vector is known only up to a factor, so its sign is free. The third row applied to a
  // tracker gives its depth, and a negative one flips the whole matrix.
  const double* r2 = P.data + 8;
  if (r2[0] * last[0] + r2[1] * last[1] + r2[2] * last[2] + r2[3] < 0)
    for (int k = 0; k < 12; ++k) P.data[k] = -P.data[k];
  DebugLog("%s:\n", "General transform matrix");
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) DebugLog("%11g ", P.data[r * 4 + c]);
    DebugLog("\n");
  }
  return true;
}

double DLTStep(Crank* crank, const double* c, double* step, int obj, int j, bool* solved) {
  const CrankObject* ot = crank->objTracks[obj];
  const double a = ot->lensTrack->aspect;
  std::vector<double> J, r;
  auto addRow = [&](const double* row, double res) {
    J.insert(J.end(), row, row + 14);
    r.push_back(res);
  };
  ForEachSeen(ot, j, [&](const CrankTracker* pt, const double* uv) {
    const double* X = pt->pos;
    const double e = pt->isFar ? 0 : 1;  // a far tracker does not pull the translation
    const double r1x = c[0] * X[0] + c[3] * X[1] + c[6] * X[2];
    const double r2x = c[1] * X[0] + c[4] * X[1] + c[7] * X[2];
    const double r3x = c[2] * X[0] + c[5] * X[1] + c[8] * X[2];
    // c11 − r3·X is the depth of the point, so u and v are the two linear terms divided by it.
    const double w = 1 / (c[11] - r3x);
    const double u = (c[12] * r1x + c[9]) * w, v = (c[13] * r2x + c[10]) * w;
    double ru[14] = {}, rv[14] = {};
    // The matrix is stored by columns, so entry k of row r sits at 3k + r. The r3 terms come from
    // differentiating w: u = 0.5, w = 0.25 and X[k] = 2 give 0.25.
    for (int k = 0; k < 3; ++k) {
      ru[3 * k] = c[12] * X[k] * w;      // r1
      ru[3 * k + 2] = u * w * X[k];      // r3
      rv[3 * k + 1] = c[13] * X[k] * w;  // r2
      rv[3 * k + 2] = v * w * X[k];
    }
    ru[9] = w * e;
    ru[11] = -u * w * e;
    ru[12] = r1x * w;
    rv[10] = w * e;
    rv[11] = -v * w * e;
    rv[13] = r2x * w;
    // Residuals are observed minus predicted, so the solved step is added to c.
    addRow(ru, uv[0] - u);
    addRow(rv, uv[1] - v);
  });
  // Soft conditions of weight 0.1: unit rows, orthogonal columns, and the
  // vertical focal term tied to the horizontal one (c13 = −a·c12).
  for (int k = 0; k < 3; ++k) {
    // The derivative of the squared length is twice the entry, hence 0.2 beside the weight 0.1. A
    // squared length of 1.02 leaves a residual of −0.002.
    double row[14] = {};
    const int e0 = k, e1 = k + 3, e2 = k + 6;  // row k+1 of the matrix
    row[e0] = 0.2 * c[e0];
    row[e1] = 0.2 * c[e1];
    row[e2] = 0.2 * c[e2];
    addRow(row, 0.1 * (1 - (c[e0] * c[e0] + c[e1] * c[e1] + c[e2] * c[e2])));
  }
  // Start indices of the matrix columns, taken in pairs.
  const int pairs[3][2] = {{0, 3}, {0, 6}, {3, 6}};
  for (const auto& pr : pairs) {
    double row[14] = {};
    double dot = 0;
    for (int k = 0; k < 3; ++k) {
      row[pr[0] + k] = 0.1 * c[pr[1] + k];
      row[pr[1] + k] = 0.1 * c[pr[0] + k];
      dot += c[pr[0] + k] * c[pr[1] + k];
    }
    addRow(row, -0.1 * dot);
  }
  {
    // With a = 1.5, c12 = 2 and c13 = −2.9 the residual is 0.1 · (3 − 2.9) = 0.01.
    double row[14] = {};
    row[12] = -0.1 * a;
    row[13] = -0.1;
    addRow(row, 0.1 * (a * c[12] + c[13]));
  }
  // On a tripod these unit rows ask for a zero change of the translation terms, ten times as
  // strongly as the soft conditions.
  if (ot->rotOnly)
    for (int k = 9; k < 12; ++k) {
      double row[14] = {};
      row[k] = 1;
      addRow(row, 0);
    }
  // Two rows per tracker and seven soft ones: six trackers give 19 rows for the 14 unknowns.
  const int m = static_cast<int>(r.size());
  Matrix Jm(m, 14), rm(m, 1), s(14, 1);
  std::memcpy(Jm.data, J.data(), J.size() * sizeof(double));
  std::memcpy(rm.data, r.data(), r.size() * sizeof(double));
  bool ok = Matrix::SolveSVD(Jm, s, rm, nullptr, -1e-6) >= 0;
  std::memcpy(step, s.data, 14 * sizeof(double));
  double sum = 0;
  for (double x : r) sum += x * x;
  // A residual or step that is not finite (an observation out of range)
  // counts as a failed solve: nothing sound follows from it.
  for (int k = 0; k < 14; ++k) ok = ok && std::isfinite(step[k]);
  ok = ok && std::isfinite(sum);
  if (solved) *solved = ok;
  // A perfect fit also returns 0, so only *solved tells a failure apart.
  if (!ok) return 0;
  return std::sqrt(sum);
}

void RefineDLT(Crank* crank, Matrix& P, int obj, int j, double* focal, double* rot, double* pos) {
  double* p = P.data;
  // Removes the free scale of the transform by giving the third row's direction part unit length;
  // the translation column is scaled with it.
  const double l3 = std::sqrt(p[8] * p[8] + p[9] * p[9] + p[10] * p[10]);
  for (int k = 0; k < 12; ++k) p[k] /= l3;
  double c[14];
  c[9] = p[3];
  c[10] = p[7];
  c[11] = p[11];
  double L[3];
  // The linear camera's depth is c11 − r3·X, so the third row changes sign. The second row changes
  // sign together with c13 below, and their product stays the same.
  const double sg[3] = {1, -1, -1};
  for (int r = 0; r < 3; ++r) {
    L[r] = Norm3(p + 4 * r);
    for (int k = 0; k < 3; ++k) p[4 * r + k] *= sg[r] / L[r];
    for (int k = 0; k < 3; ++k) c[3 * k + r] = p[4 * r + k];
  }
  c[12] = L[0];
  c[13] = -L[1];
  double step[14], trialStep[14], trial[14];
  bool ok;
  double fom = DLTStep(crank, c, step, obj, j, &ok);
  double s = 1;
  // Decided bounds the loop leaves open: at most 200 trials, and an end as
  // soon as a step cannot be solved (its step would be meaningless).
  // A stop request ends it too.
  for (int it = 0; ok && it < kRefineTrials && !(crank->abortFlag && *crank->abortFlag); ++it) {
    double len = 0;
    for (double v : step) len += v * v;
    // Written as a negation so that a length that is not a number ends the loop too.
    if (!(s * std::sqrt(len) > 1e-6)) break;
    for (int k = 0; k < 14; ++k) trial[k] = c[k] + s * step[k];
    // One call gives both the error at the trial and the next step from it, so an accepted trial
    // needs no second solve.
    const double f2 = DLTStep(crank, trial, trialStep, obj, j, &ok);
    if (!ok) break;
    if (f2 > fom) {
      // c and step stay as they are; only the fraction of the step to try gets smaller.
      s *= 0.3;
      DebugLog("FOM increased to %lg from %lg, step now %lg\n", f2, fom, s);
    } else {
      s = std::fmin(1, 1.8 * s);
      DebugLog("FOM decreased to %lg from %lg, step now %lg\n", f2, fom, s);
      std::memcpy(c, trial, sizeof c);
      std::memcpy(step, trialStep, sizeof step);
      fom = f2;
    }
  }
  *focal = c[12];
  // Gathers the column-wise values into rows. The soft conditions leave them only nearly
  // orthonormal, so the angles are read off and an exact rotation is rebuilt from them.
  const double M[9] = {c[0], c[3], c[6], c[1], c[4], c[7], c[2], c[5], c[8]};
  const double x = std::atan2(-M[5], M[8]);
  const double y = std::atan2(M[2], std::sqrt(M[0] * M[0] + M[1] * M[1]));
  const double z = std::atan2(-M[1], M[0]);
  RotXYZ(rot, x, y, z);
  // Dividing c9 and c10 by their focal terms turns u and v into the form q = R·X + t. The third
  // term is −c11 because the depth is −q[2].
  const double t[3] = {c[9] / c[12], c[10] / c[13], -c[11]};
  const CrankObject* ot = crank->objTracks[obj];
  if (ot->kind == OBJ_IS_CAM) {
    // Equating R·(X − C) with R·X + t gives the centre C = −Rᵀ·t.
    MulTVec3(pos, rot, t);
    for (int k = 0; k < 3; ++k) pos[k] = -pos[k];
  } else {
    // q = rot·X + t is the moving object's camera-relative pose itself.
    std::memcpy(pos, t, sizeof t);
  }
}
