// The safer solve of the bundle step's reduced system: the minimum-norm
// solution of a symmetric A x = b with the directions of negligible
// singular value dropped.
//
// A symmetric matrix's singular values are the magnitudes of its
// eigenvalues, and its singular vectors its eigenvectors, so the truncated
// solution through A = Q T Qᵀ (Householder reduction to tridiagonal T) and
// T = Z Λ Zᵀ (implicitly shifted QL) is the one a general decomposition
// gives, at a fraction of its cost: no singular vector is ever formed. The
// reflectors stay in the work copy of A and the plane rotations of the QL
// sweeps are recorded and replayed on the right-hand side, once forward and
// once backward. The reduction, the only O(n³) stage, works on the lower
// triangle alone and runs its row updates on the pool in chunks fixed by the
// size, each with its own accumulator added in chunk order, so the result
// does not depend on the thread count.
#pragma once

#include <cstdint>
#include <vector>

#include "core/matrix.h"

class ParallelPool;

// One plane rotation of the QL sweeps: it acts on components idx, idx + 1.
struct SymRotation {
  double c, s;
  int64_t idx;
};

// The solve's work memory, kept by a caller that solves again and again
// (the bundle step), so that no call maps and faults in fresh pages.
struct SymSolveWork {
  std::vector<double> a;        // n x n work matrix
  std::vector<double> vectors;  // the reduction's and the solve's vectors
  std::vector<double> colPart;  // the chunks' column parts
  std::vector<SymRotation> rot;
};

// A: n x n, only its lower triangle with the diagonal is read. x: n x 1,
// b: n x 1. w, when not null, is resized to n x 1 and receives the singular
// values (unsorted). t: singular values at or below it are dropped; a
// negative t means |t| times the largest. cancel (may be null) is an int
// another thread may set; it is read before every reduction step and every
// eigenvalue once A has kSymSolveCancelMinElements elements or more.
// pool: the pool for the row updates (null: all on the caller). work: kept
// work memory (null: the call's own).
// Returns the number of dropped values, or -1 with x zeroed when the
// iteration did not converge or the flag was found set.
int SolveSymmetricTruncated(const Matrix& A, Matrix& x, const Matrix& b, Matrix* w,
                            const int* cancel, double t, ParallelPool* pool,
                            SymSolveWork* work = nullptr);

// Doubles of work memory the solve needs for an n x n system, beyond x and
// b (the recorded rotations are sized on the usual count, about 1.3 n²;
// more grow the record).
int64_t SymSolveWorkDoubles(int64_t n);

constexpr int64_t kSymSolveCancelMinElements = 160000;
