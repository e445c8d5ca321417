// The texture-to-image mapping of every rotation/flip setting, and the
// spread-to-alpha mapping.
#include "mesh/texflip.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

// Both texels are ends of the same texture row, so their two pixels fix the direction of that row
// and the image side it lies on, which tells a rotation from its mirrored form.
TEST(TexFlip, CornersOfA4By2TextureInEachSetting) {
  struct Case {
    int flip;
    int imageW, imageH;
    int x00, y00;  // pixel of texel (0, 0)
    int x30, y30;  // pixel of texel (3, 0)
  } cases[] = {
      {0, 4, 2, 0, 1, 3, 1},  // "None": texel (0, 0) in the last row
      {1, 2, 4, 0, 0, 0, 3},  // "Rotate 90"
      {2, 4, 2, 3, 0, 0, 0},  // "Rotate 180"
      {3, 2, 4, 1, 3, 1, 0},  // "Rotate 270"
      {4, 4, 2, 3, 1, 0, 1},  // "Flip X"
      {5, 2, 4, 0, 3, 0, 0},  // "Flip X, 90"
  };
  for (const Case& c : cases) {
    int w, h, x, y;
    TexFlipImageSize(c.flip, 4, 2, &w, &h);
    EXPECT_EQ(c.imageW, w) << c.flip;
    EXPECT_EQ(c.imageH, h) << c.flip;
    TexelToPixel(c.flip, 4, 2, 0, 0, &x, &y);
    EXPECT_EQ(c.x00, x) << c.flip;
    EXPECT_EQ(c.y00, y) << c.flip;
    TexelToPixel(c.flip, 4, 2, 3, 0, &x, &y);
    EXPECT_EQ(c.x30, x) << c.flip;
    EXPECT_EQ(c.y30, y) << c.flip;
  }
}

// The set drops repeats, so 15 distinct pixels, all within the image, mean that no two of the 5 x
// 3 texels collide. Settings 6 and 7, absent from the table above, are covered here.
TEST(TexFlip, EverySettingIsAOneToOneMapOntoTheImage) {
  for (int flip = 0; flip < 8; flip++) {
    int w, h;
    TexFlipImageSize(flip, 5, 3, &w, &h);
    std::set<std::pair<int, int>> seen;
    for (int ty = 0; ty < 3; ty++)
      for (int tx = 0; tx < 5; tx++) {
        int x, y;
        TexelToPixel(flip, 5, 3, tx, ty, &x, &y);
        EXPECT_TRUE(x >= 0 && x < w && y >= 0 && y < h) << flip;
        seen.insert({x, y});
      }
    EXPECT_EQ(15u, seen.size()) << flip;
  }
}

// The expected values follow 1 - ((s - low) / (high - low)) ^ gamma: s = 0.5 over 0 to 1 with
// gamma 2 gives 1 - 0.25 = 0.75.
TEST(TexFlip, AlphaFromSpread) {
  struct Case {
    float s;
    double low, gamma, high;
    float alpha;
  } cases[] = {{0.f, 0, 1, 1, 1.f},   {0.5f, 0, 1, 1, 0.5f},  {0.5f, 0, 2, 1, 0.75f},
               {1.f, 0, 1, 1, 0.f},   {0.3f, 0.3, 1, 1, 1.f}, {0.31f, 0.3, 1, 0.3, 0.f}};
  // The last case has low equal to high, a range of zero width, where a spread above it must give
  // 0.
  for (const Case& c : cases) EXPECT_NEAR(c.alpha, TexAlphaFromSpread(c.s, c.low, c.gamma, c.high), 1e-6) << c.s;
}

}  // namespace
