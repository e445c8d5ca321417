// The pattern search core on synthetic frames: known shifts are found
// exactly, sub-pixel shifts closely, border winners are whole-pixel "jumped"
// results, and the channel conversions follow their table.
#include "tracker/patsearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/cpufeatures.h"
#include "tracker/coarsesearch.h"
#include "tracker/tests/synthframe8.h"

namespace {

using namespace synth8;

TEST(ExtractChannel, Table) {
  struct Case {
    int channel;
    uint8_t out[3];
  } cases[] = {
      {kChannelRGB, {10, 20, 31}},
      {kChannelRed, {10, 10, 10}},
      {kChannelGreen, {20, 20, 20}},
      {kChannelBlue, {31, 31, 31}},
      {kChannelLuma, {20, 20, 20}},
      {kChannelAlpha, {10, 20, 31}},
      {9, {10, 20, 31}},
  };
  for (const Case& c : cases) {
    ImageRegion8 r =
        Cut8(5, 7, 3, 2, [](double, double, uint8_t o[3]) { o[0] = 10, o[1] = 20, o[2] = 31; });
    ExtractChannel8(&r, c.channel);
    EXPECT_EQ(r.stride, 4);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.Row(8)[3 + i], c.out[i]) << "channel " << c.channel;
    for (int i = 9; i < 12; ++i) EXPECT_EQ(r.Row(8)[i], 0) << "padding stays zero";

    ImageRegion16* r16 = ReserveRegionBlock(nullptr, 0, 0, 1, 1, 4);
    uint16_t in16[4] = {10, 20, 31, 7};
    std::copy(in16, in16 + 4, r16->At(0, 0));
    ExtractChannel16(r16, c.channel);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r16->At(0, 0)[i], c.out[i]) << "channel " << c.channel;
    EXPECT_EQ(r16->At(0, 0)[3], 7);
    ReleaseImageRegion16(r16);
  }
}

TEST(SubPixelStep, ParabolaVertex) {
  struct Case {
    double sm, s0, sp, step;
  } cases[] = {{1, 0, 1, 0}, {2, 0, 1, 1.0 / 6}, {1, 0, 2, -1.0 / 6}, {0, 0, 0, 0}, {5, 1, 1, 0.5}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(SubPixelStep(c.sm, c.s0, c.sp), c.step);
}

// The 16-byte row sum equals the plain loop for every length and offset,
// including the worst case of 255 against 0 in every byte.
TEST(RowSAD8, SixteenByteFormEqualsPlainLoop) {
  std::vector<uint8_t> a(700), b(700);
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = Noise(static_cast<int>(i), 1, 0);
    b[i] = Noise(static_cast<int>(i), 2, 1);
  }
  for (int n : {0, 1, 3, 15, 16, 17, 31, 33, 63, 189, 603}) {
    for (int shift : {0, 1, 7}) {
      EXPECT_EQ(patsearch_pvt::RowSAD8Sse2(a.data() + shift, b.data(), n),
                patsearch_pvt::RowSAD8Plain(a.data() + shift, b.data(), n))
          << n << " " << shift;
    }
  }
  std::vector<uint8_t> hi(603, 255), lo(603, 0);
  EXPECT_EQ(patsearch_pvt::RowSAD8Sse2(hi.data(), lo.data(), 603), 603u * 255u);
}

// A pattern cut from noise at a known place in the search region.
TEST(MatchSAD8, FindsCutPlaceExactly) {
  struct Case {
    int dx, dy, code;
  } cases[] = {{5, 7, 1}, {1, 1, 1}, {0, 4, 2}, {4, 0, 2}, {9, 3, 2}, {3, 9, 2}};
  ImageRegion8 search = Cut8(20, 30, 21, 21, NoisePixel);  // candidates 0..9
  for (const Case& c : cases) {
    ImageRegion8 pattern = Cut8(20 + c.dx, 30 + c.dy, 11, 11, NoisePixel);
    SADMatch m = MatchSAD8(search, pattern);
    EXPECT_EQ(m.code, c.code) << c.dx << "," << c.dy;
    // Inside the table the parabola through the neighbours' scores moves
    // the exact whole-pixel winner by the noise's asymmetry, a few 1/1000 px.
    double tolerance = c.code == 1 ? 0.01 : 0;
    EXPECT_NEAR(m.dx, c.dx, tolerance);
    EXPECT_NEAR(m.dy, c.dy, tolerance);
    EXPECT_DOUBLE_EQ(m.merit, 0);
  }
}

TEST(MatchSAD8, NoiseDoesNotMoveTheMatch) {
  ImageRegion8 search = Cut8(0, 0, 31, 31, NoisePixel);
  ImageRegion8 pattern = Cut8(9, 12, 13, 13, [](double x, double y, uint8_t o[3]) {
    NoisePixel(x, y, o);
    for (int c = 0; c < 3; ++c)
      o[c] = static_cast<uint8_t>(std::clamp(o[c] + (Noise(int(y), int(x), 9) % 41) - 20, 0, 255));
  });
  SADMatch m = MatchSAD8(search, pattern);
  EXPECT_EQ(m.code, 1);
  EXPECT_NEAR(m.dx, 9, 0.5);
  EXPECT_NEAR(m.dy, 12, 0.5);
  EXPECT_GT(m.merit, 0);
  EXPECT_LT(m.merit, 0.05);
}

TEST(MatchSAD8, SizesWithoutCandidates) {
  ImageRegion8 pattern = Cut8(0, 0, 5, 5, NoisePixel);
  EXPECT_EQ(MatchSAD8(Cut8(0, 0, 5, 9, NoisePixel), pattern).code, 0);
  EXPECT_EQ(MatchSAD8(Cut8(0, 0, 9, 5, NoisePixel), pattern).code, 0);
  // One pixel wider and taller: a single candidate, on the border.
  SADMatch one = MatchSAD8(Cut8(0, 0, 6, 6, NoisePixel), pattern);
  EXPECT_EQ(one.code, 2);
  EXPECT_EQ(one.dx, 0);
}

// Over an area without any variation every offset ties: no match, whatever
// the pattern. One different pixel in the last row and column, which no
// candidate reads, makes it a search again, where every candidate has the
// largest difference and the first is kept.
TEST(MatchSAD8, FlatAreaIsNoMatchAndFullDifferenceIsOne) {
  auto flat = [](uint8_t v) {
    return [v](double, double, uint8_t o[3]) { o[0] = o[1] = o[2] = v; };
  };
  for (uint8_t v : {0, 255})
    EXPECT_EQ(MatchSAD8(Cut8(0, 0, 20, 20, flat(v)), Cut8(0, 0, 7, 7, flat(255))).code, 0);
  ImageRegion8 search = Cut8(0, 0, 20, 20, flat(0));
  search.Row(19)[3 * 19] = 1;
  SADMatch m = MatchSAD8(search, Cut8(0, 0, 7, 7, flat(255)));
  EXPECT_EQ(m.code, 2);
  EXPECT_EQ(m.dx, 0);
  EXPECT_EQ(m.dy, 0);
  EXPECT_DOUBLE_EQ(m.merit, 1);
}

// The reference pick: every candidate of a cw x ch table summed in full.
SADMatch PickFromFullTable(int cw, int ch, double divisor,
                           const std::function<double(int dx, int dy)>& sum) {
  std::vector<double> table(cw * ch);
  for (int dy = 0; dy < ch; ++dy)
    for (int dx = 0; dx < cw; ++dx) table[dy * cw + dx] = sum(dx, dy);
  return PickBestCandidate(table.data(), cw, ch, divisor);
}

void ExpectSameMatch(const SADMatch& got, const SADMatch& want, int seed) {
  EXPECT_EQ(got.code, want.code) << seed;
  EXPECT_EQ(got.dx, want.dx) << seed;
  EXPECT_EQ(got.dy, want.dy) << seed;
  EXPECT_EQ(got.merit, want.merit) << seed;
}

// The centre-first scan with abandoned sums picks what the full table does,
// and so does the grey regions' table a byte a pixel (a single-colour
// channel's regions; patterns narrower than 4 pixels go the three-byte way).
// Odd seeds tile the search with a small period, so the pattern cut from it
// matches exactly at several places and the row-major tie rule shows.
TEST(MatchSAD8, AbandonedSumsGiveTheFullTablesResult) {
  for (int seed = 0; seed < 16; ++seed) {
    const bool grey = seed >= 8;
    const int sw = 19 + 3 * (seed % 8) + (grey ? 12 : 0), sh = 17 + seed % 3;
    const int pw = grey ? 1 + 3 * (seed % 8) : 5 + seed, ph = grey ? 1 + (seed * 5) % 11 : 6 + seed % 4;
    const int period = seed % 2 ? 3 + seed % 3 : 1 << 20;
    auto levels = [=](int dx, int dy) {
      return [=](double x, double y, uint8_t o[3]) {
        int px = (int(x) + dx) % period, py = (int(y) + dy) % period;
        for (int c = 0; c < 3; ++c) o[c] = Noise(px + seed, py, grey ? 0 : c) & (seed == 15 ? 0xFF : 0xC0);
      };
    };
    ImageRegion8 search = Cut8(0, 0, sw, sh, levels(0, 0));
    ImageRegion8 pattern = Cut8(0, 0, pw, ph, levels(1, seed));
    SADMatch want = PickFromFullTable(sw - pw, sh - ph, 765.0 * pw * ph, [&](int dx, int dy) {
      double sum = 0;
      for (int y = 0; y < ph; ++y)
        for (int x = 0; x < 3 * pw; ++x)
          sum += std::abs(pattern.Row(y)[x] - search.Row(dy + y)[3 * dx + x]);
      return sum;
    });
    ExpectSameMatch(MatchSAD8(search, pattern), want, seed);
  }
}

// Copies of a noise patch every 10 px, grained by 2 levels at x 25 and by
// 3 elsewhere: the best is at 25 and the copies at 5 and 15 fit within a
// share of 0.6 of it (within 0.1 only the best). The preferred place takes
// the best's place only when the best lies further than hopPx from it and
// a copy fits alike within nearPx of it.
TEST(MatchSAD8, APreferredPlaceTakesALookAlikeOnlyWhenTheBestHopped) {
  const ImageRegion8 pattern = Cut8(0, 3, 9, 9, NoisePixel);
  const ImageRegion8 search = Cut8(0, 0, 41, 15, [](double x, double y, uint8_t o[3]) {
    const int copy = (static_cast<int>(x) + 5) / 10 - 1, amplitude = copy == 2 ? 2 : 3;
    NoisePixel(static_cast<int>(x) % 10 + (static_cast<int>(x) % 10 < 5 ? 10 : 0) - 5, y, o);
    for (int c = 0; c < 3; ++c) {
      const int grain =
          static_cast<int>(Noise(int(x), int(y), 7 + c) % (2 * amplitude + 1)) - amplitude;
      o[c] = static_cast<uint8_t>(std::clamp(o[c] + grain, 0, 255));
    }
  });
  ASSERT_NEAR(MatchSAD8(search, pattern).dx, 25, 0.5);
  const struct {
    double atX, hopPx, alike, dx;  // nearPx stays 3
  } cases[] = {
      {15, 6, 0.6, 15},    // the best 10 px off: the look-alike at `at`
      {18, 6, 0.6, 15},    // one 3 px from `at` still near
      {18.5, 6, 0.6, 25},  // 3.5 px is not
      {15, 12, 0.6, 25},   // the best within hopPx stands
      {15, 6, 0.1, 25},    // no place fits alike
  };
  for (const auto& c : cases) {
    Preference prefer;
    prefer.on = true;
    prefer.at[0] = c.atX;
    prefer.at[1] = 3;
    prefer.hopPx = c.hopPx;
    prefer.alike = c.alike;
    const SADMatch m = MatchSAD8(search, pattern, prefer);
    EXPECT_EQ(m.code, 1) << c.atX << " " << c.hopPx << " " << c.alike;
    EXPECT_NEAR(m.dx, c.dx, 0.5) << c.atX << " " << c.hopPx << " " << c.alike;
    EXPECT_NEAR(m.dy, 3, 0.5);
  }
}

// A 16-bit search whose sums pass 2^32: 201 x 201 pixels x 3 x 65535.
TEST(MatchSAD16, SumsAreSixtyFourBit) {
  const int n = 201;
  ImageRegion16* search = ReserveRegionBlock(nullptr, 0, 0, n + 3, n + 3, n + 3);
  ImageRegion16* pattern = ReserveRegionBlock(nullptr, 0, 0, n, n, n + 3);
  for (int y = 0; y < n + 3; ++y)
    for (int x = 0; x < n + 3; ++x) std::fill(search->At(x, y), search->At(x, y) + 4, 0);
  search->At(n + 2, n + 2)[1] = 1;  // read by no candidate; a flat area would be no match
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) std::fill(pattern->At(x, y), pattern->At(x, y) + 4, 65535);
  // Every candidate has the largest difference; a 32-bit sum would wrap.
  SADMatch m = MatchSAD16(*search, *pattern);
  EXPECT_EQ(m.code, 2);
  EXPECT_DOUBLE_EQ(m.merit, 1);
  ReleaseImageRegion16(search);
  ReleaseImageRegion16(pattern);
}

// Copies of a noise patch every 10 px across, the one at 25 grained least;
// the preferred place far from the table's centre, where the scan starts,
// so that the places near it were abandoned there and are summed again
// against the choice's limit. The vector path and the plain one choose as
// the full table does.
TEST(MatchSAD16, APreferredPlaceIsChosenAsFromTheFullTable) {
  const int sw = 41, sh = 15, pw = 9, ph = 9, cw = sw - pw, ch = sh - ph;
  auto patch = [](int x, int y, int c) { return 250 * Noise(x, y + 3, c); };
  ImageRegion16* search = ReserveRegionBlock(nullptr, 0, 0, sw, sh, sw);
  ImageRegion16* pattern = ReserveRegionBlock(nullptr, 0, 0, pw, ph, pw);
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) {
      const int copy = (x + 5) / 10 - 1, amplitude = copy == 2 ? 200 : 300;
      for (int c = 0; c < 3; ++c) {
        const int grain =
            static_cast<int>(Noise(x, y, 7 + c)) * (2 * amplitude + 1) / 256 - amplitude;
        search->At(x, y)[c] =
            static_cast<uint16_t>(std::clamp(patch((x + 5) % 10, y - 3, c) + grain, 0, 65535));
      }
      search->At(x, y)[3] = 0;
    }
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) {
      for (int c = 0; c < 3; ++c) pattern->At(x, y)[c] = static_cast<uint16_t>(patch(x, y, c));
      pattern->At(x, y)[3] = 0;
    }
  std::vector<double> table(cw * ch);
  for (int dy = 0; dy < ch; ++dy)
    for (int dx = 0; dx < cw; ++dx) {
      double sum = 0;
      for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x)
          for (int c = 0; c < 3; ++c)
            sum += std::abs(pattern->At(x, y)[c] - search->At(dx + x, dy + y)[c]);
      table[dy * cw + dx] = sum;
    }
  const struct {
    double atX, alike;
    int dx;
  } cases[] = {
      {5, 0.6, 5},     // the copy at `at` fits alike (within 0.55 of the best)
      {5, 0.05, 25},   // nothing does
      {7.5, 0.6, 5},   // 2.5 px from `at` still near
      {1.5, 0.6, 25},  // 3.5 px is not
      {15, 0.7, 15},   // the copy by the centre (within 0.64)
  };
  const uint16_t features = ProcessorFeatures();
  for (const auto& c : cases) {
    Preference prefer;
    prefer.on = true;
    prefer.at[0] = c.atX;
    prefer.at[1] = 3;
    prefer.alike = c.alike;
    const SADMatch want = PickBestCandidate(table.data(), cw, ch, 196605.0 * pw * ph, prefer);
    EXPECT_NEAR(want.dx, c.dx, 0.5) << c.atX << " " << c.alike;
    for (const uint16_t form : {features, uint16_t(features & ~PF_AVX2)}) {
      ProcessorFeatures() = form;
      ExpectSameMatch(MatchSAD16(*search, *pattern, nullptr, prefer), want, form);
    }
    ProcessorFeatures() = features;
  }
  ReleaseImageRegion16(search);
  ReleaseImageRegion16(pattern);
}

// The fourth sample, which no metric reads, does not make an area vary.
TEST(MatchSAD16, FlatAreaIsNoMatchWhateverItsFourthSample) {
  ImageRegion16* search = ReserveRegionBlock(nullptr, 4, 6, 12, 12, 12);
  ImageRegion16* pattern = ReserveRegionBlock(nullptr, 4, 6, 5, 5, 8);
  for (int y = 6; y < 18; ++y)
    for (int x = 4; x < 16; ++x) {
      uint16_t* p = search->At(x, y);
      p[0] = p[1] = p[2] = 300;
      p[3] = static_cast<uint16_t>(x * y);
      if (y < 11 && x < 9)
        std::fill(pattern->At(x, y), pattern->At(x, y) + 4, static_cast<uint16_t>(x + y));
    }
  EXPECT_EQ(MatchSAD16(*search, *pattern).code, 0);
  search->At(15, 17)[2] = 301;
  EXPECT_NE(MatchSAD16(*search, *pattern).code, 0);
  ReleaseImageRegion16(search);
  ReleaseImageRegion16(pattern);
}

TEST(MatchSAD16, FindsShiftedNoiseAndIgnoresFourthSample) {
  ImageRegion16* search = ReserveRegionBlock(nullptr, 10, 20, 25, 25, 28);
  ImageRegion16* pattern = ReserveRegionBlock(nullptr, 16, 23, 9, 9, 12);
  for (int y = 20; y < 45; ++y)
    for (int x = 10; x < 35; ++x)
      for (int c = 0; c < 4; ++c) search->At(x, y)[c] = static_cast<uint16_t>(Noise(x, y, c) * 257);
  for (int y = 23; y < 32; ++y)
    for (int x = 16; x < 25; ++x) {
      std::copy(search->At(x, y), search->At(x, y) + 4, pattern->At(x, y));
      pattern->At(x, y)[3] = 0;
    }
  SADMatch m = MatchSAD16(*search, *pattern);
  EXPECT_EQ(m.code, 1);
  EXPECT_NEAR(m.dx, 6, 0.02);
  EXPECT_NEAR(m.dy, 3, 0.02);
  EXPECT_DOUBLE_EQ(m.merit, 0);
  ReleaseImageRegion16(search);
  ReleaseImageRegion16(pattern);
}

// Abandoning sums that reached the best changes nothing: the result equals
// the pick from the full table, ties and sub-pixel step included.
TEST(MatchSAD16, AbandonedSumsGiveTheFullTablesResult) {
  for (int seed = 0; seed < 6; ++seed) {
    const int sw = 19 + seed, sh = 17 + seed % 3, pw = 7 + seed % 2, ph = 6;
    ImageRegion16* search = ReserveRegionBlock(nullptr, 0, 0, sw, sh, sw + 1);
    ImageRegion16* pattern = ReserveRegionBlock(nullptr, 0, 0, pw, ph, pw + 1);
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x)
        for (int c = 0; c < 4; ++c)  // coarse levels, so equal sums occur
          search->At(x, y)[c] = static_cast<uint16_t>((Noise(x + seed, y, c) & 0xC0) * 257);
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw; ++x)
        for (int c = 0; c < 4; ++c)
          pattern->At(x, y)[c] = static_cast<uint16_t>((Noise(x, y + seed, c) & 0xC0) * 257);
    SADMatch want = PickFromFullTable(sw - pw, sh - ph, 196605.0 * pw * ph, [&](int dx, int dy) {
      double sum = 0;
      for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x)
          for (int c = 0; c < 3; ++c)
            sum += std::abs(pattern->At(x, y)[c] - search->At(dx + x, dy + y)[c]);
      return sum;
    });
    ExpectSameMatch(MatchSAD16(*search, *pattern), want, seed);
    // The pattern packed once beforehand, and a packing of another size,
    // which is not used.
    PackedPattern16 packed, other;
    PackPattern16(*pattern, &packed);
    ExpectSameMatch(MatchSAD16(*search, *pattern, &packed), want, seed);
    ImageRegion16* wider = ReserveRegionBlock(nullptr, 0, 0, pw + 1, ph, pw + 1);
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw + 1; ++x) std::fill(wider->At(x, y), wider->At(x, y) + 4, 0);
    PackPattern16(*wider, &other);
    ExpectSameMatch(MatchSAD16(*search, *pattern, &other), want, seed);
    ReleaseImageRegion16(wider);
    ReleaseImageRegion16(search);
    ReleaseImageRegion16(pattern);
  }
}

// Whole-pixel motion of noise: the reference point's fraction (0.25, 0.5)
// is kept and the shift found to the parabola's few 1/1000 px.
TEST(CoarseSearch, IntegerShiftsAreExact) {
  struct Case {
    double sx, sy;
  } cases[] = {{0, 0}, {3, -2}, {-4, 1}, {2, 5}};
  for (const Case& c : cases) {
    MovingFrames f;
    f.step[0] = c.sx;
    f.step[1] = c.sy;
    CoarsePatternSlot slot;
    CoarseRequest r = Request(f, 1, 40.25, 37.5, 6, 8);
    double pos[2], merit = -1;
    ASSERT_EQ(CoarseSearch(f.Source(), r, &slot, pos, &merit), 1) << c.sx << "," << c.sy;
    EXPECT_NEAR(NormToPixel(pos[0], f.width), 40.25 + c.sx, 0.01);
    EXPECT_NEAR(NormToPixel(pos[1], f.height), 37.5 + c.sy, 0.01);
    EXPECT_DOUBLE_EQ(merit, 0);
  }
}

// Sub-pixel motion of a smooth picture, frame after frame.
TEST(CoarseSearch, SubPixelShiftsOfSmoothPicture) {
  MovingFrames f;
  f.smooth = true;
  f.step[0] = 0.37;
  f.step[1] = -0.21;
  CoarsePatternSlot slot;
  std::vector<double> errors;
  for (int frame = 1; frame < 30; ++frame) {
    CoarseRequest r = Request(f, frame, 46, 44, 10, 16);
    double pos[2], merit;
    ASSERT_EQ(CoarseSearch(f.Source(), r, &slot, pos, &merit), 1) << frame;
    double ex = NormToPixel(pos[0], f.width) - (46 + frame * f.step[0]);
    double ey = NormToPixel(pos[1], f.height) - (44 + frame * f.step[1]);
    errors.push_back(std::hypot(ex, ey));
  }
  std::sort(errors.begin(), errors.end());
  EXPECT_LE(errors[errors.size() / 2], 0.1);
  EXPECT_LE(errors.back(), 0.35);
}

TEST(CoarseSearch, PatternCacheIsReusedAndFailedFetchRetries) {
  MovingFrames f;
  f.step[0] = 1;
  CoarsePatternSlot slot;
  double pos[2], merit;
  CoarseRequest r = Request(f, 1, 40, 40, 5, 6);
  ASSERT_EQ(CoarseSearch(f.Source(), r, &slot, pos, &merit), 1);
  EXPECT_EQ(f.fetches, 2);
  r.frame = 2;
  ASSERT_EQ(CoarseSearch(f.Source(), r, &slot, pos, &merit), 1);
  EXPECT_EQ(f.fetches, 3) << "the pattern comes from the slot";
  r.channel = kChannelLuma;
  ASSERT_EQ(CoarseSearch(f.Source(), r, &slot, pos, &merit), 1);
  EXPECT_EQ(f.fetches, 5) << "another channel fetches the pattern again";

  f.failFrame = 0;
  r.channel = kChannelGreen;
  pos[0] = pos[1] = 7;
  EXPECT_EQ(CoarseSearch(f.Source(), r, &slot, pos, &merit), 0);
  EXPECT_EQ(pos[0], 7) << "failures leave the outputs untouched";
  EXPECT_FALSE(slot.valid);
  EXPECT_EQ(slot.channel, kChannelGreen);
  f.failFrame = -1;
  int before = f.fetches;
  ASSERT_EQ(CoarseSearch(f.Source(), r, &slot, pos, &merit), 1);
  EXPECT_EQ(f.fetches, before + 2) << "an empty slot fetches again";
}

TEST(CoarseSearch, GeometryFailuresAndTheOneColumnSearch) {
  MovingFrames f;
  double pos[2], merit;
  // Pattern leaving the frame on the left, right and top.
  for (double rx : {3.0, 92.0}) {
    CoarseRequest r = Request(f, 1, rx, 40, 5, 6);
    EXPECT_EQ(CoarseSearch(f.Source(), r, nullptr, pos, &merit), 0) << rx;
  }
  EXPECT_EQ(CoarseSearch(f.Source(), Request(f, 1, 40, 2, 5, 6), nullptr, pos, &merit), 0);
  // No search margin: the area is only as wide as the pattern.
  EXPECT_EQ(CoarseSearch(f.Source(), Request(f, 1, 40, 40, 5, 0), nullptr, pos, &merit), 0);
  // A search one pixel wider than the pattern: one candidate, code 2.
  CoarseRequest r = Request(f, 1, 40, 40, 5, 0);
  r.searchHalf[0] = r.searchHalf[1] = 0;
  CoarseGeometry g;
  r.searchHalf[0] = 2.0 * 0.5 / f.width;
  r.searchHalf[1] = 2.0 * 0.5 / f.height;
  ASSERT_TRUE(PlanCoarseSearch(r, &g));
  EXPECT_EQ(g.search.right - g.search.left, 12);
  EXPECT_EQ(CoarseSearch(f.Source(), r, nullptr, pos, &merit), 2);
}

}  // namespace

namespace {

TEST(BlockSAD8, SixteenByteFormEqualsPlainLoop) {
  std::vector<uint8_t> a(64 * 30), b(80 * 30);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i * 2654435761u >> 11);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 40503u >> 3);
  for (int n : {1, 15, 16, 33, 63})
    EXPECT_EQ(patsearch_pvt::BlockSAD8Sse2(a.data(), 64, b.data() + 5, 80, n, 21),
              patsearch_pvt::BlockSAD8Plain(a.data(), 64, b.data() + 5, 80, n, 21))
        << n;
}

TEST(BlockSAD8, ThirtyTwoByteFormEqualsPlainLoop) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  std::vector<uint8_t> a(160 * 30), b(200 * 30);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i * 2654435761u >> 11);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 40503u >> 3);
  for (int n : {1, 31, 32, 33, 48, 63, 64, 65, 150})
    for (int rows : {1, 2, 4, 21})
      EXPECT_EQ(patsearch_pvt::BlockSAD8Avx2(a.data() + 3, 160, b.data() + 5, 200, n, rows),
                patsearch_pvt::BlockSAD8Plain(a.data() + 3, 160, b.data() + 5, 200, n, rows))
          << n << " x " << rows;
  std::vector<uint8_t> hi(255 * 4, 255), lo(255 * 4, 0);
  EXPECT_EQ(patsearch_pvt::BlockSAD8Avx2(hi.data(), 255, lo.data(), 255, 255, 4), 4u * 255 * 255);
}

TEST(ScanRing8, ThirtyTwoByteFormFindsThePlainLoopsBest) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  // A search area whose texture repeats every 4 pixels across and 3 down,
  // so that equal sums lie at many candidates, and one without repeats.
  const int sStride = 3 * 48, rows = 21;
  for (bool repeating : {true, false}) {
    std::vector<uint8_t> b(sStride * 48);
    for (size_t i = 0; i < b.size(); ++i) {
      const size_t x = i % sStride, y = i / sStride;
      b[i] = repeating ? static_cast<uint8_t>((x % 12) * 19 + (y % 3) * 71) : static_cast<uint8_t>(i * 2654435761u >> 13);
    }
    for (int n : {15, 33, 48, 63, 64, 66, 96}) {
      const int pw = (n + 2) / 3, cw = 48 - pw, ch = 48 - rows;
      std::vector<uint8_t> a(3 * 40 * rows);
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < n; ++x) a[3 * 40 * y + x] = b[(y + 5) * sStride + 3 * 7 + x] ^ (x % 5 == 0 ? 1 : 0);
      // Candidates from the last row-major index to the first: every tie
      // must still go to the lower index.
      std::vector<patsearch_pvt::RingCandidate> order;
      for (int i = cw * ch - 1; i >= 0; --i) order.push_back({i, i % cw, i / cw});
      for (uint64_t start : {~uint64_t(0), uint64_t(4000)}) {
        uint64_t bestPlain = start, bestAvx = start;
        int atPlain = 1 << 20, atAvx = 1 << 20;
        patsearch_pvt::ScanRing8Plain(order.data(), static_cast<int>(order.size()), a.data(), 3 * 40, b.data(),
                                      sStride, n, rows, &bestPlain, &atPlain);
        patsearch_pvt::ScanRing8Avx2(order.data(), static_cast<int>(order.size()), a.data(), 3 * 40, b.data(),
                                     sStride, n, rows, &bestAvx, &atAvx);
        EXPECT_EQ(bestAvx, bestPlain) << n << " bytes, repeating " << repeating;
        EXPECT_EQ(atAvx, atPlain) << n << " bytes, repeating " << repeating;
        if (start == ~uint64_t(0)) {
          // The plain loop's best is the full table's.
          uint64_t least = ~uint64_t(0);
          int leastAt = -1;
          for (int i = 0; i < cw * ch; ++i) {
            uint64_t s = patsearch_pvt::BlockSAD8Plain(a.data(), 3 * 40, b.data() + (i / cw) * sStride + 3 * (i % cw),
                                                       sStride, n, rows);
            if (s < least) least = s, leastAt = i;
          }
          EXPECT_EQ(bestPlain, least) << n;
          EXPECT_EQ(atPlain, leastAt) << n;
        }
      }
    }
  }
}

// Rows shorter than a step, whole steps, steps and a tail; grey, and with
// one byte off at every place in turn.
TEST(GreyRow8, ThirtyTwoByteFormEqualsPlainLoop) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  for (int pixels : {0, 1, 15, 16, 17, 32, 53}) {
    std::vector<uint8_t> grey(3 * static_cast<size_t>(pixels));
    for (int x = 0; x < pixels; ++x) grey[3 * x] = grey[3 * x + 1] = grey[3 * x + 2] = static_cast<uint8_t>(x * 37 + 5);
    for (int off = -1; off < 3 * pixels; ++off) {
      std::vector<uint8_t> rgb = grey;
      if (off >= 0) rgb[off] ^= 1;
      std::vector<uint8_t> plain(pixels + 1, 7), avx2(pixels + 1, 7);
      const bool isGrey = patsearch_pvt::GreyRow8Plain(rgb.data(), pixels, plain.data());
      ASSERT_EQ(patsearch_pvt::GreyRow8Avx2(rgb.data(), pixels, avx2.data()), isGrey) << pixels << " pixels, off at " << off;
      ASSERT_EQ(isGrey, off < 0) << off;
      if (isGrey) {
        for (int x = 0; x <= pixels; ++x) ASSERT_EQ(avx2[x], plain[x]) << pixels << " pixels, pixel " << x;
      }
    }
  }
}

// Rows of 4 to 64 bytes, each with and without a last n % 4; tables whose
// width is and is not a multiple of eight; an odd and an even row count;
// bytes 0 and 255 side by side (the largest sums a lane holds).
TEST(TableGrey8, ThirtyTwoByteFormEqualsPlainLoop) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  for (int n : {1, 4, 5, 7, 21, 32, 33, 63, 64})
    for (int rows : {1, 2, 21})
      for (int cw : {1, 8, 13}) {
        const int ch = 5, bStride = cw + n - 1, aStride = n + 3;
        std::vector<uint8_t> a(static_cast<size_t>(aStride) * rows), b(static_cast<size_t>(bStride) * (ch + rows - 1) + 32);
        for (size_t i = 0; i < a.size(); ++i) a[i] = i % 7 == 0 ? 255 : static_cast<uint8_t>(i * 2654435761u >> 11);
        for (size_t i = 0; i + 32 < b.size(); ++i) b[i] = i % 5 == 0 ? 0 : static_cast<uint8_t>(i * 40503u >> 3);
        const int stride = (cw + 7) & ~7;
        std::vector<uint32_t> plain(static_cast<size_t>(stride) * ch, 9), avx2(plain.size(), 7);
        patsearch_pvt::TableGrey8Plain(a.data(), aStride, b.data(), bStride, n, rows, cw, ch, plain.data());
        patsearch_pvt::TableGrey8Avx2(a.data(), aStride, b.data(), bStride, n, rows, cw, ch, avx2.data());
        for (int y = 0; y < ch; ++y)
          for (int x = 0; x < cw; ++x) {
            const size_t i = static_cast<size_t>(y) * stride + x;
            ASSERT_EQ(avx2[i], plain[i]) << n << " bytes, " << rows << " rows, candidate " << x << ", " << y;
            ASSERT_EQ(plain[i], patsearch_pvt::BlockSAD8Plain(a.data(), aStride, b.data() + y * bStride + x,
                                                              bStride, n, rows));
          }
      }
}

// A part of a region's table, from its packed bytes or (a colour region,
// which packs to nothing) from the region itself, holds the whole table's
// sums of its candidates: parts at every corner, up to the last candidate,
// whose reads pass the last row's end.
TEST(SADTable8, APartHoldsTheWholeTablesSums) {
  const struct {
    bool grey;
    int pw, ph;
  } shapes[] = {{true, 21, 21}, {true, 7, 5}, {false, 21, 21}, {true, 3, 4}};
  for (const auto& c : shapes) {
    const ImageRegion8 area = Cut8(3, 2, 60, 47, [&](double x, double y, uint8_t o[3]) {
      NoisePixel(x, y, o);
      if (c.grey) o[1] = o[2] = o[0];
    });
    const ImageRegion8 pattern = Cut8(10, 9, c.pw, c.ph, [&](double x, double y, uint8_t o[3]) {
      NoisePixel(x + 17, y + 5, o);
      if (c.grey) o[1] = o[2] = o[0];
    });
    GreyPack8 packed;
    PackGreyRegion8(area, &packed);
    if (!c.grey) {
      EXPECT_TRUE(packed.bytes.empty());
    }
    std::vector<double> whole, part;
    SADTable8(area, pattern, &whole);
    const int cw = area.Width() - c.pw, ch = area.Height() - c.ph;
    ASSERT_EQ(whole.size(), static_cast<size_t>(cw) * ch);
    const int parts[][4] = {{0, 0, cw, ch}, {2, 1, cw - 2, ch - 1}, {0, 0, 9, 5}, {cw - 13, ch - 3, 13, 3}, {5, 7, 1, 1}};
    for (const auto& r : parts) {
      SADTable8(area, packed, pattern, r[0], r[1], r[2], r[3], &part);
      ASSERT_EQ(part.size(), static_cast<size_t>(r[2]) * r[3]);
      for (int y = 0; y < r[3]; ++y)
        for (int x = 0; x < r[2]; ++x) {
          const double sum = whole[static_cast<size_t>(y + r[1]) * cw + x + r[0]];
          ASSERT_EQ(part[static_cast<size_t>(y) * r[2] + x], sum) << c.pw << " x " << c.ph << " at " << x << ", " << y;
          ASSERT_EQ(sum, double(CandidateSAD8(area, pattern, x + r[0], y + r[1])));
        }
    }
  }
}

TEST(PackRGB16, ThirtyTwoByteFormEqualsPlainLoop) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  std::vector<uint16_t> v(4 * 85);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
  for (int n : {0, 1, 3, 4, 5, 8, 21, 85}) {
    // Four samples of room, then sentinels neither form may reach.
    const size_t size = 3 * static_cast<size_t>(n) + 4 + 4;
    std::vector<uint16_t> plain(size, 7), avx2(size, 7);
    patsearch_pvt::PackRGB16Plain(v.data(), n, plain.data());
    patsearch_pvt::PackRGB16Avx2(v.data(), n, avx2.data());
    for (int i = 0; i < 3 * n; ++i) {
      ASSERT_EQ(avx2[i], plain[i]) << n << " pixels, sample " << i;
      ASSERT_EQ(plain[i], v[4 * (i / 3) + i % 3]) << i;
    }
    for (size_t i = size - 4; i < size; ++i) EXPECT_EQ(avx2[i], 7) << n << " pixels";
  }
}

// The vector forms of the packed scan this processor has: the 32-byte
// one, and the 64-byte one.
struct PackedScan {
  const char* name;
  decltype(&patsearch_pvt::ScanPacked16Avx2) scan;
};
std::vector<PackedScan> PackedScans() {
  std::vector<PackedScan> forms;
  if (__builtin_cpu_supports("avx2")) forms.push_back({"32-byte", patsearch_pvt::ScanPacked16Avx2});
  if (ProcessorFeatures() & PF_AVX512)
    forms.push_back({"64-byte", patsearch_pvt::ScanPacked16Avx512});
  return forms;
}

TEST(ScanPacked16, VectorFormsFindThePlainLoopsBest) {
  if (PackedScans().empty()) GTEST_SKIP() << "no AVX2";
  for (const PackedScan& form : PackedScans()) {
    SCOPED_TRACE(form.name);
    // Packed search rows of 40 pixels, repeating every 4 pixels across and
    // 3 down (many equal sums) or not at all; fifteen samples of room.
    const int sStride = 3 * 40, sRows = 30;
    for (bool repeating : {true, false}) {
      std::vector<uint16_t> b(sStride * sRows + 15);
      for (size_t i = 0; i < b.size(); ++i) {
        const size_t x = i % sStride, y = i / sStride;
        b[i] = repeating ? static_cast<uint16_t>((x % 12) * 4999 + (y % 3) * 17000)
                         : static_cast<uint16_t>(i * 2654435761u >> 9);
      }
      // A lift of the pattern gives the best a bound near its sum.
      for (int samples : {15, 16, 17, 32, 33, 63, 81, 99})
        for (int rows : {1, 5, 9})
          for (int lift : {0, 700}) {
            const int pw = samples / 3, cw = 40 - pw, ch = sRows - rows, aStride = 100;
            std::vector<uint16_t> a(aStride * rows + 15);
            for (int y = 0; y < rows; ++y)
              for (int x = 0; x < samples; ++x)
                a[aStride * y + x] = static_cast<uint16_t>(
                    (b[(y + 3) * sStride + 3 * 5 + x] ^ (x % 5 == 0 ? 1 : 0)) + lift);
            // From the last row-major index to the first: every tie must still
            // go to the lower index.
            std::vector<patsearch_pvt::RingCandidate> order;
            for (int i = cw * ch - 1; i >= 0; --i) order.push_back({i, i % cw, i / cw});
            for (uint64_t start : {~uint64_t(0), uint64_t(9000)}) {
              uint64_t bestPlain = start, bestAvx = start;
              int atPlain = 1 << 20, atAvx = 1 << 20;
              // The sums kept of the candidates summed in full; 7 marks the others.
              std::vector<uint64_t> fullPlain(cw * ch, 7), fullAvx(cw * ch, 7);
              patsearch_pvt::ScanPacked16Plain(order.data(), static_cast<int>(order.size()),
                                               a.data(), aStride, b.data(), sStride, samples, rows,
                                               &bestPlain, &atPlain, fullPlain.data());
              form.scan(order.data(), static_cast<int>(order.size()), a.data(), aStride, b.data(),
                        sStride, samples, rows, &bestAvx, &atAvx, fullAvx.data(), nullptr);
              EXPECT_EQ(bestAvx, bestPlain)
                  << samples << " x " << rows << ", repeating " << repeating;
              EXPECT_EQ(atAvx, atPlain) << samples << " x " << rows << ", repeating " << repeating;
              EXPECT_EQ(fullAvx, fullPlain)
                  << samples << " x " << rows << ", repeating " << repeating;
              uint64_t least = ~uint64_t(0);
              int leastAt = -1, kept = 0;
              for (int i = 0; i < cw * ch; ++i) {
                const uint64_t s = patsearch_pvt::BlockSADPacked16Plain(
                    a.data(), aStride, b.data() + (i / cw) * sStride + 3 * (i % cw), sStride,
                    samples, rows);
                if (s < least) least = s, leastAt = i;
                if (fullPlain[i] == 7) continue;
                ++kept;
                EXPECT_EQ(fullPlain[i], s) << samples << " x " << rows << " at " << i;
              }
              // With the block bound the best stays the same in both forms.
              patsearch_pvt::BlockBound16 bound;
              patsearch_pvt::FormBlockBound16(a.data(), aStride, samples, rows, b.data(), sStride,
                                              sStride, sRows, &bound);
              EXPECT_EQ(bound.blocks, samples / 15);
              if (bound.blocks > 0) {
                uint64_t bestBound[2] = {start, start};
                int atBound[2] = {1 << 20, 1 << 20};
                std::vector<uint64_t> fullBound[2] = {std::vector<uint64_t>(cw * ch, 7),
                                                      std::vector<uint64_t>(cw * ch, 7)};
                patsearch_pvt::ScanPacked16Plain(order.data(), static_cast<int>(order.size()),
                                                 a.data(), aStride, b.data(), sStride, samples,
                                                 rows, &bestBound[0], &atBound[0],
                                                 fullBound[0].data(), &bound);
                form.scan(order.data(), static_cast<int>(order.size()), a.data(), aStride, b.data(),
                          sStride, samples, rows, &bestBound[1], &atBound[1], fullBound[1].data(),
                          &bound);
                for (int k = 0; k < 2; ++k) {
                  EXPECT_EQ(bestBound[k], bestPlain) << k << ": " << samples << " x " << rows;
                  EXPECT_EQ(atBound[k], atPlain) << k << ": " << samples << " x " << rows;
                }
                EXPECT_EQ(fullBound[1], fullBound[0]) << samples << " x " << rows;
              }
              if (start != ~uint64_t(0)) continue;
              // The first candidate scanned from no limit is summed in full.
              EXPECT_GT(kept, 0);
              // The plain loop's best is the full table's, and its sum is kept.
              EXPECT_EQ(bestPlain, least) << samples << " x " << rows;
              EXPECT_EQ(atPlain, leastAt) << samples << " x " << rows;
              EXPECT_EQ(fullPlain[leastAt], least) << samples << " x " << rows;
            }
          }
    }
  }
}

TEST(BlockSAD16, ThirtyTwoByteFormEqualsPlainLoop) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  // Strides in pixels; the rows start at odd pixels of both buffers.
  const int aStride = 181, bStride = 203, rows = 9;
  std::vector<uint16_t> a(4 * aStride * rows), b(4 * bStride * rows);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint16_t>((i + 17) * 40503u);
  for (int n : {0, 1, 2, 3, 4, 5, 7, 85, 169})
    for (int r : {1, 3, 4, 9})
      EXPECT_EQ(patsearch_pvt::BlockSAD16Avx2(a.data() + 4, aStride, b.data() + 12, bStride, n, r),
                patsearch_pvt::BlockSAD16Plain(a.data() + 4, aStride, b.data() + 12, bStride, n, r))
          << n << " x " << r;
  // The fourth sample never counts; the largest differences over many rows
  // do not wrap.
  std::vector<uint16_t> hi(4 * 170 * 64, 65535), lo(4 * 170 * 64, 0);
  for (size_t i = 3; i < lo.size(); i += 4) lo[i] = 65535, hi[i] = 0;
  EXPECT_EQ(patsearch_pvt::BlockSAD16Avx2(hi.data(), 170, lo.data(), 170, 170, 64),
            64ull * 170 * 3 * 65535);
}

TEST(RowSAD16, SixteenByteFormEqualsPlainLoop) {
  // a holds the widest shift past the longest row.
  std::vector<uint16_t> a(4 * (300 + 3)), b(4 * 300);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint16_t>((i + 17) * 40503u);
  for (int n : {0, 1, 2, 3, 7, 81, 161, 299})
    for (int shift : {0, 1, 3}) {
      uint64_t plain = patsearch_pvt::RowSAD16Plain(a.data() + 4 * shift, b.data(), n);
      EXPECT_EQ(patsearch_pvt::RowSAD16Sse2(a.data() + 4 * shift, b.data(), n), plain) << n;
      if (__builtin_cpu_supports("avx2")) {
        EXPECT_EQ(patsearch_pvt::RowSAD16Avx2(a.data() + 4 * shift, b.data(), n), plain) << n;
      }
    }
  // The fourth sample never counts; the largest differences do not wrap.
  std::vector<uint16_t> hi(4 * 161, 65535), lo(4 * 161, 0);
  for (size_t i = 3; i < lo.size(); i += 4) lo[i] = 65535, hi[i] = 0;
  EXPECT_EQ(patsearch_pvt::RowSAD16Sse2(hi.data(), lo.data(), 161), 161ull * 3 * 65535);
  if (__builtin_cpu_supports("avx2")) {
    EXPECT_EQ(patsearch_pvt::RowSAD16Avx2(hi.data(), lo.data(), 161), 161ull * 3 * 65535);
  }
}

TEST(MirrorSAD16, ThirtyTwoByteFormEqualsPlainLoop) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  // One image read forwards from near its top-left and backwards from near
  // its bottom-right, rows going up, the way the symmetric search reads it.
  const int stride = 97, height = 12;
  std::vector<uint16_t> img(4 * stride * height);
  for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
  const uint16_t* a = img.data() + 4 * (stride + 2);
  const uint16_t* b = img.data() + 4 * ((height - 1) * stride + 90);
  for (int n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 31, 85})
    for (int r : {1, 2, 5})
      EXPECT_EQ(patsearch_pvt::MirrorSAD16Avx2(a, stride, b, -stride, n, r),
                patsearch_pvt::MirrorSAD16Plain(a, stride, b, -stride, n, r))
          << n << " x " << r;
  // Pixel i meets mirror pixel -i; the fourth sample never counts and the
  // largest differences over many rows do not wrap.
  const int w = 171, rows = 40;
  std::vector<uint16_t> hi(4 * w * rows, 65535), lo(4 * w * rows, 0);
  for (size_t i = 3; i < lo.size(); i += 4) lo[i] = 65535, hi[i] = 0;
  const uint64_t all = static_cast<uint64_t>(rows) * w * 3 * 65535;
  EXPECT_EQ(patsearch_pvt::MirrorSAD16Avx2(hi.data(), w, lo.data() + 4 * (w - 1), w, w, rows), all);
  EXPECT_EQ(patsearch_pvt::MirrorSAD16Plain(hi.data(), w, lo.data() + 4 * (w - 1), w, w, rows), all);
  lo[4 * (w - 1)] = 65535;  // the mirror of hi's first red sample
  EXPECT_EQ(patsearch_pvt::MirrorSAD16Avx2(hi.data(), w, lo.data() + 4 * (w - 1), w, w, rows),
            all - 65535);
}

}  // namespace
