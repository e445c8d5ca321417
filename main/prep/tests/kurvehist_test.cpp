// The curve editor's histograms: 8-bit and float bins, the range chosen
// per frame kind, rounding at bin edges, smoothing widths per mode, spike
// clipping, and counts against OpenCV's histogram of the same samples.
#include "prep/kurvehist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "core/parallel.h"
#include "image/factory.h"
#include "image/imgbuffer.h"

namespace {

struct Image {
  explicit Image(ImgBuffer* b) : buffer(b) { buffer->AddRef(); }
  ~Image() { buffer->Release(); }
  ImgBuffer* buffer;
};

ImgBuffer* Floats(int w, int h, const std::vector<float>& rgb) {
  ImgBuffer* img = NewGenericFloat(w, h, nullptr, 0, 1.0f);
  for (int y = 0; y < h; ++y) img->PutRowFloat(0, y, w, rgb.data() + 3 * size_t(w) * y);
  return img;
}

// The bins holding counts, as (bin, count) pairs.
std::vector<std::pair<int, int>> Filled(const KurveHist& h) {
  std::vector<std::pair<int, int>> out;
  for (int b = 0; b < h.n; ++b)
    if (h.bins[b]) out.push_back({b, h.bins[b]});
  return out;
}

TEST(KurveHist, PureRed8BitCountsEachChannelInItsOwnBin) {
  std::vector<uint8_t> bgr(3 * 600 * 2);
  for (size_t i = 0; i < bgr.size(); i += 3) bgr[i + 2] = 255;
  Image img(NewGeneric24(600, 2, nullptr, 0));
  for (int y = 0; y < 2; ++y) img.buffer->PutRow8(0, y, 600, bgr.data());
  double lo, hi;
  int n;
  ASSERT_TRUE(KurveHistRange(img.buffer, 0, 5, 300, &lo, &hi, &n));
  EXPECT_EQ(n, 256) << "8-bit frames ignore the input range";
  KurveHist h[kKurveGathered];
  CountKurveHists(img.buffer, lo, hi, n, h, nullptr);
  using Bins = std::vector<std::pair<int, int>>;
  EXPECT_EQ(Filled(h[kKurveR]), (Bins{{255, 1200}}));
  EXPECT_EQ(Filled(h[kKurveG]), (Bins{{0, 1200}}));
  EXPECT_EQ(Filled(h[kKurveB]), (Bins{{0, 1200}}));
  EXPECT_EQ(Filled(h[kKurveY]), (Bins{{63, 1200}}));
}

TEST(KurveHist, FloatRangesAndBinCounts) {
  Image img(Floats(1, 1, {0, 0, 0}));
  struct Case {
    double x0, x1;
    int plot;
    bool counted;
    int n;
  } cases[] = {
      {0, 1, 300, true, 300}, {0, 1, 2000, true, 1024}, {0, 1, 41, true, 41},
      {0, 1, 40, false, 256},  // too narrow a plot
      {1, 1, 300, false, 256}, {2, 1, 300, false, 256},
  };
  for (const Case& c : cases) {
    double lo, hi;
    int n;
    EXPECT_EQ(KurveHistRange(img.buffer, c.x0, c.x1, c.plot, &lo, &hi, &n), c.counted) << c.plot << " " << c.x1;
    EXPECT_EQ(n, c.n) << c.plot << " " << c.x1;
  }
  double lo, hi;
  int n;
  EXPECT_FALSE(KurveHistRange(nullptr, 0, 1, 300, &lo, &hi, &n));
  EXPECT_EQ(n, 256);
}

TEST(KurveHist, FloatSamplesRoundToTheNearestBinAndRecordTheirExtremes) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  // Four bins over [0, 1]: 0.125 and 0.375 sit on bin centres' midpoints,
  // and ties go to the even bin.
  Image img(Floats(4, 1, {0.125f, 0.375f, 2.5f, -1.0f, inf, nan, 0.5f, 0.5f, 0.5f, 0.375f, 0.375f, 0.375f}));
  KurveHist h[kKurveGathered];
  CountKurveHists(img.buffer, 0, 1, 4, h, nullptr);
  using Bins = std::vector<std::pair<int, int>>;
  EXPECT_EQ(Filled(h[kKurveR]), (Bins{{0, 2}, {2, 2}})) << "0.125 and -1 in bin 0, 0.5 and 0.375 in bin 2";
  EXPECT_EQ(Filled(h[kKurveG]), (Bins{{0, 1}, {2, 3}})) << "infinity counts in bin 0";
  EXPECT_EQ(Filled(h[kKurveB]), (Bins{{0, 1}, {2, 2}, {3, 1}})) << "2.5 in the last bin, NaN in bin 0";
  EXPECT_EQ(h[kKurveY].bins[0], 1) << "the NaN luma";
  EXPECT_FLOAT_EQ(h[kKurveR].minSeen, -1.0f);
  EXPECT_FLOAT_EQ(h[kKurveR].maxSeen, 0.5f);
  EXPECT_FLOAT_EQ(h[kKurveG].maxSeen, 0.5f) << "infinite samples leave the extremes alone";
  EXPECT_FLOAT_EQ(h[kKurveG].minSeen, 0.375f);
  EXPECT_FLOAT_EQ(h[kKurveB].maxSeen, 2.5f);
  EXPECT_DOUBLE_EQ(KurveMaxInput(h), 2.5);
}

TEST(KurveHist, MaxInputIsAtLeastOne) {
  KurveHist h[kKurveGathered];
  for (KurveHist& one : h) one.Reset(0, 1, 256);  // an empty gather
  EXPECT_DOUBLE_EQ(KurveMaxInput(h), 1.0);
}

TEST(KurveHist, SmoothingWidthFollowsTheModeAndKernel) {
  // A single spike of 1000 in bin 10 of 21: its smoothed height tells the
  // window's width, 1000 / (1 + 2 sum of the weights).
  auto centre = [](int width) {
    double w = 1;
    const int half = width >> 1;
    for (int l = 1; l <= half; ++l) w += 2 * std::cos(l * (M_PI / 2) / (half + 1));
    return static_cast<int>(std::nearbyint(1000 / w));
  };
  struct Case {
    int mode, kernel, width;
  } cases[] = {{1, 9, 3}, {1, 5, 3}, {1, 3, 1}, {1, 0, 1}, {2, 9, 9}, {2, 3, 3}, {2, 0, 1}};
  for (const Case& c : cases) {
    KurveHist h[kKurveGathered];
    for (KurveHist& one : h) {
      one.Reset(0, 1, 21);
      one.bins[10] = 1000;
      one.peak = 1000;
    }
    FinishKurveHists(h, c.mode, c.kernel, 0);
    EXPECT_EQ(h[kKurveY].bins[10], c.width == 1 ? 1000 : centre(c.width)) << c.mode << " " << c.kernel;
    EXPECT_EQ(h[kKurveY].peak, h[kKurveY].bins[10]);
  }
  KurveHist ends;
  ends.Reset(0, 1, 5);
  ends.bins = {7, 0, 0, 0, 9};
  SmoothKurveHist(&ends, 9);
  EXPECT_EQ(ends.bins.front(), 7) << "the end bins keep their counts";
  EXPECT_EQ(ends.bins.back(), 9);
}

TEST(KurveHist, SaturationClipsOnlyALoneSpike) {
  struct Case {
    std::vector<int> bins;
    int peak;
    std::vector<int> after;
  } cases[] = {
      // A spike far above a flat floor of 100: clipped to 1.2 x 100.
      {std::vector<int>(40, 100), 5000, {}},
      // A second high count far from the spike: left alone.
      {std::vector<int>(40, 100), 5000, {}},
  };
  cases[0].bins[20] = 5000;
  cases[0].after = std::vector<int>(40, 100);
  cases[0].after[20] = 120;
  cases[1].bins[20] = 5000;
  cases[1].bins[2] = 1000;
  cases[1].after = cases[1].bins;
  for (const Case& c : cases) {
    KurveHist h;
    h.Reset(0, 1, static_cast<int>(c.bins.size()));
    h.bins.assign(c.bins.begin(), c.bins.end());
    h.peak = c.peak;
    SaturateKurveHist(&h, 0);
    EXPECT_EQ(std::vector<int>(h.bins.begin(), h.bins.end()), c.after);
  }
}

// Each channel's counts equal OpenCV's histogram over the range shifted by
// half a bin, the one rounding to the nearest bin divides; the pooled count
// equals the serial one.
TEST(KurveHist, CountsMatchOpenCvAndThePool) {
  const int w = 700, h = 90, n = 64;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0.0f, 0.98f);
  std::vector<float> rgb(3 * size_t(w) * h);
  for (float& v : rgb) v = u(rng);
  Image img(Floats(w, h, rgb));
  KurveHist serial[kKurveGathered], pooled[kKurveGathered];
  CountKurveHists(img.buffer, 0, 1, n, serial, nullptr);
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool;
    ParallelPool::Init(p, 8);
    return p;
  }();
  CountKurveHists(img.buffer, 0, 1, n, pooled, pool);
  cv::Mat pixels(h, w, CV_32FC3, rgb.data());
  const float step = 1.0f / n;
  const float range[] = {-step / 2, 1 - step / 2};
  const float* ranges[] = {range};
  const int sizes[] = {n};
  const int channelOf[] = {-1, 0, 1, 2};
  for (int c = kKurveR; c <= kKurveB; ++c) {
    cv::Mat hist;
    const int channels[] = {channelOf[c]};
    cv::calcHist(&pixels, 1, channels, cv::Mat(), hist, 1, sizes, ranges);
    for (int b = 0; b < n; ++b) EXPECT_EQ(serial[c].bins[b], static_cast<int>(hist.at<float>(b))) << c << " bin " << b;
  }
  for (int c = 0; c < kKurveGathered; ++c) EXPECT_EQ(pooled[c].bins, serial[c].bins) << c;
}

}  // namespace

namespace {

// Four-pixel groups and the pixels after the last group take different
// paths: every sample, in every channel and lane, must land where it does
// when it is the frame's only pixel.
TEST(KurveHist, WidePathsBinLikeALonePixel) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  const std::vector<float> samples = {nan, inf, -inf, -0.0f, 1e30f, -1e30f, 0.125f, 0.375f, 0.999f, 1.0f, 1e-40f,
                                      0.5f, 0.0625f, 0.9375f};
  const int w = 7;  // one group of four and three after it
  for (size_t shift = 0; shift < samples.size(); ++shift) {
    std::vector<float> rgb(3 * w);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = samples[(i + shift) % samples.size()];
    Image wide(Floats(w, 1, rgb));
    KurveHist got[kKurveGathered], want[kKurveGathered];
    CountKurveHists(wide.buffer, 0, 1, 8, got, nullptr);
    for (int h = 0; h < kKurveGathered; ++h) want[h].Reset(0, 1, 8);
    for (int x = 0; x < w; ++x) {
      Image lone(Floats(1, 1, {rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]}));
      KurveHist one[kKurveGathered];
      CountKurveHists(lone.buffer, 0, 1, 8, one, nullptr);
      for (int h = 0; h < kKurveGathered; ++h) {
        for (int b = 0; b < 8; ++b) want[h].bins[b] += one[h].bins[b];
        want[h].minSeen = std::min(want[h].minSeen, one[h].minSeen);
        want[h].maxSeen = std::max(want[h].maxSeen, one[h].maxSeen);
      }
    }
    for (int h = 0; h < kKurveGathered; ++h) {
      EXPECT_EQ(got[h].bins, want[h].bins) << "shift " << shift << " histogram " << h;
      EXPECT_EQ(got[h].minSeen, want[h].minSeen) << "shift " << shift << " histogram " << h;
      EXPECT_EQ(got[h].maxSeen, want[h].maxSeen) << "shift " << shift << " histogram " << h;
    }
  }
}

// Workers count in 16-bit bins: a frame with far more than 65535 samples in
// one bin must still count every one.
TEST(KurveHist, OneBinTakesMoreThanSixteenBitsOfSamples) {
  const int w = 400, h = 400;  // 160,000 samples, over twice 65535
  for (bool floats : {true, false}) {
    ImgBuffer* buffer = floats ? Floats(w, h, std::vector<float>(3 * size_t(w) * h, 0.5f)) : nullptr;
    if (!floats) {
      buffer = NewGeneric24(w, h, nullptr, 0);
      std::vector<uint8_t> row(3 * size_t(w), 200);
      for (int y = 0; y < h; ++y) buffer->PutRow8(0, y, w, row.data());
    }
    Image img(buffer);
    KurveHist hists[kKurveGathered];
    CountKurveHists(img.buffer, 0, 1, floats ? 64 : 256, hists, nullptr);
    for (int c = 0; c < kKurveGathered; ++c) {
      EXPECT_EQ(hists[c].peak, w * h) << (floats ? "float " : "8-bit ") << c;
      EXPECT_EQ(Filled(hists[c]).size(), 1u) << (floats ? "float " : "8-bit ") << c;
    }
  }
}

}  // namespace
