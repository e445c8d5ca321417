/*
 * Checks the nearest, bilinear and kernel samplers by themselves, with no effect or host around
 * them. A FloatImage holds random pixels and hands out BlockSampler descriptions that point into
 * them; SampleAt packs points into coordinate blocks of up to 64, runs a sampler over them and
 * returns the pixels in point order. Some tests pin border, weight, range and bad-coordinate rules
 * with values worked out by hand, others compare many points with a Python script through files
 * that Oracle writes and reads. The 16-bit cases fill their own pixels and blocks, since
 * FloatImage and SampleAt deal in float pixels.
 */
#include "aeplugin/blocksampler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "aeplugin/restables.h"
#include "aeplugin/sdk/aeapi.h"

namespace {

// Gives std::sin the signature and calling convention of the suite's sine callback, so that
// GetResamplingTables can be used without a host.
double PF_CALL LibmSine(double x) { return std::sin(x); }
const PF_ANSICallbacksSuite1 kAnsi = {LibmSine};

// A float image of random pixels, with samplers over it.
struct FloatImage {
  int width, height;
  std::vector<PF_PixelFloat> pixels;

  FloatImage(int w, int h, unsigned seed = 5) : width(w), height(h), pixels(size_t(w) * h) {
    std::mt19937 rng(seed);
    // Starting at 0.05 rather than 0 means no pixel of the image is black, so IsBlack can only be
    // true for a sample that was rejected or weighted away.
    std::uniform_real_distribution<float> unit(0.05f, 1.0f);
    for (PF_PixelFloat& p : pixels) p = {unit(rng), unit(rng), unit(rng), unit(rng)};
  }
  // The sampler borrows the pixel storage: the image must outlive it, and pixels must not be
  // resized while it is in use. Colour gets a huge upper limit because float colour may pass 1,
  // while alpha is held to 1.
  BlockSampler Plain() const {
    BlockSampler s{};
    s.pixels = pixels.data();
    s.rowBytes = int32_t(width * sizeof(PF_PixelFloat));
    s.pixelBytes = sizeof(PF_PixelFloat);
    s.depth = 32;
    s.width = width;
    s.height = height;
    s.colourMax = 1.0e10f;
    s.alphaMax = 1.0f;
    return s;
  }
  // Six taps an axis, beginning two before the floor of the coordinate: x = 3.3 reads columns 1 to
  // 6. The fraction selects one of 64 phases, and entryStride is the distance in floats from one
  // table entry to the next.
  BlockSampler Lanczos3() const {
    BlockSampler s = Plain();
    s.tapsX = s.tapsY = 6;
    s.tapOffsetX = s.tapOffsetY = 2;
    s.phases = 64.0f;
    s.entryStride = float(kLanczos3Stride);
    s.table = GetResamplingTables(&kAnsi)->lanczos3;
    return s;
  }
  const PF_PixelFloat& At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

typedef void (*Sampler)(const BlockSampler&, const MapCoordinateBlock&, void*);

// Samples the points (x, y) with weight 1, in blocks of 64.
std::vector<PF_PixelFloat> SampleAt(Sampler sampler, const BlockSampler& s,
                                    const std::vector<std::pair<float, float>>& points,
                                    float weight = 1.0f) {
  std::vector<PF_PixelFloat> out(points.size());
  for (size_t start = 0; start < points.size(); start += 64) {
    MapCoordinateBlock m;
    // All three blocks need the same count. It is set from the total and the start, so the last
    // block covers just the points left over, and the loop below goes by Count() instead of 64.
    for (FloatBlock* b : {&m.x, &m.y, &m.weight}) b->SetCount(int(points.size()), int(start));
    for (int i = 0; i < m.x.Count(); ++i) {
      *m.x.ElementAt(i) = points[start + i].first;
      *m.y.ElementAt(i) = points[start + i].second;
      *m.weight.ElementAt(i) = weight;
    }
    sampler(s, m, &out[start]);
  }
  return out;
}

// Exact on purpose: a sample outside must be zero in alpha as well as colour. A NaN compares
// unequal to 0 and so does not pass as black.
bool IsBlack(const PF_PixelFloat& p) {
  return p.alpha == 0 && p.red == 0 && p.green == 0 && p.blue == 0;
}

// With tolerance 0 the channels must be equal. The checks are not fatal, so one bad pixel reports
// all of its wrong channels.
void ExpectPixel(const PF_PixelFloat& got, const PF_PixelFloat& want, float tolerance,
                 const std::string& what) {
  EXPECT_NEAR(got.alpha, want.alpha, tolerance) << what;
  EXPECT_NEAR(got.red, want.red, tolerance) << what;
  EXPECT_NEAR(got.green, want.green, tolerance) << what;
  EXPECT_NEAR(got.blue, want.blue, tolerance) << what;
}

TEST(BlockSampler, EdgeRules) {
  const FloatImage image(9, 5);
  const BlockSampler plain = image.Plain();
  // The nearest pixel may lie one past the border and is then clamped: -1.4 rounds to -1 and takes
  // column 0, -1.6 rounds to -2 and is outside. On the right of a 9-wide image 9.4 rounds to 9 and
  // takes column 8, 9.6 rounds to 10 and is outside. A tie at 8.5 is inside whether it goes to 8
  // or 9.
  const auto nearest =
      SampleAt(SampleNearest, plain,
               {{-1.4f, 2.0f}, {-1.6f, 2.0f}, {9.4f, 0.0f}, {9.6f, 0.0f}, {8.5f, 4.5f}});
  ExpectPixel(nearest[0], image.At(0, 2), 0, "nearest -1.4 takes column 0");
  EXPECT_TRUE(IsBlack(nearest[1])) << "nearest -1.6 is outside";
  ExpectPixel(nearest[2], image.At(8, 0), 0, "nearest width + 0.4 takes the last column");
  EXPECT_TRUE(IsBlack(nearest[3])) << "nearest width + 0.6 is outside";
  EXPECT_FALSE(IsBlack(nearest[4])) << "a tie at width - 0.5 stays inside";

  // Bilinear goes by the floor, so it has no such margin on the left. At 8.25 the floor is 8 and
  // the right neighbour would be column 9; column 8 stands in for it, and the blend gives column 8
  // back.
  const auto bilinear = SampleAt(SampleBilinear, plain, {{-0.25f, 2.0f}, {8.25f, 2.0f}});
  EXPECT_TRUE(IsBlack(bilinear[0])) << "bilinear -0.25 has floor -1";
  ExpectPixel(bilinear[1], image.At(8, 2), 1e-6f, "the last column blends with itself");

  const BlockSampler kernel = image.Lanczos3();
  // At x = -3.5 the floor is -4 and the taps cover -6 to -1; at y = 9 they cover rows 7 to 12 of a
  // 5-row image. Neither has a weight left to renormalise by, and the result must be black rather
  // than a division by zero.
  const auto k = SampleAt(SampleKernel, kernel, {{-3.5f, 2.0f}, {2.0f, 9.0f}, {-0.5f, 2.0f}});
  EXPECT_TRUE(IsBlack(k[0])) << "every tap outside";
  EXPECT_TRUE(IsBlack(k[1])) << "every tap row outside";
  // At x = -0.5 (phase 32, first tap at -3) only taps 3 to 5 of the middle
  // row lie inside: their weights, renormalised.
  const float* row = kernel.table + 32 * kLanczos3Stride + 2 * 6;
  double sum = 0, red = 0, alpha = 0;
  // The first tap is at column -3, so tap c reads column c - 3, here 0 to 2. Since y = 2 is a
  // whole number, the Lanczos weights of the other tap rows vanish and this one row decides the
  // result.
  for (int c = 3; c < 6; ++c) {
    sum += row[c];
    red += row[c] * image.At(c - 3, 2).red;
    alpha += row[c] * image.At(c - 3, 2).alpha;
  }
  EXPECT_NEAR(k[2].red, std::max(0.0, red / sum), 1e-6);
  EXPECT_NEAR(k[2].alpha, std::clamp(alpha / sum, 0.0, 1.0), 1e-6);
}

// Nearest and bilinear multiply the weight into all four channels, whereas the kernel sampler
// applies it to alpha alone. A weight of 0 tells the two apart: black from the first two,
// unchanged colour with zero alpha from the third.
TEST(BlockSampler, WeightScalesAllOrOnlyAlpha) {
  const FloatImage image(9, 5);
  const std::vector<std::pair<float, float>> at = {{3.3f, 2.2f}};
  EXPECT_TRUE(IsBlack(SampleAt(SampleNearest, image.Plain(), at, 0.0f)[0]));
  EXPECT_TRUE(IsBlack(SampleAt(SampleBilinear, image.Plain(), at, 0.0f)[0]));
  const PF_PixelFloat weighted = SampleAt(SampleKernel, image.Lanczos3(), at, 0.0f)[0];
  const PF_PixelFloat whole = SampleAt(SampleKernel, image.Lanczos3(), at, 1.0f)[0];
  EXPECT_EQ(weighted.alpha, 0.0f);
  EXPECT_EQ(weighted.red, whole.red) << "colour stays unweighted";
}

// A weight outside 0 to 1 (from a map that is not ours) is taken within it:
// NaN and below 0 give transparent black, above 1 the full sample, at both
// depths, so nothing passes full scale or turns into NaN.
TEST(BlockSampler, NearestAndBilinearKeepTheWeightWithinZeroToOne) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float weight;
    // 65535 / 32768 is the largest weight a 16-bit map channel can hold, just under 2.
    bool whole;  // the weight-1 result, else transparent black
  } cases[] = {{nan, false}, {-inf, false}, {-2.0f, false}, {inf, true},
               {2.0f, true}, {65535.0f / 32768.0f, true},  {1e30f, true}};
  const FloatImage image(9, 5);
  std::vector<PF_Pixel16> pixels16(9 * 5);
  for (size_t i = 0; i < pixels16.size(); ++i) {
    // Alpha and green sit at full scale, 32768, so a weight above 1 that was not limited would
    // push them past it. Red and blue vary with the index, so reading a wrong pixel shows.
    pixels16[i] = {32768, uint16_t(30000 + i), 32768, uint16_t(20000 + 97 * i)};
  }
  BlockSampler s16 = image.Plain();
  s16.pixels = pixels16.data();
  s16.rowBytes = 9 * sizeof(PF_Pixel16);
  s16.pixelBytes = sizeof(PF_Pixel16);
  s16.depth = 16;
  const std::vector<std::pair<float, float>> at = {{3.3f, 2.2f}, {7.6f, 0.4f}, {0.5f, 4.0f}};
  for (const auto& [name, sampler] :
       std::vector<std::pair<const char*, Sampler>>{{"nearest", SampleNearest},
                                                    {"bilinear", SampleBilinear}}) {
    const auto whole = SampleAt(sampler, image.Plain(), at);
    std::vector<PF_Pixel16> whole16(at.size());
    MapCoordinateBlock m;
    for (FloatBlock* b : {&m.x, &m.y, &m.weight}) b->SetCount(int(at.size()), 0);
    for (size_t i = 0; i < at.size(); ++i) {
      *m.x.ElementAt(int(i)) = at[i].first;
      *m.y.ElementAt(int(i)) = at[i].second;
      *m.weight.ElementAt(int(i)) = 1.0f;
    }
    sampler(s16, m, whole16.data());
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << name << " weight " << c.weight);
      const auto got = SampleAt(sampler, image.Plain(), at, c.weight);
      for (size_t i = 0; i < at.size(); ++i) {
        if (c.whole) {
          ExpectPixel(got[i], whole[i], 0.0f, "float");
        } else {
          EXPECT_TRUE(IsBlack(got[i])) << "float point " << i;
        }
      }
      // Only the weights change between cases; the coordinates and counts set above are used
      // again.
      for (int i = 0; i < m.weight.Count(); ++i) *m.weight.ElementAt(i) = c.weight;
      std::vector<PF_Pixel16> got16(at.size());
      sampler(s16, m, got16.data());
      for (size_t i = 0; i < at.size(); ++i) {
        const PF_Pixel16 want = c.whole ? whole16[i] : PF_Pixel16{0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(&got16[i], &want, sizeof want), 0)
            << "16-bit point " << i << ": " << got16[i].alpha << " " << got16[i].red << " "
            << got16[i].green << " " << got16[i].blue;
        EXPECT_LE(got16[i].alpha, 32768);
      }
    }
  }
}

TEST(BlockSampler, KernelResultsStayInTheirRange) {
  // A hard edge makes the negative lobes overshoot on both sides.
  FloatImage image(16, 4);
  // The edge lies between columns 7 and 8. At x = 6.5 the taps cover columns 4 to 9, and the
  // bright column 8 is 1.5 away, in a negative lobe that outweighs column 9: red would fall below
  // 0 without the lower limit.
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 16; ++x) {
      image.pixels[size_t(y) * 16 + x] =
          x < 8 ? PF_PixelFloat{1, 0, 0, 0} : PF_PixelFloat{1, 5, 5, 5};
    }
  }
  std::vector<std::pair<float, float>> points;
  for (int i = 0; i < 64; ++i) points.push_back({4.0f + i / 8.0f, 1.5f});
  // Red has no upper check, as float colour may overshoot 5; alpha must stop at 1.
  for (const PF_PixelFloat& p : SampleAt(SampleKernel, image.Lanczos3(), points)) {
    EXPECT_GE(p.red, 0.0f);
    EXPECT_LE(p.alpha, 1.0f);
  }
}

// Coordinates that are not numbers, infinite or too large for a fraction
// count as outside in every sampler: no read leaves the image or the table.
TEST(BlockSampler, UnusableCoordinatesAreOutside) {
  const FloatImage image(9, 5);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The finite values fail for different reasons: 16777216 is 2 to the 24th, where a float has no
  // fraction bits left to pick a phase from, and 3.0e9 does not fit a 32-bit integer.
  const std::vector<std::pair<float, float>> points = {
      {inf, 2.0f},         {-inf, 2.0f},         {2.0f, inf},    {nan, 1.0f},     {1.0f, nan},
      {16777216.0f, 1.0f}, {-16777216.0f, 1.0f}, {1.0f, 3.0e9f}, {-3.0e9f, 1.0f}, {1e30f, -1e30f}};
  const BlockSampler plain = image.Plain();
  const BlockSampler kernel = image.Lanczos3();
  for (const auto& [name, sampler, s] : std::vector<std::tuple<const char*, Sampler, BlockSampler>>{
           {"nearest", SampleNearest, plain},
           {"bilinear", SampleBilinear, plain},
           {"lanczos-3", SampleKernel, kernel}}) {
    const auto out = SampleAt(sampler, s, points);
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_TRUE(IsBlack(out[i]))
          << name << " at (" << points[i].first << ", " << points[i].second << ")";
    }
  }
}

TEST(BlockSampler, SixteenBitKernelStaysWithinFullScale) {
  std::vector<PF_Pixel16> pixels(16 * 4);
  for (int i = 0; i < 64; ++i) {
    pixels[i] = (i % 16) < 8 ? PF_Pixel16{32768, 0, 0, 0} : PF_Pixel16{32768, 32768, 32768, 32768};
  }
  BlockSampler s{};
  s.pixels = pixels.data();
  s.rowBytes = 16 * sizeof(PF_Pixel16);
  s.pixelBytes = sizeof(PF_Pixel16);
  s.depth = 16;
  s.width = 16;
  s.height = 4;
  // In 16-bit pixels full scale is 32768 and not 65535, so both limits are set to it.
  s.colourMax = s.alphaMax = 32768.0f;
  s.tapsX = s.tapsY = 6;
  s.tapOffsetX = s.tapOffsetY = 2;
  s.phases = 64.0f;
  s.entryStride = float(kLanczos3Stride);
  s.table = GetResamplingTables(&kAnsi)->lanczos3;
  MapCoordinateBlock m;
  // No SetCount here: the test counts on a new block holding a full 64 elements, as many as out
  // has room for.
  for (int i = 0; i < 64; ++i) {
    *m.x.ElementAt(i) = 4.0f + i / 8.0f;
    *m.y.ElementAt(i) = 1.5f;
    *m.weight.ElementAt(i) = 1.0f;
  }
  PF_Pixel16 out[64];
  SampleKernel(s, m, out);
  // Channels are unsigned, so an undershoot that wrapped round would turn up as a value near 65535
  // and fail these upper bounds too.
  for (const PF_Pixel16& p : out) {
    EXPECT_LE(p.red, 32768);
    EXPECT_LE(p.alpha, 32768);
  }
  EXPECT_EQ(out[0].red, 0) << "a dark pixel's undershoot stops at 0";
}

// Nearest beside OpenCV's remap, BiLinear beside scipy's map_coordinates.
std::vector<PF_PixelFloat> Oracle(const char* kind, const FloatImage& image,
                                  const std::vector<std::pair<float, float>>& points) {
  // Named for the kind and the process: tests run side by side.
  const std::string stem =
      testing::TempDir() + "aeplugin_" + kind + "_" + std::to_string(getpid()) + "_";
  const std::string imagePath = stem + "image.f32", pointsPath = stem + "points.f32",
                    outPath = stem + "out.f32";
  // The stream is a temporary that closes at the end of the statement, so the data is on file
  // before the script starts. The same holds for the points.
  std::ofstream(imagePath, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.pixels.data()),
             std::streamsize(image.pixels.size() * sizeof(PF_PixelFloat)));
  std::ofstream(pointsPath, std::ios::binary)
      .write(reinterpret_cast<const char*>(points.data()),
             std::streamsize(points.size() * sizeof(points[0])));
  const std::string cmd =
      std::string("timeout 120 /usr/bin/python3 " QM_AEPLUGIN_TESTS_DIR "/remap_oracle.py ") +
      kind + " " + std::to_string(image.width) + " " + std::to_string(image.height) + " " +
      imagePath + " " + pointsPath + " " + outPath;
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  // The pixels start as zeros. If the script fails, the check above reports the command and the
  // comparison that follows sees zeros or a partial result.
  std::vector<PF_PixelFloat> out(points.size());
  std::ifstream(outPath, std::ios::binary)
      .read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size() * sizeof(out[0])));
  return out;
}

TEST(BlockSampler, NearestAgreesWithOpenCVsRemap) {
  const FloatImage image(37, 23);
  std::mt19937 rng(11);
  // The main range rounds to columns 0 to 36 and rows 0 to 22, so no border rule comes into play.
  // The 40 further points lie at least 2.5 pixels beyond the sides, past the one-pixel margin in
  // which this sampler still takes the border column.
  std::uniform_real_distribution<float> ux(-0.45f, 36.45f), uy(-0.45f, 22.45f), far(2.5f, 40.0f);
  std::vector<std::pair<float, float>> points;
  for (int i = 0; i < 600; ++i) points.push_back({ux(rng), uy(rng)});
  for (int i = 0; i < 40; ++i) points.push_back({i % 2 ? -far(rng) : 37.0f + far(rng), uy(rng)});
  const auto ours = SampleAt(SampleNearest, image.Plain(), points);
  const auto theirs = Oracle("nearest", image, points);
  for (size_t i = 0; i < points.size(); ++i) {
    ExpectPixel(ours[i], theirs[i], 0.0f, "point " + std::to_string(i));
  }
}

TEST(BlockSampler, BilinearAgreesWithScipysMapCoordinates) {
  const FloatImage image(37, 23);
  std::mt19937 rng(12);
  // Starts at 0 because a negative coordinate has floor -1 and gives black here. Going on to 36.99
  // includes points past the last column's centre, 36, where that column blends with itself.
  std::uniform_real_distribution<float> ux(0.0f, 36.99f), uy(0.0f, 22.99f);
  std::vector<std::pair<float, float>> points;
  for (int i = 0; i < 640; ++i) points.push_back({ux(rng), uy(rng)});
  const auto ours = SampleAt(SampleBilinear, image.Plain(), points);
  const auto theirs = Oracle("bilinear", image, points);
  for (size_t i = 0; i < points.size(); ++i) {
    ExpectPixel(ours[i], theirs[i], 2e-6f, "point " + std::to_string(i));
  }
}

}  // namespace
