// The 360-VR pose polish step.
#include "solver/vrpolish.h"

#include <cmath>
#include <cstring>

#include "core/matrix.h"
#include "solver/crank_pvt.h"
#include "solver/estim_pvt.h"
#include "solver/partials.h"
#include "solver/vrpartials.h"

namespace {

// The locked unknowns of the polish on frame j: bit k for unknown k.
int PolishLocks(const Crank* crank, const CrankObject* ot, int j) {
  // Bits 0 to 2 of lockBits lock position axes and bits 3 to 5 angles, but the polish has its
  // angles first, so the return swaps the two groups. With lockBits 0x21, pos = 1 and rot = 0x20
  // give 4 | 8 = 12, locking unknowns 2 and 3.
  int pos = 0, rot = 0;
  if (crank->constrain && ot->lockBits) {
    if (ot->seedPos) pos = ot->lockBits[j] & 7;
    if (ot->seedAng) rot = ot->lockBits[j] & 0x38;
  }
  // A held frame loses all three position unknowns, even when constraints are off.
  if (ot->holdBytes && ot->holdBytes[j]) pos = 7;
  if (ot->noRoll) rot |= 0x20;
  return rot >> 3 | pos << 3;
}

// The normal equations of the frame's pose; false with fewer rows than
// unknowns.
bool BuildNormal(const Crank* crank, const CrankObject* ot, int j, int n, double* N, double* b) {
  const int locked = PolishLocks(crank, ot, j);
  ObsFrame fr;
  SetupObsFrame(ot, j, &fr);
  const double* H = fr.hc ? fr.hc->rot + 9 * j : nullptr;
  std::memset(N, 0, sizeof(double) * n * n);
  std::memset(b, 0, sizeof(double) * n);
  int rows = 0;
  for (const CrankTracker* pt : ot->trk) {
    const float* ob = pt->obs + 3 * j;
    const double w = ob[2];
    if (!pt->solved || w == 0) continue;  // growth polishes before a pass activates
    double d[3], t1[3], t2[3], c[3];
    VRRay(ob[0], ob[1], d);
    VRTangents(d, t1, t2);
    CameraVector(fr, pt, c);  // in posScale units, as the position unknowns
    const double rho = Norm3(c);
    if (!(rho > 0) || !std::isfinite(rho)) continue;
    double g[6];
    VRDirectionRows(c, t1, t2, g);
    const bool centred = ot->kind == OBJ_IS_CAM && !pt->isFar;
    double q[3], dR[9];
    // The vector the rotation acts on: relative to the camera centre only for a near point seen by
    // a camera, otherwise the point's own coordinates.
    for (int i = 0; i < 3; ++i) q[i] = fr.s * (centred ? pt->pos[i] - ot->pos[3 * j + i] : pt->pos[i]);
    RotPartials(ot, j, q, dR);
    double dP[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // How the camera-space vector moves with the position unknowns: minus the rotation for a
    // camera, as its centre is subtracted, and the rotation of fr.hc, or the identity without one,
    // for an object.
    if (ot->kind == OBJ_IS_CAM)
      for (int k = 0; k < 9; ++k) dP[k] = -ot->rot[9 * j + k];
    else if (H)
      std::memcpy(dP, H, sizeof dP);
    const bool noPos = ot->kind == OBJ_IS_CAM && pt->isFar;
    // Both tangents are perpendicular to the observed ray, so the target is 0 and the residual is
    // minus the predicted component. The weight is in r and in J, so it enters the sums squared.
    const double r[2] = {-w * Dot3(t1, c) / rho,
                         -w * Dot3(t2, c) / rho};
    for (int row = 0; row < 2; ++row) {
      double J[6] = {};
      const double* gr = g + 3 * row;
      for (int k = 0; k < n; ++k) {
        // A skipped column stays 0 in J, so a locked unknown leaves its row and column of N and
        // its entry of b at 0.
        if (locked & (1 << k)) continue;
        const double* m = k < 3 ? dR : dP;
        if (k >= 3 && noPos) continue;
        const int col = k % 3;
        J[k] = w * (gr[0] * m[col] + gr[1] * m[3 + col] + gr[2] * m[6 + col]);
      }
      for (int a = 0; a < n; ++a) {
        for (int e = 0; e < n; ++e) N[a * n + e] += J[a] * J[e];
        b[a] += J[a] * r[row];
      }
      rows += 1;
    }
  }
  // Each usable point gives two rows, so six unknowns need three points and three unknowns need
  // two.
  return rows >= n;
}

}  // namespace

int VRPolishStep(Crank* crank, int obj, int j, int reuse, double alpha) {
  CrankObject* ot = crank->objTracks[obj];
  const int n = ot->rotOnly ? 3 : 6;
  // The undamped step stays on the crank between calls, so a call with reuse needs an earlier
  // successful build for the same frame. A failed build returns before touching it.
  double* sol = crank->vrPolishSol;
  if (!reuse) {
    Matrix N(n, n), b(n, 1), x(n, 1);
    if (!BuildNormal(crank, ot, j, n, N.data, b.data)) return -1;
    if (Matrix::SolveSVD(N, x, b, nullptr, -1e-6) < 0) return -1;
    for (int k = 0; k < n; ++k)
      if (!std::isfinite(x.data[k])) return -1;
    std::memset(sol, 0, sizeof crank->vrPolishSol);
    std::memcpy(sol, x.data, sizeof(double) * n);
  }
  double m = 0;
  for (int k = 0; k < n; ++k) m = std::fmax(m, std::fabs(sol[k]));
  // The position unknowns are in posScale units: with alpha 0.5, posScale 50 and a solution of
  // 0.02 the position moves by 0.5.
  if (n == 6)
    for (int k = 0; k < 3; ++k) ot->pos[3 * j + k] += alpha * ot->posScale * sol[3 + k];
  const double e[3] = {alpha * sol[0], alpha * sol[1], alpha * sol[2]};
  double* R = ot->rot + 9 * j;
  // Where angles are kept they take the step and the matrix is rebuilt from them, so the two stay
  // in agreement. Otherwise the small rotation is multiplied onto the left of the old matrix.
  if (ot->ang) {
    double* A = ot->ang + 3 * j;
    for (int k = 0; k < 3; ++k) A[k] += e[k];
    RotationFromAngles(R, A, ot->kind);
  } else {
    double D[9], old[9];
    RotXYZ(D, e[0], e[1], e[2]);
    std::memcpy(old, R, sizeof old);
    Mul3(R, D, old);
  }
  // The step has been applied in either case; the result only tells whether its largest component,
  // radians and posScale units alike, was negligible.
  return alpha * m < 1e-6 ? 1 : 0;
}
