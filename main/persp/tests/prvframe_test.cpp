// The preview movie's frame size, sample average and progress text.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "persp/perspsample.h"
#include "persp/prvframe.h"

namespace {

TEST(PreviewFrameSize, FromTheShotAndTheLimits) {
  struct Case {
    const char* name;
    int w, h;
    double aspect;
    bool square;
    PreviewGLLimits limits;
    bool stereo;
    int wantW, wantH;
    double wantPixelAspect;
  };
  // In small the third limit is the tightest: 1920 shrinks to 1000, and 1080 * 1000 / 1920 = 562.5
  // is expected as 562. A third limit of 0, as in the last case, does not restrict the size.
  const PreviewGLLimits none{}, small{2048, 2048, 1000};
  // Square pixels widen the frame to height times aspect, 1080 * 16 / 9 = 1920. Kept as shot, the
  // width stays 1440 and the pixel aspect becomes (16 / 9) / (1440 / 1080) = 4 / 3.
  const Case cases[] = {
      {"16:9 shot of 1440 x 1080 with square pixels", 1440, 1080, 16.0 / 9, true, none, false, 1920, 1080, 1},
      {"the same shot kept as shot", 1440, 1080, 16.0 / 9, false, none, false, 1440, 1080, 4.0 / 3},
      {"beyond the render buffer: both sides by one factor", 1920, 1080, 16.0 / 9, true, small, false, 1000, 562,
       1},
      {"over/under stereo doubles the height", 640, 480, 4.0 / 3, true, none, true, 640, 960, 1},
      {"beyond the viewport's height", 800, 3000, 800.0 / 3000, false, PreviewGLLimits{4096, 1500, 0}, false, 400,
       1500, 1},
  };
  for (const Case& k : cases) {
    const PreviewSize got = PreviewFrameSize(k.w, k.h, k.aspect, k.square, k.limits, k.stereo);
    EXPECT_EQ(got.width, k.wantW) << k.name;
    EXPECT_EQ(got.height, k.wantH) << k.name;
    EXPECT_NEAR(got.pixelAspect, k.wantPixelAspect, 1e-9) << k.name;
  }
}

// A shot without pixels comes back as it is, square, at any limits.
TEST(PreviewFrameSize, AnEmptyShotStaysEmpty) {
  const PreviewGLLimits small{2048, 2048, 1000};
  for (const auto& [w, h] : {std::pair{0, 1080}, std::pair{1920, 0}, std::pair{0, 0}}) {
    // Square pixels are not asked for, so a pixel aspect of 1 has to come from the handling of
    // empty sizes; width over height would give 0 or a division by zero.
    const PreviewSize got = PreviewFrameSize(w, h, 16.0 / 9, false, small, false);
    EXPECT_EQ(got.width, w);
    EXPECT_EQ(got.height, h);
    EXPECT_EQ(got.pixelAspect, 1);
  }
}

TEST(PreviewSamples, TheAverageIsTheSumTimesTheWholeReciprocal) {
  struct Case {
    int quality;
    uint8_t value;
    uint8_t want;
  };
  // "Medium" takes 9 samples: 65536 / 9 is not whole, so white comes out 254.
  const Case cases[] = {{2, 255, 254}, {2, 0, 0}, {2, 128, 127}};
  for (const Case& k : cases) {
    PerspSampling sampling;
    ChoosePerspSampling(&sampling, k.quality, 180, -90);
    const int n = sampling.sampleCount;
    // The wanted values hold for nine samples only, so another count ends the test here.
    ASSERT_EQ(n, 9);
    // Two runs of 16 and a tail.
    std::vector<uint16_t> sums(37, 0);
    const std::vector<uint8_t> frame(37, k.value);
    for (int j = 0; j < n; ++j) AddPreviewSample(sums.data(), frame.data(), frame.size());
    // No case wants 7, so a byte the averaging leaves unwritten fails the comparison.
    std::vector<uint8_t> out(37, 7);
    AveragePreviewSamples(sums.data(), sums.size(), n, out.data());
    for (uint8_t v : out) EXPECT_EQ(v, k.want) << int(k.value);
  }
}

// Every byte, in the runs of 16 and in the tail, is the integer formula of
// its own sum, for one sample as for many.
TEST(PreviewSamples, EveryByteFollowsTheFormula) {
  const size_t count = 53;
  // One sample is the edge case: its reciprocal is 65536, one more than 16 bits can hold, and each
  // byte must come back unchanged.
  for (int n : {1, 2, 3, 9, 16, 36}) {
    std::vector<uint16_t> sums(count, 0);
    // The expected sums are kept in 32 bits, so a 16-bit sum that wrapped would show as a
    // mismatch.
    std::vector<uint32_t> want(count, 0);
    for (int j = 0; j < n; ++j) {
      std::vector<uint8_t> sample(count);
      for (size_t k = 0; k < count; ++k) sample[k] = static_cast<uint8_t>(k * 37 + j * 101 + 5);
      AddPreviewSample(sums.data(), sample.data(), count);
      for (size_t k = 0; k < count; ++k) want[k] += sample[k];
    }
    std::vector<uint8_t> out(count);
    AveragePreviewSamples(sums.data(), count, n, out.data());
    for (size_t k = 0; k < count; ++k) {
      ASSERT_EQ(sums[k], want[k]) << n << " at " << k;
      ASSERT_EQ(out[k], (want[k] * (65536u / n)) >> 16) << n << " at " << k;
    }
  }
}

TEST(PreviewSamples, TheLargestQualityStaysInsideSixteenBits) {
  int most = 0;
  for (int q = 0; q < kPerspQualityCount; ++q) {
    PerspSampling sampling;
    ChoosePerspSampling(&sampling, q, 180, -90);
    most = std::max(most, sampling.sampleCount);
  }
  std::vector<uint16_t> sums(4, 0);
  const std::vector<uint8_t> white(4, 255), black(4, 0);
  // White goes first and alternates with black, so an odd count has one more white than black.
  for (int j = 0; j < most; ++j) AddPreviewSample(sums.data(), (j % 2 ? black : white).data(), 4);
  std::vector<uint8_t> out(4);
  AveragePreviewSamples(sums.data(), 4, most, out.data());
  const int whites = (most + 1) / 2;
  EXPECT_EQ(sums[0], whites * 255);
  // The tolerance covers truncation in both the reciprocal and the result. Nine samples would hold
  // five whites: the sum 1275 averages 141.67 and comes out as 141.
  EXPECT_NEAR(out[0], 255.0 * whites / most, 1.0);
}

TEST(PreviewProgress, TheLastFrameReadsBelowAHundred) {
  // Frames 10 .. 30 of a shot numbered from 1.
  EXPECT_EQ(PreviewProgressText(30 + 1, PreviewPercent(30, 10, 30)), "Frame 31 (95.2%)");
  // The range counts both ends, 21 frames, and the percentage is the share finished before the
  // current one: 0 / 21 here, 20 / 21 = 95.2% at frame 30.
  EXPECT_EQ(PreviewProgressText(10 + 1, PreviewPercent(10, 10, 30)), "Frame 11 (0.0%)");
  // Counting both ends also gives a one-frame range a divisor of 1 instead of 0.
  EXPECT_EQ(PreviewPercent(5, 5, 5), 0.0f);
}

}  // namespace
