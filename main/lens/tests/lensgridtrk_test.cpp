// Lens grid trackers: dots and checker corners drawn through a known
// distortion are found where they were drawn, and become refined trackers.
#include "lens/lensgridtrk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "image/pixbuf.h"
#include "lens/tests/gridtracking.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tracker/blipfilt.h"
#include "tracker/tests/synthshot.h"
#include "tracker/trackimages.h"

namespace {

constexpr int kW = 960, kH = 540;
constexpr double kAspect = 16.0 / 9.0;

// Image pixel of a grid point (col, row) spaced `step` pixels about the
// centre, bent by 1 + k r^2 (r in units of the half height).
void Distorted(double col, double row, double step, double k, double* x, double* y) {
  const double px = col * step, py = row * step, r2 = (px * px + py * py) / (kH * kH / 4.0);
  *x = kW / 2.0 + px * (1 + k * r2);
  *y = kH / 2.0 + py * (1 + k * r2);
}

struct Dot {
  double x, y;
};

std::vector<Dot> DotGrid(int cols, int rows, double step, double k) {
  std::vector<Dot> dots;
  for (int r = -rows / 2; r <= rows / 2; ++r)
    for (int c = -cols / 2; c <= cols / 2; ++c) {
      Dot d;
      Distorted(c, r, step, k, &d.x, &d.y);
      dots.push_back(d);
    }
  return dots;
}

// Grey level 0..255 of dark Gaussian dots of `depth` on a light ground.
double DotGrey(const std::vector<Dot>& dots, double depth, double x, double y) {
  double v = 220;
  for (const Dot& d : dots) {
    const double dx = x - d.x, dy = y - d.y;
    if (dx * dx + dy * dy < 100) v -= depth * std::exp(-(dx * dx + dy * dy) / (2 * 2.0 * 2.0));
  }
  return std::max(0.0, v);
}

BlipImage* Render(int w, int h, const std::function<double(double, double)>& grey) {
  BlipImage* im = NewBlipImage(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) im->Row(y)[x] = static_cast<uint16_t>(std::lround(grey(x, y) * 257));
  return im;
}

double Px(float n, int size) { return (n + 1) * size / 2 - 0.5; }

// The distance in pixels from each expected point to its nearest spot.
std::vector<double> Misses(const std::vector<Dot>& want, const std::vector<GridSpot>& got) {
  std::vector<double> out;
  for (const Dot& d : want) {
    double best = 1e9;
    for (const GridSpot& g : got) best = std::min(best, std::hypot(Px(g.x, kW) - d.x, Px(g.y, kH) - d.y));
    out.push_back(best);
  }
  return out;
}

TEST(LensGridSpots, CandidatesAllowOneEqualNeighbour) {
  struct Case {
    uint16_t nb[8];
    bool candidate;
  } cases[] = {
      {{9, 9, 9, 9, 9, 9, 9, 9}, true},
      {{5, 9, 9, 9, 9, 9, 9, 9}, true},   // one equal
      {{5, 5, 9, 9, 9, 9, 9, 9}, false},  // two equal
      {{4, 9, 9, 9, 9, 9, 9, 9}, false},  // one below
      {{5, 5, 5, 5, 5, 5, 5, 5}, false},  // flat
  };
  for (const Case& c : cases) EXPECT_EQ(GridSpotCandidate(5, c.nb), c.candidate) << c.nb[0] << "," << c.nb[1];
}

TEST(LensGridSpots, NearSpotsMergeIntoTheirMean) {
  std::vector<GridSpot> spots(4);
  spots[0].x = 0.0f, spots[0].y = 0.0f;
  spots[1].x = 0.01f, spots[1].y = 0.005f;  // inside both distances
  spots[2].x = 0.05f, spots[2].y = 0.005f;  // too far across
  spots[3].x = 0.0f, spots[3].y = 0.03f;    // too far down
  const std::vector<int> removed = MergeGridSpots(&spots, 0.02, 0.02);
  ASSERT_EQ(removed, std::vector<int>{1});
  ASSERT_EQ(spots.size(), 3u);
  EXPECT_FLOAT_EQ(spots[0].x, 0.005f);
  EXPECT_FLOAT_EQ(spots[0].y, 0.0025f);
  EXPECT_EQ(spots[0].merged, 2);
}

// A dot grid seen through barrel distortion: one spot per dot, each within
// a pixel of where it was drawn (the scan keeps whole pixels).
TEST(LensGridSpots, DotGridThroughDistortionIsFound) {
  const std::vector<Dot> dots = DotGrid(11, 7, 34, -0.04);
  BlipImage* im = Render(kW, kH, [&](double x, double y) { return DotGrey(dots, 150, x, y); });
  std::vector<GridSpot> spots;
  std::string error;
  ASSERT_TRUE(FindLensGridSpots(im, kAspect, &spots, nullptr, &error)) << error;
  FreeBlipImage(im);
  EXPECT_EQ(spots.size(), dots.size());
  for (double miss : Misses(dots, spots)) EXPECT_LT(miss, 1.0);
}

// Faint dots (ring contrast 257 .. 2559) are counted in the histogram but
// get no spot.
TEST(LensGridSpots, FaintDotsOnlyEnterTheHistogram) {
  const std::vector<Dot> dots = DotGrid(5, 3, 40, 0);
  BlipImage* im = Render(kW, kH, [&](double x, double y) { return DotGrey(dots, 6, x, y); });
  std::vector<GridSpot> spots;
  std::vector<int> bins;
  ASSERT_TRUE(FindLensGridSpots(im, kAspect, &spots, &bins, nullptr));
  FreeBlipImage(im);
  EXPECT_TRUE(spots.empty());
  int faint = 0, strong = 0;
  for (int i = 0; i < static_cast<int>(bins.size()); ++i) (i < 40 ? faint : strong) += bins[i];
  EXPECT_GE(faint, static_cast<int>(dots.size()));
  EXPECT_EQ(strong, 0);
}

TEST(LensGridSpots, FramesSmallerThanTheKernelsAreRefused) {
  struct Case {
    int w, h;
    bool ok;
  } cases[] = {{8, 8, false}, {3, 200, false}, {200, 5, false}, {64, 36, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    BlipImage* im = Render(c.w, c.h, [](double, double) { return 200.0; });
    std::vector<GridSpot> spots;
    std::string error;
    EXPECT_EQ(FindLensGridSpots(im, kAspect, &spots, nullptr, &error), c.ok);
    EXPECT_EQ(error.empty(), c.ok);
    FreeBlipImage(im);
  }
}

// A float colour image of grey(x, y) in 0..1.
GenericFloat* ColourImage(int w, int h, const std::function<double(double, double)>& grey) {
  auto* im = new GenericFloat(w, h, nullptr, 1, 1.0f);
  std::vector<float> row(3 * static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = static_cast<float>(grey(x, y));
    im->PutRowFloat(0, y, w, row.data());
  }
  return im;
}

// A checkerboard through barrel distortion: its inner corners become dark
// spots on white, found within a pixel of the true corners; the border rows
// carry nothing.
TEST(LensGridChecker, CornersOfADistortedBoardBecomeSpots) {
  const double step = 30, k = -0.04;
  // Undistort a pixel by fixed-point iteration, then colour by square parity.
  auto grey = [&](double x, double y) {
    double px = x - kW / 2.0, py = y - kH / 2.0, ux = px, uy = py;
    for (int i = 0; i < 8; ++i) {
      const double r2 = (ux * ux + uy * uy) / (kH * kH / 4.0);
      ux = px / (1 + k * r2), uy = py / (1 + k * r2);
    }
    const int cx = static_cast<int>(std::floor(ux / step + 100)), cy = static_cast<int>(std::floor(uy / step + 100));
    const bool inside = std::fabs(ux) < 5 * step && std::fabs(uy) < 3 * step;
    return inside ? ((cx + cy) % 2 ? 0.85 : 0.1) : 0.5;
  };
  GenericFloat* colour = ColourImage(kW, kH, [&](double x, double y) {
    double s = 0;  // 4 x 4 supersampling keeps the edges soft
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) s += grey(x - 0.375 + 0.25 * i, y - 0.375 + 0.25 * j);
    return s / 16;
  });
  colour->AddRef();
  std::string error;
  MonoFloat* corners = FilterCheckeredCorners(colour, 4.0, kAspect, nullptr, &error);
  colour->Release();
  ASSERT_NE(corners, nullptr) << error;
  std::vector<float> row(kW);
  corners->GetGrayRowFloat(0, 0, kW, row.data());
  EXPECT_EQ(row[kW / 2], 1.0f);  // the border rows: white
  BlipImage* im = NewBlipImage(kW, kH);
  for (int y = 0; y < kH; ++y) corners->GetGrayRow16(0, y, kW, im->Row(y));
  delete corners;
  std::vector<GridSpot> spots;
  ASSERT_TRUE(FindLensGridSpots(im, kAspect, &spots, nullptr, &error)) << error;
  FreeBlipImage(im);
  std::vector<Dot> inner;
  for (int r = -2; r <= 2; ++r)
    for (int c = -4; c <= 4; ++c) {
      Dot d;
      Distorted(c, r, step, k, &d.x, &d.y);
      inner.push_back(d);
    }
  for (double miss : Misses(inner, spots)) EXPECT_LT(miss, 1.0);
  EXPECT_GE(spots.size(), inner.size());
}

TEST(LensGridChecker, AFrameWithoutContrastFiltersToWhite) {
  GenericFloat* flat = ColourImage(64, 36, [](double, double) { return 0.4; });
  flat->AddRef();
  MonoFloat* out = FilterCheckeredCorners(flat, 2.0, kAspect, nullptr, nullptr);
  flat->Release();
  ASSERT_NE(out, nullptr);
  std::vector<float> row(64);
  for (int y = 0; y < 36; ++y) {
    out->GetGrayRowFloat(0, y, 64, row.data());
    for (float v : row) ASSERT_EQ(v, 1.0f) << "row " << y;
  }
  delete out;
}

// Trackers on a dot frame: one per dot, snapped to the dot's centre.
// Pixel (x, y) of a checker corner at (cx, cy), its edges turned by `turn`
// radians and blurred over about `blur` pixels as a lens does.
double CheckerGrey(double cx, double cy, double blur, double turn, double x, double y) {
  const double c = std::cos(turn), s = std::sin(turn), dx = x - cx, dy = y - cy;
  return 120 + 80 * std::tanh((c * dx + s * dy) / blur) * std::tanh((-s * dx + c * dy) / blur);
}

TEST(LensGridChecker, PolishFindsTheEdgeCrossing) {
  struct Case {
    double cx, cy, turn, startX, startY;
  };
  const Case cases[] = {
      {40.0, 40.0, 0.0, 40.0, 40.0},       // on a pixel centre: stays
      {40.37, 39.71, 0.0, 40.0, 40.0},     // off by a fraction
      {40.25, 40.5, 0.4, 41.0, 39.0},      // turned, started a pixel off
      {39.8, 40.15, -0.7, 38.6, 41.2},     // turned the other way, 1.6 px off
      {11.2, 40.3, 0.0, 11.0, 40.0},       // the window reaches the left edge
      {67.8, 39.9, 0.0, 68.0, 40.0},       // ... and the right edge
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.turn);
    SynthShot shot;
    shot.width = 80, shot.height = 80;
    shot.grey = [&](int, double x, double y) { return CheckerGrey(k.cx, k.cy, 1.2, k.turn, x, y); };
    const TrackImages images = shot.Images();
    double p[2] = {k.startX, k.startY};
    ASSERT_TRUE(PolishCheckerCorner(images, 0, 6, p));
    EXPECT_NEAR(p[0], k.cx, 0.02);
    EXPECT_NEAR(p[1], k.cy, 0.02);
  }
}

TEST(LensGridChecker, PolishLeavesPointsWithoutACrossing) {
  struct Case {
    const char* what;
    std::function<double(double, double)> grey;
    double x, y;
  };
  const Case cases[] = {
      {"flat", [](double, double) { return 128.0; }, 40, 40},
      {"one edge", [](double x, double) { return x < 40.3 ? 40.0 : 200.0; }, 40, 40},
      {"at the border", [](double x, double y) { return CheckerGrey(5, 40, 1.2, 0, x, y); }, 5, 40},
      {"a pixel past the left edge", [](double x, double y) { return CheckerGrey(10, 40, 1.2, 0, x, y); }, 10, 40},
      {"a pixel past the right edge", [](double x, double y) { return CheckerGrey(69, 40, 1.2, 0, x, y); }, 69, 40},
      {"corner too far", [](double x, double y) { return CheckerGrey(44, 40, 1.2, 0, x, y); }, 40, 40},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SynthShot shot;
    shot.width = 80, shot.height = 80;
    shot.grey = [&](int, double x, double y) { return k.grey(x, y); };
    const TrackImages images = shot.Images();
    double p[2] = {k.x, k.y};
    EXPECT_FALSE(PolishCheckerCorner(images, 0, 6, p));
    EXPECT_EQ(p[0], k.x);
    EXPECT_EQ(p[1], k.y);
  }
}

// The polish window follows the grid step: 0.3 of the distance to the
// nearest other corner, capped, with a corner found twice counted once.
TEST(LensGridChecker, PolishWindowFollowsTheGridStep) {
  struct Case {
    const char* what;
    std::vector<double> xy;
    int widest;
    std::vector<int> want;
  };
  const Case cases[] = {
      {"wide grid: capped", {0, 0, 60, 0, 0, 60}, 11, {11, 11, 11}},
      {"steps of 24 and 40", {100, 100, 100, 124, 140, 100}, 11, {7, 7, 11}},
      {"a neighbour above in scan order", {50, 80, 50, 60, 0, 0}, 11, {6, 6, 11}},
      {"a twin nearer than apart is skipped", {10, 10, 11, 10, 10, 40}, 11, {9, 9, 9}},
      {"alone", {5, 5}, 8, {8}},
      {"never below 3", {0, 0, 5, 0}, 11, {3, 3}},
      {"a corner just apart away counts", {0, 0, 4, 0, 0, 40}, 11, {3, 3, 11}},
      {"a far neighbour gives the widest", {0, 0, 1e12, 0}, 11, {11, 11}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(CheckerPolishHalves(k.xy, k.widest, 4.0), k.want);
  }
}

// A corner with no position (NaN) neither gets nor gives a neighbour; the
// rest, a row 20 px apart, keep theirs. Enough points for the sort's long
// path.
TEST(LensGridChecker, PolishWindowSkipsCornersWithoutAPosition) {
  const double nan = std::nan("");
  std::vector<double> xy;
  std::vector<int> want;
  for (int i = 0, k = 0; i < 60; ++i) {
    const bool lost = i % 3 == 1;
    xy.push_back(lost ? nan : 20.0 * k++);
    xy.push_back(lost ? nan : 50.0 + 0.01 * (i % 7));
    want.push_back(lost ? 11 : 6);
  }
  EXPECT_EQ(CheckerPolishHalves(xy, 11, 4.0), want);
}

class LensGridTrackers : public ::testing::Test {
 protected:
  LensGridTrackers() : scene(1) {}
  static void SetUpTestSuite() { SetUpGridTracking(); }
  void SetUp() override {
    cam = NewScene(&scene).row;
    scene.mondoDepth++;
    scene.SetInt(10, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(9, A_SHOT, 0, ShotF::Stop);
    scene.SetDouble(kAspect, A_SHOT, 0, ShotF::ImageAspect);
    shot.width = kW, shot.height = kH;
  }
  void TearDown() override { scene.mondoDepth = 0; }
  QilI scene;
  int cam = 0;
  SynthShot shot;
};

TEST_F(LensGridTrackers, OneRefinedTrackerPerDot) {
  // Dots off the pixel grid by a fraction, so refinement has work to do.
  std::vector<Dot> dots = DotGrid(7, 5, 40, -0.03);
  for (Dot& d : dots) d.x += 0.3, d.y -= 0.2;
  shot.grey = [&](int, double x, double y) { return DotGrey(dots, 150, x, y); };
  TrackImages images = shot.Images();
  BlipImage* im = Render(kW, kH, [&](double x, double y) { return DotGrey(dots, 150, x, y); });
  std::string error;
  EXPECT_EQ(CreateLensGridTrackers(&scene, cam, 2, 0, im, &images, &error), 1);
  FreeBlipImage(im);
  const int n = scene.GetSafeCount(A_OBJ, cam, ObjF::Trackers);
  ASSERT_EQ(n, static_cast<int>(dots.size())) << error;
  std::vector<double> miss;
  for (int i = 0; i < n; ++i) {
    const int t = scene.GetInt(A_OBJ, cam, ObjF::Trackers, i);
    double u, v;
    scene.GetPos2DRaw(t, 2, &u, &v, true);
    double best = 1e9;
    for (const Dot& d : dots) best = std::min(best, std::hypot(Px(static_cast<float>(u), kW) - d.x, Px(static_cast<float>(v), kH) - d.y));
    miss.push_back(best);
    EXPECT_TRUE(scene.GetKeyFlags(t, 2) & 4);
  }
  for (double m : miss) EXPECT_LT(m, 0.2);  // the whole-pixel scan alone misses by up to 0.5
}

}  // namespace
