/*
 * Checks the singular value decomposition through its row-major and column-major entry points and
 * through the kernel sets beneath them. Decompose hands over a copy of the input, which U
 * overwrites, and the tests judge the factors by reconstruction, by orthogonality and against
 * Eigen's JacobiSVD. Other tests compare bits instead of values: rows against columns, AVX against
 * plain kernels, and a hash of the output against stored constants. A result of -1 means success,
 * one from 0 up means no convergence, and kSvdCancelled means the cancel flag was seen. The random
 * tests seed their own generators, so their matrices do not depend on which other tests run.
 */
#include "core/svd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <vector>

#include "core/cpufeatures.h"
#include "core/svd_pvt.h"
#include "core/tests/linalg_synthetic.h"

namespace {

// As the program does at start-up, so the entry points take the path this
// processor gets.
const bool kFeaturesDetected = (DetectProcessorFeatures(), true);

bool HaveAvx() { return ProcessorFeatures() & PF_AVX; }

// GTEST_SKIP returns from the function it stands in, so this has to be a macro used directly in
// the test body. The tests that use it call kSvdKernelsAvx by name, past any choice made by
// processor, and would execute instructions the processor lacks.
#define REQUIRE_AVX() \
  if (!HaveAvx()) GTEST_SKIP() << "no AVX"

// For an m x n input, u is m x n, v is n x n and w has n values in the order the routine leaves
// them, which need not be sorted.
struct Decomposition {
  RowMat u;
  RowMat v;
  Eigen::VectorXd w;
  int result;
};

// d.u starts as a copy of A and is overwritten with U, so the caller's matrix stays available for
// the error checks. The last argument is optional scratch; in SingularValueDecomposeCols the same
// position holds the cancel flag.
Decomposition Decompose(const RowMat& a) {
  const int m = static_cast<int>(a.rows());
  const int n = static_cast<int>(a.cols());
  Decomposition d{a, RowMat(n, n), Eigen::VectorXd(n), 0};
  d.result = SingularValueDecompose(d.u.data(), d.v.data(), m, n, d.w.data(), nullptr);
  return d;
}

// Largest element of |A - U diag(w) Vᵀ| relative to the largest of |A|.
double ReconstructionError(const RowMat& a, const Decomposition& d) {
  // The floor keeps a zero matrix from dividing 0 by 0: the NaN would fail every EXPECT_LT, while
  // 0 / 1e-300 gives an error of 0.
  const double scale = std::max(a.cwiseAbs().maxCoeff(), 1e-300);
  return (a - d.u * d.w.asDiagonal() * d.v.transpose()).cwiseAbs().maxCoeff() / scale;
}

// Forms QᵀQ, not QQᵀ, so a tall U is held to orthonormal columns only; its rows cannot be
// orthonormal when m > n.
double OrthogonalityError(const RowMat& q) {
  return (q.transpose() * q - RowMat::Identity(q.cols(), q.cols())).cwiseAbs().maxCoeff();
}

// Eigen returns these in decreasing order, so results must go through Sorted before they are
// compared with them.
Eigen::VectorXd OracleValues(const RowMat& a) {
  return Eigen::JacobiSVD<RowMat>(a).singularValues();
}

// Singular values may not be negative, so -3 has to come out as (-1) * 3 * 1, with V left at 1.
TEST(SingularValueDecompose, OneByOneNegativeGoesIntoU) {
  Decomposition d = Decompose(RowMat::Constant(1, 1, -3.0));
  EXPECT_EQ(d.result, -1);
  EXPECT_EQ(d.w(0), 3.0);
  EXPECT_EQ(d.u(0, 0), -1.0);
  EXPECT_EQ(d.v(0, 0), 1.0);
}

// The values stay in column order, 3, 1, 2. The minus signs cancel in the product, as (-1) * 3 *
// (-1) = 3, so A is still reproduced; the exact comparisons pin this choice of signs.
TEST(SingularValueDecompose, DiagonalKeepsOrderAndNegatesBothFactors) {
  RowMat a = RowMat::Zero(3, 3);
  a(0, 0) = 3;
  a(1, 1) = 1;
  a(2, 2) = 2;
  Decomposition d = Decompose(a);
  EXPECT_EQ(d.result, -1);
  EXPECT_EQ(d.w(0), 3.0);
  EXPECT_EQ(d.w(1), 1.0);
  EXPECT_EQ(d.w(2), 2.0);
  EXPECT_TRUE(d.u == -RowMat::Identity(3, 3));
  EXPECT_TRUE(d.v == -RowMat::Identity(3, 3));
}

// Even without a nonzero column to take a direction from, U gets orthonormal columns. The
// tolerance of 0.0 in isZero demands exact zeros in w.
TEST(SingularValueDecompose, ZeroMatrixGivesIdentities) {
  Decomposition d = Decompose(RowMat::Zero(4, 3));
  EXPECT_EQ(d.result, -1);
  EXPECT_TRUE(d.w.isZero(0.0));
  EXPECT_TRUE(d.u == RowMat::Identity(4, 3));
  EXPECT_TRUE(d.v == RowMat::Identity(3, 3));
}

// m rows by n columns, with m >= n as both entry points require.
struct Shape {
  int m;
  int n;
};

// The fixed sizes the program calls directly, and general ones.
const Shape kShapes[] = {{1, 1}, {2, 1}, {2, 2}, {3, 3}, {4, 3},  {9, 9},   {12, 12},
                         {30, 3}, {40, 9}, {50, 12}, {7, 5}, {60, 60}, {120, 80}};

TEST(SingularValueDecompose, RandomMatricesMatchOracle) {
  SynthRandom rng(1);
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(testing::Message() << s.m << "x" << s.n);
    RowMat a = rng.Matrix(s.m, s.n);
    Decomposition d = Decompose(a);
    ASSERT_EQ(d.result, -1);
    // Rounding grows with the size, so the bounds scale with n: 1e-14 for 1 x 1 and 8e-13 for 120
    // x 80.
    EXPECT_LT(ReconstructionError(a, d), /*maxErr=*/1e-14 * s.n);
    EXPECT_LT(OrthogonalityError(d.u), /*maxErr=*/1e-14 * s.n);
    EXPECT_LT(OrthogonalityError(d.v), /*maxErr=*/1e-14 * s.n);
    EXPECT_GE(d.w.minCoeff(), 0.0);
    Eigen::VectorXd oracle = OracleValues(a);
    // The bound is relative to the largest singular value, since small ones are only accurate to
    // the rounding of the whole matrix.
    EXPECT_LT((Sorted(d.w.data(), s.n) - oracle).cwiseAbs().maxCoeff(),
              /*maxErr=*/1e-14 * s.n * oracle(0));
  }
}

TEST(SingularValueDecompose, RankDeficientHasZeroValues) {
  SynthRandom rng(2);
  const struct {
    int m, n, rank;
  } kCases[] = {{6, 4, 2}, {20, 9, 5}, {50, 12, 1}, {30, 30, 29}, {12, 12, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.m << "x" << c.n << " rank " << c.rank);
    // A product of m x r and r x n factors has rank r at most, and random factors reach it. Rank 0
    // has no such factors and takes the zero matrix.
    RowMat a = c.rank ? RowMat(rng.Matrix(c.m, c.rank) * rng.Matrix(c.rank, c.n)) : RowMat::Zero(c.m, c.n);
    Decomposition d = Decompose(a);
    ASSERT_EQ(d.result, -1);
    Eigen::VectorXd sv = Sorted(d.w.data(), c.n);
    // For the zero matrix sv(0) is 0, which would make the bound below 0 and the strict comparison
    // 0 < 0 fail; the 1.0 keeps it positive.
    const double largest = std::max(sv(0), 1.0);
    for (int i = c.rank; i < c.n; ++i) EXPECT_LT(sv(i), /*maxErr=*/1e-14 * c.n * largest);
    // Guards the index as well, since rank 0 would read sv(-1). The check makes sure that no
    // genuine value was flushed to zero along with the others.
    if (c.rank) {
      EXPECT_GT(sv(c.rank - 1), 1e-3 * largest);
    }
    EXPECT_LT(ReconstructionError(a, d), /*maxErr=*/1e-14 * c.n);
    EXPECT_LT(OrthogonalityError(d.v), /*maxErr=*/1e-14 * c.n);
  }
}

TEST(SingularValueDecompose, IllConditionedKeepsSmallValuesToAbsoluteAccuracy) {
  SynthRandom rng(3);
  for (int n : {4, 9, 16}) {
    SCOPED_TRACE(n);
    std::vector<double> sv(n);
    // For n = 4 the exponents are 0, -5, -10 and -15, so the values are 1, 1e-5, 1e-10 and 1e-15.
    // The division needs n > 1.
    for (int i = 0; i < n; ++i) sv[i] = std::pow(10.0, -15.0 * i / (n - 1));  // cond 1e15
    RowMat a = rng.WithSingularValues(2 * n, sv);
    Decomposition d = Decompose(a);
    ASSERT_EQ(d.result, -1);
    Eigen::VectorXd got = Sorted(d.w.data(), n);
    Eigen::VectorXd oracle = OracleValues(a);
    for (int i = 0; i < n; ++i) {
      // With a largest value of 1 this bound is absolute. For n = 4 it is 4e-14, above the
      // smallest value of 1e-15, so no correct digits are demanded of that one.
      EXPECT_NEAR(got(i), sv[i], /*maxErr=*/1e-14 * n);
      EXPECT_NEAR(got(i), oracle(i), /*maxErr=*/1e-14 * n);
    }
    EXPECT_LT(ReconstructionError(a, d), /*maxErr=*/1e-14 * n);
  }
}

TEST(SingularValueDecompose, OwnScratchGivesTheSameBits) {
  SynthRandom rng(4);
  RowMat a = rng.Matrix(15, 7);
  Decomposition own = Decompose(a);
  RowMat u = a, v(7, 7);
  Eigen::VectorXd w(7);
  // Scratch needs n elements, 7 here, and not m.
  std::vector<double> scratch(7, 12345.0);  // contents must not matter
  ASSERT_EQ(SingularValueDecompose(u.data(), v.data(), 15, 7, w.data(), scratch.data()), -1);
  EXPECT_TRUE(u == own.u);
  EXPECT_TRUE(v == own.v);
  EXPECT_TRUE(w == own.w);
}

// The columns variant is the same algorithm on transposed storage: the same
// bits in the exchanged layout.
TEST(SingularValueDecomposeCols, MatchesRowMajorBitForBit) {
  SynthRandom rng(5);
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(testing::Message() << s.m << "x" << s.n);
    RowMat a = rng.Matrix(s.m, s.n);
    Decomposition rows = Decompose(a);
    using ColMat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor>;
    // Eigen converts the storage order on assignment, so u holds the same elements as a, laid out
    // by columns.
    ColMat u = a;
    ColMat v(s.n, s.n);
    Eigen::VectorXd w(s.n);
    ASSERT_EQ(SingularValueDecomposeCols(u.data(), v.data(), s.m, s.n, w.data(), nullptr), -1);
    EXPECT_TRUE(w == rows.w);
    EXPECT_TRUE(u == ColMat(rows.u));
    EXPECT_TRUE(v == ColMat(rows.v));
  }
}

// The limit is on the element count m * n and not on n: 401 * 399 = 159999 runs to the end
// although the flag is set, while 400 * 400 and 1600 * 100 both make 160000 and are cancelled.
TEST(SingularValueDecomposeCols, CancelFlagIsWatchedFromTheSizeLimitOn) {
  SynthRandom rng(6);
  const int cancel = 1;
  const struct {
    int m, n, expected;
  } kCases[] = {{401, 399, -1}, {400, 400, kSvdCancelled}, {1600, 100, kSvdCancelled}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.m << "x" << c.n);
    RowMat a = rng.Matrix(c.m, c.n);
    std::vector<double> v(static_cast<size_t>(c.n) * c.n), w(c.n);
    // a is row-major, so the routine reads its elements as a different matrix of the same shape.
    // That does not matter here, as only the return code is checked.
    EXPECT_EQ(SingularValueDecomposeCols(a.data(), v.data(), c.m, c.n, w.data(), &cancel), c.expected);
  }
}

// Hashes the raw bytes, so even 0.0 and -0.0 give different results. h is carried in and out so
// that several arrays can be chained into one hash.
uint64_t Fnv(uint64_t h, const double* p, size_t count) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
  for (size_t i = 0; i < count * sizeof(double); i++) {
    h ^= b[i];
    h *= 1099511628211ull;
  }
  return h;
}

// The bits of U, V and w as the textbook loops, one element at a time, give
// them: vector paths and storage tricks must not change a single one.
TEST(SingularValueDecompose, KeepsTheBitsOfTheTextbookOrder) {
  const struct {
    int m, n;
    uint64_t hash;
  } kCases[] = {{7, 5, 0xffe0230f3cc56d7eull},
                {60, 60, 0x0d5f61a934a627b1ull},
                {120, 80, 0x30b969a8f463be04ull},
                {203, 201, 0x7e88f685907e5250ull},
                {1000, 12, 0x9a17f1f194d061a4ull}};
  // One generator serves all the cases, so each matrix depends on the draws before it. Inserting,
  // removing or reordering cases changes the later hashes; a case added at the end leaves them
  // valid.
  SynthRandom rng(17);
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.m << "x" << c.n);
    Decomposition d = Decompose(rng.Matrix(c.m, c.n));
    ASSERT_EQ(d.result, -1);
    uint64_t h = 14695981039346656037ull;
    // The order U, V, w is part of the stored hashes.
    h = Fnv(h, d.u.data(), d.u.size());
    h = Fnv(h, d.v.data(), d.v.size());
    h = Fnv(h, d.w.data(), c.n);
    EXPECT_EQ(h, c.hash);
  }
}

// Matrices that reach every branch: general, repeated columns (cancellations
// in the diagonalisation), zero columns, a sparse diagonal with a tiny entry.
std::vector<RowMat> AwkwardMatrices(SynthRandom& rng, int m, int n) {
  std::vector<RowMat> out;
  out.push_back(rng.Matrix(m, n));
  RowMat repeated = rng.Matrix(m, n);
  // For n = 5, columns 2 and 3 copy 0 and 1, and column 4 copies column 2, itself already a copy,
  // which leaves two distinct columns. For n = 1 the column is copied onto itself.
  for (int c = n / 2; c < n; c++) repeated.col(c) = repeated.col(c - n / 2);
  out.push_back(repeated);
  RowMat zeroCols = rng.Matrix(m, n);
  zeroCols.col(n / 2).setZero();
  zeroCols.col(n - 1).setZero();
  out.push_back(zeroCols);
  RowMat sparse = RowMat::Zero(m, n);
  // The diagonal runs 0, 1, 2, 0, 4, 5, 0 and so on. Row 0 is left with 1e-300 as its only nonzero
  // element, whose square underflows to 0.
  for (int r = 0; r < n; r++) sparse(r, r) = (r % 3) ? r : 0;
  if (n > 1) sparse(0, 1) = 1e-300;
  out.push_back(sparse);
  return out;
}

// Unlike ==, memcmp tells 0.0 from -0.0 and accepts a NaN that has the same bits on both sides.
bool SameBits(const double* a, const double* b, size_t count) {
  return count == 0 || std::memcmp(a, b, count * sizeof(double)) == 0;  // empty rows have no data()
}

// The vector and plain kernel sets, through both entry points, give the same
// bits (shapes chosen to leave every remainder of the vector loops).
TEST(SingularValueDecompose, VectorAndPlainPathsAgreeBitForBit) {
  REQUIRE_AVX();
  SynthRandom rng(21);
  const Shape kPathShapes[] = {{1, 1},   {3, 3},  {4, 3},   {5, 5},   {9, 9},     {13, 12},
                               {17, 16}, {30, 3}, {37, 19}, {64, 64}, {203, 201}, {1000, 12}};
  for (const Shape& s : kPathShapes) {
    for (const RowMat& a : AwkwardMatrices(rng, s.m, s.n)) {
      SCOPED_TRACE(testing::Message() << s.m << "x" << s.n);
      const size_t un = static_cast<size_t>(s.m) * s.n, vn = static_cast<size_t>(s.n) * s.n;
      std::vector<double> u[2], v[2], w[2];
      int result[2];
      for (int vec = 0; vec < 2; vec++) {
        const SvdKernels& kern = vec ? kSvdKernelsAvx : kSvdKernelsPlain;
        // The decomposition overwrites its input, so each kernel set needs a fresh copy.
        u[vec].assign(a.data(), a.data() + un);
        v[vec].resize(vn);
        w[vec].resize(s.n);
        result[vec] = SvdDecomposeRowsWith(kern, u[vec].data(), v[vec].data(), s.m, s.n,
                                           w[vec].data(), nullptr);
      }
      EXPECT_EQ(result[0], result[1]);
      EXPECT_TRUE(SameBits(u[0].data(), u[1].data(), un));
      EXPECT_TRUE(SameBits(v[0].data(), v[1].data(), vn));
      EXPECT_TRUE(SameBits(w[0].data(), w[1].data(), s.n));
      for (int vec = 0; vec < 2; vec++) {
        using ColMat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor>;
        ColMat cu = a, cv(s.n, s.n);
        Eigen::VectorXd cw(s.n);
        EXPECT_EQ(SvdDecomposeColsWith(vec ? kSvdKernelsAvx : kSvdKernelsPlain, cu.data(),
                                       cv.data(), s.m, s.n, cw.data(), nullptr),
                  result[0]);
        // Converting back to row-major lines the bytes up with the row results. The plain row run,
        // index 0, is the reference for both column runs.
        RowMat ru = cu, rv = cv;
        EXPECT_TRUE(SameBits(ru.data(), u[0].data(), un)) << "columns, vector " << vec;
        EXPECT_TRUE(SameBits(rv.data(), v[0].data(), vn)) << "columns, vector " << vec;
        EXPECT_TRUE(SameBits(cw.data(), w[0].data(), s.n)) << "columns, vector " << vec;
      }
    }
  }
}

// Each kernel of the two sets on the same inputs, with signed zeros,
// subnormals and every remainder length.
TEST(SvdKernels, VectorAndPlainAgreeBitForBit) {
  REQUIRE_AVX();
  SynthRandom rng(22);
  auto value = [&] {
    static const double kEdges[] = {0.0, -0.0, 1e-310, -1e-310, 1e300, -1.0};
    double r = rng.Next();
    // About the top of the range picks an edge value: r = 0.95 gives 0.15 * 30 = 4.5, so index 4,
    // which is 1e300. The remainder keeps the index in range should r reach 1.
    return r > 0.8 ? kEdges[static_cast<int>((r - 0.8) * 30) % 6] : r;
  };
  auto filled = [&](size_t count) {
    std::vector<double> x(count);
    for (double& d : x) d = value();
    return x;
  };
  const SvdKernels* sets[2] = {&kSvdKernelsPlain, &kSvdKernelsAvx};
  for (int n = 0; n <= 37; n++) {
    SCOPED_TRACE(n);
    const double s = value();
    std::vector<double> src = filled(n), t = filled(n), d0 = filled(n);
    std::vector<double> out[2];
    for (int k = 0; k < 2; k++) {
      // Both sets start from the same d0, and addProducts works on what addScaled left, so a
      // difference in either shows in the one comparison.
      out[k] = d0;
      sets[k]->addScaled(out[k].data(), src.data(), s, n);
      sets[k]->addProducts(out[k].data(), t.data(), s, n);
    }
    EXPECT_TRUE(SameBits(out[0].data(), out[1].data(), n)) << "addScaled, addProducts";

    // rowDots: n rows of up to 13 elements, a stride longer than a row.
    const int len = n % 14;
    // The three elements between rows hold values too, so a kernel that reads past len would take
    // them into its sum.
    const int stride = len + 3;
    // The extra element keeps the array from being empty at n = 0.
    std::vector<double> rows = filled(static_cast<size_t>(n) * stride + 1), x = filled(len);
    for (int k = 0; k < 2; k++) {
      out[k].assign(n, 7.0);
      sets[k]->rowDots(rows.data(), stride, n, x.data(), len, out[k].data());
    }
    EXPECT_TRUE(SameBits(out[0].data(), out[1].data(), n)) << "rowDots";

    // rotateSequence: n rows, rotations over 5 columns; rotatePairs.
    const int cols = 5, colStride = n + 2;
    // Five columns have four neighbouring pairs, hence cols - 1 rotations. The factors are
    // arbitrary and not true cosines and sines, because the two sets only have to agree on the
    // arithmetic.
    std::vector<double> c = filled(cols - 1), sn = filled(cols - 1),
                        a0 = filled(static_cast<size_t>(cols) * colStride);
    for (int k = 0; k < 2; k++) {
      out[k] = a0;
      sets[k]->rotateSequence(out[k].data(), colStride, n, cols - 1, c.data(), sn.data());
      sets[k]->rotatePairs(out[k].data(), out[k].data() + colStride, n, c[0], sn[0]);
    }
    // Compares the whole array with the two spare elements after each column, so a write past row
    // n by one set shows as well.
    EXPECT_TRUE(SameBits(out[0].data(), out[1].data(), a0.size())) << "rotations";
  }
}

TEST(SingularValueDecompose, NotANumberDoesNotConverge) {
  RowMat a = RowMat::Identity(3, 3);
  a(1, 2) = std::numeric_limits<double>::quiet_NaN();
  Decomposition d = Decompose(a);
  // Failure gives an index within 0 to n - 1, which cannot be confused with the -1 of success.
  EXPECT_GE(d.result, 0);
  EXPECT_LT(d.result, 3);
}

TEST(SingularValueDecomposeDeath, WideMatrixAsserts) {
  // The buffers have the full size for 2 x 3, so the shape is the only precondition broken.
  std::vector<double> a(6), v(9), w(3);
  EXPECT_EXIT(SingularValueDecompose(a.data(), v.data(), 2, 3, w.data(), nullptr),
              testing::KilledBySignal(SIGILL), "m >= n");
  EXPECT_EXIT(SingularValueDecomposeCols(a.data(), v.data(), 2, 3, w.data(), nullptr),
              testing::KilledBySignal(SIGILL), "m >= n");
}

}  // namespace
