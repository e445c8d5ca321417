#include "core/matrix.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/base/alloc.h"
#include "core/base/assert.h"
#include "core/linalg_pvt.h"
#include "core/svd.h"

double* AllocDoubles(ptrdiff_t count) {
  void* p = RetryMalloc(static_cast<size_t>(count) * sizeof(double));
  QM_ASSERT(p != nullptr);
  return static_cast<double*>(p);
}

double* ReallocDoubles(double* block, ptrdiff_t count) {
  if (count <= 0) {
    std::free(block);
    return nullptr;
  }
  const size_t bytes = static_cast<size_t>(count) * sizeof(double);
  for (;;) {
    void* p = std::realloc(block, bytes);
    if (p) return static_cast<double*>(p);
    if (!OutOfMemory()) break;
  }
  AssertFailAt("p != nullptr", __FILE__, __LINE__);
}

namespace {

// Frees the per-call work block of a solve on every path out.
struct WorkBlock {
  double* p;
  explicit WorkBlock(ptrdiff_t count) : p(AllocDoubles(count)) {}
  ~WorkBlock() { std::free(p); }
  WorkBlock(const WorkBlock&) = delete;
  WorkBlock& operator=(const WorkBlock&) = delete;
};

// The threshold rule (see matrix.h): reciprocals of the values that count as
// non-zero, 0 for the others; returns the zeroed count.
int ThresholdReciprocals(const double* w, int64_t n, double t, double* recip) {
  double limit = t;
  if (t < 0.0) {
    double largest = 0.0;
    for (int64_t j = 0; j < n; ++j)
      if (w[j] > largest) largest = w[j];
    limit = -t * largest;
  }
  int zeroed = 0;
  for (int64_t j = 0; j < n; ++j) {
    if (w[j] > limit) {
      recip[j] = 1.0 / w[j];
    } else {
      recip[j] = 0.0;
      ++zeroed;
    }
  }
  return zeroed;
}

void StoreValues(Matrix* w, const double* values, int64_t n) {
  if (!w) return;
  w->Resize(n, 1);
  if (n) std::memcpy(w->data, values, static_cast<size_t>(n) * sizeof(double));
}

// x = V diag(recip) Uᵀ b with U m x n and V n x n row-major; c is n doubles.
void BackSubstitute(const double* u, const double* v, const double* recip, int64_t m, int64_t n,
                    const double* b, double* c, double* x) {
  for (int64_t j = 0; j < n; ++j) {
    double s = 0.0;
    for (int64_t i = 0; i < m; ++i) s += u[i * n + j] * b[i];
    c[j] = s * recip[j];
  }
  for (int64_t h = 0; h < n; ++h) {
    double s = 0.0;
    for (int64_t l = 0; l < n; ++l) s += v[h * n + l] * c[l];
    x[h] = s;
  }
}

// dst[i][k] = Σj V[i][j] · U[k][j] (V already scaled by the reciprocals), for
// the first rows rows of U; dst is n x rows.
void ScaledProduct(const double* v, const double* u, int64_t n, int64_t rows, double* dst) {
  for (int64_t i = 0; i < n; ++i) {
    for (int64_t k = 0; k < rows; ++k) {
      double s = 0.0;
      for (int64_t j = 0; j < n; ++j) s += v[i * n + j] * u[k * n + j];
      dst[i * rows + k] = s;
    }
  }
}

void ScaleColumns(double* v, const double* recip, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j < n; ++j) v[i * n + j] *= recip[j];
}

void ZeroAll(Matrix& x) {
  if (x.alloc > 0) std::memset(x.data, 0, static_cast<size_t>(x.alloc) * sizeof(double));
}

}  // namespace

Matrix::Matrix(int64_t rows, int64_t cols) {
  Resize(rows, cols);
  if (alloc) std::memset(data, 0, static_cast<size_t>(alloc) * sizeof(double));
}

Matrix::~Matrix() { std::free(data); }

Matrix::Matrix(Matrix&& other) noexcept
    : data(other.data), m(other.m), n(other.n), alloc(other.alloc) {
  other.data = nullptr;
  other.m = other.n = other.alloc = 0;
}

Matrix& Matrix::operator=(Matrix&& other) noexcept {
  if (this != &other) {
    std::free(data);
    data = other.data;
    m = other.m;
    n = other.n;
    alloc = other.alloc;
    other.data = nullptr;
    other.m = other.n = other.alloc = 0;
  }
  return *this;
}

void Matrix::Resize(int64_t rows, int64_t cols) {
  data = ReallocDoubles(data, rows * cols);
  m = rows;
  n = cols;
  alloc = rows * cols;
}

void Matrix::ResizeGrowOnly(int64_t rows, int64_t cols) {
  const int64_t count = rows * cols;
  const size_t usable = data ? malloc_usable_size(data) : 0;
  if (usable < static_cast<size_t>(count) * sizeof(double)) data = ReallocDoubles(data, count);
  m = rows;
  n = cols;
  alloc = count;
}

void Matrix::MultiplyInto(Matrix& C, const Matrix& A, const Matrix& B) {
  if (C.m == 0 || C.n == 0) return;
  if (A.n < 1) {
    std::memset(C.data, 0, static_cast<size_t>(C.m * C.n) * sizeof(double));
    return;
  }
  for (int64_t i = 0; i < C.m; ++i) {
    for (int64_t j = 0; j < C.n; ++j) {
      double s = 0.0;
      for (int64_t k = 0; k < A.n; ++k) s += A.data[i * A.n + k] * B.data[k * B.n + j];
      C.data[i * C.n + j] = s;
    }
  }
}

namespace {
// SolveSVD for `sides` right-hand sides bs[k] into xs[k], one decomposition.
int SolveSVDSides(const Matrix& A, Matrix* const* xs, const Matrix* const* bs, int sides, Matrix* w,
                  double t) {
  const int64_t m = A.m;
  const int64_t n = A.n;
  QM_ASSERT(m >= n);
  for (int k = 0; k < sides; ++k) {
    const Matrix& x = *xs[k];
    const Matrix& b = *bs[k];
    QM_ASSERT(x.m == n && x.n == 1);
    QM_ASSERT(b.m == m && b.n == 1);
  }
  WorkBlock work(m * n + n * n + 2 * n);
  double* u = work.p;
  double* v = u + m * n;
  double* values = v + n * n;
  double* scratch = values + n;
  if (m * n > 0) std::memcpy(u, A.data, static_cast<size_t>(m * n) * sizeof(double));
  if (SingularValueDecompose(u, v, static_cast<int>(m), static_cast<int>(n), values, scratch) != -1) {
    for (int k = 0; k < sides; ++k) ZeroAll(*xs[k]);
    return -1;
  }
  StoreValues(w, values, n);
  // The reciprocals replace the values; the scratch serves for Uᵀ b.
  int zeroed = ThresholdReciprocals(values, n, t, values);
  for (int k = 0; k < sides; ++k) BackSubstitute(u, v, values, m, n, bs[k]->data, scratch, xs[k]->data);
  return zeroed;
}
}  // namespace

int Matrix::SolveSVD(const Matrix& A, Matrix& x, const Matrix& b, Matrix* w, double t) {
  Matrix* const xs[1] = {&x};
  const Matrix* const bs[1] = {&b};
  return SolveSVDSides(A, xs, bs, 1, w, t);
}

int Matrix::SolveSVDPair(const Matrix& A, Matrix& x, const Matrix& b, Matrix& y, const Matrix& c,
                         Matrix* w, double t) {
  Matrix* const xs[2] = {&x, &y};
  const Matrix* const bs[2] = {&b, &c};
  return SolveSVDSides(A, xs, bs, 2, w, t);
}

int SVDPairSolver::Solve(const Matrix& A, Matrix& x, const Matrix& b, Matrix& y, const Matrix& c,
                         double threshold) {
  QM_ASSERT(A.m >= A.n);
  QM_ASSERT(x.m == A.n && x.n == 1 && y.m == A.n && y.n == 1);
  QM_ASSERT(b.m == A.m && b.n == 1 && c.m == A.m && c.n == 1);
  const size_t count = static_cast<size_t>(A.m * A.n);
  const bool same = A.m == m && A.n == n && std::memcmp(&threshold, &t, sizeof t) == 0 &&
                    (count == 0 || std::memcmp(A.data, a.data(), count * sizeof(double)) == 0);
  if (!same) {
    m = A.m;
    n = A.n;
    t = threshold;
    a.assign(A.data, A.data + count);
    u = a;
    v.resize(static_cast<size_t>(n * n));
    recip.resize(static_cast<size_t>(n));
    scratch.resize(static_cast<size_t>(n));
    zeroed = SingularValueDecompose(u.data(), v.data(), static_cast<int>(m), static_cast<int>(n),
                                    recip.data(), scratch.data()) != -1
                 ? -1
                 : ThresholdReciprocals(recip.data(), n, t, recip.data());
  }
  if (zeroed < 0) {
    ZeroAll(x);
    ZeroAll(y);
    return -1;
  }
  BackSubstitute(u.data(), v.data(), recip.data(), m, n, b.data, scratch.data(), x.data);
  BackSubstitute(u.data(), v.data(), recip.data(), m, n, c.data, scratch.data(), y.data);
  return zeroed;
}

int Matrix::SolveSquareCancellable(const Matrix& A, Matrix& x, const Matrix& b, Matrix* w,
                                   const int* cancel, double t) {
  const int64_t m = A.m;
  const int64_t n = A.n;
  QM_ASSERT(m == n);
  QM_ASSERT(x.m == n && x.n == 1);
  QM_ASSERT(b.m == m && b.n == 1);
  WorkBlock work(2 * n * n + 2 * n);
  double* runsU = work.p;
  double* runsV = runsU + n * n;
  double* values = runsV + n * n;
  double* c = values + n;
  // A's rows taken as columns: the decomposition factors Aᵀ = U' W V'ᵀ, so
  // A = V' W U'ᵀ and A's left singular vectors are the runs of V', its right
  // ones the runs of U'. Copying without transposing keeps the copy a memcpy.
  if (n) std::memcpy(runsU, A.data, static_cast<size_t>(n * n) * sizeof(double));
  if (SingularValueDecomposeCols(runsU, runsV, static_cast<int>(n), static_cast<int>(n), values,
                                 cancel) != -1) {
    ZeroAll(x);
    return -1;
  }
  StoreValues(w, values, n);
  int zeroed = ThresholdReciprocals(values, n, t, values);
  for (int64_t j = 0; j < n; ++j) {
    const double* left = runsV + j * n;
    double s = 0.0;
    for (int64_t i = 0; i < n; ++i) s += left[i] * b.data[i];
    c[j] = s * values[j];
  }
  for (int64_t h = 0; h < n; ++h) {
    double s = 0.0;
    for (int64_t l = 0; l < n; ++l) s += runsU[l * n + h] * c[l];
    x.data[h] = s;
  }
  return zeroed;
}

int Matrix::Rank(const Matrix& A, Matrix* w, double t) {
  const int64_t m = A.m;
  const int64_t n = A.n;
  QM_ASSERT(m >= n);
  WorkBlock work(m * n + n * n + 3 * n);
  double* u = work.p;
  double* v = u + m * n;
  double* values = v + n * n;
  double* scratch = values + n;
  double* recip = scratch + n;
  if (m * n > 0) std::memcpy(u, A.data, static_cast<size_t>(m * n) * sizeof(double));
  if (SingularValueDecompose(u, v, static_cast<int>(m), static_cast<int>(n), values, scratch) != -1)
    return 0;
  StoreValues(w, values, n);
  return static_cast<int>(n) - ThresholdReciprocals(values, n, t, recip);
}

double Matrix::SolveNull(const Matrix& A, Matrix& x) {
  const int64_t m = A.m;
  const int64_t n = A.n;
  QM_ASSERT(m >= n);
  QM_ASSERT(x.m <= n);
  WorkBlock work(m * n + n * n + 2 * n);
  double* u = work.p;
  double* v = u + m * n;
  double* values = v + n * n;
  double* scratch = values + n;
  if (m * n > 0) std::memcpy(u, A.data, static_cast<size_t>(m * n) * sizeof(double));
  if (SingularValueDecompose(u, v, static_cast<int>(m), static_cast<int>(n), values, scratch) != -1)
    return -1.0;
  // From the first value on: a fixed start would lose every value above it.
  double smallest = n > 0 ? values[0] : 1e30;
  int64_t k = 0;
  for (int64_t j = 1; j < n; ++j) {
    if (values[j] < smallest) {
      smallest = values[j];
      k = j;
    }
  }
  if (x.n == 1) {
    for (int64_t i = 0; i < x.m; ++i) x.data[i] = v[i * n + k];
  } else {
    // Only the columns V's row holds from k on; reading on would run into
    // the next row, or past the block on the last one.
    const int64_t cols = x.n < n - k ? x.n : n - k;
    for (int64_t i = 0; i < x.m; ++i)
      for (int64_t c = 0; c < cols; ++c) x.data[i * x.n + c] = v[i * n + k + c];
  }
  return smallest;
}

int Matrix::SVD(const Matrix& A, Matrix& U, Matrix& D, Matrix& V) {
  const int64_t m = A.m;
  const int64_t n = A.n;
  QM_ASSERT(m >= n);
  QM_ASSERT(U.m == m && U.n == n);
  QM_ASSERT(V.m == n && V.n == n);
  QM_ASSERT(D.m == n && D.n == 1);
  if (m * n > 0) std::memcpy(U.data, A.data, static_cast<size_t>(m * n) * sizeof(double));
  return SingularValueDecompose(U.data, V.data, static_cast<int>(m), static_cast<int>(n), D.data,
                                nullptr);
}

int Matrix::InvertLocal(Matrix& dst, const Matrix& src, double t) {
  const int64_t m = dst.m;
  const int64_t n = dst.n;
  QM_ASSERT(m == n && src.m == src.n && m == src.m);
  WorkBlock work(2 * n * n + 2 * n);
  double* u = work.p;
  double* v = u + n * n;
  double* values = v + n * n;
  double* scratch = values + n;
  if (n) std::memcpy(u, src.data, static_cast<size_t>(n * n) * sizeof(double));
  if (SingularValueDecompose(u, v, static_cast<int>(n), static_cast<int>(n), values, scratch) != -1)
    return -1;
  int zeroed = ThresholdReciprocals(values, n, t, values);
  ScaleColumns(v, values, n);
  ScaledProduct(v, u, n, n, dst.data);
  return zeroed;
}

int Matrix::Invert(Matrix& dst, const Matrix& src, Matrix& U, Matrix& V, Matrix& w, Matrix& winv,
                   double t) {
  const int64_t m = dst.m;
  const int64_t n = dst.n;
  QM_ASSERT(m == n && src.m == src.n && m == src.m);
  U.ResizeGrowOnly(n, n);
  V.ResizeGrowOnly(n, n);
  w.ResizeGrowOnly(n, 1);
  winv.ResizeGrowOnly(n, 1);
  if (n) std::memcpy(U.data, src.data, static_cast<size_t>(n * n) * sizeof(double));
  // winv is not needed until the decomposition is done, so it lends its room
  // as the superdiagonal scratch and the call allocates nothing.
  if (SingularValueDecompose(U.data, V.data, static_cast<int>(n), static_cast<int>(n), w.data,
                             winv.data) != -1) {
    if (dst.m * dst.n > 0)
      std::memset(dst.data, 0, static_cast<size_t>(dst.m * dst.n) * sizeof(double));
    const int64_t diag = dst.m < dst.n ? dst.m : dst.n;
    for (int64_t i = 0; i < diag; ++i) dst.data[i * dst.n + i] = 1.0;
    return -1;
  }
  int zeroed = ThresholdReciprocals(w.data, n, t, winv.data);
  ScaleColumns(V.data, winv.data, n);
  ScaledProduct(V.data, U.data, n, n, dst.data);
  return zeroed;
}

int Matrix::PseudoInverse(const Matrix& A, Matrix& res, double t) {
  const int64_t m = A.m;
  const int64_t n = A.n;
  QM_ASSERT(res.m == n && res.n == m);
  // The decomposition needs at least as many rows as columns; a wide A is
  // padded with zero rows, which leaves the first m columns of the padded
  // pseudo-inverse equal to A's.
  const int64_t rows = m >= n ? m : n;
  WorkBlock work(rows * n + n * n + 2 * n);
  double* u = work.p;
  double* v = u + rows * n;
  double* values = v + n * n;
  double* scratch = values + n;
  if (m * n > 0) std::memcpy(u, A.data, static_cast<size_t>(m * n) * sizeof(double));
  if (rows > m) std::memset(u + m * n, 0, static_cast<size_t>((rows - m) * n) * sizeof(double));
  if (SingularValueDecompose(u, v, static_cast<int>(rows), static_cast<int>(n), values, scratch) != -1)
    return -1;
  int zeroed = ThresholdReciprocals(values, n, t, values);
  ScaleColumns(v, values, n);
  ScaledProduct(v, u, n, m, res.data);
  return zeroed;
}

void Mat3Inverse(double* out, const double* in) {
  const double c00 = in[4] * in[8] - in[5] * in[7];
  const double c01 = in[5] * in[6] - in[3] * in[8];
  const double c02 = in[3] * in[7] - in[4] * in[6];
  const double c10 = in[2] * in[7] - in[1] * in[8];
  const double c11 = in[0] * in[8] - in[2] * in[6];
  const double c12 = in[1] * in[6] - in[0] * in[7];
  const double c20 = in[1] * in[5] - in[2] * in[4];
  const double c21 = in[2] * in[3] - in[0] * in[5];
  const double c22 = in[0] * in[4] - in[1] * in[3];
  const double det = in[0] * c00 + in[1] * c01 + in[2] * c02;
  // NaN compares unequal to 0 and so propagates; only an exact 0 gives zeros.
  const double factor = det != 0.0 ? 1.0 / det : 0.0;
  out[0] = c00 * factor;
  out[1] = c10 * factor;
  out[2] = c20 * factor;
  out[3] = c01 * factor;
  out[4] = c11 * factor;
  out[5] = c21 * factor;
  out[6] = c02 * factor;
  out[7] = c12 * factor;
  out[8] = c22 * factor;
}

void Xform3x3FromMatrix(const Matrix& M, Transform* T) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) T->m[3 * c + r] = M.data[3 * r + c];
  T->m[9] = 0.0;
  T->m[10] = 0.0;
  T->m[11] = 0.0;
}

namespace {

constexpr uintptr_t kArenaAlign = 64;

// Moves the cursor to the start of the current block, then up to the next
// 64-byte boundary, counting the skipped doubles off the remainder.
void StartBlock(DoubleArena& arena) {
  arena.cursor = arena.blocks[arena.current];
  arena.remaining = arena.blockSizes[arena.current];
  const uintptr_t addr = reinterpret_cast<uintptr_t>(arena.cursor);
  const uintptr_t skipBytes = (kArenaAlign - (addr & (kArenaAlign - 1))) & (kArenaAlign - 1);
  const int skip = static_cast<int>(skipBytes / sizeof(double));
  arena.cursor += skip;
  arena.remaining -= skip;
}

}  // namespace

double* DoubleArena::Alloc(int k) {
  const int take = (k + 7) & ~7;
  if (remaining < take) {
    if (current < used) ++current;
    if (current == used) {
      const int size = ((k + 7) | 7) > kMinBlockDoubles ? ((k + 7) | 7) : kMinBlockDoubles;
      blocks.Add(AllocDoubles(size));
      blockSizes.Add(size);
      ++used;
    }
    StartBlock(*this);
    if (remaining < take) {
      // An older, smaller block being reused: replace it by one that fits.
      std::free(blocks[current]);
      const int size = (k + 7) | 7;
      blocks[current] = AllocDoubles(size);
      blockSizes[current] = size;
      StartBlock(*this);
    }
  }
  double* piece = cursor;
  cursor += take;
  remaining -= take;
  return piece;
}

void DoubleArena::Rewind() {
  current = 0;
  if (used == 0) {
    cursor = nullptr;
    remaining = 0;
    return;
  }
  StartBlock(*this);
}

void DoubleArena::FreeAll() {
  for (int i = 0; i < used; ++i) std::free(blocks[i]);
  // Tab keeps its storage on Clear; rebuilding the lists releases it.
  blocks.~Tab();
  new (&blocks) Tab<double*>();
  blockSizes.~Tab();
  new (&blockSizes) Tab<int>();
  used = 0;
  // Reset the rest too, so a stray Alloc afterwards starts a fresh block
  // instead of writing into a freed one.
  current = 0;
  cursor = nullptr;
  remaining = 0;
}
