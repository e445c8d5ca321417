/*
 * Checks the arithmetic on blocks of up to 64 floats and the processor detection that picks its
 * code path. Tests build short operand blocks, call an operation and read the results back element
 * by element, mostly with exact comparison because rounding, ties and edge values are part of the
 * contract. The paths with and without SSE4.1 are chosen through the global word CpuFeatures,
 * which the tests override for a scope and then put back. A test must establish that the machine
 * has SSE4.1 before it forces that path, since the override sets the bit whatever the processor
 * offers.
 */
#include "aeplugin/floatblock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "aeplugin/cpufeatures.h"

namespace {

// Runs a test body with CPU_FEATURE_SSE41 as given, restoring the word after.
class Sse41Switch {
 public:
  // The word is saved before detection runs, so the destructor brings back exactly what the test
  // found. Detection comes before the override so that the other feature bits are filled in and
  // the one bit changed here is not overwritten by it.
  explicit Sse41Switch(bool on) : saved_(CpuFeatures) {
    DetectCpuFeatures();
    CpuFeatures = on ? (CpuFeatures | CPU_FEATURE_SSE41) : (CpuFeatures & ~CPU_FEATURE_SSE41);
  }
  // Restoring in the destructor also covers a test that returns early from a failed ASSERT, so a
  // forced path does not leak into later tests.
  ~Sse41Switch() { CpuFeatures = saved_; }

 private:
  uint32_t saved_;
};

// Call this before constructing an Sse41Switch: while a switch is alive the bit may reflect the
// override and not the processor.
bool MachineHasSse41() {
  DetectCpuFeatures();
  return (CpuFeatures & CPU_FEATURE_SSE41) != 0;
}

// Takes at most 64 values, because the copy loop follows the list and not the block's count. The
// count becomes the list's length, so an operation on a one-value block yields one meaningful
// element.
FloatBlock BlockOf(std::initializer_list<float> values) {
  FloatBlock b;
  b.SetCount(int(values.size()), 0);
  int i = 0;
  for (float v : values) *b.ElementAt(i++) = v;
  return b;
}

// The kernel reads the same CPUID leaves: its flags name each feature.
TEST(CpuFeatures, AgreeWithTheKernelsFlags) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  // Searching backwards from position 0 can match only at the start of the line, so this is a
  // prefix test. A file that cannot be opened leaves the line empty, which the next check turns
  // into a skip.
  while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
  }
  if (line.empty()) GTEST_SKIP() << "/proc/cpuinfo lists no flags";
  std::istringstream words(line.substr(line.find(':') + 1));
  // Splitting into whole words matters: a substring search for "avx" would also succeed on "avx2"
  // or "avx512f".
  const std::set<std::string> flags{std::istream_iterator<std::string>(words), {}};
  // The names are the kernel's spellings, which differ from the usual ones in places: SSE3 is
  // listed as "pni".
  const std::pair<uint32_t, const char*> features[] = {
      {CPU_FEATURE_SSE41, "sse4_1"},      {CPU_FEATURE_SSE42, "sse4_2"},
      {CPU_FEATURE_SSE3, "pni"},          {CPU_FEATURE_SSSE3, "ssse3"},
      {CPU_FEATURE_F16C, "f16c"},         {CPU_FEATURE_AVX, "avx"},
      {CPU_FEATURE_AVX2, "avx2"},         {CPU_FEATURE_FMA, "fma"},
      {CPU_FEATURE_AVX512F, "avx512f"},   {CPU_FEATURE_AVX512DQ, "avx512dq"},
      {CPU_FEATURE_AVX512BW, "avx512bw"}, {CPU_FEATURE_AVX512VL, "avx512vl"},
  };
  DetectCpuFeatures();
  for (const auto& [bit, name] : features) {
    // Both sides are reduced to bool, so the test fails for a bit set without its flag as well as
    // for a flag without its bit.
    EXPECT_EQ((CpuFeatures & bit) != 0, flags.count(name) != 0) << name;
  }
}

TEST(FloatBlock, FirstElementIsAlignedWhereverTheBlockLies) {
  // The 32-byte alignment makes each shift below the block's exact remainder modulo 32, and the 64
  // spare bytes leave room for the largest shift, 28.
  alignas(32) unsigned char buffer[sizeof(FloatBlock) + 64];
  for (int shift : {0, 4, 8, 12, 16, 20, 24, 28}) {
    FloatBlock* b = new (buffer + shift) FloatBlock();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b->ElementAt(0)) % 32, 0u) << shift;
    const auto* end = reinterpret_cast<const unsigned char*>(b) + sizeof(FloatBlock);
    // The slack used for aligning must lie within the object itself. At shift 4, for example, the
    // next multiple of 32 is 28 bytes on, and the 64th element must still end inside the block.
    EXPECT_LE(reinterpret_cast<const unsigned char*>(b->ElementAt(63) + 1), end) << shift;
    EXPECT_EQ(b->Count(), 64);
    // A copy works out its own alignment, never the source's.
    FloatBlock* c = new (buffer + (shift + 4) % 32) FloatBlock(*b);
    // The copy's address differs from the source's by 4 modulo 32 (28 wraps to 0), so an alignment
    // offset copied from the source would leave its first element 4 bytes off a multiple of 32.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c->ElementAt(0)) % 32, 0u) << shift;
  }
}

TEST(FloatBlock, CountsFollowTheSmallestOperand) {
  FloatBlock a, b;
  b.SetCount(10, 0);
  FloatBlock d;
  SetMul(d, a, b);
  EXPECT_EQ(d.Count(), 10);
  EXPECT_EQ(Mul(a, b).Count(), 10);
  // The destination still has count 10 from SetMul and must grow back to 64: only the operands
  // limit the result, not what the destination held before.
  SetMulS(d, a, 2.0f);
  EXPECT_EQ(d.Count(), 64);

  // The count is total minus start, held to 0 through 64: 130 - 128 gives 2, 130 - 0 is cut to 64,
  // and 5 - 8 gives 0 instead of a negative count.
  struct Case {
    int total, start, count;
  } cases[] = {{130, 128, 2}, {130, 0, 64}, {130, 64, 64}, {5, 8, 0}};
  for (const Case& c : cases) {
    d.SetCount(c.total, c.start);
    EXPECT_EQ(d.Count(), c.count) << c.total << ", " << c.start;
  }
}

// The edge values of the rounding and range operations, on both paths.
class FloatBlockEdges : public testing::TestWithParam<bool> {};

TEST_P(FloatBlockEdges, RoundingAndRanges) {
  if (GetParam() && !MachineHasSse41()) GTEST_SKIP() << "this processor has no SSE4.1";
  Sse41Switch sse41(GetParam());
  struct Case {
    const char* what;
    std::function<float(float)> op;
    float in, out;
  } cases[] = {
      {"round",
       [](float v) {
         // Ties go to the even neighbour, so 2.5 gives 2 where rounding halves away from zero
         // would give 3. The 3.5 case below gives 4, which rules out simply rounding halves down.
         FloatBlock d;
         SetRound(d, BlockOf({v}));
         return *d.ElementAt(0);
       },
       2.5f, 2.0f},
      {"round",
       [](float v) {
         FloatBlock d;
         SetRound(d, BlockOf({v}));
         return *d.ElementAt(0);
       },
       3.5f, 4.0f},
      {"floor",
       [](float v) {
         FloatBlock d;
         SetFloor(d, BlockOf({v}));
         return *d.ElementAt(0);
       },
       -0.5f, -1.0f},
      {"ceil",
       [](float v) {
         // The ceiling of -0.5 may come out as negative zero. The comparison uses ==, which treats
         // both zeros as equal, so either sign passes.
         FloatBlock d;
         SetCeil(d, BlockOf({v}));
         return *d.ElementAt(0);
       },
       -0.5f, 0.0f},
      {"trunc",
       [](float v) {
         // Truncation goes toward zero, so -1.7 gives -1 where floor would give -2.
         FloatBlock d;
         SetTrunc(d, BlockOf({v}));
         return *d.ElementAt(0);
       },
       -1.7f, -1.0f},
      {"mulround",
       [](float v) {
         // The product is rounded, not the operands: 5 x 0.5 = 2.5, which ties to the even 2.
         FloatBlock d;
         SetMulRound(d, BlockOf({v}), BlockOf({0.5f}));
         return *d.ElementAt(0);
       },
       5.0f, 2.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(c.op(c.in), c.out) << c.what << " " << c.in;

  FloatBlock frac, whole;
  // The whole part is the floor, so the fraction stays non-negative for negative input: -0.25
  // splits into -1 and -0.25 - (-1) = 0.75.
  SetSplitFloor(frac, BlockOf({-0.25f}), whole);
  EXPECT_EQ(*whole.ElementAt(0), -1.0f);
  EXPECT_EQ(*frac.ElementAt(0), 0.75f);

  // The base is floor(in) + s and the phase is the fraction times n: 2.5 gives 2 - 1 = 1 and 0.5 x
  // 64 = 32. For -1e-8 the floor is -1 and the fraction rounds to 1.0 in float, which would give
  // phase 64, so the phase has to be held to n - 1 = 63.
  struct PhaseCase {
    float in, n, s, base, phase;
  } phases[] = {{2.5f, 64, -1, 1, 32}, {-1e-8f, 64, 0, -1, 63}, {0.0f, 64, -2, -2, 0}};
  for (const PhaseCase& c : phases) {
    FloatBlock phase, base;
    SetSplitPhase(phase, BlockOf({c.in}), c.n, c.s, base);
    EXPECT_EQ(*base.ElementAt(0), c.base) << c.in;
    EXPECT_EQ(*phase.ElementAt(0), c.phase) << c.in;
  }

  FloatBlock m;
  // Both bounds belong to the range here, and a NaN counts as outside. The half-open form below
  // differs only in excluding the upper bound, 9.
  SetInRange(m, 0.0f, BlockOf({0.0f, 9.0f, 9.5f, -0.1f, NAN}), 9.0f);
  EXPECT_EQ(std::vector<float>(m.ElementAt(0), m.ElementAt(5)),
            (std::vector<float>{1, 1, 0, 0, 0}));
  SetInRangeHalfOpen(m, 0.0f, BlockOf({0.0f, 9.0f}), 9.0f);
  EXPECT_EQ(*m.ElementAt(0), 1.0f);
  EXPECT_EQ(*m.ElementAt(1), 0.0f);

  FloatBlock clamped, mask;
  // The mask judges the sum before clamping: 9 + 1 = 10 lies above 9, so the mask is 0 even though
  // the input and the clamped result are both within range.
  SetAddClampMask(clamped, 0.0f, BlockOf({9.0f}), 1.0f, 9.0f, mask);
  EXPECT_EQ(*clamped.ElementAt(0), 9.0f);
  EXPECT_EQ(*mask.ElementAt(0), 0.0f);
  SetClamp(clamped, 0.0f, BlockOf({NAN}), 9.0f);
  EXPECT_EQ(*clamped.ElementAt(0), 0.0f) << "a NaN clamps to lo";

  FloatBlock q;
  // A zero divisor, of either sign, acts as 1: 3 / 0 gives 3 and the reciprocal of 0 or -0 gives
  // 1, so no infinity comes out.
  SetSafeDiv(q, BlockOf({3.0f}), BlockOf({0.0f}));
  EXPECT_EQ(*q.ElementAt(0), 3.0f);
  SetSafeReciprocal(q, BlockOf({0.0f, -0.0f, 4.0f}));
  EXPECT_EQ(*q.ElementAt(0), 1.0f);
  EXPECT_EQ(*q.ElementAt(1), 1.0f);
  EXPECT_EQ(*q.ElementAt(2), 0.25f);
}

INSTANTIATE_TEST_SUITE_P(Paths, FloatBlockEdges, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& p) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // suffixes, so the names carry no dot.
                           return p.param ? std::string("Sse41") : std::string("Sse2");
                         });

TEST(FloatBlock, DivSMultipliesByOneReciprocalWhileSetDivSDivides) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> any(-1000.0f, 1000.0f);
  FloatBlock a;
  for (int i = 0; i < 64; ++i) *a.ElementAt(i) = any(rng);
  // One third is not exact in float, so multiplying by inv and dividing by s can differ in the
  // last bit, and the exact comparisons tell the two apart. A power of two such as 2 has an exact
  // reciprocal and would hide the difference.
  const float s = 3.0f, inv = 1.0f / s;
  FloatBlock divided, eq = a;
  SetDivS(divided, a, s);
  eq.DivSEq(s);
  const FloatBlock byReciprocal = DivS(a, s);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(*byReciprocal.ElementAt(i), *a.ElementAt(i) * inv);
    EXPECT_EQ(*eq.ElementAt(i), *a.ElementAt(i) * inv);
    EXPECT_EQ(*divided.ElementAt(i), *a.ElementAt(i) / s);
  }
}

TEST(FloatBlock, PixelOffsetsAreSixtyFourBit) {
  const FloatBlock x = BlockOf({3.9f, 1.0f, 0.0f, 7.0f, 2.0f});
  const FloatBlock y = BlockOf({40000.0f, 2.0f, 65535.0f, 0.0f, 30000.5f});
  // Chosen so that offsets overflow 32 bits: row 40000 begins at 40000 x 200000 = 8,000,000,000
  // bytes, well past 2^31.
  const int32_t rowBytes = 200000, pixelBytes = 16;
  int64_t offsets[64];
  int64_t rounded[64];
  for (bool sse41 : {true, false}) {
    if (sse41 && !MachineHasSse41()) continue;
    Sse41Switch path(sse41);
    PixelOffsets(offsets, x, y, rowBytes, pixelBytes);
    PixelOffsetsRounded(rounded, x, y, rowBytes, pixelBytes);
    // The plain form drops the fraction, so x = 3.9 counts as pixel 3 and adds 48 bytes. The
    // rounded form below takes it as pixel 4 and adds 64.
    EXPECT_EQ(offsets[0], 40000LL * rowBytes + 3 * pixelBytes) << sse41;
    EXPECT_EQ(offsets[2], 65535LL * rowBytes) << sse41;
    EXPECT_EQ(offsets[4], 30000LL * rowBytes + 2 * pixelBytes) << sse41;
    EXPECT_EQ(rounded[0], 40000LL * rowBytes + 4 * pixelBytes) << sse41;
    EXPECT_EQ(rounded[4], 30000LL * rowBytes + 2 * pixelBytes) << sse41 << " ties to even";
  }
}

TEST(FloatBlock, LookupReadsOnlyTheElementsInUse) {
  // Lanes past the count hold indexes far outside the table: reading them
  // would fault.
  FloatBlock index;
  // Filling happens while the block still has its full count of 64, so the lanes dropped by the
  // next line keep the huge index.
  index.Fill(1.0e9f);
  index.SetCount(3, 0);
  // The indexes are 0, 2 and 4, the last being the table's final entry. Three elements also leave
  // a group of four lanes partly in use, where a lookup working by whole groups would touch the
  // fourth.
  for (int i = 0; i < 3; ++i) *index.ElementAt(i) = float(i * 2);
  const float table[5] = {10, 11, 12, 13, 14};
  FloatBlock d;
  SetLookup(d, table, index);
  EXPECT_EQ(d.Count(), 3);
  EXPECT_EQ(*d.ElementAt(0), 10.0f);
  EXPECT_EQ(*d.ElementAt(1), 12.0f);
  EXPECT_EQ(*d.ElementAt(2), 14.0f);
}

// Every operation on random inputs below 2^31, with and without SSE4.1: the
// same bits but for the sign of a zero.
TEST(FloatBlock, EveryOperationIsTheSameWithoutSse41) {
  if (!MachineHasSse41()) GTEST_SKIP() << "this processor has no SSE4.1";
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> small(-300.0f, 300.0f);
  std::uniform_real_distribution<float> large(-2.0e9f, 2.0e9f);
  FloatBlock a, b, c;
  for (int i = 0; i < 64; ++i) {
    // Halves and integers give the rounding ties and exact cases.
    const int kind = i % 4;
    *a.ElementAt(i) = kind == 0   ? std::round(small(rng)) + 0.5f
                      : kind == 1 ? large(rng)
                      : kind == 2 ? -0.0f
                                  : small(rng);
    *b.ElementAt(i) = small(rng);
    *c.ElementAt(i) = small(rng) + 0.5f;
  }
  // 61 is not a multiple of four, so operations that take b end partway through a group of four,
  // while those on a or c alone cover all 64 elements.
  b.SetCount(61, 0);
  // The first block receives the result and the second takes the extra output of operations that
  // have one, such as the whole part of SetSplitFloor.
  typedef std::function<void(FloatBlock&, FloatBlock&)> Op;
  const std::vector<std::pair<const char*, Op>> ops = {
      {"Add", [&](FloatBlock& d, FloatBlock&) { d = Add(a, b); }},
      {"AddS", [&](FloatBlock& d, FloatBlock&) { d = AddS(a, 1.5f); }},
      {"Sub", [&](FloatBlock& d, FloatBlock&) { d = Sub(a, b); }},
      {"SubS", [&](FloatBlock& d, FloatBlock&) { d = SubS(a, 1.5f); }},
      {"Mul", [&](FloatBlock& d, FloatBlock&) { d = Mul(a, b); }},
      {"MulS", [&](FloatBlock& d, FloatBlock&) { d = MulS(a, 1.5f); }},
      {"Div", [&](FloatBlock& d, FloatBlock&) { d = Div(a, b); }},
      {"DivS", [&](FloatBlock& d, FloatBlock&) { d = DivS(a, 3.0f); }},
      {"AddEq",
       [&](FloatBlock& d, FloatBlock&) {
         // The in-place forms work on a copy, because the lambdas capture the operands by
         // reference and the second run must see the same values as the first.
         d = a;
         d.AddEq(b);
       }},
      {"AddSEq",
       [&](FloatBlock& d, FloatBlock&) {
         d = a;
         d.AddSEq(2.0f);
       }},
      {"SubEq",
       [&](FloatBlock& d, FloatBlock&) {
         d = a;
         d.SubEq(b);
       }},
      {"SubSEq",
       [&](FloatBlock& d, FloatBlock&) {
         d = a;
         d.SubSEq(2.0f);
       }},
      {"MulEq",
       [&](FloatBlock& d, FloatBlock&) {
         d = a;
         d.MulEq(b);
       }},
      {"MulSEq",
       [&](FloatBlock& d, FloatBlock&) {
         d = a;
         d.MulSEq(2.0f);
       }},
      {"DivEq",
       [&](FloatBlock& d, FloatBlock&) {
         d = a;
         d.DivEq(b);
       }},
      {"DivSEq",
       [&](FloatBlock& d, FloatBlock&) {
         d = a;
         d.DivSEq(3.0f);
       }},
      {"Ramp", [&](FloatBlock& d, FloatBlock&) { d.Ramp(0.5f, 0.25f); }},
      {"Fill", [&](FloatBlock& d, FloatBlock&) { d.Fill(0.5f); }},
      {"SetAdd", [&](FloatBlock& d, FloatBlock&) { SetAdd(d, a, b); }},
      {"SetAddS", [&](FloatBlock& d, FloatBlock&) { SetAddS(d, a, 0.5f); }},
      {"SetSub", [&](FloatBlock& d, FloatBlock&) { SetSub(d, a, b); }},
      {"SetSubS", [&](FloatBlock& d, FloatBlock&) { SetSubS(d, a, 0.5f); }},
      {"SetMul", [&](FloatBlock& d, FloatBlock&) { SetMul(d, a, b); }},
      {"SetMulS", [&](FloatBlock& d, FloatBlock&) { SetMulS(d, a, 0.5f); }},
      {"SetDiv", [&](FloatBlock& d, FloatBlock&) { SetDiv(d, a, b); }},
      {"SetDivS", [&](FloatBlock& d, FloatBlock&) { SetDivS(d, a, 3.0f); }},
      {"SetSafeDiv", [&](FloatBlock& d, FloatBlock&) { SetSafeDiv(d, a, b); }},
      {"SetMin", [&](FloatBlock& d, FloatBlock&) { SetMin(d, a, b); }},
      {"SetMinS", [&](FloatBlock& d, FloatBlock&) { SetMinS(d, a, 1.0f); }},
      {"SetMax", [&](FloatBlock& d, FloatBlock&) { SetMax(d, a, b); }},
      {"SetMaxS", [&](FloatBlock& d, FloatBlock&) { SetMaxS(d, a, 1.0f); }},
      {"SetReciprocal", [&](FloatBlock& d, FloatBlock&) { SetReciprocal(d, b); }},
      {"SetApproxReciprocal", [&](FloatBlock& d, FloatBlock&) { SetApproxReciprocal(d, b); }},
      {"SetSafeReciprocal", [&](FloatBlock& d, FloatBlock&) { SetSafeReciprocal(d, a); }},
      {"SetSqrt", [&](FloatBlock& d, FloatBlock&) { SetSqrt(d, b); }},
      {"SetApproxRsqrt", [&](FloatBlock& d, FloatBlock&) { SetApproxRsqrt(d, b); }},
      {"SetHypot", [&](FloatBlock& d, FloatBlock&) { SetHypot(d, a, b); }},
      {"SetSumSquares", [&](FloatBlock& d, FloatBlock&) { SetSumSquares(d, a, b); }},
      {"SetFloor", [&](FloatBlock& d, FloatBlock&) { SetFloor(d, a); }},
      {"SetCeil", [&](FloatBlock& d, FloatBlock&) { SetCeil(d, a); }},
      {"SetRound", [&](FloatBlock& d, FloatBlock&) { SetRound(d, a); }},
      {"SetTrunc", [&](FloatBlock& d, FloatBlock&) { SetTrunc(d, a); }},
      {"SetSplitFloor", [&](FloatBlock& d, FloatBlock& e) { SetSplitFloor(d, a, e); }},
      {"SetSplitPhase", [&](FloatBlock& d, FloatBlock& e) { SetSplitPhase(d, c, 64, -2, e); }},
      {"SetClamp", [&](FloatBlock& d, FloatBlock&) { SetClamp(d, -10.0f, a, 10.0f); }},
      {"SetAddClamp", [&](FloatBlock& d, FloatBlock&) { SetAddClamp(d, -10.0f, a, 1.0f, 10.0f); }},
      {"SetAddClampMask",
       [&](FloatBlock& d, FloatBlock& e) { SetAddClampMask(d, -10.0f, a, 1.0f, 10.0f, e); }},
      {"SetScaleClamp", [&](FloatBlock& d, FloatBlock&) { SetScaleClamp(d, a, 0.5f, 50.0f); }},
      {"SetInRange", [&](FloatBlock& d, FloatBlock&) { SetInRange(d, -10.0f, a, 10.0f); }},
      {"SetInRangeHalfOpen",
       [&](FloatBlock& d, FloatBlock&) { SetInRangeHalfOpen(d, -10.0f, a, 10.0f); }},
      {"SetLerp", [&](FloatBlock& d, FloatBlock&) { SetLerp(d, a, b, c); }},
      {"SetMulAdd", [&](FloatBlock& d, FloatBlock&) { SetMulAdd(d, a, b, c); }},
      {"SetMulAddS", [&](FloatBlock& d, FloatBlock&) { SetMulAddS(d, a, b, 2.0f); }},
      {"SetSMulAdd", [&](FloatBlock& d, FloatBlock&) { SetSMulAdd(d, 2.0f, a, b); }},
      {"SetSMulAdd2", [&](FloatBlock& d, FloatBlock&) { SetSMulAdd(d, a, 2.0f, b); }},
      {"SetScaleOffset", [&](FloatBlock& d, FloatBlock&) { SetScaleOffset(d, a, 2.0f, 1.0f); }},
      {"SetScaleOffset2", [&](FloatBlock& d, FloatBlock&) { SetScaleOffset(d, 2.0f, a, 1.0f); }},
      {"SetWeightedSum", [&](FloatBlock& d, FloatBlock&) { SetWeightedSum(d, 2.0f, a, 3.0f, b); }},
      {"SetMulSub", [&](FloatBlock& d, FloatBlock&) { SetMulSub(d, a, b, c); }},
      {"SetSMulSub", [&](FloatBlock& d, FloatBlock&) { SetSMulSub(d, 2.0f, a, b); }},
      {"SetSMulSub2", [&](FloatBlock& d, FloatBlock&) { SetSMulSub(d, a, 2.0f, b); }},
      {"SetMul3", [&](FloatBlock& d, FloatBlock&) { SetMul3(d, a, b, c); }},
      {"SetSMul2", [&](FloatBlock& d, FloatBlock&) { SetSMul2(d, 2.0f, a, b); }},
      {"SetMulClamp", [&](FloatBlock& d, FloatBlock&) { SetMulClamp(d, -5.0f, a, b, 5.0f); }},
      {"SetMulRound", [&](FloatBlock& d, FloatBlock&) { SetMulRound(d, b, c); }},
      {"SetMulRoundClamp",
       [&](FloatBlock& d, FloatBlock&) { SetMulRoundClamp(d, -50.0f, b, c, 50.0f); }},
  };
  // Comparing bytes lets identical NaNs match, such as those from the square root of b's negative
  // values, which == would reject. Zeros are handled first because their sign may differ between
  // the paths.
  auto sameBits = [](float x, float y) {
    return (x == 0.0f && y == 0.0f) || std::memcmp(&x, &y, sizeof x) == 0;
  };
  for (const auto& [name, op] : ops) {
    FloatBlock d1, e1, d2, e2;
    {
      // Each run has its own scope, so the first switch has restored the word before the second
      // saves it.
      Sse41Switch on(true);
      op(d1, e1);
    }
    {
      Sse41Switch off(false);
      op(d2, e2);
    }
    // An ASSERT, since the loop below takes its bound from the first result and would compare
    // elements that the second does not have in use.
    ASSERT_EQ(d1.Count(), d2.Count()) << name;
    for (int i = 0; i < d1.Count(); ++i) {
      EXPECT_PRED2(sameBits, *d1.ElementAt(i), *d2.ElementAt(i)) << name << " element " << i;
      EXPECT_PRED2(sameBits, *e1.ElementAt(i), *e2.ElementAt(i)) << name << " second " << i;
    }
  }
}

}  // namespace
