// The steady-camera fit: straight lines through two samples, exact
// parabolas through more, the nearest sample alone, and the clamp.
#include "tracker/predictfit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FitSteadyPrediction, Table) {
  struct Case {
    const char* name;
    std::vector<PredictionSample> samples;
    double u, v;
  } cases[] = {
      // Frames f-1 and f-2 at a and b: 2a - b.
      {"two samples continue the line", {{-1, 0.3, -0.1}, {-2, 0.2, 0.1}}, 0.4, -0.3},
      {"backward tracker", {{1, 0.3, 0.0}, {2, 0.5, 0.0}}, 0.1, 0.0},
      {"a gap keeps the line", {{-2, 0.5, 0.5}, {-4, 0.3, 0.5}}, 0.7, 0.5},
      {"one sample", {{-5, 0.25, -0.75}}, 0.25, -0.75},
      // u = 0.1 + 0.2 t + 0.4 t^2 at t = k / 8: recovered at t = 0.
      {"exact parabola",
       {{-1, 0.1 - 0.025 + 0.00625, 0},
        {-2, 0.1 - 0.05 + 0.025, 0},
        {-3, 0.1 - 0.075 + 0.05625, 0}},
       0.1,
       0},
      {"clamped far outside", {{-1, 1.9, -1.9}, {-2, 0.9, -0.9}}, 2.0, -2.0},
  };
  for (const Case& c : cases) {
    double out[2] = {9, 9};
    ASSERT_TRUE(FitSteadyPrediction(c.samples.data(), static_cast<int>(c.samples.size()), out))
        << c.name;
    EXPECT_NEAR(out[0], c.u, 1e-12) << c.name;
    EXPECT_NEAR(out[1], c.v, 1e-12) << c.name;
  }
}

TEST(FitSteadyPrediction, EightConstantSamplesAndNone) {
  std::vector<PredictionSample> s;
  for (int k = 1; k <= 8; ++k) s.push_back({-k, -0.4, 0.6});
  double out[2];
  ASSERT_TRUE(FitSteadyPrediction(s.data(), 8, out));
  EXPECT_NEAR(out[0], -0.4, 1e-12);
  EXPECT_NEAR(out[1], 0.6, 1e-12);
  EXPECT_FALSE(FitSteadyPrediction(s.data(), 0, out));
}

}  // namespace
