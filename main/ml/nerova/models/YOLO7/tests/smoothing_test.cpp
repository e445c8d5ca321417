// Smoothing over a window of frames: kernel and weighted values, the
// matching cost and its limits, which chains are shown and how their gaps
// are filled, and chains built from the detections of a window.
#include "ml/nerova/models/YOLO7/smoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "ml/nerova/tests/mltest.h"

namespace {

using YOLO7::Detection;
namespace S = YOLO7::Smoothing;

// A square box of that side centred at (x, y), with one keypoint at its
// centre.
Detection box(float x, float y, float side = 10, float confidence = 0.9f) {
  Detection d;
  d.x0 = x - side / 2;
  d.y0 = y - side / 2;
  d.x1 = x + side / 2;
  d.y1 = y + side / 2;
  d.confidence = confidence;
  d.keypoints = {{x, y, confidence}};
  return d;
}

float centreX(const Detection& d) { return (d.x0 + d.x1) / 2; }

TEST(SmoothingTest, KernelsAndWindows) {
  const struct {
    float sigma;
    std::vector<float> weights;
  } cases[] = {{1.0f, {0.054489f, 0.244201f, 0.402620f, 0.244201f, 0.054489f}},
               {0.25f, {0.000335f, 0.999330f, 0.000335f}}};
  for (const auto& c : cases) {
    const std::vector<float> k = S::get_gaussian_1d_kernel(c.sigma);
    ASSERT_EQ(k.size(), c.weights.size()) << c.sigma;
    for (size_t i = 0; i < k.size(); ++i) EXPECT_NEAR(k[i], c.weights[i], 1e-6) << c.sigma;
  }
  const std::pair<float, int> sizes[] = {{0.25f, 3}, {0.75f, 3}, {1.0f, 5},  {1.25f, 5},
                                         {1.5f, 7},  {2.0f, 7},  {2.25f, 9}, {2.5f, 9}};
  for (const auto& [sigma, n] : sizes) EXPECT_EQ(S::get_gaussian_1d_kernel_size(sigma), n) << sigma;
}

TEST(SmoothingTest, WeightedValuesAndAnglesOnTheCircle) {
  EXPECT_FLOAT_EQ(S::get_smoothed_value({1, 2, 3}, {0.25f, 0.5f, 0.25f}), 2.0f);
  EXPECT_EQ(S::get_smoothed_value({}, {}), 0.0f);
  EXPECT_EQ(errorOf([] {
              S::get_smoothed_value({1, 2}, {1});
            }),
            "Plugin/Models/YOLO7/Tracker:250: !!");
  const float deg = std::numbers::pi_v<float> / 180;
  EXPECT_NEAR(std::fabs(S::get_smoothed_angle_value({170 * deg, -170 * deg}, {0.5f, 0.5f})),
              std::numbers::pi_v<float>, 1e-5);
}

// A detection (the row) against a candidate and, as the second column, a
// reference of the row's own size whose cost is its distance: the match
// shows on which side of the reference the candidate's cost lies.
TEST(SmoothingTest, MatchingCostsAndLimits) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* what;
    float distance, rowSize, candidateSize;
    float cost;  // inf: not matchable
  } cases[] = {
      {"near, small boxes", 90, 10, 10, 90},
      {"far, boxes too small", 150, 80, 90, inf},
      {"far, boxes large enough", 150, 120, 110, 150.0f * 120 / 110},
      {"near, sizes differ", 50, 80, 40, 100},
  };
  for (const auto& c : cases) {
    const Detection row = box(0, 0, c.rowSize), candidate = box(c.distance, 0, c.candidateSize);
    if (std::isinf(c.cost)) {
      EXPECT_TRUE(S::match_detections({row}, {candidate}).empty()) << c.what;
      continue;
    }
    for (const float offset : {-0.5f, 0.5f}) {
      const auto m = S::match_detections({row}, {candidate, box(0, c.cost + offset, c.rowSize)});
      ASSERT_EQ(m.size(), 1u) << c.what;
      EXPECT_EQ(m.at(0), offset < 0 ? 1 : 0) << c.what << " " << offset;
    }
  }
  EXPECT_EQ(S::distance_matrix_min({}), std::make_tuple(-1, -1, inf));
  EXPECT_EQ(S::distance_matrix_min({{inf, inf}}), std::make_tuple(-1, -1, inf));
  // Ties: the lower row takes the column; the other row its next best.
  const auto m = S::match_detections({box(0, 10), box(0, -10)}, {box(0, 0), box(0, 40)});
  EXPECT_EQ(m.at(0), 0);
  EXPECT_EQ(m.at(1), 1);
}

TEST(SmoothingTest, ShownChainsAndTheirFilledGaps) {
  const Detection a = box(0, 0, 10, 0.5f), b = box(40, 0, 10, 0.9f);
  const struct {
    const char* what;
    S::ChainMap map;
    bool shown;
    std::vector<float> xs;  // filled centres when shown
  } cases[] = {
      {"only the middle", {{2, a}}, true, {0, 0, 0, 0, 0}},
      {"only below the middle", {{0, a}, {1, b}}, false, {}},
      {"only above the middle", {{3, a}, {4, b}}, false, {}},
      {"the two ends", {{0, a}, {4, b}}, true, {0, 10, 20, 30, 40}},
      {"ends held", {{1, a}, {3, b}}, true, {0, 0, 20, 40, 40}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(S::should_render_matched_chain(5, c.map), c.shown) << c.what;
    if (!c.shown) continue;
    const auto filled = S::fill_in_missing_detections(5, c.map);
    std::vector<float> xs;
    for (const Detection& d : filled) xs.push_back(centreX(d));
    EXPECT_EQ(xs, c.xs) << c.what;
  }
  const auto filled = S::fill_in_missing_detections(5, {{0, a}, {4, b}});
  EXPECT_FLOAT_EQ(filled[1].confidence, 0.6f);  // t = 0.25
  EXPECT_FLOAT_EQ(filled[2].keypoints[0].x, 20.0f);
  EXPECT_EQ(errorOf([] { S::get_missing_detection(5, {}, 2); }),
            "Plugin/Models/YOLO7/Tracker:298: internal error! Tracked object has no detections??");
  Detection two = b;
  two.keypoints.push_back({0, 0, 0});
  EXPECT_EQ(errorOf([&] { Detection::lerp(a, two, 0.5f); }),
            "Plugin/Models/YOLO7/Util_:491: cannot linear interpolate 2 detections w/ different "
            "amounts of keypoits!");
  Detection first = a, second = b;
  first.classValue = 3;
  second.classValue = 7;
  EXPECT_EQ(Detection::lerp(first, second, 0.5f).classValue, 3.0f);
}

TEST(SmoothingTest, ChainsOfAWindow) {
  // Object 1 moves right through every frame; object 2 is missed in frame
  // 2 and met again; object 3 is seen only in the first two frames.
  const std::vector<std::vector<Detection>> frames = {
      {box(10, 10), box(300, 300), box(600, 10)},
      {box(14, 10), box(300, 304), box(600, 14)},
      {box(18, 10)},
      {box(300, 312), box(22, 10)},
      {box(26, 10), box(300, 316)},
  };
  const auto chains = S::build_chains(frames);
  ASSERT_EQ(chains.size(), 3u);
  EXPECT_EQ(chains[0].size(), 5u);
  ASSERT_EQ(chains[1].size(), 4u);
  EXPECT_EQ(chains[1][2].first, 3);  // matched to its tail from frame 1
  EXPECT_EQ(chains[2].size(), 2u);

  const auto shown = S::get_chains_to_show(frames);
  ASSERT_EQ(shown.size(), 2u);  // object 3 is not around the middle
  EXPECT_FLOAT_EQ(centreX(shown[0][2]), 18.0f);
  EXPECT_FLOAT_EQ((shown[1][2].y0 + shown[1][2].y1) / 2, 308.0f);  // frame 2 interpolated
  EXPECT_TRUE(S::get_chains_to_show({{}, {}, {}}).empty());
}

}  // namespace
