// The 360-VR tripod frame rotation, and the best rotation between two sets
// of directions that it shares with the 360-VR cross-frame prediction.
#include "solver/vrtripod.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/matrix.h"
#include "solver/estim_pvt.h"
#include "solver/vrpartials.h"

// Fits a rotation between two matched sets of directions and uses it to orient a tripod frame.
// VRTripodCam gathers the stored directions of the Far points and the rays observed on the frame,
// in the same order, and hands both to VRBestRotation. That solves a linear map by pseudo-inverse,
// then drops its stretch through an SVD. The result may be a reflection, so the caller checks the
// determinant before it writes to the frame.
int VRBestRotation(const double* from, const double* to, int k, double* R) {
  Matrix D(k, 3), P(3, k);
  std::memcpy(D.data, from, sizeof(double) * 3 * k);
  if (Matrix::PseudoInverse(D, P, -1e-6) != 0) return -6;
  // Row r of M: P times the r components of the targets.
  Matrix M(3, 3), U(3, 3), w(3, 1), V(3, 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double s = 0;
      for (int i = 0; i < k; ++i) s += P.data[c * k + i] * to[3 * i + r];
      M.data[3 * r + c] = s;
    }
  // This SVD reports success as -1, not 0.
  if (Matrix::SVD(M, U, w, V) != -1) return -5;
  // U·Vᵀ without w sets every singular value to 1: a map diag(0.9, 0.8, 1.1) becomes the identity.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      R[3 * r + c] = U.data[3 * r] * V.data[3 * c] + U.data[3 * r + 1] * V.data[3 * c + 1] +
                     U.data[3 * r + 2] * V.data[3 * c + 2];
  return 0;
}

int VRTripodCam(Crank* crank, int obj, int j) {
  CrankObject* ot = crank->objTracks[obj];
  std::vector<double> dirs, rays;
  for (const CrankTracker* pt : ot->trk) {
    const float* ob = pt->obs + 3 * j;
    // Only Far points serve, since their position is a pure direction that does not depend on
    // where the camera stands.
    if (!pt->solved || ob[2] == 0 || !pt->isFar) continue;
    double u[3] = {pt->pos[0], pt->pos[1], pt->pos[2]}, d[3];
    Normalize3(u);
    VRRay(ob[0], ob[1], d);
    dirs.insert(dirs.end(), u, u + 3);
    rays.insert(rays.end(), d, d + 3);
  }
  const int k = static_cast<int>(dirs.size() / 3);
  if (k < 3) return 0;
  double R[9];
  if (VRBestRotation(dirs.data(), rays.data(), k, R) != 0) return 0;
  // R is orthogonal, so its determinant is 1 or -1 up to rounding and the sign alone tells a
  // rotation from a reflection.
  const double det = R[0] * (R[4] * R[8] - R[5] * R[7]) - R[1] * (R[3] * R[8] - R[5] * R[6]) +
                     R[2] * (R[3] * R[7] - R[4] * R[6]);
  if (det < 0) return 0;
  std::memcpy(ot->rot + 9 * j, R, sizeof R);
  if (ot->ang) AnglesFromRotation(ot->ang + 3 * j, R, ot->IsMoving());
  std::memset(ot->pos + 3 * j, 0, sizeof(double) * 3);
  return 1;
}
