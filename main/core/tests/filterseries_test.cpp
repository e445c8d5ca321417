// The series smoother: the window shortened at the ends, the Hamming
// weights, frequency and strength per sample, and the rounding of the
// half-width.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/filterseries.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The smoothed value at j with half-width g, written out from the weights.
double Window(const std::vector<double>& v, int j, int g) {
  double sum = v[j], wsum = 1;
  for (int k = 1; k <= g; ++k) {
    const double w = 0.54 - 0.46 * std::cos(kPi * (g + k) / g);
    sum += w * (v[j - k] + v[j + k]);
    wsum += 2 * w;
  }
  return sum / wsum;
}

std::vector<double> Smooth(const std::vector<double>& v, const std::vector<double>& freq,
                        const std::vector<double>& strength, double rate) {
  std::vector<double> out(v.size(), -99);
  FilterSeries(v.data(), static_cast<int>(v.size()), out.data(), freq.data(), strength.data(),
               rate);
  return out;
}

const std::vector<double> kSpiky = {0, 5, -3, 8, 1, 9, -4, 2, 7, 3};

TEST(FilterSeries, EndsAreNeverSmoothedAndTheirNeighboursUseHalfWidthOne) {
  const std::vector<double> freq(10, 1), strength(10, 1);
  const std::vector<double> out = Smooth(kSpiky, freq, strength, 24);  // half-width 24
  EXPECT_EQ(out[0], kSpiky[0]);
  EXPECT_EQ(out[9], kSpiky[9]);
  // Next to the ends g = 1: weight 0.08 on each neighbour.
  EXPECT_NEAR(out[1], (5 + 0.08 * (0 + -3)) / 1.16, 1e-15);
  EXPECT_NEAR(out[8], Window(kSpiky, 8, 1), 1e-15);
  for (int j = 2; j < 8; ++j)
    EXPECT_NEAR(out[j], Window(kSpiky, j, std::min(j, 9 - j)), 1e-14) << j;
}

TEST(FilterSeries, HalfWidthRoundsHalvesToEven) {
  struct Case {
    double rate, freq;
    int g;
  } cases[] = {
      {21, 10, 2},  // 2.1 + 0.4 = 2.5 -> 2
      {31, 10, 4},  // 3.1 + 0.4 = 3.5 -> 4
      {24, 8, 3},   // 3.4 -> 3
      {24, 100, 1}, // 0.24 + 0.4 = 0.64 -> 1
  };
  for (const Case& c : cases) {
    const int g = c.g;
    const std::vector<double> freq(10, c.freq), strength(10, 1);
    const std::vector<double> out = Smooth(kSpiky, freq, strength, c.rate);
    EXPECT_NEAR(out[5], Window(kSpiky, 5, g), 1e-14) << c.rate << "/" << c.freq;
  }
}

TEST(FilterSeries, ZeroFrequencyOrStrengthKeepsTheSampleButFeedsItsNeighbours) {
  std::vector<double> freq(10, 12), strength(10, 1);
  freq[4] = 0;
  strength[5] = 0;
  const std::vector<double> out = Smooth(kSpiky, freq, strength, 24);
  EXPECT_EQ(out[4], kSpiky[4]);
  EXPECT_EQ(out[5], kSpiky[5]);
  EXPECT_NEAR(out[3], Window(kSpiky, 3, 2), 1e-14);  // uses samples 4 and 5 as they are
  EXPECT_NEAR(out[6], Window(kSpiky, 6, 2), 1e-14);
}

TEST(FilterSeries, StrengthBlendsRawAndSmoothed) {
  const std::vector<double> freq(10, 12), strength(10, 0.25);
  const std::vector<double> out = Smooth(kSpiky, freq, strength, 24);
  EXPECT_NEAR(out[4], 0.25 * Window(kSpiky, 4, 2) + 0.75 * kSpiky[4], 1e-14);
}

TEST(FilterSeries, ConstantAndLinearSeriesAreKept) {
  std::vector<double> line(50);
  for (int j = 0; j < 50; ++j) line[j] = 3 - 0.5 * j;
  const std::vector<double> freq(50, 2), strength(50, 1);
  const std::vector<double> out = Smooth(line, freq, strength, 30);
  for (int j = 0; j < 50; ++j) EXPECT_NEAR(out[j], line[j], 1e-12) << j;
}

// Frequencies whose half-width does not fit an int: tiny ones give the
// widest window the series allows, one that is not a number none.
TEST(FilterSeries, HalfWidthsBeyondAnIntAreBounded) {
  const struct {
    double freq;
    bool smoothed;
  } cases[] = {{1e-300, true}, {5e-324, true}, {-1e-300, false}, {std::nan(""), false}, {INFINITY, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.freq);
    const std::vector<double> freq(10, c.freq), strength(10, 1);
    const std::vector<double> out = Smooth(kSpiky, freq, strength, 24);
    EXPECT_NEAR(out[4], c.smoothed ? Window(kSpiky, 4, 4) : kSpiky[4], 1e-14);
    EXPECT_NEAR(out[5], c.smoothed ? Window(kSpiky, 5, 4) : kSpiky[5], 1e-14);
  }
}

TEST(FilterSeries, EmptyAndSingleSeries) {
  FilterSeries(nullptr, 0, nullptr, nullptr, nullptr, 24);
  const std::vector<double> one = {4}, f = {1}, s = {1};
  EXPECT_EQ(Smooth(one, f, s, 24)[0], 4);
}

}  // namespace
