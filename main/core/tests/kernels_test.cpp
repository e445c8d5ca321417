// Every vector kernel against its plain twin, element for element over many
// random inputs mixed with edge values, then the edge cases on both paths.
// The vector half is skipped on a processor without the feature.
#include "core/kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "core/cpufeatures.h"

namespace {

// A zeroed 32-byte-aligned array with `front` spare elements before index 0.
template <typename T>
class Aligned {
public:
  // At least 64 spare elements follow the n requested, and size_ counts the whole allocation,
  // spares and rounding included. Five uint16_t need (5 + 64) * 2 = 138 bytes, rounded up to 160,
  // so size_ is 80. Since filling and comparing cover all of it, a kernel that writes a little
  // past its row is caught. data() is 32-byte aligned only if front * sizeof(T) is a multiple of
  // 32, as with 8 floats.
  explicit Aligned(size_t n, size_t front = 0) : front_(front) {
    size_t bytes = ((n + front + 64) * sizeof(T) + 31) & ~size_t(31);
    base_ = static_cast<T*>(std::aligned_alloc(32, bytes));
    std::memset(static_cast<void*>(base_), 0, bytes);
    size_ = bytes / sizeof(T);
  }
  ~Aligned() { std::free(base_); }
  // The destructor frees base_, so a copied object would free the same block twice.
  Aligned(const Aligned&) = delete;
  Aligned& operator=(const Aligned&) = delete;
  T* data() { return base_ + front_; }
  // The index is signed so that borders can be reached; the lowest valid one is -front_.
  T& operator[](long i) { return base_[front_ + i]; }
  // The length comes from this object, so both arrays must have been built with the same n and
  // front.
  void CopyFrom(const Aligned& o) { std::memcpy(static_cast<void*>(base_), o.base_, size_ * sizeof(T)); }
  // Bytes are compared, not values: -0 differs from +0, and a NaN equals a NaN with the same bits.
  // The vector kernels are held to exact bit equality through this.
  bool SameAs(const Aligned& o) const { return std::memcmp(base_, o.base_, size_ * sizeof(T)) == 0; }
  size_t size() const { return size_; }
  T* base() { return base_; }

private:
  T* base_;
  size_t front_, size_;
};

// Draws come from one seeded generator, so a failing trial repeats on the next run. Adding,
// removing or reordering a draw changes every value drawn after it in that test.
class Inputs {
public:
  explicit Inputs(unsigned seed) : rng_(seed) {}
  // The upper bound is included here, unlike in Index(), which stops at n - 1. Count(70) can give
  // both 0 and 70, so empty rows get tested too.
  int Count(int max) { return std::uniform_int_distribution<int>(0, max)(rng_); }
  uint16_t U16() {
    // The values sit around the places where 16-bit code tends to go wrong: zero, the byte
    // boundary, the sign bit and the maximum.
    static const uint16_t kEdges[] = {0, 1, 2, 255, 256, 32767, 32768, 32769, 65534, 65535};
    if (Pick()) return kEdges[Index(10)];
    return static_cast<uint16_t>(rng_());
  }
  uint8_t U8() { return Pick() ? (Index(2) ? 255 : 0) : static_cast<uint8_t>(rng_()); }
  int32_t I32() { return Pick() ? (Index(2) ? INT32_MAX : INT32_MIN) : static_cast<int32_t>(rng_()); }
  float F32() {
    // 1e-40f is subnormal, and adding or scaling values near 3e38f can overflow to infinity.
    // 16777217 is 2^24 + 1, which a float can't hold, so that entry is really 16777216.
    static const float kEdges[] = {0.0f, 1.0f, -1.0f, 0.5f, 1e-40f, -3e38f, 3e38f, 1e20f, -1e20f, 16777217.0f};
    if (Pick()) return kEdges[Index(10)];
    return std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(rng_);
  }
  double F64() {
    static const double kEdges[] = {0.0, 1.0, -1.0, 1e-310, 1.7e308, -1.7e308, 1e20, -1e20};
    if (Pick()) return kEdges[Index(8)];
    return std::uniform_real_distribution<double>(-1e6, 1e6)(rng_);
  }
  // Floats whose truncation or rounding stays in 32 bits, with ties.
  float Coord() {
    // 2147483520 is 2^31 - 128, the largest float that still fits a signed 32-bit integer; the
    // next float up is 2^31 itself.
    static const float kEdges[] = {0.5f, 1.5f, 2.5f, -0.5f, -1.5f, -2.5f, 2147483520.0f, -2147483648.0f};
    if (Pick()) return kEdges[Index(8)];
    return std::uniform_real_distribution<float>(-1e5f, 1e5f)(rng_);
  }
  // n must be at least 1, or the distribution's range would be empty.
  int Index(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

private:
  // One draw in eight takes an edge value, which leaves most elements random but puts several
  // edges into a long row.
  bool Pick() { return std::uniform_int_distribution<int>(0, 7)(rng_) == 0; }
  std::mt19937 rng_;
};

bool HaveAvx() {
  DetectProcessorFeatures();
  return ProcessorFeatures() & PF_AVX;
}
bool HaveAvx2() {
  DetectProcessorFeatures();
  return ProcessorFeatures() & PF_AVX2;
}

// GTEST_SKIP returns from the function it stands in. As a macro it ends the test body itself;
// inside a helper function it would only leave the helper.
#define REQUIRE_AVX() \
  if (!HaveAvx()) GTEST_SKIP() << "no AVX"
#define REQUIRE_AVX2() \
  if (!HaveAvx2()) GTEST_SKIP() << "no AVX2"

constexpr int kTrials = 300;

// Filling starts at base(), not data(), so front and trailing spares hold random values as well.
// An array to be compared must therefore be copied after it is filled.
template <typename T, typename Fill>
void FillAll(Aligned<T>& a, Fill fill) {
  for (size_t i = 0; i < a.size(); i++) a.base()[i] = fill();
}

// ---- the AVX group -----------------------------------------------------------

TEST(KernelsAvx, DoubleRows) {
  REQUIRE_AVX();
  Inputs in(1);
  for (int t = 0; t < kTrials; t++) {
    // Lengths from 0 to 70 cover the empty row, rows shorter than one vector and the leftovers
    // after the last full vector.
    int n = in.Count(70);
    Aligned<double> a(n), b(n), src(n), a2(n), b2(n);
    FillAll(a, [&] { return in.F64(); });
    FillAll(b, [&] { return in.F64(); });
    FillAll(src, [&] { return in.F64(); });
    double c = in.F64() * 1e-6, s = in.F64() * 1e-6;
    // The kernels update their first arrays in place, so the plain twins need their own copies of
    // the starting values.
    a2.CopyFrom(a), b2.CopyFrom(b);
    VecAddD(a.data(), src.data(), n);
    plain::VecAddD(a2.data(), src.data(), n);
    ASSERT_TRUE(a.SameAs(a2)) << "VecAddD n=" << n;
    // a and a2 were just shown to be equal, so the second kernel can go on from the first one's
    // result without a new fill. Both arrays are outputs of the rotation, and both are compared.
    VecRotatePairs(a.data(), b.data(), n, c, s);
    plain::VecRotatePairs(a2.data(), b2.data(), n, c, s);
    ASSERT_TRUE(a.SameAs(a2) && b.SameAs(b2)) << "VecRotatePairs n=" << n;
  }
}

TEST(KernelsAvx, FloatRows) {
  REQUIRE_AVX();
  Inputs in(2);
  for (int t = 0; t < kTrials; t++) {
    int n = in.Count(70);
    float s = in.F32() * 1e-3f;
    Aligned<float> a(3 * n), b(3 * n), d(3 * n), d2(3 * n);
    FillAll(a, [&] { return in.F32(); });
    FillAll(b, [&] { return in.F32(); });
    FillAll(d, [&] { return in.F32(); });
    d2.CopyFrom(d);
    VecAddScaled(d.data(), a.data(), n, s);
    plain::VecAddScaled(d2.data(), a.data(), n, s);
    ASSERT_TRUE(d.SameAs(d2)) << "VecAddScaled n=" << n;
    VecAddScaledSum(d.data(), a.data(), b.data(), n, s);
    plain::VecAddScaledSum(d2.data(), a.data(), b.data(), n, s);
    ASSERT_TRUE(d.SameAs(d2)) << "VecAddScaledSum n=" << n;
    // The source starts one float past an aligned address, so the kernel can't rely on aligned
    // loads. The FloatRowDiff call below does the same to the destination.
    VecSetScaledSum(d.data(), a.data() + 1, b.data(), n, s);
    plain::VecSetScaledSum(d2.data(), a.data() + 1, b.data(), n, s);
    ASSERT_TRUE(d.SameAs(d2)) << "VecSetScaledSum n=" << n;
    FloatRowDiff(d.data() + 1, a.data(), n);
    plain::FloatRowDiff(d2.data() + 1, a.data(), n);
    ASSERT_TRUE(d.SameAs(d2)) << "FloatRowDiff n=" << n;
    // The shift runs from -(n + 1) to n + 1: for n = 5, Count(12) - 6 gives -6 to 6. That includes
    // no shift, a shift by the whole row and one step beyond it.
    int shift = in.Count(2 * n + 2) - n - 1;
    FloatRowBlend(d.data(), a.data(), n, shift, s);
    plain::FloatRowBlend(d2.data(), a.data(), n, shift, s);
    ASSERT_TRUE(d.SameAs(d2)) << "FloatRowBlend n=" << n << " shift=" << shift;
  }
}

TEST(KernelsAvx, SixteenBitRows) {
  REQUIRE_AVX();
  Inputs in(3);
  for (int t = 0; t < kTrials; t++) {
    int n = in.Count(70);
    uint16_t w = in.U16();
    Aligned<uint16_t> src(4 * n), d(4 * n), d2(4 * n), luma(n), luma2(n);
    FillAll(src, [&] { return in.U16(); });
    FillAll(d, [&] { return in.U16(); });
    d2.CopyFrom(d);
    // The destination is read as well as written, since products are added to what it holds. Each
    // kernel below builds on the result of the one before, so a mismatch must stop the test at
    // once, hence ASSERT.
    ScaleRow16(d.data(), w, src.data(), 4 * n);
    plain::ScaleRow16(d2.data(), w, src.data(), 4 * n);
    ASSERT_TRUE(d.SameAs(d2)) << "ScaleRow16 n=" << n;
    // The same buffers are viewed as signed for ScaleRow16s, so values from 32768 up become
    // negative inputs.
    auto* ds = reinterpret_cast<int16_t*>(d.data());
    auto* ds2 = reinterpret_cast<int16_t*>(d2.data());
    auto* ss = reinterpret_cast<const int16_t*>(src.data());
    ScaleRow16s(ds, static_cast<int16_t>(w), ss, 4 * n);
    plain::ScaleRow16s(ds2, static_cast<int16_t>(w), ss, 4 * n);
    ASSERT_TRUE(d.SameAs(d2)) << "ScaleRow16s n=" << n;
    // This shift counts pixels of four values, so n and not 4 * n bounds it.
    int shift = in.Count(2 * n + 2) - n - 1;
    ScaleAdd16(d.data(), w, src.data(), n, shift);
    plain::ScaleAdd16(d2.data(), w, src.data(), n, shift);
    ASSERT_TRUE(d.SameAs(d2)) << "ScaleAdd16 n=" << n << " shift=" << shift;
    // The source comes first in this call, unlike in the other row kernels here, and four input
    // values give one output value.
    LumaRow16(src.data(), luma.data(), n);
    plain::LumaRow16(src.data(), luma2.data(), n);
    ASSERT_TRUE(luma.SameAs(luma2)) << "LumaRow16 n=" << n;
  }
}

// Runs RelaxRow with fresh rows from `seed`; mode 0 separate output, 1 out =
// cur, 2 out = up. Returns the result row (with its border) and the value.
struct RelaxResult {
  std::vector<float> row;
  double largest;
};
// Path and mode have no influence on the draws, so runs with equal seed and pixel count start from
// identical rows. That makes results comparable between the paths and between separate and
// in-place output.
RelaxResult RunRelax(bool vector, unsigned seed, int pixels, int mode) {
  Inputs in(seed);
  int n = 3 * pixels;
  // The row length is rounded up to a multiple of 8 floats and 16 more are added. For 3 pixels, n
  // = 9 becomes 16 and span 32, which leaves room for whole vectors and the right border.
  int span = ((n + 7) & ~7) + 16;
  // A front of 8 floats keeps index 0 aligned while making index -3, the left border pixel, valid.
  Aligned<float> up(span, 8), cur(span, 8), down(span, 8), target(span, 8), out(span, 8);
  for (Aligned<float>* a : {&up, &cur, &down, &target})
    for (size_t i = 0; i < a->size(); i++) a->base()[i] = in.F32() * 1e-3f;
  // The factor is one of 1.1, 0.6, 0.35, 0.225 and 0.1625, from 2^0 down to 2^-4 plus 0.1.
  double a = std::ldexp(1.0, -in.Count(4)) + 0.1, b = 0.75;
  // In modes 1 and 2 the output overwrites an input row, so the kernel must read the old values it
  // needs before storing over them.
  Aligned<float>& dst = mode == 1 ? cur : (mode == 2 ? up : out);
  double largest = vector ? RelaxRow(up.data(), cur.data(), down.data(), n, target.data(), dst.data(), a, b)
                          : plain::RelaxRow(up.data(), cur.data(), down.data(), n, target.data(), dst.data(), a, b);
  RelaxResult r{{}, largest};
  // The copy holds n + 6 floats: the left border at 0 to 2, the pixels from 3 and the right border
  // from n + 3. It has to be a copy because the rows are freed on return.
  for (int i = -3; i < n + 3; i++) r.row.push_back(dst[i]);
  return r;
}

TEST(KernelsAvx, RelaxRowAgreesInEveryMode) {
  REQUIRE_AVX();
  for (unsigned seed = 0; seed < 120; seed++) {
    // Widths run from 1 to 29 pixels, and 120 seeds go through them a little more than four times.
    int pixels = 1 + static_cast<int>(seed % 29);
    for (int mode = 0; mode < 3; mode++) {
      RelaxResult v = RunRelax(true, seed, pixels, mode), p = RunRelax(false, seed, pixels, mode);
      ASSERT_EQ(std::memcmp(v.row.data(), p.row.data(), v.row.size() * 4), 0) << seed << " mode " << mode;
      ASSERT_EQ(v.largest, p.largest) << seed << " mode " << mode;
    }
  }
}

TEST(KernelsAvx, ShadeFaceAgrees) {
  REQUIRE_AVX();
  Inputs in(5);
  for (int t = 0; t < kTrials; t++) {
    // Count(5) - 1 gives -1 to 4, so the cases of no lights and of a negative count are drawn too.
    int nLights = in.Count(5) - 1;
    Aligned<float> lights(4 * 6), f1(8), f2(8), colour(4), centre(4), normal(4);
    std::vector<int> kinds(6);
    for (int i = 0; i < 24; i++) lights[i] = in.F32() * 1e-2f;
    // Kind 0 is a point light and kind 1 a direction, as the edge case further down uses them.
    for (int& k : kinds) k = in.Index(2);
    for (int c = 0; c < 4; c++) {
      colour[c] = std::fabs(in.F32()) * 1e-3f;
      centre[c] = in.F32() * 1e-2f;
      // One component in eight is exactly zero, which brings up normals along an axis and, rarely,
      // a normal of zero length.
      normal[c] = in.Index(8) ? in.F32() * 1e-2f : 0.0f;
    }
    uint32_t p1[2] = {0, 0}, p2[2] = {0, 0};
    // The first argument selects the output slot: with 1 the packed colour is read back from
    // p1[1]. The float arrays have room for two faces, and all of it is compared, so a write to
    // the wrong slot shows up.
    ShadeFace(1, colour.data(), lights.data(), nLights, kinds.data(), 0xAB000000u, centre.data(), normal.data(),
              f1.data(), p1);
    plain::ShadeFace(1, colour.data(), lights.data(), nLights, kinds.data(), 0xAB000000u, centre.data(),
                     normal.data(), f2.data(), p2);
    ASSERT_TRUE(f1.SameAs(f2)) << t;
    ASSERT_EQ(p1[1], p2[1]) << t;
  }
}

TEST(KernelsAvx, PointBoundsAndMemEqualAgree) {
  REQUIRE_AVX();
  Inputs in(6);
  for (int t = 0; t < kTrials; t++) {
    int n = in.Count(50);
    Aligned<float> pf(3 * n);
    Aligned<double> pd(3 * n);
    // Signed zeros in every mix among values of one sign, so that -0 and +0
    // tie for the minimum (odd trials) or the maximum (even ones).
    const double side = t % 2 ? 1.0 : -1.0;
    FillAll(pf, [&] { return in.Index(4) ? (in.Index(2) ? -0.0f : 0.0f) : float(side) * std::fabs(in.F32()); });
    FillAll(pd, [&] { return in.Index(4) ? (in.Index(2) ? -0.0 : 0.0) : side * std::fabs(in.F64()); });
    // The first three entries are the minima of x, y and z, the last three the maxima. They are
    // compared as bytes, because == would take -0 and +0 for the same bound.
    double b1[6], b2[6];
    PointBoundsF(pf.data(), n, b1);
    plain::PointBoundsF(pf.data(), n, b2);
    ASSERT_EQ(std::memcmp(b1, b2, sizeof b1), 0) << "F n=" << n;
    PointBoundsD(pd.data(), n, b1);
    plain::PointBoundsD(pd.data(), n, b2);
    ASSERT_EQ(std::memcmp(b1, b2, sizeof b1), 0) << "D n=" << n;

    int bytes = in.Count(100);
    // One byte more than is compared keeps data() a real address when bytes is 0.
    std::vector<uint8_t> x(bytes + 1), y;
    for (uint8_t& v : x) v = in.U8();
    y = x;
    // Flipping a single bit always makes the buffers differ, at a random place. About half of the
    // trials stay equal, so both answers are tested at all lengths.
    if (bytes > 0 && in.Index(2)) y[in.Index(bytes)] ^= 1 << in.Index(8);
    ASSERT_EQ(MemEqual16(x.data(), y.data(), bytes), plain::MemEqual16(x.data(), y.data(), bytes)) << bytes;
  }
}

// ---- the AVX2 group ----------------------------------------------------------

TEST(KernelsAvx2, SixteenBitAliasesMatchTheirAvxForms) {
  REQUIRE_AVX2();
  Inputs in(7);
  for (int t = 0; t < kTrials; t++) {
    int n = in.Count(90);
    uint16_t w = in.U16();
    int shift = in.Count(2 * n + 2) - n - 1;
    Aligned<uint16_t> src(4 * n), d(4 * n), d2(4 * n);
    FillAll(src, [&] { return in.U16(); });
    FillAll(d, [&] { return in.U16(); });
    d2.CopyFrom(d);
    // The kernels called here have other names than the plain functions they are checked against:
    // MulHi16 goes with ScaleRow16, Scale16Add with ScaleRow16s and ScaleOffset16 with ScaleAdd16.
    // A change to one of those plain functions therefore affects the AVX and the AVX2 tests alike.
    MulHi16(d.data(), w, src.data(), 4 * n);
    plain::ScaleRow16(d2.data(), w, src.data(), 4 * n);
    ASSERT_TRUE(d.SameAs(d2)) << "MulHi16 n=" << n;
    Scale16Add(reinterpret_cast<int16_t*>(d.data()), int16_t(w), reinterpret_cast<int16_t*>(src.data()), 4 * n);
    plain::ScaleRow16s(reinterpret_cast<int16_t*>(d2.data()), int16_t(w), reinterpret_cast<int16_t*>(src.data()),
                       4 * n);
    ASSERT_TRUE(d.SameAs(d2)) << "Scale16Add n=" << n;
    ScaleOffset16(d.data(), w, src.data(), n, shift);
    plain::ScaleAdd16(d2.data(), w, src.data(), n, shift);
    ASSERT_TRUE(d.SameAs(d2)) << "ScaleOffset16 n=" << n << " shift=" << shift;
    // Starting at element 1 makes the destination unaligned. The length drops by one to stay
    // within the 4 * n values, except for n = 0, where subtracting would give -1.
    Flip16Sign(d.data() + 1, src.data(), 4 * n - (n > 0));
    plain::Flip16Sign(d2.data() + 1, src.data(), 4 * n - (n > 0));
    ASSERT_TRUE(d.SameAs(d2)) << "Flip16Sign n=" << n;
    SubSat16(d.data(), src.data(), 4 * n);
    plain::SubSat16(d2.data(), src.data(), 4 * n);
    ASSERT_TRUE(d.SameAs(d2)) << "SubSat16 n=" << n;
    Swizzle4(d.data(), n);
    plain::Swizzle4(d2.data(), n);
    ASSERT_TRUE(d.SameAs(d2)) << "Swizzle4 n=" << n;
  }
}

TEST(KernelsAvx2, Blend16x4Agrees) {
  REQUIRE_AVX2();
  Inputs in(8);
  for (int t = 0; t < kTrials; t++) {
    // The tap count is a multiple of 8, from 0 to 40, so the kernel is tried on whole groups and
    // on none at all.
    int taps = 8 * in.Count(5);
    Aligned<uint16_t> px(4 * taps);
    Aligned<int16_t> w(taps);
    FillAll(px, [&] { return in.U16(); });
    // 16384 stands for a weight of one, so three weights in four lie between -0.25 and 0.25. The
    // rest use the full signed range, which drives many sums out of 16 bits and into the clamp.
    FillAll(w, [&] { return static_cast<int16_t>(in.Index(4) ? in.Index(8193) - 4096 : int16_t(in.U16())); });
    ASSERT_EQ(Blend16x4(px.data(), w.data(), taps), plain::Blend16x4(px.data(), w.data(), taps)) << taps;
  }
}

// The paired blend reads each group of 8 weights as taps 0, 2, 4, 6, 1, 3,
// 5, 7; stored that way it must give the row-major blend's pixel exactly,
// including the sums that clamp.
TEST(KernelsAvx, PairedBlendEqualsTheRowMajorBlend) {
  Inputs in(18);
  for (int t = 0; t < kTrials; t++) {
    int taps = 8 * in.Count(5);
    Aligned<uint16_t> px(4 * taps + 4);
    Aligned<int16_t> w(taps + 8), paired(taps + 8);
    FillAll(px, [&] { return in.U16(); });
    FillAll(w, [&] {
      return static_cast<int16_t>(in.Index(4) ? in.Index(8193) - 4096 : int16_t(in.U16()));
    });
    for (int k = 0; k < taps; k++) {
      int g = k & 7;
      // Even taps go to slots 0 to 3 of their group and odd ones to slots 4 to 7. For k = 13 the
      // group starts at 8 and g is 5, so the slot is 8 + 4 + 2 = 14.
      paired.data()[(k & ~7) + (g & 1 ? 4 + (g >> 1) : g >> 1)] = w.data()[k];
    }
    ASSERT_EQ(Blend16x4Paired(px.data(), paired.data(), taps),
              plain::Blend16x4(px.data(), w.data(), taps))
        << taps;
  }
}

TEST(KernelsAvx2, ByteAccumulationAndSad) {
  REQUIRE_AVX2();
  Inputs in(9);
  for (int t = 0; t < kTrials; t++) {
    int n = in.Count(200);
    // SadRGB8 reads n pixels of three bytes, while Accumulate64 takes n single bytes from the same
    // source; the larger need sets the size.
    Aligned<uint8_t> src(3 * n + 64), other(3 * n + 64), out(n), out2(n);
    Aligned<uint16_t> acc(n), acc2(n);
    FillAll(src, [&] { return in.U8(); });
    FillAll(other, [&] { return in.U8(); });
    FillAll(acc, [&] { return in.U16(); });
    acc2.CopyFrom(acc);
    Accumulate64(acc.data(), src.data(), n);
    plain::Accumulate64(acc2.data(), src.data(), n);
    ASSERT_TRUE(acc.SameAs(acc2)) << "Accumulate64 n=" << n;
    // The weight is a reciprocal in 1/65536 units, from 65536 / 2 = 32768 down to 65536 / 301 =
    // 217. The divisor starts at 2 because 65536 / 1 would not fit 16 bits.
    uint16_t w = static_cast<uint16_t>(65536 / (2 + in.Index(300)));
    // Both paths read the same acc, which the check above has shown to equal acc2, so a difference
    // here can only come from this kernel.
    ScaleRow16To8(out.data(), acc.data(), w, n);
    plain::ScaleRow16To8(out2.data(), acc.data(), w, n);
    ASSERT_TRUE(out.SameAs(out2)) << "ScaleRow16To8 n=" << n;
    ASSERT_EQ(SadRGB8(src.data(), other.data(), n), plain::SadRGB8(src.data(), other.data(), n)) << n;
  }
}

TEST(KernelsAvx2, IntegerAdd) {
  REQUIRE_AVX2();
  Inputs in(10);
  for (int t = 0; t < kTrials; t++) {
    int n = in.Count(70);
    Aligned<int32_t> d(n), d2(n), s(n);
    // INT32_MAX and INT32_MIN occur on both sides, so sums beyond 32 bits are part of what the two
    // paths have to agree on.
    FillAll(d, [&] { return in.I32(); });
    FillAll(s, [&] { return in.I32(); });
    d2.CopyFrom(d);
    VecAddI(d.data(), s.data(), n);
    plain::VecAddI(d2.data(), s.data(), n);
    ASSERT_TRUE(d.SameAs(d2)) << n;
  }
}

// The whole capacity is filled, not just the first count entries, so a vector kernel working in
// full groups meets ordinary coordinates past the count.
void FillBatch(VtxBatch* b, Inputs& in, int count) {
  b->Reset();
  b->first.count = b->second.count = b->third.count = count;
  for (int i = 0; i < VtxArray::kCapacity; i++) {
    b->first.Data()[i] = in.Coord();
    b->second.Data()[i] = in.Coord();
  }
}

TEST(KernelsAvx2, BatchKernelsAgree) {
  REQUIRE_AVX2();
  Inputs in(11);
  for (int t = 0; t < kTrials; t++) {
    auto* batch = new VtxBatch;
    int count = in.Count(VtxArray::kCapacity);
    FillBatch(batch, in, count);
    // The vectors hold two integers per entry for 64 entries, plus 16 spare. Both start as 7 and
    // are compared whole, so a store that runs past the count on one path only is found.
    std::vector<int32_t> o1(2 * 64 + 16, 7), o2(2 * 64 + 16, 7);
    StoreIntPairsAVX2(batch, o1.data());
    plain::StoreIntPairs(batch, o2.data());
    ASSERT_EQ(o1, o2) << "StoreIntPairs " << count;
    StoreRoundedPointsAVX2(batch, o1.data());
    plain::StoreRoundedPoints(batch, o2.data());
    ASSERT_EQ(o1, o2) << "StoreRoundedPoints " << count;
    int32_t a = in.I32(), b = in.I32();
    MixRows(batch, a, b, o1.data());
    plain::MixRows(batch, a, b, o2.data());
    // Only the first count integers, 4 bytes each, are compared. What MixRows leaves behind them
    // may differ between the paths.
    ASSERT_EQ(std::memcmp(o1.data(), o2.data(), 4 * count), 0) << "MixRows " << count;

    auto* table = new VtxArray;
    auto* d1 = new VtxArray;
    auto* d2 = new VtxArray;
    table->Reset(), d1->Reset(), d2->Reset();
    for (int i = 0; i < VtxArray::kCapacity; i++) table->Data()[i] = in.F32();
    // Indices are stored as floats and must be truncated. 63.75 has to select entry 63; rounding
    // would give 64, one past the table.
    for (int i = 0; i < VtxArray::kCapacity; i++) batch->first.Data()[i] = in.Index(64) + 0.75f;
    GatherByIndex(d1, table, &batch->first);
    plain::GatherByIndex(d2, table, &batch->first);
    // The gather has to set the destination's count from the index array, since d1 was only reset.
    ASSERT_EQ(d1->count, count);
    ASSERT_EQ(std::memcmp(d1->Data(), d2->Data(), 4 * count), 0) << "GatherByIndex " << count;
    delete table, delete d1, delete d2, delete batch;
  }
}

// ---- edge cases on both paths -------------------------------------------------

// Runs `body(vector)` for the plain path and, when the processor has the
// feature, the vector path.
template <typename Body>
void BothPaths(uint16_t feature, Body body) {
  DetectProcessorFeatures();
  body(false);
  if (ProcessorFeatures() & feature) body(true);
}

TEST(KernelEdges, ScaleAdd16WholeShiftRepeatsTheEdgePixel) {
  BothPaths(PF_AVX, [](bool vec) {
    const int n = 9;
    std::vector<uint16_t> src(4 * n), dst(4 * n, 0);
    for (int i = 0; i < 4 * n; i++) src[i] = static_cast<uint16_t>(1000 * i + 7);
    for (int shift : {n, -n, 3 * n, -3 * n}) {
      // The kernel adds to the destination, so the result of the previous shift must be cleared
      // first.
      std::fill(dst.begin(), dst.end(), 0);
      (vec ? ScaleAdd16 : plain::ScaleAdd16)(dst.data(), 32768, src.data(), n, shift);
      // A positive shift of a whole row or more leaves only the first pixel to repeat, a negative
      // one only the last. The weight 32768 is one half, rounded down: src[0] = 7 gives 3.
      const uint16_t* edge = shift > 0 ? &src[0] : &src[4 * (n - 1)];
      for (int i = 0; i < n; i++)
        for (int c = 0; c < 4; c++) ASSERT_EQ(dst[4 * i + c], edge[c] / 2) << vec << " " << shift;
    }
  });
}

TEST(KernelEdges, ScaleRow16FullScaleAndWrap) {
  BothPaths(PF_AVX, [](bool vec) {
    std::vector<uint16_t> src(20, 65535), dst(20, 0);
    dst[19] = 65000;
    (vec ? ScaleRow16 : plain::ScaleRow16)(dst.data(), 65535, src.data(), 20);
    // 65535 * 65535 / 65536 is just above 65534, so even the largest weight loses one step of full
    // scale.
    EXPECT_EQ(dst[0], 65534);
    // The sum wraps instead of saturating: 65000 + 65534 = 130534, less 65536 is 64998. Element 19
    // lies beyond the last full group of 8 or 16, so the leftover loop is checked too.
    EXPECT_EQ(dst[19], (65000 + 65534) % 65536);
  });
}

TEST(KernelEdges, SubSat16SaturatesAndCentres) {
  BothPaths(PF_AVX2, [](bool vec) {
    std::vector<uint16_t> dst(17, 1234), src(17, 1234);
    // The result is dst - src + 32768, clamped to 16 bits. Here 0 - 65535 + 32768 is negative and
    // becomes 0; in the last element 65535 - 0 + 32768 = 98303 becomes 65535. Equal inputs give
    // the centre, 32768.
    dst[0] = 0, src[0] = 65535;
    dst[16] = 65535, src[16] = 0;
    (vec ? SubSat16 : plain::SubSat16)(dst.data(), src.data(), 17);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[16], 65535);
    for (int i = 1; i < 16; i++) EXPECT_EQ(dst[i], 32768);
  });
}

TEST(KernelEdges, Blend16x4SingleTapClampAndNoTaps) {
  BothPaths(PF_AVX2, [](bool vec) {
    auto blend = vec ? Blend16x4 : plain::Blend16x4;
    alignas(16) int16_t w[16] = {};
    uint16_t px[64];
    for (int i = 0; i < 64; i++) px[i] = static_cast<uint16_t>(977 * i + 13);
    // With a single weight of one on tap 11 the blend must return that pixel unchanged, values 44
    // to 47. They start at 977 * 44 + 13 = 43001, above 32767, so reading pixels as signed without
    // correction would show. Channel c sits in bits 16c to 16c + 15 of the result.
    w[11] = 16384;
    uint64_t r = blend(px, w, 16);
    for (int c = 0; c < 4; c++) EXPECT_EQ(uint16_t(r >> (16 * c)), px[44 + c]);
    for (int i = 0; i < 64; i++) px[i] = 65000;
    // Tap 11 still has its weight, so the weights now add up to two. On pixels of 65000 that
    // exceeds 16 bits, and each channel must stop at 65535 instead of wrapping.
    w[3] = 16384;
    r = blend(px, w, 16);
    EXPECT_EQ(r, 0xFFFFFFFFFFFFFFFFull);
    // Without taps each channel is 0x8000, not zero, and a negative count is treated the same way.
    EXPECT_EQ(blend(px, w, 0), 0x8000800080008000ull);
    EXPECT_EQ(blend(px, w, -8), 0x8000800080008000ull);
  });
}

TEST(KernelEdges, RelaxRowInPlaceEqualsSeparateOutput) {
  BothPaths(PF_AVX, [](bool vec) {
    // The rows are 3, 6, 9, 24 and 33 floats long: less than one vector of 8, one float over a
    // vector, exactly three vectors, and four vectors plus one.
    for (int pixels : {1, 2, 3, 8, 11}) {
      RelaxResult separate = RunRelax(vec, 99, pixels, 0), inPlace = RunRelax(vec, 99, pixels, 1);
      ASSERT_EQ(separate.row, inPlace.row) << vec << " " << pixels;
      ASSERT_EQ(separate.largest, inPlace.largest);
      // The border replicates the edge pixels.
      size_t n = 3 * pixels;
      // With the border in front, pixel 0 starts at row[3] and the last pixel at row[n]. For n = 9
      // the right border is row[12] to row[14] and must repeat row[9] to row[11].
      for (int c = 0; c < 3; c++) {
        EXPECT_EQ(separate.row[c], separate.row[3 + c]);
        EXPECT_EQ(separate.row[3 + n + c], separate.row[n + c]);
      }
    }
  });
}

TEST(KernelEdges, PointBoundsOfNothing) {
  BothPaths(PF_AVX, [](bool vec) {
    alignas(32) double pd[3] = {};
    alignas(32) float pf[3] = {};
    double b[6];
    (vec ? PointBoundsD : plain::PointBoundsD)(pd, 0, b);
    // With no points the bounds stay at their starting values, minima above maxima, so a caller
    // can recognise an empty box by that order.
    const double want[] = {1e20, 1e20, 1e20, -1e20, -1e20, -1e20};
    for (int i = 0; i < 6; i++) EXPECT_EQ(b[i], want[i]);
    (vec ? PointBoundsF : plain::PointBoundsF)(pf, 0, b);
    // The float version starts from 1e20f, which widened to double is 100000002004087734272 and
    // not 1e20, so the expected value has to be widened the same way.
    for (int i = 0; i < 6; i++) EXPECT_EQ(b[i], double(i < 3 ? 1e20f : -1e20f));
  });
}

TEST(KernelEdges, SadCountsWholeGroupsOnly) {
  BothPaths(PF_AVX2, [](bool vec) {
    std::vector<uint8_t> a(60, 10), b(60, 7);
    // 20 pixels hold one whole group of 16, or 48 bytes, each differing by 3, which makes 144. The
    // last 4 pixels are ignored, and 15 pixels make no group at all.
    EXPECT_EQ((vec ? SadRGB8 : plain::SadRGB8)(a.data(), b.data(), 20), 3 * 48);
    EXPECT_EQ((vec ? SadRGB8 : plain::SadRGB8)(a.data(), b.data(), 15), 0);
  });
}

TEST(KernelEdges, ShadeFaceLightsBehindTheFace) {
  BothPaths(PF_AVX, [](bool vec) {
    auto shade = vec ? ShadeFace : plain::ShadeFace;
    // The first light is a point at z = -10, behind a face at the origin whose normal points to
    // +z. The second is the direction (0, 0, 1). The normal has length 2, so unit length is not
    // assumed.
    alignas(16) float lights[8] = {0, 0, -10, 0, 0, 0, 1, 0};
    alignas(16) float out[4];
    const float colour[4] = {1, 0.5f, 0.25f, 1}, centre[4] = {0, 0, 0, 0}, normal[4] = {0, 0, 2, 0};
    int pointKinds[2] = {0, 0};
    uint32_t packed = 0;
    shade(0, colour, lights, 1, pointKinds, 0xFF000000u, centre, normal, out, &packed);
    EXPECT_EQ(out[0], 0.0f);
    // An unlit face still keeps the top byte passed in as the base of the packed colour.
    EXPECT_EQ(packed, 0xFF000000u);
    // A point light behind and a direction facing the face: half the one term.
    int mixedKinds[2] = {0, 1};
    alignas(16) float one[4];
    alignas(16) float facing[4] = {0, 0, 1, 0};
    int dirKind[1] = {1};
    // The packed output is optional, and null is passed when only the floats are wanted.
    shade(0, colour, facing, 1, dirKind, 0, centre, normal, one, nullptr);
    // The sum is divided by the number of lights, including those that add nothing: (0 + one) / 2
    // is half of what the direction gives alone.
    shade(0, colour, lights, 2, mixedKinds, 0, centre, normal, out, nullptr);
    for (int c = 0; c < 4; c++) EXPECT_EQ(out[c], one[c] * 0.5f) << c;
    shade(0, colour, lights, -1, mixedKinds, 0, centre, normal, out, nullptr);
    EXPECT_EQ(out[0], 0.0f);
  });
}

TEST(KernelEdges, Swizzle4ByteOrder) {
  BothPaths(PF_AVX2, [](bool vec) {
    for (int n : {1, 5}) {
      std::vector<uint16_t> px(4 * n);
      auto* bytes = reinterpret_cast<uint8_t*>(px.data());
      for (int i = 0; i < 8 * n; i++) bytes[i] = static_cast<uint8_t>(i % 8);
      (vec ? Swizzle4 : plain::Swizzle4)(px.data(), n);
      // Seen as 16-bit values, the first channel moves to the end, the other three move up one
      // place, and the two bytes of each are swapped. Old bytes 2 and 3 thus come first, as 3, 2.
      const uint8_t want[8] = {3, 2, 5, 4, 7, 6, 1, 0};
      for (int i = 0; i < 8 * n; i++) EXPECT_EQ(bytes[i], want[i % 8]) << vec << " " << i;
    }
  });
}

// Every length around the vector step: each pixel reordered, and not one
// byte written past the 3·n the kernel owns.
TEST(KernelEdges, ArgbToBgrOrderAndExtent) {
  BothPaths(PF_AVX, [](bool vec) {
    std::mt19937 rng(9);
    // The lengths are 0 to 40 one by one, then 371 and 702; the next step, 1033, is past the
    // limit.
    for (int n = 0; n <= 1030; n += n < 40 ? 1 : 331) {
      std::vector<uint8_t> argb(4 * n), bgr(3 * n + 32, 0xEE);
      for (uint8_t& v : argb) v = static_cast<uint8_t>(rng());
      (vec ? ArgbToBgr : plain::ArgbToBgr)(argb.data(), bgr.data(), n);
      // The byte order is reversed and the first byte, alpha, dropped: output bytes 0, 1, 2 come
      // from input bytes 3, 2, 1 of the pixel.
      for (int i = 0; i < n; i++)
        for (int k = 0; k < 3; k++) ASSERT_EQ(bgr[3 * i + k], argb[4 * i + 3 - k]) << vec << " n=" << n << " " << i;
      for (size_t i = 3 * n; i < bgr.size(); i++) ASSERT_EQ(bgr[i], 0xEE) << vec << " n=" << n;
    }
  });
}

TEST(KernelEdges, MemEqualOfNothingIsEqual) {
  BothPaths(PF_AVX, [](bool vec) {
    // The buffers differ in their first byte, so the answer 1 for length 0 shows that nothing was
    // compared.
    const char a[] = "x", b[] = "y";
    EXPECT_EQ((vec ? MemEqual16 : plain::MemEqual16)(a, b, 0), 1);
    EXPECT_EQ((vec ? MemEqual16 : plain::MemEqual16)(a, b, 1), 0);
  });
}

TEST(VtxBatch, StoresRoundTiesToEvenAndGathers) {
  DetectProcessorFeatures();
  auto* batch = new VtxBatch;
  batch->Reset();
  const float xs[] = {0.5f, 1.5f, 2.5f, -0.5f, -1.5f, 3.7f, -3.7f, 0.0f, 9.49f, 10.5f};
  const int32_t rounded[] = {0, 2, 2, 0, -2, 4, -4, 0, 9, 10};
  // Only first.count is set before the stores, yet both return 10 and write pairs, so the number
  // of points is taken from first alone.
  batch->first.count = 10;
  for (int i = 0; i < 10; i++) {
    batch->first.Data()[i] = xs[i];
    // Rounding ties to even is symmetric about zero, so the negated inputs must give the negated
    // results: 2.5 gives 2 and -2.5 gives -2.
    batch->second.Data()[i] = -xs[i];
  }
  // Aligned 32-byte loads on the array depend on this holding for objects made with plain new.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(batch->first.Data()) % 32, 0u);
  int32_t out[20];
  EXPECT_EQ(VtxBatch::StoreRoundedPoints(batch, out), 10);
  for (int i = 0; i < 10; i++) {
    EXPECT_EQ(out[2 * i], rounded[i]) << i;
    EXPECT_EQ(out[2 * i + 1], -rounded[i]) << i;
  }
  // StoreIntPairs copies the integers as they are, without conversion or rounding, so -7 comes out
  // as -7.
  batch->first.IntData()[0] = -7;
  batch->second.IntData()[0] = 123456789;
  EXPECT_EQ(VtxBatch::StoreIntPairs(batch, out), 10);
  EXPECT_EQ(out[0], -7);
  EXPECT_EQ(out[1], 123456789);

  auto* table = new VtxArray;
  auto* dst = new VtxArray;
  table->Reset(), dst->Reset();
  for (int i = 0; i < 16; i++) table->Data()[i] = 100.0f + i;
  // The fraction .9 tells truncation from rounding. For i = 6 the index is 18 % 16 + 0.9 = 2.9,
  // which must fetch entry 2, or 102; rounding would fetch 103.
  for (int i = 0; i < 10; i++) batch->second.Data()[i] = (i * 3) % 16 + 0.9f;
  batch->second.count = 10;
  EXPECT_EQ(GatherAligned(dst, table, &batch->second), dst);
  EXPECT_EQ(dst->count, 10);
  for (int i = 0; i < 10; i++) EXPECT_EQ(dst->Data()[i], 100.0f + (i * 3) % 16);
  delete table, delete dst, delete batch;
}

TEST(VtxBatch, LoadsWholeGroupsOfFourAndStoresTheCount) {
  DetectProcessorFeatures();
  struct Case {
    int count, loaded;
  } cases[] = {{64, 64}, {5, 8}, {4, 4}, {1, 4}, {0, 0}};
  // Loading works in groups of four, so a count of 5 fills 8 entries and a count of 0 none. The
  // source must therefore hold points up to the next multiple of four.
  for (const Case& c : cases) {
    auto* batch = new VtxBatch;
    batch->Reset();
    std::vector<double> xyz(3 * 64);
    for (int i = 0; i < 64; i++) {
      // i + 0.25 is exact in a float, while 1e-3 * i generally is not, so the checks cover the
      // rounding from double to float too.
      xyz[3 * i] = i + 0.25;
      xyz[3 * i + 1] = -i - 0.5;
      xyz[3 * i + 2] = 1e-3 * i;
    }
    // No loaded value in these two arrays is -1, so the marker shows which entries the load left
    // alone.
    for (int i = 0; i < 64; i++) batch->first.Data()[i] = batch->third.Data()[i] = -1.0f;
    batch->first.count = c.count;
    VtxBatch::LoadDoubles(batch, xyz.data());
    for (int i = 0; i < 64; i++) {
      EXPECT_EQ(batch->first.Data()[i], i < c.loaded ? static_cast<float>(i + 0.25) : -1.0f) << c.count << " " << i;
      EXPECT_EQ(batch->third.Data()[i], i < c.loaded ? static_cast<float>(1e-3 * i) : -1.0f) << c.count << " " << i;
    }
    // The second array is written here directly, so the rounding check below rests on these
    // values: -2.5 must give -2, as -nearbyint(2.5) does.
    for (int i = 0; i < c.count; i++) batch->second.Data()[i] = static_cast<float>(xyz[3 * i + 1]);
    std::vector<int32_t> out(2 * 64 + 2, 99);
    EXPECT_EQ(VtxBatch::StoreRoundedPoints(batch, out.data()), c.count);
    for (int i = 0; i < c.count; i++) EXPECT_EQ(out[2 * i + 1], -static_cast<int32_t>(std::nearbyint(i + 0.5)));
    EXPECT_EQ(out[2 * c.count], 99);  // nothing past the count
    delete batch;
  }
}

TEST(VtxBatch, RoundingAndGatherEdges) {
  DetectProcessorFeatures();
  auto* batch = new VtxBatch;
  batch->Reset();
  const float xs[] = {2.5f, 3.5f, -2.5f, 3.9f, -0.5f};
  const int32_t rounded[] = {2, 4, -2, 4, 0};
  // The stores take their count from first and the gather takes it from its index array, second,
  // so both have to be set.
  batch->first.count = batch->second.count = 5;
  for (int i = 0; i < 5; i++) batch->first.Data()[i] = batch->second.Data()[i] = xs[i];
  int32_t out[10];
  EXPECT_EQ(VtxBatch::StoreRoundedPoints(batch, out), 5);
  for (int i = 0; i < 5; i++) EXPECT_EQ(out[2 * i], rounded[i]) << xs[i];
  auto* table = new VtxArray;
  auto* dst = new VtxArray;
  table->Reset(), dst->Reset();
  for (int i = 0; i < 8; i++) table->Data()[i] = 10.0f * i;
  // The first three values include -2.5, which would be a negative index, so they are replaced
  // before the gather uses the array.
  batch->second.Data()[0] = batch->second.Data()[1] = batch->second.Data()[2] = 0;  // 3.9 and -0.5 stay
  GatherAligned(dst, table, &batch->second);
  EXPECT_EQ(dst->count, 5);
  EXPECT_EQ(dst->Data()[3], 30.0f);  // 3.9 truncates to 3
  EXPECT_EQ(dst->Data()[4], 0.0f);   // -0.5 truncates to 0
  delete table, delete dst, delete batch;
}

// Each test runs in a process of its own: here nothing has run start-up, and
// the first read still finds the vector unit the program requires.
TEST(ProcessorFeatures, KnownOnFirstUseWithoutStartUp) { EXPECT_TRUE(ProcessorFeatures() & PF_AVX); }

TEST(ProcessorFeatures, NeedTheOperatingSystemsVectorState) {
  // The first four are bits of the ECX word of CPUID leaf 1, and avx2 is a bit of the EBX word of
  // leaf 7.
  const uint32_t osxsave = 1u << 27, avx = 1u << 28, f16c = 1u << 29, fma = 1u << 12, avx2 = 1u << 5;
  // The two AVX-512 bits are the foundation and the byte and word instructions; PF_AVX512 needs
  // both.
  const uint32_t avx512 = (1u << 16) | (1u << 30), avx512f = 1u << 16;
  // XCR0 tells which registers the system saves: bit 1 for XMM, bit 2 for YMM and bits 5 to 7 for
  // the AVX-512 state. So 0x7 is enough for AVX, 0x3 is not, and AVX-512 needs 0xe7; 0x67 lacks
  // bit 7 and 0xe3 lacks bit 2.
  struct Case {
    uint32_t ecx, ebx;
    uint64_t xcr0;
    uint16_t want;
  } cases[] = {
      {osxsave | avx | f16c | fma, avx2, 0x7, PF_AVX | PF_F16C | PF_AVX2 | PF_FMA},
      {osxsave | avx | f16c, avx2, 0x7, PF_AVX | PF_F16C | PF_AVX2},
      {avx | fma, avx2, 0x7, 0},   // OSXSAVE clear: no FMA either
      {osxsave | fma, 0, 0x7, 0},  // FMA without AVX is not used
      {osxsave | avx | f16c, 0, 0x7, PF_AVX | PF_F16C},
      {avx | f16c, avx2, 0x7, 0},            // OSXSAVE clear
      {osxsave | avx | f16c, avx2, 0x3, 0},  // OS saves no YMM state
      {osxsave | f16c, avx2, 0x7, PF_F16C},  // AVX2 without AVX is not used
      {osxsave, 0, 0x7, 0},
      {osxsave | avx | fma, avx2 | avx512, 0xe7, PF_AVX | PF_AVX2 | PF_FMA | PF_AVX512},
      {osxsave | avx | fma, avx2 | avx512, 0x67, PF_AVX | PF_AVX2 | PF_FMA},  // no upper ZMM state
      {osxsave | avx | fma, avx2 | avx512, 0x7, PF_AVX | PF_AVX2 | PF_FMA},   // no 512-bit state
      {osxsave | avx, avx2 | avx512, 0xe7, PF_AVX | PF_AVX2},                 // no FMA: not used
      {osxsave | avx | fma, avx2 | avx512, 0xe3, 0},                          // no YMM state
      {osxsave | avx | fma, avx2 | avx512f, 0xe7,
       PF_AVX | PF_AVX2 | PF_FMA},  // no byte and word forms
  };
  for (const Case& c : cases) EXPECT_EQ(FeaturesFromCpuid(c.ecx, c.ebx, c.xcr0), c.want) << std::hex << c.ecx;
  DetectProcessorFeatures();
  uint16_t once = ProcessorFeatures();
  // Detection may run any number of times, as the helpers above do in each test, and must not
  // change the answer.
  DetectProcessorFeatures();
  EXPECT_EQ(ProcessorFeatures(), once);
}

}  // namespace

namespace {

// n×n taps of 3 floats ending exactly at a page that may not be read: a
// read past the last tap faults.
struct GuardedTaps {
  GuardedTaps() {
    page = size_t(sysconf(_SC_PAGESIZE));
    // Two pages are mapped as one block, so the second is sure to follow the first directly. Only
    // the first stays readable and writable.
    base = static_cast<uint8_t*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base + page, page, PROT_NONE);
  }
  ~GuardedTaps() { munmap(base, 2 * page); }
  // The block ends at the page boundary, so 12 floats start 48 bytes before it. Blocks asked for
  // later overlap earlier ones at the same end, and only the newest may be relied on. They must
  // fit one page, and their start is aligned for a float only.
  float* EndingAtGuard(size_t floats) { return reinterpret_cast<float*>(base + page) - floats; }
  size_t page;
  uint8_t* base;
};

}  // namespace

TEST(KernelsAvx, TapSumsMatchTheirTwinsAndReadOnlyTheTaps) {
  GuardedTaps guard;
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> value(-2, 2), weight(-0.3f, 1.2f);
  for (int n = 1; n <= 8; n++)
    for (int pad : {0, 5}) {
      // Rows 3n + pad floats apart, the last tap's blue the last float before the guard.
      const int stride = 3 * n + pad;
      // The last row has no padding after it. For n = 2 and pad = 5 the stride is 11 and the block
      // 11 + 6 = 17 floats; the largest, n = 8 with pad 5, is 227 floats or 908 bytes.
      const size_t floats = size_t(stride) * (n - 1) + 3 * n;
      float* taps = guard.EndingAtGuard(floats);
      std::vector<float> w(n * n);
      for (int trial = 0; trial < 50; trial++) {
        for (size_t i = 0; i < floats; i++) taps[i] = value(rng) * (trial % 3 == 0 ? 1e7f : 1);
        for (float& x : w) x = weight(rng);
        double a[3], b[3];
        TapSumRGB(taps, stride, w.data(), n, a);
        plain::TapSumRGB(taps, stride, w.data(), n, b);
        // The sums must agree to the last bit, so the vector version may not add or round in a way
        // that gives another result than its twin.
        ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "n " << n << " pad " << pad;
        TapSumRGBFloatProducts(taps, stride, w.data(), n, a);
        plain::TapSumRGBFloatProducts(taps, stride, w.data(), n, b);
        ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "float products, n " << n << " pad " << pad;
      }
    }
  // The weights' mean of four pixels, channel by channel.
  float* quad = guard.EndingAtGuard(12);
  const float px[12] = {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15};
  std::memcpy(quad, px, sizeof px);
  const float quarter[4] = {0.25f, 0.25f, 0.25f, 0.25f};
  for (auto sum : {TapSumRGB, plain::TapSumRGB, TapSumRGBFloatProducts, plain::TapSumRGBFloatProducts}) {
    double out[3];
    // Two rows of two pixels, 6 floats apart. The first channel is (1 + 5 + 9 + 13) / 4 = 7, and
    // the other two are one and two higher.
    sum(quad, 6, quarter, 2, out);
    EXPECT_EQ(7, out[0]);
    EXPECT_EQ(8, out[1]);
    EXPECT_EQ(9, out[2]);
  }
  // float(1/3) times 3 is 1 + 2^-25 in double, exactly 1 rounded to float.
  float* one = guard.EndingAtGuard(3);
  one[0] = one[1] = one[2] = 3;
  const float third = 1.0f / 3;
  for (auto sum : {TapSumRGB, plain::TapSumRGB, TapSumRGBFloatProducts, plain::TapSumRGBFloatProducts}) {
    double out[3];
    sum(one, 3, &third, 1, out);
    // The two float-product functions round each product to float before summing, the other two
    // keep it in double. This case tells the two kinds apart.
    const bool rounded = sum == TapSumRGBFloatProducts || sum == plain::TapSumRGBFloatProducts;
    EXPECT_EQ(rounded ? 1.0 : double(third) * 3, out[0]);
    // This checks the premise: if the double product were exactly 1, both kinds would give the
    // same result and the line above would prove nothing.
    EXPECT_NE(1.0, double(third) * 3);
  }
}
