// Synthetic matrices for the dense linear algebra tests: random entries,
// prescribed singular values (so rank and condition are known), and the
// checks that compare a decomposition with its ground truth.
#pragma once

#include <Eigen/Dense>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/matrix.h"

using RowMat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Uniform in [-1, 1), the same on every platform (no std distribution).
class SynthRandom {
public:
  explicit SynthRandom(uint64_t seed) : gen_(seed) {}
  double Next() { return static_cast<double>(gen_() >> 11) * (2.0 / 9007199254740992.0) - 1.0; }
  RowMat Matrix(int64_t m, int64_t n) {
    RowMat a(m, n);
    for (int64_t i = 0; i < m; ++i)
      for (int64_t j = 0; j < n; ++j) a(i, j) = Next();
    return a;
  }
  // m x n with orthonormal columns (m >= n).
  RowMat Orthonormal(int64_t m, int64_t n) {
    Eigen::HouseholderQR<RowMat> qr(Matrix(m, n));
    RowMat q = qr.householderQ() * RowMat::Identity(m, n);
    return q;
  }
  // U diag(sv) Vᵀ with random orthonormal U (m x n) and V (n x n).
  RowMat WithSingularValues(int64_t m, const std::vector<double>& sv) {
    const int64_t n = static_cast<int64_t>(sv.size());
    Eigen::VectorXd d(n);
    for (int64_t i = 0; i < n; ++i) d(i) = sv[i];
    return Orthonormal(m, n) * d.asDiagonal() * Orthonormal(n, n).transpose();
  }

private:
  std::mt19937_64 gen_;
};

inline void ToMatrix(const RowMat& a, Matrix* out) {
  out->Resize(a.rows(), a.cols());
  for (int64_t i = 0; i < a.size(); ++i) out->data[i] = a.data()[i];
}

inline RowMat FromMatrix(const Matrix& a) {
  RowMat out(a.m, a.n);
  for (int64_t i = 0; i < a.m * a.n; ++i) out.data()[i] = a.data[i];
  return out;
}

inline Eigen::VectorXd Sorted(const double* v, int64_t n) {
  std::vector<double> s(v, v + n);
  std::sort(s.begin(), s.end(), [](double a, double b) { return a > b; });
  Eigen::VectorXd out(n);
  for (int64_t i = 0; i < n; ++i) out(i) = s[i];
  return out;
}
