// Rough curve import: the fitted map against OpenCV's on exact pairs, the
// maps of one to three pairs, and the keying loop's frames and its ends.
#include "curves/roughfit.h"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>

#include <cmath>
#include <vector>

#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

Point Map(const double h[8], Point p) {
  const double d = h[6] * p.x + h[7] * p.y + 1;
  return {(h[0] * p.x + h[1] * p.y + h[2]) / d, (h[3] * p.x + h[4] * p.y + h[5]) / d};
}

// OpenCV takes the points as floats: these are exact in float, and four
// pairs fix a map exactly.
TEST(RoughHomography, MatchesOpenCVOnExactPairs) {
  const std::vector<std::vector<Point>> sets[] = {
      {{{-0.75, -0.5}, {0.625, -0.5}, {0.5, 0.75}, {-0.5, 0.875}}, {{-0.5, -0.625}, {0.75, -0.25}, {0.375, 0.5}, {-0.625, 0.75}}},
      {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0.125, 0.25}, {1.5, 0.125}, {1.25, 1.375}, {-0.25, 1}}},
  };
  for (const auto& set : sets) {
    const std::vector<Point>& from = set[0];
    const std::vector<Point>& to = set[1];
    std::vector<cv::Point2d> a, b;
    for (size_t i = 0; i < from.size(); ++i) {
      a.emplace_back(from[i].x, from[i].y);
      b.emplace_back(to[i].x, to[i].y);
    }
    double h[8];
    ASSERT_TRUE(FitRoughHomography(from, to, h));
    const cv::Mat H = cv::findHomography(a, b, 0);
    ASSERT_EQ(H.rows, 3);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(h[i], H.at<double>(i / 3, i % 3) / H.at<double>(2, 2), 1e-9) << i;
    for (size_t i = 0; i < from.size(); ++i) {
      const Point m = Map(h, from[i]);
      EXPECT_NEAR(m.x, to[i].x, 1e-12);
      EXPECT_NEAR(m.y, to[i].y, 1e-12);
    }
  }
}

TEST(RoughHomography, FewPairsGiveAffineMeanAndTranslationMaps) {
  struct Case {
    std::vector<Point> from, to;
    Point probe, want;  // where an unrelated point goes
  } cases[] = {
      {{{0.1, 0.2}}, {{0.3, 0.1}}, {-0.5, 0.5}, {-0.3, 0.4}},                        // translation
      {{{0.2, 0.1}, {0.5, 0.4}}, {{0.3, 0.1}, {0.6, 0.6}}, {0.2, 0.1}, {0.3, 0.1}},    // two pairs
      {{{0, 0}, {1, 0}, {0, 1}}, {{0.2, 0}, {2.2, 0}, {0.2, 3}}, {1, 1}, {2.2, 3}},    // affine
  };
  for (const Case& c : cases) {
    double h[8];
    ASSERT_TRUE(FitRoughHomography(c.from, c.to, h)) << c.from.size();
    EXPECT_NEAR(h[6], 0, 1e-12);
    EXPECT_NEAR(h[7], 0, 1e-12);
    Point got{0, 0};
    ASSERT_TRUE(ApplyRoughHomography(h, c.probe, &got));
    EXPECT_NEAR(got.x, c.want.x, 1e-9) << c.from.size() << " pairs";
    EXPECT_NEAR(got.y, c.want.y, 1e-9) << c.from.size() << " pairs";
    if (c.from.size() != 2) continue;
    EXPECT_NEAR(h[2], 0.1, 1e-12) << "the translation is the mean displacement";
    EXPECT_NEAR(h[5], 0.1, 1e-12);
  }
  double h[8];
  EXPECT_FALSE(FitRoughHomography({}, {}, h));
}

class RoughImportTest : public ::testing::Test {
 protected:
  RoughImportTest() : qi(1) {}
  static void SetUpTestSuite() {
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    cam = NewScene(&qi);
    qi.mondoDepth++;
    qi.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
    qi.SetInt(0, A_SHOT, 0, ShotF::Start);
    qi.SetInt(32, A_SHOT, 0, ShotF::Stop);
    curve = qi.NewCurve(-1);
    qi.SetInt(cam.row, A_CURVE, curve, CurveF::Object);
    for (int i = 0; i < 2; ++i) {
      qi.InsertCurvePoint(curve, 0, i);
      qi.SetCurvePoint(curve, i, 0, -0.5 + i, 0.25, true);
    }
    qi.currentFrame = 10;
  }
  void TearDown() override { qi.mondoDepth--; }
  // A selected tracker on frames 0 to 32 at `at` moved by `move` per frame
  // after frame 10; off on the frames in `gone`.
  int Tracker(Point at, Point move, std::vector<int> gone = {}) {
    const int t = qi.CreateTracker(cam.row);
    const uint32_t on = kEnableOn;
    qi.Set(DT_ENABLE, &on, 4, A_TRACKER, t, TrkF::Enable, 0);
    for (int f = 0; f <= 32; ++f) {
      bool off = false;
      for (int g : gone) off = off || g == f;
      const double k = f > 10 ? f - 10 : 0;
      if (!off) qi.SetPos2D(t, f, kTrkValid, at.x + k * move.x, at.y + k * move.y, true, 0);
    }
    qi.SetInt(1, A_TRACKER, t, TrkF::Selected);
    return t;
  }
  std::vector<int> KeyedFrames() {
    std::vector<int> out;
    for (int f = 1; f <= 40; ++f)
      if (qi.IsCurveKeyed(curve, 0, f)) out.push_back(f);
    return out;
  }
  QilI qi;
  ObjRef cam;
  int curve = -1;
};

TEST_F(RoughImportTest, KeysEveryNFramesToTheStopFrame) {
  Tracker({0, 0}, {0.01, 0});
  EXPECT_EQ(RunRoughImport(&qi, curve, {1, 5}), 32);
  EXPECT_EQ(KeyedFrames(), (std::vector<int>{15, 20, 25, 30, 32}));
  EXPECT_EQ(qi.currentFrame, 32);
  // One tracker translates the curve.
  const Point p = qi.GetCurvePoint(curve, 1, 32);
  EXPECT_NEAR(p.x, 0.5 + 0.22, 1e-6);
  EXPECT_NEAR(p.y, 0.25, 1e-6);
}

TEST_F(RoughImportTest, BackwardsStopsAtTheStartFrame) {
  Tracker({0, 0}, {0.01, 0});
  EXPECT_EQ(RunRoughImport(&qi, curve, {1, -4}), 0);
  EXPECT_EQ(KeyedFrames(), (std::vector<int>{2, 6}));
  EXPECT_TRUE(qi.IsCurveKeyed(curve, 0, 0));
}

TEST_F(RoughImportTest, StopsBeforeAStepThatMeetsAKey) {
  Tracker({0, 0}, {0.01, 0});
  qi.SetCurvePoint(curve, 1, 23, 0.5, 0.25, true);
  EXPECT_EQ(RunRoughImport(&qi, curve, {1, 5}), 25);
  EXPECT_EQ(KeyedFrames(), (std::vector<int>{15, 20}));
  EXPECT_EQ(qi.currentFrame, 25);
}

TEST_F(RoughImportTest, TooFewTrackersOnAStepEndTheImport) {
  Tracker({0, 0}, {0.01, 0});
  Tracker({0.5, 0}, {0.01, 0.01});
  Tracker({0, 0.5}, {0, 0}, {15});
  EXPECT_EQ(RunRoughImport(&qi, curve, {3, 5}), 15);
  EXPECT_TRUE(KeyedFrames().empty());
  EXPECT_EQ(qi.currentFrame, 15);
}

// The point midway between the two trackers moves by their mean
// displacement, the map's translation.
TEST_F(RoughImportTest, TwoTrackersMoveTheCurveByTheirMeanDisplacement) {
  Tracker({0.2, 0.1}, {0.02, 0});
  Tracker({0.5, 0.4}, {0, 0.02});
  qi.SetCurvePoint(curve, 0, 0, 0.35, 0.25, true);
  RunRoughImport(&qi, curve, {2, 5});
  const Point p = qi.GetCurvePoint(curve, 0, 15);
  EXPECT_NEAR(p.x, 0.35 + 0.05, 1e-6);
  EXPECT_NEAR(p.y, 0.25 + 0.05, 1e-6);
}

// Trackers whose motion is a map sending the first control point to
// infinity: the import ends at that step and keeps every key finite.
TEST_F(RoughImportTest, AMapSendingAPointToInfinityEndsTheImport) {
  const double h[8] = {1, 0, 0, 0, 1, 0, 2, 0};  // denominator 2x + 1: 0 at x = -0.5
  const std::vector<Point> corners{{0, 0}, {0.4, 0}, {0, 0.4}, {0.4, 0.4}};
  for (const Point& c : corners) {
    const int t = Tracker(c, {0, 0});
    const Point m = Map(h, c);
    for (int f = 11; f <= 32; ++f) qi.SetPos2D(t, f, kTrkValid, m.x, m.y, true, 0);
  }
  EXPECT_EQ(RunRoughImport(&qi, curve, {1, 5}), 15);
  EXPECT_TRUE(KeyedFrames().empty());
  for (int f = 0; f <= 32; ++f) {
    const Point p = qi.GetCurvePoint(curve, 1, f);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << f;
  }
}

}  // namespace
