// How much of a pattern a match explains: the residual share of the fit of
// the matched pixels onto the pattern, which a change of light leaves alone
// and an unrelated, flat or inverted area drives to 1.
#include "tracker/matchlost.h"

#include <gtest/gtest.h>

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

TEST(ResidualShare, AtAPlaceOutsideTheFrameIsUnknown) {
  SynthShot frames;
  TrackImages images = frames.Images();
  const ImageRegion8 pattern = Area([](int x, int y, int c) { return Noise(x, y, c); });
  const double inside[2] = {0, 0}, edge[2] = {-0.95, 0};
  EXPECT_GE(ResidualShareNear(pattern, images, 0, frames.width, frames.height, 0, inside), 0);
  EXPECT_LT(ResidualShareNear(pattern, images, 0, frames.width, frames.height, 0, edge), 0);
}

// Noise moved by one pixel: a found place within a pixel of the feature's
// brackets it, one further off does not.
TEST(ResidualShare, NearTheFoundPlaceTakesTheBracketingPixels) {
  SynthShot shot;
  shot.grey = [](int f, double x, double y) { return double(Noise(int(x) - f, int(y), 0)); };
  TrackImages images = shot.Images();
  ImageRegion8 pattern;
  ASSERT_TRUE(GetRegion8(images, 0, RECT{40, 40, 55, 53}, &pattern));  // centre (47, 46)
  const struct {
    double x;  // the found centre at frame 1, where the feature's is 48
    bool explained;
  } cases[] = {{48, true}, {47.4, true}, {48.9, true}, {46.4, false}, {49.6, false}};
  for (const auto& c : cases) {
    const double found[2] = {PixelToNorm(c.x, shot.width), PixelToNorm(46, shot.height)};
    const double share = ResidualShareNear(pattern, images, 1, shot.width, shot.height, 0, found);
    EXPECT_EQ(share < 0.1, c.explained) << c.x << ": " << share;
    EXPECT_GE(share, 0) << c.x;
  }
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
