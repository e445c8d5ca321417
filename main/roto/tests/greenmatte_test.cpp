// The key's images and blip filter on a small frame whose left half is
// screen green and right half grey: the alpha matte fresh, combined and
// into an alpha image; the mask, the checkerboard at full and no opacity
// and the transparent screen, bottom-up; candidates kept by the coverage
// of the box around them.
#include "roto/greenmatte.h"

#include <gtest/gtest.h>

#include <cmath>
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

// The checker squares grow with the image: 16 pixels below 3,840 columns,
// 32 below 8,192, else 64.
TEST_F(GreenMatteTest, WideOverlaysUseLargerCheckers) {
  const uint32_t c1 = static_cast<uint32_t>(PrefColor(292)), c2 = static_cast<uint32_t>(PrefColor(293));
  const struct {
    int width;
    uint32_t at16, at32, at64;
  } cases[] = {{3839, c2, c1, c1}, {4000, c1, c2, c1}, {8192, c1, c1, c2}};
  scene.greenScreenOverlayAlpha = 1.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    UseFrame(Picture(c.width, 2, kGreen, {}));
    BITMAPINFOHEADER h;
    uint8_t* pixels = nullptr;
    ASSERT_TRUE(MakeGreenScreenOverlay(&scene, 0, 0, 0, &h, &pixels));
    const uint8_t* top = pixels + static_cast<size_t>(1) * ((3 * c.width + 3) & ~3);  // row 0, bottom-up
    const auto colour = [&](int x) {
      const uint8_t* p = top + 3 * x;
      return static_cast<uint32_t>(p[2]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[0]) << 16;
    };
    EXPECT_EQ(colour(0), c1);
    EXPECT_EQ(colour(16), c.at16);
    EXPECT_EQ(colour(32), c.at32);
    EXPECT_EQ(colour(64), c.at64);
    free(pixels);
  }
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
  } cases[] = {{75, {-99, 5, 15}}, {40, {-99, 5, 15, 20}}, {0, {-99, 5, 15, 20, 30}}};  // 300: an empty window
  for (const auto& c : cases) {
    scene.SetDouble(c.coverage, A_SHOT, 0, ShotF::BgCoverage);
    Tab<Blip> list;
    for (double x : {-99.0, 5.0, 15.0, 20.0, 30.0, 300.0}) list.Add(blip(x, 10, 64 * 3));
    int32_t histogram[4] = {0, 0, 0, 10};
    // The first candidate is an existing blip: it is not tested.
    FilterBlipsByGreenScreen(&scene, 0, 0, &list, 1, histogram, 4, 6);
    ASSERT_EQ(list.Count(), static_cast<int>(c.keptX.size())) << c.coverage;
    for (int i = 0; i < list.Count(); ++i)
      EXPECT_NEAR((list[i].u + 1) / 2 * kW - 0.5, c.keptX[i], 1e-4) << c.coverage;
    EXPECT_EQ(histogram[3], 10 - (6 - list.Count())) << c.coverage;
  }
}

// Windows at the frame's edge count only their pixels inside it; one wholly
// outside is dropped whatever the coverage, and every dropped blip leaves
// its bin, the last one for strengths past it.
TEST_F(GreenMatteTest, EdgeWindowsAndTheHistogram) {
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
    const char* what;
    double x, y, coverage;
    uint16_t amplitude;
    bool kept;
    int bin;  // the bin a dropped blip leaves
  } cases[] = {
      {"left edge: the half inside is all screen", 0, 10, 100, 64, true, 1},
      {"top-left corner, all screen inside", 0, 0, 100, 64, true, 1},
      {"just outside on the left, window overlapping", -3, 10, 100, 64, true, 1},
      {"wholly outside, coverage 0", -5, 10, 0, 64, false, 1},
      {"wholly below, coverage 0", 10, 30, 0, 2 * 64, false, 2},
      {"right edge, no screen, coverage 0", 39, 10, 0, 64, true, 1},
      {"right edge, no screen", 39, 10, 1, 65535, false, 3},
      {"not a number", std::nan(""), 10, 0, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scene.SetDouble(c.coverage, A_SHOT, 0, ShotF::BgCoverage);
    Tab<Blip> list;
    list.Add(blip(c.x, c.y, c.amplitude));
    int32_t histogram[4] = {10, 10, 10, 10};
    FilterBlipsByGreenScreen(&scene, 0, 0, &list, 0, histogram, 4, 6);
    EXPECT_EQ(list.Count(), c.kept ? 1 : 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(histogram[k], 10 - (!c.kept && k == c.bin ? 1 : 0)) << "bin " << k;
  }
}

// The summed counts decide as a plain count of every window pixel does, on
// a frame of scattered screen patches and odd radii and aspects.
TEST_F(GreenMatteTest, KeptBlipsMatchAPlainCountOfTheWindow) {
  constexpr int w = 61, h = 37;
  std::vector<KeyPatch> patches;
  std::srand(7);
  for (int k = 0; k < 25; ++k) {
    const int x = std::rand() % w, y = std::rand() % h;
    patches.push_back({x, y, x + 1 + std::rand() % 9, y + 1 + std::rand() % 6, kGreen[0], kGreen[1], kGreen[2]});
  }
  ImgBuffer* picture = Picture(w, h, kGrey, patches);
  std::vector<bool> screen(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool on = false;
      for (const KeyPatch& p : patches) on |= x >= p.x0 && x < p.x1 && y >= p.y0 && y < p.y1;
      screen[static_cast<size_t>(y) * w + x] = on;
    }
  UseFrame(picture);
  scene.SetDouble(1.5, A_SHOT, 0, ShotF::ImageAspect);  // rows of the window: r x (h x 1.5) / w
  for (const double radius : {0.4, 2.5, 3.0, 7.2}) {
    for (const double coverage : {0.0, 12.5, 50.0, 100.0}) {
      scene.SetDouble(radius, A_SHOT, 0, ShotF::BgRadius);
      scene.SetDouble(coverage, A_SHOT, 0, ShotF::BgCoverage);
      Tab<Blip> list;
      std::vector<bool> want;
      const double rv = radius * (h * 1.5) / w;
      for (int k = 0; k < 60; ++k) {
        const double x = std::rand() % (10 * (w + 16)) / 10.0 - 8, y = std::rand() % (10 * (h + 16)) / 10.0 - 8;
        Blip b = kDefaultBlip;
        b.u = static_cast<float>((x + 0.5) * 2 / w - 1);
        b.v = static_cast<float>((y + 0.5) * 2 / h - 1);
        b.amplitude = static_cast<uint16_t>(k);  // names the blip
        list.Add(b);
        const double px = (b.u + 1.0) * 0.5 * w - 0.5, py = (b.v + 1.0) * 0.5 * h - 0.5;
        const int c0 = std::max(0, static_cast<int>(std::lround(px - radius)));
        const int c1 = std::min(static_cast<int>(std::lround(px + radius)) + 1, w);
        const int r0 = std::max(0, static_cast<int>(std::lround(py - rv)));
        const int r1 = std::min(static_cast<int>(std::lround(py + rv)) + 1, h);
        int count = 0;
        for (int yy = r0; yy < r1; ++yy)
          for (int xx = c0; xx < c1; ++xx) count += screen[static_cast<size_t>(yy) * w + xx] ? 1 : 0;
        want.push_back(c1 > c0 && r1 > r0 && count >= (c1 - c0) * (r1 - r0) * coverage / 100);
      }
      FilterBlipsByGreenScreen(&scene, 0, 0, &list, 0, nullptr, 0, 6);
      std::vector<int> wanted, got;
      for (int k = 0; k < static_cast<int>(want.size()); ++k)
        if (want[k]) wanted.push_back(k);
      for (int i = 0; i < list.Count(); ++i) got.push_back(list[i].amplitude);
      EXPECT_EQ(got, wanted) << radius << " " << coverage;
    }
  }
}

}  // namespace
