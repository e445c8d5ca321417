// The error strip: its chart width, the bars drawn into the bitmap (clamped
// to it whatever the viewer holds), the count view's data, and scrubs whose
// every ending gives the prefetch demon its count back.
#include "panels/errorview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "platform/tests/wintest.h"
#include "platform/view.h"
#include "scene/shotaxs.h"
#include "scene/shots/shotimages.h"
#include "camview/map3d.h"
#include "solver/tests/crankscene.h"
#include "solver/tests/testpools.h"

namespace {

TEST(ErrorChart, Width) {
  const int kCases[][2] = {{0, 0}, {1, 1}, {3, 2}, {75, 50}, {76, 0}, {77, 1}, {300, 224}};
  for (const auto& c : kCases) EXPECT_EQ(ErrorChartWidth(c[0]), c[1]) << c[0];
}

const ErrorChartColours kColours{0x00E000, 0x00FFFF, 0x0000FF, 0x181818, 0x101010, 0xFFFFFF, 0xFF9080, 0x8E10D8};

// A bitmap with guard bytes after it.
struct Chart {
  int L, H;
  std::vector<uint8_t> bits;
  Chart(int L, int H) : L(L), H(H), bits(static_cast<size_t>(ErrorChartStride(L)) * H + 64, 0xAB) {}
  COLORREF At(int x, int r) const {
    const uint8_t* p = bits.data() + static_cast<size_t>(r) * ErrorChartStride(L) + 3 * x;
    return p[2] | p[1] << 8 | p[0] << 16;
  }
  bool GuardIntact() const {
    for (size_t i = static_cast<size_t>(ErrorChartStride(L)) * H; i < bits.size(); ++i)
      if (bits[i] != 0xAB) return false;
    return true;
  }
  int Height(int x, COLORREF back) const {
    int h = 0;
    while (h < H && At(x, h) != back) ++h;
    return h;
  }
};

ErrorViewer Fom(std::vector<double> maxima) {
  ErrorViewer v;
  v.fomMode = v.valid = 1;
  v.count = static_cast<int>(maxima.size());
  v.last = v.count - 1;
  v.maxima = maxima;
  v.sums.assign(maxima.size(), 0);
  v.samples.assign(maxima.size(), 0);
  for (double m : maxima) v.scale = std::max(v.scale, m);
  return v;
}

// No frames, no scale or a scale that is not a number: only background,
// and nothing written past the bitmap.
TEST(ErrorChart, NoBarsWithoutFramesOrScale) {
  const struct Case {
    const char* name;
    std::vector<double> maxima;
    double scale;
  } kCases[] = {
      {"no frames", {}, 1},
      {"scale 0", {0, 0, 0}, 0},
      {"scale NaN", {1, 2}, NAN},
      {"negative scale", {1, 2}, -3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ErrorViewer v = Fom(c.maxima);
    v.scale = c.scale;
    Chart chart(7, 12);
    DrawErrorChart(v, kColours, 1, 2, chart.L, chart.H, -100, chart.bits.data());
    for (int x = 0; x < chart.L; ++x) EXPECT_EQ(chart.Height(x, kColours.back), 0) << x;
    EXPECT_TRUE(chart.GuardIntact());
  }
  // Zero width or height draws nothing at all.
  ErrorViewer v = Fom({1});
  Chart empty(0, 12);
  DrawErrorChart(v, kColours, 1, 2, 0, 12, 0, empty.bits.data());
  EXPECT_TRUE(empty.GuardIntact());
}

TEST(ErrorChart, BarsByColumnClampedToTheStrip) {
  ErrorViewer v = Fom({1, 2, 4});
  v.maxima[2] = 40;  // above the scale: held at the top
  v.scale = 4;
  Chart chart(3, 12);
  DrawErrorChart(v, kColours, 1, 2, 3, 12, -100, chart.bits.data());
  EXPECT_EQ(chart.Height(0, kColours.back), 3);
  EXPECT_EQ(chart.Height(1, kColours.back), 6);
  EXPECT_EQ(chart.Height(2, kColours.back), 12);
  EXPECT_EQ(chart.At(0, 0), kColours.fom);
  EXPECT_TRUE(chart.GuardIntact());

  // One frame in the range: every column shows it.
  ErrorViewer one = Fom({3});
  Chart wide(9, 12);
  DrawErrorChart(one, kColours, 1, 2, 9, 12, -100, wide.bits.data());
  for (int x = 0; x < 9; ++x) EXPECT_EQ(wide.Height(x, kColours.back), 12) << x;
}

// Error views: good below the poor line, poor between, bad above; the row
// a line crosses blends its two bands.
TEST(ErrorChart, BandsAndTheCurrentFrame) {
  ErrorViewer v = Fom({4, 4});
  v.fomMode = 0;  // the maximum of the selected trackers
  Chart chart(2, 12);
  DrawErrorChart(v, kColours, 1.5, 2, 2, 12, 1, chart.bits.data());
  // Lines at 4.5 and 6 rows.
  EXPECT_EQ(chart.At(0, 3), kColours.good);
  EXPECT_EQ(chart.At(0, 4), 0x00F080u);  // half good, half poor
  EXPECT_EQ(chart.At(0, 5), kColours.poor);
  EXPECT_EQ(chart.At(0, 6), kColours.bad);
  EXPECT_EQ(chart.At(0, 11), kColours.bad);
  // Column 1 holds the current frame: every third row marked.
  EXPECT_EQ(chart.At(1, 0), kColours.markLow);
  EXPECT_EQ(chart.At(1, 1), kColours.good);
  EXPECT_EQ(chart.At(1, 3), kColours.markLow);
  EXPECT_EQ(chart.At(0, 0), kColours.good);
}

TEST(ErrorChart, NumberAndItsColour) {
  auto make = [](int mode, double shown) {
    ErrorViewer v = Fom({0, 5, 3});
    v.fomMode = mode == 0;
    v.geoMode = mode == 1;
    v.rmsMode = mode == 2;
    v.countMode = mode == 4;
    v.sums = {0, 5, 3};
    v.goodCount = 5;
    v.minCount = 4;
    v.shown = shown;
    return v;
  };
  const struct Case {
    int mode;  // 0 FOM, 1 hierarchy, 2 RMS, 3 maximum, 4 count
    double shown;
    int current;
    const char* text;
    int colour;
  } kCases[] = {
      {0, 0.25, 1, "0.2500", 315},      {1, 12.345, 1, "12.35 %", 317},
      {2, 0.5, 1, "0.500 HPIX", 308},   {2, 1.5, 1, "1.500 HPIX", 309},
      {3, 2.0, 1, "2.000 hpix", 310},   {3, 0, 1, "", 88},
      {4, 5, 1, "5#", 308},             {4, 5, 2, "3#", 310},
      {4, 5, 0, "", 310},               {4, 5, 7, "", 88},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.shown << " at " << c.current);
    const ErrorViewer v = make(c.mode, c.shown);
    char text[64];
    ErrorNumberText(v, c.current, text, sizeof text);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(ErrorNumberColour(v, c.current, 1.0, 2.0), c.colour);
  }
}

// Shared by the tests that need a scene: a camera with a shot of frames
// 0..9 as the current scene.
class ErrorViewScene : public WindowTest {
protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    InstallShotImages(kShotImagesOfShots);
    RegisterErrorView();
  }
  void SetUp() override {
    WindowTest::SetUp();
    cs = std::make_unique<CrankScene>();
    cs->SetShotRange(0, 9);
    cs->scene.playStart = 0;
    cs->scene.playStop = 9;
    TheSceneInterface = &cs->scene;
  }
  void TearDown() override {
    TheSceneInterface = nullptr;
    WindowTest::TearDown();
    cs.reset();
  }
  int AddTracker(int first, int last) {
    const int t = cs->AddTracker(cs->cam, first, last);
    cs->scene.SetInt(0, A_TRACKER, t, TrkF::Selected);
    return t;
  }
  std::unique_ptr<CrankScene> cs;
};

// Nothing selected, nothing solved: each frame counts the trackers valid
// there and on the next frame, so a tracker's last frame does not count.
TEST_F(ErrorViewScene, CountViewCountsFramesWithTheNextOneValid) {
  AddTracker(0, 9);
  AddTracker(2, 5);
  AddTracker(4, 9);
  for (int threads : {0, 4}) {
    SCOPED_TRACE(threads);
    UsePool pool(threads);
    std::unique_ptr<ErrorViewer> v(BuildErrorViewer(&cs->scene));
    ASSERT_TRUE(v->countMode);
    ASSERT_TRUE(v->valid);
    const double want[10] = {1, 1, 2, 2, 3, 2, 2, 2, 2, 0};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(v->sums[i], want[i]) << i;
    EXPECT_EQ(v->scale, 3);
    EXPECT_EQ(v->goodCount, 6);
    EXPECT_EQ(v->minCount, 4);
  }
}

TEST_F(ErrorViewScene, CountLimitsBySolverMode) {
  AddTracker(0, 9);
  // Mode, lens mode, good and minimum counts, whether the mode is known
  // (GeoH, 10, is the last; a later one comes from a newer or damaged file).
  const int kCases[][5] = {{0, 0, 6, 4, 1}, {0, 2, 7, 4, 1}, {2, 0, 3, 2, 1}, {3, 0, 3, 2, 1},
                           {9, 0, 1, 0, 1}, {10, 0, 0, 0, 1}, {11, 0, 0, 0, 0}, {-1, 0, 0, 0, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "mode " << c[0] << " lens " << c[1]);
    cs->scene.SetInt(c[0], A_OBJ, cs->cam.row, ObjF::SolverMode);
    cs->scene.SetInt(c[1], A_OBJ, cs->cam.row, ObjF::LensMode);
    std::unique_ptr<ErrorViewer> v(BuildErrorViewer(&cs->scene));
    EXPECT_EQ(v->limitsKnown, c[4] != 0);
    if (!v->limitsKnown) continue;
    EXPECT_EQ(v->goodCount, c[2]);
    EXPECT_EQ(v->minCount, c[3]);
  }
}

// One selected tracker that is not solved: its figure of merit per frame.
TEST_F(ErrorViewScene, SoleUnsolvedTrackerShowsItsFigureOfMerit) {
  const int t = AddTracker(2, 6);
  AddTracker(0, 9);
  cs->scene.SetInt(1, A_TRACKER, t, TrkF::Selected);
  std::unique_ptr<ErrorViewer> v(BuildErrorViewer(&cs->scene));
  ASSERT_TRUE(v->fomMode);
  EXPECT_EQ(v->Value(1), 0);
  EXPECT_EQ(v->Value(2), 1);
  EXPECT_EQ(v->Value(6), 1);
  EXPECT_TRUE(std::isnan(v->Value(10)));
  EXPECT_EQ(v->shown, 1);
}

// Selected solved trackers: the largest reprojection error in pixels, the
// vertical part divided by the image aspect.
TEST_F(ErrorViewScene, SelectedSolvedTrackersShowTheirLargestErrorInPixels) {
  QilI& s = cs->scene;
  const double W = 1920, a = s.GetDouble(A_SHOT, 0, ShotF::ImageAspect);
  const struct Case {
    double dx, dy, want;  // pixels
  } kCases[] = {{3, 4, 5}, {0, 0, 0}, {-12, 0, 12}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    cs = std::make_unique<CrankScene>();
    cs->SetShotRange(0, 9);
    cs->scene.playStart = 0;
    cs->scene.playStop = 9;
    TheSceneInterface = &cs->scene;
    QilI& q = cs->scene;
    Map3DUV map(&q);
    ObjRef cam = cs->cam;
    map.Setup(nullptr, 0, &cam);
    double uv[2] = {0, 0};
    Vector X{0.5, -0.3, 10};
    double p[3] = {X.x, X.y, X.z};
    if (!map.WorldToNormalized(p, uv)) {
      X.z = -10;
      p[2] = -10;
      ASSERT_TRUE(map.WorldToNormalized(p, uv));
    }
    const double u = uv[0] + c.dx * 2 / W, v = uv[1] + c.dy * 2 / W * a;
    // A second tracker exactly where it projects: the frame's largest wins.
    for (int k = 0; k < 2; ++k) {
      const int t = cs->AddTracker(cs->cam, 0, 9, k ? uv[0] : u, k ? uv[1] : v);
      q.SetInt(1, A_TRACKER, t, TrkF::Selected);
      q.SetInt(1, A_TRACKER, t, TrkF::SolveState);
      q.Set(DT_VECTOR, &X, sizeof X, A_TRACKER, t, TrkF::SolvedPos);
    }
    for (int threads : {0, 4}) {
      UsePool pool(threads);
      std::unique_ptr<ErrorViewer> view(BuildErrorViewer(&q));
      ASSERT_FALSE(view->fomMode || view->countMode || view->rmsMode);
      ASSERT_TRUE(view->valid);
      for (int i = 0; i < 10; ++i) EXPECT_NEAR(view->maxima[i], c.want, 1e-3) << i;
      EXPECT_NEAR(view->shown, c.want, 1e-3);
      EXPECT_NEAR(view->sums[3], c.want * c.want, 1e-2);
      EXPECT_EQ(view->samples[3], 2);
    }
  }
}

// Nothing selected on a camera with a solved path: the RMS over the solved
// trackers of each frame, unsolved ones left out, and the object's own RMS
// as the number.
TEST_F(ErrorViewScene, SolvedPathShowsEachFramesRmsOverTheSolvedTrackers) {
  QilI& q = cs->scene;
  const double W = 1920, a = q.GetDouble(A_SHOT, 0, ShotF::ImageAspect);
  HexKey still{};
  still.keyTypes = 0x3F;
  for (int f = 0; f <= 9; ++f) q.Set(DT_HEXKEY, &still, sizeof still, A_OBJ, cs->cam.row, ObjF::SolvedPath, f);
  const double rms = 0.75;
  q.Set(DT_DBL, &rms, sizeof rms, A_OBJ, cs->cam.row, ObjF::RmsErr);
  Map3DUV map(&q);
  ObjRef cam = cs->cam;
  map.Setup(nullptr, 0, &cam);
  Vector X{0.5, -0.3, 10};
  double p[3] = {X.x, X.y, X.z}, uv[2] = {0, 0};
  if (!map.WorldToNormalized(p, uv)) {
    X.z = p[2] = -10;
    ASSERT_TRUE(map.WorldToNormalized(p, uv));
  }
  // Off by (3, 4) pixels, exact, and unsolved though off by 30 pixels.
  const double off[3][2] = {{3, 4}, {0, 0}, {30, 0}};
  for (int k = 0; k < 3; ++k) {
    const int t = cs->AddTracker(cs->cam, 0, 9, uv[0] + off[k][0] * 2 / W, uv[1] + off[k][1] * 2 / W * a);
    q.SetInt(0, A_TRACKER, t, TrkF::Selected);
    q.SetInt(k < 2, A_TRACKER, t, TrkF::SolveState);
    q.Set(DT_VECTOR, &X, sizeof X, A_TRACKER, t, TrkF::SolvedPos);
  }
  for (int threads : {0, 4}) {
    SCOPED_TRACE(threads);
    UsePool pool(threads);
    std::unique_ptr<ErrorViewer> v(BuildErrorViewer(&q));
    ASSERT_TRUE(v->rmsMode);
    ASSERT_TRUE(v->valid);
    EXPECT_EQ(v->trackers.Count(), 2);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(v->Value(i), std::sqrt(12.5), 1e-3) << i;
    EXPECT_NEAR(v->scale, std::sqrt(12.5), 1e-3);
    EXPECT_EQ(v->shown, rms);
  }
}

// A mode above 10 read from a file: no bars rather than an assertion.
TEST_F(ErrorViewScene, UnknownSolverModeDrawsNoBars) {
  AddTracker(0, 9);
  cs->scene.SetInt(11, A_OBJ, cs->cam.row, ObjF::SolverMode);
  std::unique_ptr<ErrorViewer> v(BuildErrorViewer(&cs->scene));
  EXPECT_FALSE(v->limitsKnown);
  EXPECT_FALSE(v->valid);
}

// Whatever a user does with the buttons and the capture, the prefetch
// demon's disable count comes back to where it started.
TEST_F(ErrorViewScene, ScrubsGiveThePrefetchCountBack) {
  HWND parent = Top(100, 100, 400, 100);
  HWND strip = Make(CreateWindowEx(0, "ErrorView", "", WS_CHILD | WS_VISIBLE, 0, 0, 176, 12, parent, nullptr,
                                   nullptr, nullptr));
  enum Step { kDown, kMove, kUp, kRight, kLost, kDownNumbers };
  const struct Case {
    const char* name;
    std::vector<Step> steps;
    int frame;  // where the current frame ends up, from 3
  } kCases[] = {
      {"click", {kDown, kUp}, 5},
      {"drag", {kDown, kMove, kUp}, 9},
      {"right click cancels", {kDown, kMove, kRight}, 3},
      {"lost capture cancels", {kDown, kMove, kLost}, 3},
      {"right click after the end", {kDown, kUp, kRight, kLost}, 5},
      {"cancel twice", {kDown, kRight, kLost, kRight}, 3},
      {"second press ignored", {kDown, kDown, kMove, kUp, kUp}, 9},
      {"numbers area", {kDownNumbers, kMove, kUp}, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    cs->scene.currentFrame = 3;
    const int before = cs->scene.prefetch_disable_count;
    for (Step s : c.steps) {
      switch (s) {
        case kDown: SendMessage(strip, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(55, 5)); break;
        case kDownNumbers: SendMessage(strip, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 5)); break;
        case kMove: SendMessage(strip, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(500, 5)); break;
        case kUp: SendMessage(strip, WM_LBUTTONUP, 0, MAKELPARAM(55, 5)); break;
        case kRight: SendMessage(strip, WM_RBUTTONUP, 0, MAKELPARAM(55, 5)); break;
        case kLost: SendMessage(strip, WM_CAPTURECHANGED, 0, 0); break;
      }
    }
    EXPECT_EQ(cs->scene.prefetch_disable_count, before);
    EXPECT_EQ(TheErrorScrub.state, 0);
    EXPECT_EQ(cs->scene.currentFrame, c.frame);
  }
  // A right double-click sets the playback range to the whole shot.
  cs->scene.playStart = 4;
  cs->scene.playStop = 6;
  SendMessage(strip, WM_RBUTTONDBLCLK, 0, MAKELPARAM(10, 5));
  EXPECT_EQ(cs->scene.playStart, 0);
  EXPECT_EQ(cs->scene.playStop, 9);
}

}  // namespace
