// How much of a pattern a match explains: the residual share of the fit of
// the matched pixels onto the pattern, which a change of light leaves alone
// and an unrelated, flat or inverted area drives to 1; and when a match is
// lost by it.
#include "tracker/matchlost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/cpufeatures.h"
#include "tracker/limatch.h"
#include "tracker/tests/synthshot.h"

namespace {

using namespace synth8;

ImageRegion8 Area(const std::function<int(int x, int y, int c)>& value) {
  return Cut8(10, 20, 15, 13, [&](double x, double y, uint8_t out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(value(int(x), int(y), c));
  });
}

TEST(ResidualShare, ForgivesLightAndNothingElse) {
  const ImageRegion8 pattern = Area([](int x, int y, int c) { return Noise(x, y, c); });
  const struct {
    const char* name;
    std::function<int(int, int, int)> value;
    double low, high;
  } cases[] = {
      {"the pattern itself", [](int x, int y, int c) { return Noise(x, y, c); }, 0, 1e-9},
      {"half the light, plus 40", [](int x, int y, int c) { return Noise(x, y, c) / 2 + 40; }, 0,
       0.02},
      {"unrelated texture", [](int x, int y, int c) { return Noise(x + 31, y + 7, c); }, 0.9, 1},
      {"the negative", [](int x, int y, int c) { return 255 - Noise(x, y, c); }, 1, 1},
      {"flat", [](int, int, int) { return 128; }, 1, 1},
  };
  for (const auto& c : cases) {
    const double share = ResidualShare(pattern, Area(c.value));
    EXPECT_GE(share, c.low) << c.name;
    EXPECT_LE(share, c.high) << c.name;
  }
  // A featureless pattern locates nothing.
  EXPECT_EQ(ResidualShare(Area([](int, int, int) { return 9; }), pattern), 1);
  ImageRegion8 smaller = Cut8(10, 20, 14, 13, NoisePixel);
  EXPECT_EQ(ResidualShare(pattern, smaller), 1);
}

// The pattern about (cx, cy) of frame 0: 21 x 21 pixels, as the trackers
// cut it, in the 8-bit and the float form.
struct Cut {
  ImageRegion8 bytes;
  LIRegion* floats = nullptr;
  Cut(SynthShot& shot, const TrackImages& images, int cx, int cy) {
    const RECT rect{cx - 10, cy - 10, cx + 11, cy + 11};
    EXPECT_TRUE(GetRegion8(images, 0, rect, &bytes));
    floats = FetchLIRegion(images, shot.width, shot.height, 0, rect, 0);
    EXPECT_NE(floats, nullptr);
  }
  ~Cut() { FreeLIRegion(floats); }
};

bool Lost8(const Cut& c, const SynthShot& shot, const TrackImages& images, int frame, double x,
           double y, bool onBorder = false) {
  const double found[2] = {PixelToNorm(x, shot.width), PixelToNorm(y, shot.height)};
  const int reach[2] = {16, 16};
  return MatchLost(c.bytes, images, frame, shot.width, shot.height, 0, found, reach, onBorder);
}
bool LostF(const Cut& c, const SynthShot& shot, const TrackImages& images, int frame, double x,
           double y, int reach, bool onBorder) {
  const double found[2] = {PixelToNorm(x, shot.width), PixelToNorm(y, shot.height)};
  const int r[2] = {reach, reach};
  return MatchLost(*c.floats, images, frame, shot.width, shot.height, 0, found, r, onBorder);
}

TEST(MatchLost, AtAPlaceOutsideTheFrameIsNotJudged) {
  SynthShot shot;
  shot.grey = [](int, double x, double y) { return double(Noise(int(x), int(y), 0)); };
  TrackImages images = shot.Images();
  Cut c(shot, images, 40, 40);
  EXPECT_TRUE(Lost8(c, shot, images, 0, 60, 40));  // unrelated noise
  EXPECT_FALSE(Lost8(c, shot, images, 0, 40, 40));
  EXPECT_FALSE(Lost8(c, shot, images, 0, 5, 40));  // the pattern leaves the frame
  EXPECT_FALSE(LostF(c, shot, images, 0, 5, 40, 4, false));
}

// Noise moved by one pixel: a found place within a pixel of the feature's
// brackets it, one further off does not.
TEST(MatchLost, NearTheFoundPlaceTakesTheBracketingPixels) {
  SynthShot shot;
  shot.grey = [](int f, double x, double y) { return double(Noise(int(x) - f, int(y), 0)); };
  TrackImages images = shot.Images();
  Cut c(shot, images, 47, 46);
  const struct {
    double x;  // the found centre at frame 1, where the feature's is 48
    bool lost;
  } cases[] = {{48, false}, {47.4, false}, {48.9, false}, {46.4, true}, {49.6, true}};
  for (const auto& k : cases) {
    EXPECT_EQ(Lost8(c, shot, images, 1, k.x, 46), k.lost) << k.x;
    EXPECT_EQ(LostF(c, shot, images, 1, k.x, 46, 4, false), k.lost) << k.x;
  }
}

// The slope of a wide soft blob, brighter at frame 1: a few pixels off the
// feature a match still correlates within the border's limit (the lighting-invariant
// judgement keeps it), but the fit walks back to the feature; a match it
// walks back to from more than 3 pixels has crept off.
TEST(MatchLost, TheSumsMatchThatCreptOffItsFeatureIsLost) {
  SynthShot shot;
  shot.grey = [](int f, double x, double y) {
    const double dx = x - 28 - f, dy = y - 36;
    return (1 + 0.3 * f) * (50 + 120 * std::exp(-(dx * dx + dy * dy) / (2 * 10.0 * 10.0)));
  };
  TrackImages images = shot.Images();
  Cut c(shot, images, 40, 44);
  const struct {
    double off;  // from the feature, at (41, 44)
    bool lost;
  } cases[] = {{0, false}, {0.6, false}, {2.2, false}, {-2.4, false}, {4.5, true}, {-5.3, true}};
  for (const auto& k : cases) {
    EXPECT_EQ(Lost8(c, shot, images, 1, 41 + k.off, 44), k.lost) << k.off;
    EXPECT_FALSE(LostF(c, shot, images, 1, 41 + k.off, 44, 16, false)) << k.off;
  }
}

// Noise, softened at frames 1 and 2 so that the feature's match explains
// only about two thirds of the pattern's variance (share 0.6); frame 2
// also holds a copy of the feature 30 pixels to the right. A
// lighting-invariant match inside its area that stands out is kept; one on
// the border and one with a rival as good within reach are lost, and so is
// a match of the sums, for whose pixels the light changed (their contrast
// fell to half).
TEST(MatchLost, BetweenTheLimitsALightingInvariantMatchMustStandOut) {
  SynthShot shot;
  auto base = [](int x, int y) { return double(Noise(x, y, 0)); };
  auto soft = [base](int x, int y) {
    return 0.4 * base(x, y) +
           0.15 * (base(x - 1, y) + base(x + 1, y) + base(x, y - 1) + base(x, y + 1));
  };
  shot.grey = [base, soft](int f, double x, double y) {
    const int ix = int(x), iy = int(y);
    if (f == 0) return base(ix, iy);
    if (f == 2 && ix >= 50 && ix < 71 && iy >= 30 && iy < 51) return soft(ix - 30, iy);
    if (f == 3 && ix >= 50 && ix < 71 && iy >= 30 && iy < 51) return base(ix - 30, iy);
    if (f == 4)
      return std::clamp(0.62 * base(ix, iy) + 0.485 * base(ix + 1, iy) - 13.4, 0.0, 255.0);
    return soft(ix, iy);
  };
  TrackImages images = shot.Images();
  Cut c(shot, images, 30, 40);
  ImageRegion8 area;
  ASSERT_TRUE(GetRegion8(images, 1, RECT{20, 30, 41, 51}, &area));
  const double share = ResidualShare(c.bytes, area);
  ASSERT_GT(share, kLostShareOnBorder);
  ASSERT_LT(share, kLostShareInside);
  const struct {
    const char* name;
    int frame, reach;
    bool onBorder, lost;
  } cases[] = {
      {"stands out", 1, 32, false, false},
      {"on the border", 1, 32, true, true},
      {"a copy within reach", 2, 32, false, true},
      {"a copy out of reach", 2, 8, false, false},
      {"the pattern itself within reach", 3, 32, false, true},
  };
  for (const auto& k : cases)
    EXPECT_EQ(LostF(c, shot, images, k.frame, 30, 40, k.reach, k.onBorder), k.lost) << k.name;
  EXPECT_TRUE(Lost8(c, shot, images, 1, 30, 40));
  // Frame 4 smears the pattern into its right neighbour and keeps its level
  // and contrast: the light has not changed, so an 8-bit match takes the
  // band too, kept inside its area and lost on its border.
  ASSERT_TRUE(GetRegion8(images, 4, RECT{20, 30, 41, 51}, &area));
  EXPECT_GT(ResidualShare(c.bytes, area), kLostShareOnBorder);
  EXPECT_LT(ResidualShare(c.bytes, area), kLostShareInside);
  for (bool onBorder : {false, true})
    EXPECT_EQ(Lost8(c, shot, images, 4, 30, 40, onBorder), onBorder) << onBorder;
}

TEST(ResidualShare, OfFloatRegions) {
  LIRegion* p = NewLIRegion(RECT{0, 0, 4, 2}, 8, 8);
  LIRegion* q = NewLIRegion(RECT{4, 6, 8, 8}, 8, 8);
  ASSERT_TRUE(p && q);
  const float values[2][4] = {{0.1f, 0.3f, 0.2f, 0.7f}, {0.3f, 0.1f, 0.6f, 0.1f}};
  const struct {
    const char* name;
    float gain, offset;
    double share;
  } cases[] = {{"the pattern", 1, 0, 0},
               {"darker and lifted", 0.5f, 0.2f, 0},
               {"flat", 0, 0.4f, 1},
               {"the negative", -1, 1, 1}};
  for (const auto& c : cases) {
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        p->Row(y)[x] = values[y][x];
        q->Row(6 + y)[x] = c.gain * values[y][x] + c.offset;
      }
    EXPECT_NEAR(ResidualShare(*p, *q), c.share, 1e-3) << c.name;
  }
  FreeLIRegion(p);
  FreeLIRegion(q);
}

}  // namespace

namespace {

// The fit's sums by the 32-byte twin equal the plain loop's: rows shorter
// than a step, whole steps, steps and a tail; bytes of every size, all 255
// included (the largest products).
TEST(ResidualShare, VectorSumsEqualThePlainLoop) {
  if (!(ProcessorFeatures() & PF_AVX2)) GTEST_SKIP() << "no AVX2 on this processor";
  const int stride = 4200, rows = 9;
  std::vector<uint8_t> a(stride * rows), b(stride * rows), full(stride * rows, 255);
  uint32_t seed = 3;
  for (size_t i = 0; i < a.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    a[i] = static_cast<uint8_t>(seed >> 24);
    b[i] = static_cast<uint8_t>(seed >> 16);
  }
  for (int n : {1, 31, 32, 33, 63, 64, 95, 4096, 4199})
    for (int r : {1, 4, 9})
      for (const std::vector<uint8_t>* q : {&b, &full}) {
        uint64_t want[5], got[5];
        matchlost_pvt::FitSums8Plain(a.data(), stride, q->data(), stride, n, r, want);
        matchlost_pvt::FitSums8Avx2(a.data(), stride, q->data(), stride, n, r, got);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(got[k], want[k]) << n << " x " << r << " sum " << k;
      }
}

}  // namespace
