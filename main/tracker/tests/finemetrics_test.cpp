// The fine-stage metrics on small hand-made regions: the point-symmetry
// table, the spot metric's candidate range, lighting-invariant matching
// (gain, negative and flat windows, ties under any thread count, a
// look-alike near the prediction) and the float super-resolution's sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "core/cpufeatures.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "core/resamplelayout.h"
#include "image/region16.h"
#include "tracker/limatch.h"
#include "tracker/matchlost.h"
#include "tracker/spotsearch.h"
#include "tracker/symsearch.h"

namespace {

using Fill = std::function<void(int x, int y, uint16_t p[4])>;

ImageRegion16* Region(int w, int h, const Fill& fill) {
  ImageRegion16* r = ReserveRegionBlock(nullptr, 0, 0, w, h, (w + 3) & ~3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) fill(x, y, r->At(x, y));
  return r;
}

uint16_t Hash(int x, int y) {
  uint32_t v = static_cast<uint32_t>(x * 7919 + y * 104729);
  v ^= v >> 13;
  v *= 2654435761u;
  return static_cast<uint16_t>(v >> 16);
}

TEST(SymmetricSpot, RegionAsLargeAsTheWindowHasNoCandidate) {
  ImageRegion16* r = Region(7, 7, [](int, int, uint16_t p[4]) { p[0] = p[1] = p[2] = p[3] = 9; });
  EXPECT_EQ(ComputeSADTable(*r, 7, 5).code, 0);
  EXPECT_EQ(ComputeSADTable(*r, 5, 7).code, 0);
  // One colour: every score 0, the first place wins on the border.
  SADMatch m = ComputeSADTable(*r, 3, 3);
  EXPECT_EQ(m.code, 2);
  EXPECT_EQ(m.dx, 0);
  EXPECT_EQ(m.dy, 0);
  EXPECT_EQ(m.merit, 0);
  ReleaseImageRegion16(r);
}

TEST(SymmetricSpot, FindsThePointSymmetricPlaceAndIgnoresAlpha) {
  // Noise that is point-symmetric about (10.5, 9): a 6 x 5 window centred
  // there has its top-left at (8, 7) and scores 0. Alpha is noise.
  ImageRegion16* r = Region(22, 18, [](int x, int y, uint16_t p[4]) {
    int mx = 21 - x, my = 18 - y;
    bool first = x < mx || (x == mx && y <= my);
    uint16_t v = first ? Hash(x, y) : Hash(mx, my);
    p[0] = v;
    p[1] = static_cast<uint16_t>(v / 3);
    p[2] = static_cast<uint16_t>(v ^ 0x5555);
    p[3] = Hash(y, x);
  });
  SADMatch m = ComputeSADTable(*r, 6, 5);
  EXPECT_EQ(m.code, 1);
  EXPECT_NEAR(m.dx, 8, 0.5);
  EXPECT_NEAR(m.dy, 7, 0.5);
  EXPECT_EQ(m.merit, 0);
  ReleaseImageRegion16(r);
}

TEST(SpotMetric, LastColumnAndRowAreNotTried) {
  // The darkest 5 x 5 place is the very last one: it is not a candidate.
  ImageRegion16* r = Region(12, 12, [](int x, int y, uint16_t p[4]) {
    bool dark = x >= 7 && y >= 7;
    p[0] = p[1] = p[2] = dark ? 1000 : 60000;
    p[3] = 0;
  });
  SpotWindowCache cache;
  SADMatch m = MatchSpot(*r, 5, 5, &cache, +1);
  EXPECT_EQ(m.code, 2);
  EXPECT_EQ(m.dx, 6);
  EXPECT_EQ(m.dy, 6);
  // The brightest place with polarity -1 is the first one.
  SADMatch w = MatchSpot(*r, 5, 5, &cache, -1);
  EXPECT_EQ(w.dx, 0);
  EXPECT_EQ(w.dy, 0);
  EXPECT_NEAR(w.merit, 60000.0 / 65535 * 65536 / 65535, 0.01);
  ReleaseImageRegion16(r);
}

// Float regions from a function.
LIRegion* LI(int x0, int y0, int w, int h, const std::function<float(int, int)>& f) {
  LIRegion* r = NewLIRegion({x0, y0, x0 + w, y0 + h}, 200, 200);
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) r->Row(y)[x - x0] = f(x, y);
  return r;
}

float Smooth(int x, int y) {
  return static_cast<float>(0.3 + 0.2 * std::sin(x * 0.7) * std::cos(y * 0.45) +
                            0.05 * std::sin(x * y * 0.05));
}

TEST(LightingInvariant, DoubledBrightnessMatchesWithResidualZero) {
  LIRegion* pattern = LI(0, 0, 7, 7, [](int x, int y) { return Smooth(x + 5, y + 4); });
  LIRegion* search = LI(0, 0, 20, 20, [](int x, int y) { return 2 * Smooth(x, y); });
  SADMatch m = LIMatch(*search, *pattern);
  // Whole-pixel winner at the right place; the parabola through unequal
  // neighbours moves it by less than half a pixel.
  EXPECT_EQ(m.code, 1);
  EXPECT_EQ(std::lround(m.dx), 5);
  EXPECT_EQ(std::lround(m.dy), 4);
  EXPECT_LT(m.merit, 1e-6);
  FreeLIRegion(pattern);
  FreeLIRegion(search);
}

TEST(LightingInvariant, NegativeAndFlatWindowsNeverWin) {
  LIRegion* pattern = LI(0, 0, 5, 5, [](int x, int y) { return Smooth(x, y); });
  // The negative of the pattern at the first place, a positive copy later.
  LIRegion* search = LI(0, 0, 16, 8, [](int x, int y) {
    if (x < 5 && y < 5) return 1 - Smooth(x, y);
    if (x >= 8 && x < 13 && y >= 1 && y < 6) return 0.5f * Smooth(x - 8, y - 1) + 0.1f;
    return 0.4f;
  });
  SADMatch m = LIMatch(*search, *pattern);
  EXPECT_EQ(std::lround(m.dx), 8);
  EXPECT_EQ(std::lround(m.dy), 1);
  LIRegion* flat = LI(0, 0, 12, 12, [](int, int) { return 0.5f; });
  EXPECT_EQ(LIMatch(*flat, *pattern).code, 0);
  FreeLIRegion(pattern);
  FreeLIRegion(search);
  FreeLIRegion(flat);
}

// A part of an area prepared once scores every candidate to the bit as
// the part cut out and searched on its own does: parts at the area's
// corner, inside and at its far edges, scored whole or a few runs at a
// time, with sums that are exact (16-bit samples) and ones that are not;
// and again once another pattern, over the whole area, and the part's own
// passes left the sums of squares of some of its windows or all.
TEST(LightingInvariant, PartOfAPreparedAreaScoresAsThePartCutOut) {
  struct Case {
    RECT part;  // area pixels
    bool exact;
  };
  const Case cases[] = {{{0, 0, 30, 26}, true},   {{5, 3, 31, 27}, true},
                        {{14, 11, 40, 33}, true}, {{0, 0, 40, 33}, true},
                        {{7, 9, 23, 21}, false},  {{14, 11, 40, 33}, false}};
  for (const Case& c : cases) {
    auto sample = [&c](int x, int y) {
      const float v = static_cast<float>(Hash(x, y) % 50000 + 4000 * Smooth(x, y)) / 65535.0f;
      return c.exact ? v : v * 1e-7f + 1e-9f * (x % 3);
    };
    LIRegion* area = LI(0, 0, 40, 33, sample);
    LIRegion* pattern = LI(0, 0, 9, 7, [&](int x, int y) { return sample(x + 11, y + 8) * 1.5f; });
    LIRegion* other = LI(0, 0, 9, 7, [&](int x, int y) { return sample(x + 3, y + 20); });
    LIPreparedArea prepared;
    PrepareLIArea(*area, pattern->width, pattern->height, &prepared);
    std::vector<double> otherScores((area->width - 9) * (area->height - 7));
    std::vector<int> every;
    for (size_t i = 0; i < otherScores.size(); ++i)
      if (i % 5 < 3 && (i / (area->width - 9)) % 4 != 1) every.push_back(static_cast<int>(i));
    LIScoreTable(&prepared, 0, 0, area->width - 9, *other, &otherScores).Score(every);
    LIRegion view = *area;
    view.Narrow(c.part);
    std::vector<double> whole;
    double spread = 0;
    LIScores(view, *pattern, &whole, &spread);
    const int cw = view.width - pattern->width;
    std::vector<int> all(whole.size()), some;
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    for (size_t i = 0; i < all.size(); ++i)
      if (i % 7 < 4 || i % 11 == 0) some.push_back(static_cast<int>(i));
    for (const std::vector<int>* which : {&some, &all, &some, &all}) {
      std::vector<double> scores(whole.size(), -1);
      LIScoreTable table(&prepared, c.part.left, c.part.top, cw, *pattern, &scores);
      table.Score(*which);
      EXPECT_EQ(table.Spread(), spread);
      for (const int i : *which)
        ASSERT_EQ(scores[i], whole[i]) << "part at " << c.part.left << "," << c.part.top
                                       << " exact " << c.exact << " candidate " << i;
    }
    FreeLIRegion(other);
    FreeLIRegion(pattern);
    FreeLIRegion(area);
  }
}

TEST(LightingInvariant, TiesGoToTheLowerIndexWhateverTheThreads) {
  // A periodic picture: the pattern fits perfectly at several places.
  auto periodic = [](int x, int y) { return Smooth(x % 6, y % 5); };
  LIRegion* pattern = LI(0, 0, 6, 5, periodic);
  LIRegion* search = LI(0, 0, 40, 30, periodic);
  ParallelPool* saved = ThePool;
  ThePool = nullptr;
  SADMatch one = LIMatch(*search, *pattern);
  static ParallelPool* pool = [] {  // its workers outlive every test
    auto* p = new ParallelPool;
    ParallelPool::Init(p, 8);
    return p;
  }();
  ThePool = pool;
  for (int i = 0; i < 5; ++i) {
    SADMatch many = LIMatch(*search, *pattern);
    EXPECT_EQ(many.dx, one.dx);
    EXPECT_EQ(many.dy, one.dy);
  }
  ThePool = saved;
  EXPECT_EQ(one.dx, 0);
  EXPECT_EQ(one.dy, 0);
  FreeLIRegion(pattern);
  FreeLIRegion(search);
}

TEST(LightingInvariant, EightWideSumsEqualThePlainLoop) {
  // q holds the widest shift past the longest row; the values are floats
  // widened, as the regions' are.
  std::vector<double> q(300 + 5), p(300);
  for (int i = 0; i < 305; ++i) q[i] = static_cast<float>(Smooth(i, i / 7) + 1e-3f * (i % 13));
  for (int i = 0; i < 300; ++i) p[i] = static_cast<float>(Smooth(i / 3, i));
  for (int n : {0, 1, 7, 8, 9, 21, 81, 161, 299})
    for (int shift : {0, 1, 5}) {
      double a[24] = {}, b[24] = {};
      for (int row = 0; row < 3; ++row) {
        limatch_pvt::AddRowSumsPlain(q.data() + shift, p.data(), n, a);
        limatch_pvt::AddRowSumsAvx(q.data() + shift, p.data(), n, b);
      }
      for (int l = 0; l < 24; ++l) EXPECT_EQ(a[l], b[l]) << n << " " << l;
    }
}

TEST(LightingInvariant, EightWideBlockSumsEqualThePlainLoop) {
  // Rows of both buffers a stride apart, the candidate shifted into q's.
  const int qStride = 320, pStride = 304, rows = 23;
  std::vector<double> q(qStride * rows), p(pStride * rows);
  for (int i = 0; i < qStride * rows; ++i)
    q[i] = static_cast<float>(Smooth(i % qStride, i / qStride) + 1e-3f * (i % 13));
  for (int i = 0; i < pStride * rows; ++i) p[i] = static_cast<float>(Smooth(i / 3 % pStride, i / pStride));
  for (int n : {0, 1, 7, 8, 9, 21, 85, 169, 299})
    for (int r : {1, 4, 21})
      for (int shift : {0, 3}) {
        double a[24] = {}, b[24] = {};
        limatch_pvt::AddBlockSumsPlain(q.data() + shift, qStride, p.data(), pStride, n, r, a);
        limatch_pvt::AddBlockSumsAvx(q.data() + shift, qStride, p.data(), pStride, n, r, b);
        for (int l = 0; l < 24; ++l) EXPECT_EQ(a[l], b[l]) << n << " x " << r << " lane " << l;
      }
}

// The fused kernels' input: floats of many sizes and both signs, widened,
// rows kFusedQStride and kFusedPStride apart, with room past the last row
// for the kernels' reads.
constexpr int kFusedQStride = 320, kFusedPStride = 304, kFusedRows = 23;
void FusedSumsInput(std::vector<double>* q, std::vector<double>* p) {
  q->resize(kFusedQStride * kFusedRows + 10);
  p->resize(kFusedPStride * kFusedRows + 8);
  for (size_t i = 0; i < q->size(); ++i)
    (*q)[i] = static_cast<float>(Smooth(i % kFusedQStride, i / kFusedQStride) * (1 + 1e-3f * (i % 29)) / (1 + i % 7));
  for (size_t i = 0; i < p->size(); ++i)
    (*p)[i] = static_cast<float>(Smooth(i / 3 % kFusedPStride, i / kFusedPStride) - 0.3f);
}

// Copies of a noise patch at x 11 and 21 on a grey ground, the one at 21
// under less grain: it fits best, and the copy at 11 within a share of 1
// of its squared residual. A preferred place at 11, the best past hopPx
// from it, takes the copy there where the best is a look-alike (its fit
// leaves no more than kLookAlikeLeaves of the pattern); under more grain
// the best is a chance place, and only an equal fit would give way.
TEST(LightingInvariant, APreferredPlaceTakesALookAlikeOnlyWhereTheBestExplainsThePattern) {
  auto patch = [](int x, int y) { return Hash(x, y) / 65535.0; };  // variance 1/12
  const struct {
    const char* name;
    double grainAtBest, grainBeside;  // variances, in the patch's
    double alike;
    bool leavesLittle;
    int dx;
  } cases[] = {
      {"a look-alike", 0.02, 0.03, 1, true, 11},
      {"equal fits only", 0.02, 0.03, 0, true, 21},
      {"a chance best", 0.45, 0.7, 1, false, 21},
  };
  for (const auto& c : cases) {
    auto picture = [&](int x, int y) {
      const int copy = (x - 1) / 10, px = (x - 1) % 10, py = y - 3;
      const double grain = copy == 2 ? c.grainAtBest : c.grainBeside;
      const double uniform = Hash(x + 1000 * copy, y + 77) / 65535.0 - 0.5;  // variance 1/12
      if (x < 1 || copy < 1 || copy > 2 || px >= 9 || py < 0 || py >= 9)
        return static_cast<float>(0.5 + 0.02 * uniform);
      return static_cast<float>(patch(px, py) + std::sqrt(grain) * uniform);
    };
    SCOPED_TRACE(c.name);
    LIRegion* pattern = LI(0, 0, 9, 9, patch);
    LIRegion* search = LI(0, 0, 45, 15, picture);
    LIRegion* atBest = LI(21, 3, 9, 9, picture);
    ASSERT_NEAR(LIMatch(*search, *pattern).dx, 21, 0.5);
    ASSERT_EQ(ResidualShare(*pattern, *atBest) <= kLookAlikeLeaves, c.leavesLittle);
    Preference prefer;
    prefer.on = true;
    prefer.at[0] = 11;
    prefer.at[1] = 3;
    prefer.alike = c.alike;
    const SADMatch m = LIMatch(*search, *pattern, prefer);
    EXPECT_EQ(m.code, 1);
    EXPECT_NEAR(m.dx, c.dx, 0.5);
    EXPECT_NEAR(m.dy, 3, 0.5);
    FreeLIRegion(pattern);
    FreeLIRegion(search);
    FreeLIRegion(atBest);
  }
}

TEST(LightingInvariant, PairedFusedSumsEqualTwoPlainRuns) {
  if (!(ProcessorFeatures() & PF_FMA)) GTEST_SKIP() << "no FMA on this processor";
  // The second candidate reads one value on.
  std::vector<double> q, p;
  FusedSumsInput(&q, &p);
  for (int n : {1, 4, 5, 7, 8, 9, 21, 85, 299})
    for (int r : {1, 4, 21})
      for (int shift : {0, 3}) {
        double a[48] = {}, b[48] = {};
        limatch_pvt::AddBlockSumsPlain(q.data() + shift, kFusedQStride, p.data(), kFusedPStride, n, r, a);
        limatch_pvt::AddBlockSumsPlain(q.data() + shift + 1, kFusedQStride, p.data(), kFusedPStride, n, r, a + 24);
        limatch_pvt::AddPairSumsFma(q.data() + shift, kFusedQStride, p.data(), kFusedPStride, n, r, b);
        for (int l = 0; l < 48; ++l) EXPECT_EQ(a[l], b[l]) << n << " x " << r << " lane " << l;
      }
}

// The kernels that sum several candidates a step apart at once, each
// candidate's S2 lanes and then its S12 ones, or its S12 lanes alone; the
// last candidate reads count - 1 values on.
TEST(LightingInvariant, ManyCandidateSumsEqualPlainRuns) {
  using Kernel = void (*)(const double*, int, const double*, int, int, int, double*);
  const struct {
    const char* name;
    uint16_t needs;
    Kernel kernel;
    int count;
    bool squares;
  } forms[] = {
      {"three fused", PF_FMA, limatch_pvt::TripleSquaresFma, 3, true},
      {"four fused, products", PF_FMA, limatch_pvt::QuadProductsFma, 4, false},
      {"eight wide", PF_AVX512, limatch_pvt::EightSquaresAvx512, 8, true},
      {"eight wide, products", PF_AVX512, limatch_pvt::EightProductsAvx512, 8, false},
  };
  std::vector<double> q, p;
  FusedSumsInput(&q, &p);
  for (const auto& form : forms) {
    if ((ProcessorFeatures() & form.needs) != form.needs) continue;
    SCOPED_TRACE(form.name);
    const int per = form.squares ? 16 : 8;
    for (int n : {1, 4, 5, 7, 8, 9, 21, 85, 299})
      for (int r : {1, 4, 21})
        for (int shift : {0, 3}) {
          double b[129];
          std::fill(b, b + 129, 7.0);  // written whole, whatever was there
          form.kernel(q.data() + shift, kFusedQStride, p.data(), kFusedPStride, n, r, b);
          for (int c = 0; c < form.count; ++c) {
            double a[24] = {};
            limatch_pvt::AddBlockSumsPlain(q.data() + shift + c, kFusedQStride, p.data(),
                                           kFusedPStride, n, r, a);
            const double* want = form.squares ? a + 8 : a + 16;
            for (int l = 0; l < per; ++l)
              EXPECT_EQ(want[l], b[per * c + l]) << n << " x " << r << " candidate " << c;
          }
          EXPECT_EQ(b[per * form.count], 7.0) << n << " x " << r;  // and no further
        }
  }
}

// Sums of real candidates (one that fits, a flat window, a negative gain,
// a perfect fit) and of random ones; every count, so the tail after the
// last group of four is asked too.
TEST(LightingInvariant, FourWideFitResidualsEqualThePlainOne) {
  if (!(ProcessorFeatures() & PF_AVX)) GTEST_SKIP() << "no AVX on this processor";
  const limatch_pvt::FitPattern pattern{9, 4.1, 2.3};
  std::vector<double> s1 = {4.5, 3, 5, 4.1}, s2 = {2.6, 1, 3.1, 2.3}, s12 = {2.4, 1.2, 1.9, 2.3};
  s2[1] = s1[1] * s1[1] / 9;  // flat: n s2 = s1^2
  for (int k = 0; k < 60; ++k) {
    const double u = Hash(k, 1) / 65535.0, v = Hash(k, 2) / 65535.0, w = Hash(k, 3) / 65535.0;
    s1.push_back(9 * u);
    s2.push_back(9 * u * u + v);
    s12.push_back(9 * u * 0.45 + (w - 0.3) * v);
  }
  for (int count = 0; count <= static_cast<int>(s1.size()); ++count) {
    std::vector<double> out(count + 1, -7);
    limatch_pvt::FitResidualsAvx(pattern, s1.data(), s2.data(), s12.data(), count, out.data());
    for (int i = 0; i < count; ++i)
      EXPECT_EQ(out[i], limatch_pvt::FitResidual(pattern, s1[i], s2[i], s12[i]))
          << count << " " << i;
    EXPECT_EQ(out[count], -7);
  }
  EXPECT_EQ(limatch_pvt::FitResidual(pattern, s1[1], s2[1], s12[1]), limatch_pvt::kNoFit);
  EXPECT_EQ(limatch_pvt::FitResidual(pattern, s1[2], s2[2], s12[2]), limatch_pvt::kNoFit);
  EXPECT_EQ(limatch_pvt::FitResidual(pattern, s1[3], s2[3], s12[3]), 0);
}

TEST(SuperResolution, SpanOfNPlusOneColumnsGivesEightNPlusOne) {
  const struct {
    int factor, filter;
  } cases[] = {{8, 0}, {4, 0}, {2, 0}, {8, 2}};
  for (const auto& c : cases) {
    LIRegion* src = LI(10, 10, 9, 9, [](int x, int y) { return Smooth(x, y); });
    RECT want = {0, 0, 1000, 1000};
    LIRegion* up = UpsampleSR(*src, c.factor, c.filter, want);
    ASSERT_NE(up, nullptr);
    // Without float tables every filter blends linearly: source 10..18.
    EXPECT_EQ(up->width, c.factor * 8 + 1) << c.factor;
    EXPECT_EQ(up->rect.left, 10 * c.factor);
    // Samples on source pixels are the source's.
    EXPECT_NEAR(up->Row(12 * c.factor)[2 * c.factor], Smooth(12, 12), 1e-6);
    EXPECT_NEAR(up->Row(10 * c.factor)[8 * c.factor], Smooth(18, 10), 1e-6);
    FreeLIRegion(up);
    FreeLIRegion(src);
  }
}

TEST(SuperResolution, RowsOnThePoolEqualOneThread) {
  float kernel[kTable4Size];
  for (int i = 0; i < kTable4Size; ++i) kernel[i] = (i % 16 == 5) ? 1.0f : 0.0f;
  const float* saved = TheUpsampleWeights.mitchellF;
  TheUpsampleWeights.mitchellF = kernel;  // any table will do: both runs read it
  LIRegion* src = LI(0, 0, 30, 30, [](int x, int y) { return Smooth(x, y); });
  RECT want = {13, 9, 170, 190};
  ParallelPool* pool = ThePool;
  ThePool = nullptr;
  LIRegion* one = UpsampleSR(*src, 8, 3, want);
  static ParallelPool* many = [] {
    auto* p = new ParallelPool;
    ParallelPool::Init(p, 8);
    return p;
  }();
  ThePool = many;
  LIRegion* par = UpsampleSR(*src, 8, 3, want);
  ThePool = pool;
  TheUpsampleWeights.mitchellF = saved;
  ASSERT_TRUE(one && par);
  ASSERT_EQ(one->width, par->width);
  ASSERT_EQ(one->height, par->height);
  for (int y = one->rect.top; y < one->rect.bottom; ++y)
    for (int x = 0; x < one->width; ++x) ASSERT_EQ(one->Row(y)[x], par->Row(y)[x]) << x << "," << y;
  FreeLIRegion(one);
  FreeLIRegion(par);
  FreeLIRegion(src);
}

}  // namespace
