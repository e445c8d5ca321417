// Matrix: the dense matrix of doubles passed around by the solver, the lens
// and light calculations, the least-squares base and the geometric fits.
// There is no QR decomposition: every solve, rank, inverse and pseudo-inverse
// goes through the singular value decomposition (core/svd.h).
//
// Layout: row-major, element (r, c) at data[r * n + c]; a column vector is an
// m x 1 matrix. The block is owned and malloc'd (retrying through
// OutOfMemory). Operations that size an output set m, n and alloc = m * n and
// reallocate data to exactly that many doubles, except Invert, which keeps a
// block that is already large enough.
//
// Threshold rule of every solve, rank and inverse below. With the n singular
// values w and a threshold t: t < 0 means |t| times the largest of 0 and all
// w (relative), otherwise t itself. A value strictly above the effective
// threshold counts as non-zero and its reciprocal is used; every other value
// (NaN included) counts as zero and its reciprocal is 0. The zeroed count is
// the number of values that count as zero.
//
// Singular values handed back in w are unsorted, as the decomposition leaves
// them. Size mismatches are programming errors and assert. The operations
// keep no state and may run on several threads on different matrices.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/tab.h"
#include "core/transform.h"

class Matrix {
public:
  double* data = nullptr;
  int64_t m = 0;      // rows
  int64_t n = 0;      // columns
  int64_t alloc = 0;  // doubles the block was sized for

  Matrix() = default;
  Matrix(int64_t rows, int64_t cols);  // sized and zeroed
  ~Matrix();
  Matrix(const Matrix&) = delete;
  Matrix& operator=(const Matrix&) = delete;
  Matrix(Matrix&& other) noexcept;
  Matrix& operator=(Matrix&& other) noexcept;

  // rows x cols, data reallocated to exactly rows * cols doubles; the old
  // elements are kept as a prefix, the new ones are undefined.
  void Resize(int64_t rows, int64_t cols);
  // rows x cols, reallocated only when the present block (as the allocator
  // reports its usable size) is smaller, so repeated calls allocate nothing.
  void ResizeGrowOnly(int64_t rows, int64_t cols);

  double& At(int64_t r, int64_t c) { return data[r * n + c]; }
  double At(int64_t r, int64_t c) const { return data[r * n + c]; }

  // C = A x B, row by row, each element summed over k in order. C must already
  // be A.m x B.n and A.n == B.m (not checked). An empty C is left alone; when
  // A.n < 1 every element of C becomes 0.
  static void MultiplyInto(Matrix& C, const Matrix& A, const Matrix& B);

  // Least-squares x of A x = b (A m x n, m >= n; x n x 1; b m x 1):
  // x = V diag(reciprocals) Uᵀ b, the minimum-norm solution when values are
  // zeroed. w, when not null, is resized to n x 1 and receives the singular
  // values. Returns the zeroed count, or -1 with every element of x 0 when
  // the decomposition fails (w then untouched).
  static int SolveSVD(const Matrix& A, Matrix& x, const Matrix& b, Matrix* w, double t);
  // The same for two right-hand sides of one A, b into x and c into y, with
  // one decomposition: each solution and the return are SolveSVD's to the
  // bit (the decomposition is the same; on failure both are zeroed).
  static int SolveSVDPair(const Matrix& A, Matrix& x, const Matrix& b, Matrix& y, const Matrix& c,
                          Matrix* w, double t);

  // The same for a square A through the cancellable decomposition: cancel
  // (may be null) points to an int that another thread may set to abandon a
  // problem of 160,000 elements or more. A failed or cancelled decomposition
  // zeroes x and returns -1.
  static int SolveSquareCancellable(const Matrix& A, Matrix& x, const Matrix& b, Matrix* w,
                                    const int* cancel, double t);

  // Numerical rank of A (m >= n): n minus the zeroed count; w as above.
  // 0 when the decomposition fails.
  static int Rank(const Matrix& A, Matrix* w, double t);

  // Unit vector x minimising |A x| (A m x n, m >= n): the right singular
  // vector of the smallest singular value (the first of equal minima).
  // With x n x 1 that vector; with x of several columns, row i of x receives
  // x.n consecutive elements of row i of V from that vector's column on (as
  // many as V's row holds). x.m <= n. Returns the smallest singular value,
  // or -1 with x unchanged when the decomposition fails.
  static double SolveNull(const Matrix& A, Matrix& x);

  // A = U diag(D) Vᵀ with U m x n, D n x 1, V n x n, all sized by the caller.
  // Returns -1 on success, else the index of the value that did not converge.
  static int SVD(const Matrix& A, Matrix& U, Matrix& D, Matrix& V);

  // dst = the inverse of the square src (its pseudo-inverse when values are
  // zeroed); dst, src n x n. Returns the zeroed count, or -1 with dst
  // unchanged when the decomposition fails.
  static int InvertLocal(Matrix& dst, const Matrix& src, double t);

  // As InvertLocal with the caller's work matrices U, V (n x n), w and winv
  // (n x 1), grown only when too small, so hot loops allocate nothing. On a
  // failed decomposition dst becomes the identity and the result is -1.
  static int Invert(Matrix& dst, const Matrix& src, Matrix& U, Matrix& V, Matrix& w, Matrix& winv,
                    double t);

  // Moore-Penrose pseudo-inverse of A (m x n, any shape) into res (n x m).
  // Returns the zeroed count, or -1 with res unchanged on failure.
  static int PseudoInverse(const Matrix& A, Matrix& res, double t);
};

// Closed-form inverse of a 3 x 3 matrix (nine doubles, row-major): the
// adjugate times 1/det, or the zero matrix when det is exactly 0. out and in
// may not overlap.
void Mat3Inverse(double* out, const double* in);

// A 3 x 3 matrix into a transform: its 3 x 3 part becomes the transpose of
// M, so column c of M is the image of axis c; the translation becomes 0.
// Only M's first nine doubles are read (its m and n are not consulted).
void Xform3x3FromMatrix(const Matrix& M, Transform* T);

// SolveSVDPair over a run of problems that mostly share their A (the same
// fit at every tracker, say): the last decomposition is kept, and an A
// equal to it to the bit, with the same threshold, is not decomposed
// again. The solutions and the return are SolveSVDPair's to the bit (no
// singular values handed back). One object per thread.
class SVDPairSolver {
 public:
  int Solve(const Matrix& A, Matrix& x, const Matrix& b, Matrix& y, const Matrix& c, double t);

 private:
  std::vector<double> a, u, v, recip, scratch;
  int64_t m = -1, n = -1;
  double t = 0;
  int zeroed = -1;  // -1: the decomposition failed
};

// A block allocator of many small arrays of doubles, 64-byte aligned for
// vector arithmetic, from few large blocks; it serves the solver's per-block
// matrices. An arena whose fields are all zero is empty and ready. Pieces are
// not cleared. FreeAll is the teardown (the destructor calls it too); nothing
// is allocated from an arena after it.
class DoubleArena {
public:
  static constexpr int kMinBlockDoubles = 262100;

  DoubleArena() = default;
  ~DoubleArena() { FreeAll(); }
  DoubleArena(const DoubleArena&) = delete;
  DoubleArena& operator=(const DoubleArena&) = delete;

  // Room for k doubles (k >= 0), 64-byte aligned; takes k rounded up to a
  // multiple of 8.
  double* Alloc(int k);
  // Starts handing out from the first block again and keeps every block, so
  // a second round of the same sizes allocates nothing; the pieces handed
  // out before are given up. An arena without blocks stays empty.
  void Rewind();
  // Deletes every block made and releases both lists.
  void FreeAll();

  Tab<double*> blocks;
  Tab<int> blockSizes;   // doubles of each block
  double* cursor = nullptr;
  int remaining = 0;     // doubles left in the current block
  int current = 0;       // index of the current block
  int used = 0;          // blocks made
};
