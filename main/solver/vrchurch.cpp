// The 360-VR camera resection optimiser.
//
// Directions act on column vectors here (o ≈ R·a); with the world
// directions as the rows of A and the observed ones as the rows of O, the
// least-squares map is Mᵀ for M = pinv(A)·O, and with M = U·D·Vᵀ the
// nearest rotation is (U·Vᵀ)ᵀ = V·Uᵀ.
#include "solver/vrchurch.h"

#include <cmath>
#include <cstring>

#include "solver/estim_pvt.h"

void VRChurchOpt::Load(int n, const double* points, const double* observed,
                       const unsigned char* far) {
  count = n;
  farCount = 0;
  obsDir.SetCount(3 * n);
  pts.SetCount(3 * n);
  isFar.SetCount(n);
  // The normalised frame comes from the positioned trackers only: a far
  // tracker's position is a direction, which centring would bend.
  double mean[3] = {0, 0, 0};
  for (int i = 0; i < n; ++i) {
    isFar[i] = far[i];
    farCount += far[i] != 0;
    for (int k = 0; k < 3; ++k) obsDir[3 * i + k] = observed[3 * i + k];
  }
  const int near = n - farCount;
  for (int i = 0; i < n; ++i)
    if (!far[i])
      for (int k = 0; k < 3; ++k) mean[k] += points[3 * i + k] / near;
  double r = 0;
  for (int i = 0; i < n; ++i) {
    if (far[i]) continue;
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = points[3 * i + k] - mean[k];
    r = std::fmax(r, Norm3(d));
  }
  std::memcpy(centre, mean, sizeof centre);
  scale = r;
  const double inv = r > 0 ? 1 / r : 0;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k)
      pts[3 * i + k] = far[i] ? points[3 * i + k] : (points[3 * i + k] - mean[k]) * inv;
}

double VRChurchOpt::Evaluate() {
  const int n = count;
  A.ResizeGrowOnly(n, 3);
  O.ResizeGrowOnly(n, 3);
  for (int i = 0; i < n; ++i) {
    double a[3];
    for (int k = 0; k < 3; ++k)
      a[k] = isFar[i] ? pts[3 * i + k] : pts[3 * i + k] - params[k];
    Normalize3(a);
    for (int k = 0; k < 3; ++k) {
      A.At(i, k) = a[k];
      O.At(i, k) = obsDir[3 * i + k];
    }
  }
  pinvA.ResizeGrowOnly(3, n);
  if (Matrix::PseudoInverse(A, pinvA, -1e-6) < 0) return 4;
  M.ResizeGrowOnly(3, 3);
  Matrix::MultiplyInto(M, pinvA, O);
  U.ResizeGrowOnly(3, 3);
  D.ResizeGrowOnly(3, 1);
  V.ResizeGrowOnly(3, 3);
  if (Matrix::SVD(M, U, D, V) != -1) return 2;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += V.At(r, k) * U.At(c, k);
      rot[r * 3 + c] = s;
    }
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    double ra[3];
    for (int r = 0; r < 3; ++r)
      ra[r] = rot[r * 3] * A.At(i, 0) + rot[r * 3 + 1] * A.At(i, 1) + rot[r * 3 + 2] * A.At(i, 2);
    for (int k = 0; k < 3; ++k) {
      const double d = obsDir[3 * i + k] - ra[k];
      sum += d * d;
    }
  }
  const double det = rot[0] * (rot[4] * rot[8] - rot[5] * rot[7]) -
                     rot[1] * (rot[3] * rot[8] - rot[5] * rot[6]) +
                     rot[2] * (rot[3] * rot[7] - rot[4] * rot[6]);
  return std::sqrt(3 * sum / n) + (det < 0 ? 2 : 0);
}

void VRChurchTask::Run(int first, int count, int threadIndex) {
  VRChurchSlot& slot = slots[threadIndex];
  VRChurchOpt* opt = slot.opt;
  if (opt->NearCount() <= 2) return;
  for (int i = first; i < first + count; ++i) {
    double u[3];
    std::memcpy(u, starts + 3 * i, sizeof u);
    if (opt->Minimize(u) != 1) continue;
    const double cost = opt->Evaluate();
    if (!(cost < slot.cost) && !(cost == slot.cost && slot.start > i)) continue;
    slot.cost = cost;
    slot.start = i;
    std::memcpy(slot.rot, opt->rot, sizeof slot.rot);
    for (int k = 0; k < 3; ++k) slot.pos[k] = opt->params[k] * opt->scale + opt->centre[k];
  }
}
