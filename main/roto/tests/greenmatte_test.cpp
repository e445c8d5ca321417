// The key's images and blip filter on a small frame whose left half is
// screen green and right half grey: the alpha matte fresh, combined and
// into an alpha image; the mask, the checkerboard at full and no opacity
// and the transparent screen, bottom-up; candidates kept by the coverage
// of the box around them.
#include "roto/greenmatte.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/parallel.h"
#include "roto/blipkey.h"
#include "roto/rotooverlay.h"
#include "roto/tests/keytest.h"
#include "scene/objaxs.h"

namespace {

constexpr int kW = 40, kH = 20;
const uint8_t kGreen[3] = {40, 200, 50}, kGrey[3] = {120, 120, 120};

class GreenMatteTest : public KeyTest {
 protected:
  void SetUp() override {
    KeyTest::SetUp();
    scene.ResetShotGreenScreen(0);
  }
  static ImgBuffer* HalfScreen() { return Picture(kW, kH, kGrey, {{0, 0, kW / 2, kH, kGreen[0], kGreen[1], kGreen[2]}}); }
  static bool Screen(int x) { return x < kW / 2; }
};

TEST_F(GreenMatteTest, AlphaMatteClearsTheScreen) {
  const ObjRef camera{cam.row};
  const struct {
    const char* what;
    bool alphaImage, combine;
    uint8_t before;  // the matte there before (combine only)
  } cases[] = {{"fresh plane", false, false, 0}, {"combined", false, true, 100},
               {"alpha image", true, false, 0}, {"alpha image, combined", true, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ImgBuffer* colour = HalfScreen();
    ImgBuffer* alpha = c.alphaImage ? Picture(kW, kH, kGrey, {{0, 0, kW, 5, 0, 0, 0}}) : nullptr;
    if (c.combine && !alpha) {
      colour->AllocAlpha(kAlphaPlane);
      std::vector<uint8_t> row(kW, c.before);
      for (int y = 0; y < kH; ++y) colour->PutAlphaRow(0, y, kW, row.data());
    }
    ComputeGreenScreenAlpha(&scene, &camera, 0, colour, alpha, c.combine);
    for (int y : {0, 10}) {
      std::vector<uint8_t> a(kW), bgr(3 * kW);
      if (alpha) {
        alpha->GetRow8(0, y, kW, bgr.data());
        for (int x = 0; x < kW; ++x) a[x] = bgr[3 * x + 1];
      } else {
        ASSERT_EQ(colour->GetAlphaFormat(), kAlphaPlane);
        colour->GetAlphaRow(0, y, kW, a.data());
      }
      // Combined with an alpha image, its black top rows stay transparent.
      const int kept = !c.combine ? 255 : alpha ? (y < 5 ? 0 : 255) : c.before;
      for (int x : {0, kW / 2 - 1, kW / 2, kW - 1}) EXPECT_EQ(a[x], Screen(x) ? 0 : kept) << x << "," << y;
    }
    delete colour;
    delete alpha;
  }
}

TEST_F(GreenMatteTest, DisplayImagesShowTheScreenBottomUp) {
  UseFrame(HalfScreen());
  const uint32_t c1 = static_cast<uint32_t>(PrefColor(292)), c2 = static_cast<uint32_t>(PrefColor(293));
  // The blue, green, red bytes of image pixel (x, y) of a 24-bit image.
  const auto bgr = [](const uint8_t* pixels, int x, int y) {
    const uint8_t* p = pixels + static_cast<size_t>(kH - 1 - y) * ((3 * kW + 3) & ~3) + 3 * x;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  const auto colour = [](uint32_t c) {
    return std::vector<int>{static_cast<int>(c >> 16 & 0xFF), static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c & 0xFF)};
  };
  const std::vector<int> green{kGreen[2], kGreen[1], kGreen[0]}, grey{kGrey[2], kGrey[1], kGrey[0]};
  const struct {
    const char* what;
    int mask;
    double alpha;
    std::vector<int> at1, at17, right;  // (1, 2), (17, 2) and (30, 2)
  } cases[] = {
      {"mask", 1, 0.5, {255, 255, 255}, {255, 255, 255}, {0, 0, 0}},
      {"full opacity", 0, 1.0, colour(c1), colour(c2), grey},  // (17 ^ 2) & 16 != 0
      {"no opacity", 0, 0.0, green, green, grey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scene.greenScreenOverlayAlpha = c.alpha;
    BITMAPINFOHEADER h;
    uint8_t* pixels = nullptr;
    ASSERT_TRUE(MakeGreenScreenOverlay(&scene, 0, 0, c.mask, &h, &pixels));
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biHeight, kH);
    EXPECT_EQ(bgr(pixels, 1, 2), c.at1);
    EXPECT_EQ(bgr(pixels, 17, 2), c.at17);
    EXPECT_EQ(bgr(pixels, 30, 2), c.right);
    free(pixels);
  }
  BITMAPINFOHEADER h;
  uint8_t* rgba = nullptr;
  ASSERT_TRUE(MakeMatteScreenImage(&scene, 0, 0, &h, &rgba));
  EXPECT_EQ(h.biBitCount, 32);
  const uint8_t* screen = rgba + static_cast<size_t>(kH - 1 - 3) * 4 * kW + 4 * 2;
  const uint8_t* other = rgba + static_cast<size_t>(kH - 1 - 3) * 4 * kW + 4 * 30;
  EXPECT_EQ((std::vector<int>{screen[0], screen[1], screen[2], screen[3]}), (std::vector<int>{40, 200, 50, 0}));
  EXPECT_EQ((std::vector<int>{other[0], other[1], other[2], other[3]}), (std::vector<int>{120, 120, 120, 255}));
  free(rgba);
  EXPECT_FALSE(MakeMatteScreenImage(&scene, 5, 0, &h, &rgba));  // no such shot
  EXPECT_EQ(rgba, nullptr);
}

// Radius 4 on square pixels: a 9 x 9 box. Left of x = 15.5 it is all
// screen; at x = 20 (box 16..24) 4 of 9 columns are; with coverage 40 that
// is enough.
TEST_F(GreenMatteTest, BlipsOffTheScreenAreDropped) {
  UseFrame(HalfScreen());
  scene.SetDouble(4, A_SHOT, 0, ShotF::BgRadius);
  const auto blip = [](double x, double y, uint16_t amplitude) {
    Blip b = kDefaultBlip;
    b.u = static_cast<float>((x + 0.5) * 2 / kW - 1);
    b.v = static_cast<float>((y + 0.5) * 2 / kH - 1);
    b.amplitude = amplitude;
    return b;
  };
  const struct {
    double coverage;
    std::vector<double> keptX;
  } cases[] = {{75, {-99, 5, 15}}, {40, {-99, 5, 15, 20}}, {0, {-99, 5, 15, 20, 30, 300}}};
  for (const auto& c : cases) {
    scene.SetDouble(c.coverage, A_SHOT, 0, ShotF::BgCoverage);
    Tab<Blip> list;
    for (double x : {-99.0, 5.0, 15.0, 20.0, 30.0, 300.0}) list.Add(blip(x, 10, 64 * 3));
    int32_t histogram[4] = {0, 0, 0, 10};
    // The first candidate is an existing blip: it is not tested.
    FilterBlipsByKey(&scene, 0, 0, &list, 1, histogram, 4, 6);
    ASSERT_EQ(list.Count(), static_cast<int>(c.keptX.size())) << c.coverage;
    for (int i = 0; i < list.Count(); ++i)
      EXPECT_NEAR((list[i].u + 1) / 2 * kW - 0.5, c.keptX[i], 1e-4) << c.coverage;
    EXPECT_EQ(histogram[3], 10 - (6 - list.Count())) << c.coverage;
  }
}

}  // namespace
