// Block-pentadiagonal linear systems of 3 x 3 blocks: the normal equations
// of a chain of 3-D points in which each point couples only to its two
// neighbours on either side.
#pragma once

#include <vector>

#include "scene/types/datatypes.h"

// A 3 x 3 matrix, row by row.
struct Mat3 {
  double m[9];
};

// Rows r = 0 ... n - 1, each with its five blocks (r, r - 2) ... (r, r + 2)
// and its right side; blocks that fall outside 0 ... n - 1 are never read.
struct BlockPenta {
  std::vector<Mat3> l2, l1, d, u1, u2;
  std::vector<Vector> rhs;

  int Size() const { return static_cast<int>(d.size()); }
  void Resize(int n);
  // Every block and right side to zero.
  void Clear();
  // Block Gaussian elimination without pivoting, in place: afterwards rhs
  // holds the solution. A singular pivot block inverts to zero, so its row
  // gets no step rather than an infinite one.
  void Solve();
};
