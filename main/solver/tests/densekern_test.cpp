#include "solver/densekern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/cpufeatures.h"
#include "solver/densekern_pvt.h"

namespace {

// A buffer with a margin of sentinels around a strided view, so a write
// outside the view shows.
struct Buf {
  std::vector<double> store;
  MatView v;
  Buf(int64_t rows, int64_t cols, int64_t pad, std::mt19937_64& rng) {
    const int64_t stride = cols + pad;
    store.assign(static_cast<size_t>((rows + 2) * stride + 8), 0.0);
    // Magnitudes over many binades, so any change of summation order shows.
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (double& d : store) d = std::ldexp(u(rng), static_cast<int>(rng() % 40) - 20);
    v = MatView{store.data() + stride + 3, rows, cols, stride};
  }
};

bool SameBits(const Buf& a, const Buf& b) {
  return a.store.size() == b.store.size() &&
         std::memcmp(a.store.data(), b.store.data(), a.store.size() * sizeof(double)) == 0;
}

using Kern = void (*)(const MatView*, const MatView*, const MatView*);

// One kernel case over copies of the same operands: the vector build, the
// public entry and the plain twin must write the same bits everywhere.
void ExpectAllAgree(const char* name, Kern plain, Kern avx, Kern pub, int64_t cm, int64_t cn,
                    int64_t am, int64_t an, int64_t bm, int64_t bn, uint64_t seed) {
  std::mt19937_64 rng(seed);
  Buf c0(cm, cn, 3, rng), a(am, an, 5, rng), b(bm, bn, 2, rng);
  Buf c1 = c0, c2 = c0;
  c1.v.data = c1.store.data() + (c0.v.data - c0.store.data());
  c2.v.data = c2.store.data() + (c0.v.data - c0.store.data());
  const Buf before = c0;
  plain(&c0.v, &a.v, &b.v);
  avx(&c1.v, &a.v, &b.v);
  pub(&c2.v, &a.v, &b.v);
  EXPECT_TRUE(SameBits(c0, c1)) << name << " " << cm << "x" << cn << " k " << am;
  EXPECT_TRUE(SameBits(c0, c2)) << name << " " << cm << "x" << cn << " k " << am;
  if (cm > 0 && cn > 0 && am > 0) {
    EXPECT_FALSE(SameBits(c0, before)) << name << " wrote nothing";
  }
}

const int kWidths[] = {0, 1, 95, 96, 97, 128, 129};

class DenseKernelTest : public testing::Test {
 protected:
  void SetUp() override {
    DetectProcessorFeatures();
    if (!(ProcessorFeatures() & PF_AVX)) GTEST_SKIP() << "no AVX here";
  }
};

TEST_F(DenseKernelTest, VectorBuildEqualsPlainLoopBitForBit) {
  const DenseKernels& P = kDenseKernelsPlain;
  const DenseKernels& V = kDenseKernelsAvx;
  uint64_t seed = 1;
  for (int w : kWidths)
    for (int k : {0, 1, 13}) {
      // C (rows x w) = A (rows x k) B (k x w).
      ExpectAllAgree("MatMulInto", P.mulInto, V.mulInto, MatMulInto, 7, w, 7, k, k, w, ++seed);
      // C (5 x w) = A (5 x w) upper(B (w x w)).
      if (k == 0)
        ExpectAllAgree("MatMulUpperInto", P.mulUpperInto, V.mulUpperInto, MatMulUpperInto, 5, w, 5,
                       w, w, w, ++seed);
      // C (6 x w) -= Aᵀ (k x 6) B (k x w).
      ExpectAllAgree("MatSubAtB", P.subAtB, V.subAtB, MatSubAtB, 6, w, k, 6, k, w, ++seed);
      // C (w x w) lower -= Aᵀ B with A, B k x w.
      ExpectAllAgree("MatSubAtBLower", P.subAtBLower, V.subAtBLower, MatSubAtBLower, w, w, k, w, k,
                     w, ++seed);
      // y (w entries, stride 1 or 4) -= Aᵀ (k x w) x (k entries, stride 3).
      for (int ys : {1, 4}) {
        std::mt19937_64 rng(++seed);
        Buf y0(w, ys, 0, rng), A(k, w, 3, rng), x(k, 3, 0, rng);
        y0.v.n = 1;
        x.v.n = 1;
        Buf y1 = y0;
        y1.v.data = y1.store.data() + (y0.v.data - y0.store.data());
        Buf y2 = y0;
        y2.v.data = y2.store.data() + (y0.v.data - y0.store.data());
        P.subAtx(&y0.v, &A.v, &x.v);
        V.subAtx(&y1.v, &A.v, &x.v);
        MatSubAtx(&y2.v, &A.v, &x.v);
        EXPECT_TRUE(SameBits(y0, y1)) << "MatSubAtx " << w << " k " << k << " ystride " << ys;
        EXPECT_TRUE(SameBits(y0, y2)) << "MatSubAtx " << w << " k " << k << " ystride " << ys;
      }
    }
}

// The blocked lower update equals the unblocked one on every width, and
// neither touches the strict upper triangle.
TEST_F(DenseKernelTest, BlockedLowerEqualsLowerAndKeepsUpper) {
  uint64_t seed = 100;
  for (int w : {0, 1, 95, 96, 97, 129, 193, 200}) {
    std::mt19937_64 rng(++seed);
    Buf c0(w, w, 4, rng), a(9, w, 1, rng), b(9, w, 2, rng);
    Buf c1 = c0;
    c1.v.data = c1.store.data() + (c0.v.data - c0.store.data());
    const Buf before = c0;
    MatSubAtBLower(&c0.v, &a.v, &b.v);
    MatSubAtBLowerBlocked(&c1.v, &a.v, &b.v);
    EXPECT_TRUE(SameBits(c0, c1)) << w;
    for (int64_t i = 0; i < w; ++i)
      for (int64_t j = i + 1; j < w; ++j)
        ASSERT_EQ(c1.v.data[i * c1.v.stride + j],
                  before.store[(c0.v.data - c0.store.data()) + i * c0.v.stride + j])
            << w << " (" << i << "," << j << ")";
  }
}

// The plain loops themselves, on values small enough to check by hand.
TEST(DenseKernelsPlain, SmallCasesByHand) {
  double a[] = {1, 2, 3, 4};  // 2 x 2
  double b[] = {5, 6, 7, 8};  // 2 x 2
  double c[] = {9, 9, 9, 9};
  MatView A{a, 2, 2, 2}, B{b, 2, 2, 2}, C{c, 2, 2, 2};
  MatMulInto(&C, &A, &B);
  EXPECT_EQ(std::vector<double>(c, c + 4), (std::vector<double>{19, 22, 43, 50}));
  // Upper(B) = {5, 6; 0, 8}, the 7 below the diagonal never read.
  b[2] = NAN;
  MatMulUpperInto(&C, &A, &B);
  EXPECT_EQ(std::vector<double>(c, c + 4), (std::vector<double>{5, 22, 15, 50}));
  b[2] = 7;
  // C -= Aᵀ B: Aᵀ B = {26, 30; 38, 44}.
  double d[] = {100, 100, 100, 100};
  MatView D{d, 2, 2, 2};
  MatSubAtB(&D, &A, &B);
  EXPECT_EQ(std::vector<double>(d, d + 4), (std::vector<double>{74, 70, 62, 56}));
  double e[] = {100, -1, 100, 100};
  MatView E{e, 2, 2, 2};
  MatSubAtBLower(&E, &A, &B);
  EXPECT_EQ(std::vector<double>(e, e + 4), (std::vector<double>{74, -1, 62, 56}));
  double y[] = {1, 1}, x[] = {1, -1};
  MatView Y{y, 2, 1, 1}, X{x, 2, 1, 1};
  MatSubAtx(&Y, &A, &X);  // Aᵀ x = {-2, -2}
  EXPECT_EQ(std::vector<double>(y, y + 2), (std::vector<double>{3, 3}));
}

TEST(DenseKernelsPlain, EmptyShapes) {
  double c[] = {7, 7, 7, 7};
  double a[] = {1, 2}, b[] = {3, 4};
  MatView C{c, 2, 2, 2};
  MatView A0{a, 2, 0, 0}, B0{b, 0, 2, 2};
  MatMulInto(&C, &A0, &B0);  // no inner terms: zeros
  EXPECT_EQ(std::vector<double>(c, c + 4), (std::vector<double>{0, 0, 0, 0}));
  c[0] = c[1] = c[2] = c[3] = 7;
  MatView Bn{b, 1, 0, 0};
  MatMulInto(&C, &A0, &Bn);  // no columns: untouched
  MatView C0{c, 0, 2, 2};
  MatSubAtBLowerBlocked(&C0, &A0, &B0);
  EXPECT_EQ(std::vector<double>(c, c + 4), (std::vector<double>{7, 7, 7, 7}));
}

}  // namespace
