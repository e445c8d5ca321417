// Stand-in for the card-plane fit: see the header.
#include "persp/cardplane_standin.h"

#include <Eigen/Eigenvalues>
#include <algorithm>

// The plane passes through the mean of the points, and its normal is the direction in which they
// spread least. On failure no output is written.
bool FitCardPlane(const std::vector<double>& points, const double*, double normal[3], double* offset,
                  std::vector<char>* keep) {
  const size_t n = points.size() / 3;
  if (n < 3) return false;
  Eigen::Vector3d mean = Eigen::Vector3d::Zero();
  for (size_t i = 0; i < n; i++) mean += Eigen::Vector3d(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
  mean /= double(n);
  Eigen::Matrix3d c = Eigen::Matrix3d::Zero();
  for (size_t i = 0; i < n; i++) {
    const Eigen::Vector3d d = Eigen::Vector3d(points[3 * i], points[3 * i + 1], points[3 * i + 2]) - mean;
    // Sums the outer products of the offsets from the mean, whose eigenvalues measure the spread
    // along three perpendicular axes.
    c += d * d.transpose();
  }
  Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(c);
  if (solver.info() != Eigen::Success) return false;
  // Eigen sorts these in increasing order, so values[1] near zero means at most one direction with
  // any spread.
  const Eigen::Vector3d& values = solver.eigenvalues();
  // Points along one line (or one point) span no plane.
  if (!(values[1] > 1e-12 * std::max(1.0, values[2]))) return false;
  // Column 0 belongs to the smallest eigenvalue; its sign is arbitrary, so callers can't rely on
  // which side the normal faces.
  const Eigen::Vector3d v = solver.eigenvectors().col(0);
  const double l = v.norm();
  if (!(l > 0)) return false;
  for (int j = 0; j < 3; j++) normal[j] = v[j] / l;
  *offset = normal[0] * mean[0] + normal[1] * mean[1] + normal[2] * mean[2];
  keep->assign(n, 1);
  return true;
}

