// Test systems for the block-pentadiagonal solve: symmetric positive
// definite and shaped like a flex's normal equations (per-point rank-one
// data terms and second-difference terms coupling each point to its
// neighbours one and two away), with their entries for Eigen.
#pragma once

#include <Eigen/Core>
#include <random>
#include <vector>

#include "curves/solve/pentasolve.h"

inline BlockPenta FlexLikeSystem(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  BlockPenta q;
  q.Resize(n);
  auto outer = [](Mat3* b, const double* k, double w) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) b->m[3 * i + j] += w * k[i] * k[j];
  };
  for (int i = 0; i < n; ++i) {
    for (int t = 0; t < 4; ++t) {
      const double k[3] = {u(rng), u(rng), u(rng)};
      outer(&q.d[i], k, 1);
    }
    q.rhs[i] = Vector{u(rng), u(rng), u(rng)};
  }
  for (int i = 1; i + 1 < n; ++i) {
    const double k[3] = {u(rng), u(rng), u(rng)};
    for (Mat3* b : {&q.d[i - 1], &q.d[i + 1], &q.u2[i - 1], &q.l2[i + 1]}) outer(b, k, 0.25);
    for (Mat3* b : {&q.u1[i - 1], &q.l1[i], &q.u1[i], &q.l1[i + 1]}) outer(b, k, -0.5);
    outer(&q.d[i], k, 1);
  }
  return q;
}

// Calls put(row, column, value) for every stored entry of the 3n x 3n matrix.
template <typename Put>
void ForEachEntry(const BlockPenta& q, Put put) {
  const int n = q.Size();
  auto block = [&](int r, int c, const Mat3& b) {
    if (c < 0 || c >= n) return;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) put(3 * r + i, 3 * c + j, b.m[3 * i + j]);
  };
  for (int r = 0; r < n; ++r) {
    block(r, r - 2, q.l2[r]);
    block(r, r - 1, q.l1[r]);
    block(r, r, q.d[r]);
    block(r, r + 1, q.u1[r]);
    block(r, r + 2, q.u2[r]);
  }
}

inline Eigen::VectorXd RightSide(const BlockPenta& q) {
  Eigen::VectorXd b(3 * q.Size());
  for (int r = 0; r < q.Size(); ++r) b.segment<3>(3 * r) << q.rhs[r].x, q.rhs[r].y, q.rhs[r].z;
  return b;
}
