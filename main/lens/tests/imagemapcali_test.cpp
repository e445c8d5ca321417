// The image map: what a stored pair means, the bilinear lookup and its edge
// cells, the undistort search without a companion, the companion's use, and
// the refusal of maps too small to search.
#include "lens/imagemapcali.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "image/factory.h"
#include "image/imgbuffer.h"

namespace {

struct Pixel {
  float u, v, b;
};
using PixelFn = std::function<Pixel(int i, int j)>;

// A float RGB image of fn; with `alpha`, an alpha plane of alpha(i, j).
ImgBuffer* MakeImage(int w, int h, const PixelFn& fn, const std::function<uint8_t(int, int)>& alpha = {}) {
  ImgBuffer* img = NewGenericFloat(w, h, nullptr, 1, 1.0f);  // rows in the buffer's own layout
  std::vector<float> row(3 * static_cast<size_t>(w));
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      const Pixel p = fn(i, j);
      row[3 * i] = p.u, row[3 * i + 1] = p.v, row[3 * i + 2] = p.b;
    }
    img->PutRowFloat(0, j, w, row.data());
  }
  if (alpha) {
    img->AllocAlpha(kAlphaPlane);
    std::vector<uint8_t> row(w);
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) row[i] = alpha(i, j);
      img->PutAlphaRow(0, j, w, row.data());
    }
  }
  return img;
}

// Sets a map image and frees the buffer.
bool SetImage(ImageMapCali* map, int which, ImgBuffer* img) {
  const bool taken = map->SetImage(which, img);
  delete img;
  return taken;
}

// The pair that stands for a normalised point.
Pixel PairOf(double x, double y) { return {float((x + 1) / 2), float((1 - y) / 2), 0}; }

// An undistort map of the radial factor 1 + 0.05 r^2 (r in half heights).
PixelFn Barrel(int w, int h) {
  return [w, h](int i, int j) {
    const double a = double(w) / h;
    const double x = (i + 0.5) * 2 / w - 1, y = (j + 0.5) * 2 / h - 1;
    const double f = 1 + 0.05 * (a * a * x * x + y * y);
    return PairOf(x * f, y * f);
  };
}

TEST(ImageMap, APairIsThePointItNamesAndLookupsAreBilinear) {
  ImageMapCali constant;
  ASSERT_TRUE(SetImage(&constant, ImageMapCali::kUndistort, MakeImage(8, 8, [](int, int) {
                         return Pixel{0.75f, 0.25f, 0};
                       })));
  double x, y;
  int ok = 0;
  constant.DistortPoint(&ok, -0.9, 0.3, 1, &x, &y);
  EXPECT_EQ(ok, 1);
  EXPECT_DOUBLE_EQ(x, 0.5);  // 2u - 1
  EXPECT_DOUBLE_EQ(y, 0.5);  // 1 - 2v

  const int W = 16, H = 10;
  ImageMapCali identity;
  ASSERT_TRUE(SetImage(&identity, ImageMapCali::kUndistort, MakeImage(W, H, [](int i, int j) {
                         return PairOf((i + 0.5) * 2 / W - 1, (j + 0.5) * 2 / H - 1);
                       })));
  struct Case {
    double x, y, wantX, wantY;
  } cases[] = {
      {0.1, -0.37, 0.1, -0.37},                  // between pixel centres
      {-0.95, 0.95, -1 + 1.0 / W, 1 - 1.0 / H},  // before the first centre: clamped
      {1.0, -1.0, 1 - 1.0 / W, -1 + 1.0 / H},    // past the last centre: clamped
  };
  for (const Case& c : cases) {
    identity.DistortPoint(&ok, c.x, c.y, 1, &x, &y);
    EXPECT_NEAR(x, c.wantX, 1e-6) << c.x;
    EXPECT_NEAR(y, c.wantY, 1e-6) << c.y;
  }
}

TEST(ImageMap, WithoutACompanionTheSearchFindsTheIdealPoint) {
  const int W = 64, H = 48;
  ImageMapCali map;
  ASSERT_TRUE(SetImage(&map, ImageMapCali::kUndistort, MakeImage(W, H, Barrel(W, H))));
  const double a = double(W) / H;
  for (double px : {-0.71, -0.2, 0.013, 0.44, 0.8}) {
    for (double py : {-0.66, 0.05, 0.5}) {
      const double f = 1 + 0.05 * (a * a * px * px + py * py);
      int ok = 0;
      double x, y;
      map.UndistortPoint(&ok, px * f, py * f, a, &x, &y);
      EXPECT_EQ(ok, 1);
      // Within a quarter pixel.
      EXPECT_NEAR(x, px, 0.25 * 2 / W) << px << ", " << py;
      EXPECT_NEAR(y, py, 0.25 * 2 / H) << px << ", " << py;
    }
  }
}

TEST(ImageMap, AnUnusableCentreFailsTheSearch) {
  const int W = 32, H = 24;
  const auto centre = [](int i, int j) { return i == W / 2 && j == H / 2; };
  struct Case {
    const char* name;
    bool blueOut;                         // blue 1 at the centre
    std::function<uint8_t(int, int)> alpha;  // none: blue decides
    bool found;
  } cases[] = {
      {"blue marks it outside", true, {}, false},
      {"alpha below 128", false, [&](int i, int j) -> uint8_t { return centre(i, j) ? 127 : 255; }, false},
      {"alpha decides over blue", true, [](int, int) -> uint8_t { return 128; }, true},
  };
  for (const Case& c : cases) {
    const PixelFn barrel = Barrel(W, H);
    ImageMapCali map;
    ASSERT_TRUE(SetImage(&map, ImageMapCali::kUndistort, MakeImage(W, H, [&](int i, int j) {
                           Pixel p = barrel(i, j);
                           if (c.blueOut && centre(i, j)) p.b = 1;
                           return p;
                         }, c.alpha)));
    int ok = 5;
    double x = 9, y = 9;
    map.UndistortPoint(&ok, 0.2, 0.1, 1, &x, &y);
    EXPECT_EQ(ok, c.found) << c.name;
    if (!c.found) {
      EXPECT_EQ(x, 0) << c.name;
      EXPECT_EQ(y, 0) << c.name;
    }
  }
}

TEST(ImageMap, TheCompanionUndistortsWithoutSearching) {
  ImageMapCali map;
  // The undistort map's centre is unusable, so a search would fail.
  ASSERT_TRUE(SetImage(&map, ImageMapCali::kUndistort,
                       MakeImage(16, 16, [](int, int) { return Pixel{0.5f, 0.5f, 1}; })));
  ASSERT_TRUE(SetImage(&map, ImageMapCali::kRedistort,
                       MakeImage(16, 16, [](int, int) { return Pixel{0.25f, 0.75f, 0}; })));
  int ok = 0;
  double x, y;
  map.UndistortPoint(&ok, 0.3, 0.3, 1, &x, &y);
  EXPECT_EQ(ok, 1);
  EXPECT_DOUBLE_EQ(x, -0.5);
  EXPECT_DOUBLE_EQ(y, -0.5);
}

TEST(ImageMap, WithoutImagesPointsStay) {
  ImageMapCali map;
  EXPECT_FALSE(map.IsValid());
  int ok = 3;
  double x, y;
  map.DistortPoint(&ok, 0.2, -0.4, 1, &x, &y);
  EXPECT_EQ(x, 0.2);
  EXPECT_EQ(y, -0.4);
  EXPECT_EQ(ok, 3);  // untouched
  map.UndistortPoint(&ok, 0.2, -0.4, 1, &x, &y);
  EXPECT_EQ(x, 0.2);
  EXPECT_EQ(y, -0.4);
  EXPECT_EQ(ok, 0);
}

TEST(ImageMap, MapsUnderEightByEightAreRefused) {
  struct Case {
    int w, h;
    bool taken;
  } cases[] = {{7, 8, false}, {8, 7, false}, {1, 1, false}, {8, 8, true}, {9, 40, true}};
  for (const Case& c : cases) {
    ImageMapCali map;
    EXPECT_EQ(SetImage(&map, ImageMapCali::kUndistort, MakeImage(c.w, c.h, [](int, int) { return Pixel{}; })),
              c.taken)
        << c.w << " x " << c.h;
    EXPECT_EQ(map.IsValid(), c.taken);
  }
}

}  // namespace
