// Tiled evaluation and peak extraction.
#include "ml/nnblips.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <random>

#include "core/cpufeatures.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "ml/tests/nnfixture.h"

namespace {

std::vector<float> RandomLayer(int W, int H, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-127, 127);
  std::vector<float> v(size_t(W) * H);
  for (float& x : v) x = u(rng);
  return v;
}

std::string Config(int k, int tw, int th, int parity = -1) {
  return "name \"T\"\nkernel_size " + std::to_string(k) + "\nchannel_axis 1\ninput_channels 1\n" +
         "output_channels 1\ntile_width " + std::to_string(tw) + "\ntile_height " + std::to_string(th) +
         "\nparity_requirement " + std::to_string(parity) + "\n";
}

// Evaluates the layer through the model and returns the stitched map.
std::vector<float> Stitch(const NNModelInfo& info, const std::vector<float>& layer, int W, int H,
                          int perBatch) {
  NNEvaluator e;
  std::string error;
  EXPECT_EQ(NNEvaluator::Load(&e, info, &error), 1) << error;
  int tw, th;
  NNInputTileSize(info, &tw, &th);
  std::unique_ptr<NNTensor> tensor;
  std::vector<float> out(size_t(W) * H, -1.0f);
  EXPECT_EQ(EvalTiledNN(&e, layer.data(), W, H, tw, th, perBatch, &tensor, out.data(), &error), 1) << error;
  return out;
}

}  // namespace

TEST(NNBlips, InputTileFollowsKernelAndParity) {
  const struct { int k, t, parity, want; } cases[] = {
      {5, 128, -1, 132}, {5, 128, 0, 132}, {5, 128, 1, 133}, {4, 10, 1, 13}, {4, 10, 0, 14}};
  for (const auto& c : cases) {
    NNModelInfo m;
    m.kernelSize = c.k;
    m.tileWidth = m.tileHeight = c.t;
    m.parityRequirement = c.parity;
    int tw, th;
    NNInputTileSize(m, &tw, &th);
    EXPECT_EQ(tw, c.want);
    EXPECT_EQ(th, c.want);
  }
}

TEST(NNBlips, IdentityKernelStitchesTheInteriorBack) {
  // Frames whose interior is an exact multiple of the tile step, one more
  // pixel (a partial column and row of tiles), batched and all at once.
  const struct { int W, H, perBatch; } cases[] = {{26, 20, 4}, {27, 21, 4}, {27, 21, 0}, {27, 21, 1}};
  const NNModelInfo info = MakeModel("ident", Config(3, 8, 6), 3, Identity(3));
  for (const auto& c : cases) {
    const auto layer = RandomLayer(c.W, c.H, c.W * 100 + c.H);
    const auto out = Stitch(info, layer, c.W, c.H, c.perBatch);
    for (int y = 0; y < c.H; ++y)
      for (int x = 0; x < c.W; ++x) {
        const bool inside = x >= 1 && y >= 1 && x < c.W - 1 && y < c.H - 1;
        ASSERT_EQ(out[y * c.W + x], inside ? layer[y * c.W + x] : 0.0f)
            << c.W << "x" << c.H << " at " << x << "," << y;
      }
  }
}

TEST(NNBlips, RandomKernelMatchesAFilterOverTheInterior) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<float> w(25);
  for (float& x : w) x = u(rng);
  const NNModelInfo info = MakeModel("random5", Config(5, 9, 7), 5, w);
  const int W = 41, H = 29;
  const auto layer = RandomLayer(W, H, 11);
  // Normalised to the network's range, so 1e-5 is a relative bound.
  std::vector<float> scaled(layer.size());
  for (size_t i = 0; i < layer.size(); ++i) scaled[i] = layer[i] / 127.0f;
  const auto out = Stitch(info, scaled, W, H, 3);
  cv::Mat src(H, W, CV_32F, const_cast<float*>(scaled.data())), dst;
  cv::Mat kernel(5, 5, CV_32F, w.data());
  cv::filter2D(src, dst, CV_32F, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT);
  for (int y = 2; y < H - 2; ++y)
    for (int x = 2; x < W - 2; ++x) ASSERT_NEAR(out[y * W + x], dst.at<float>(y, x), 1e-5) << x << "," << y;
}

TEST(NNBlips, PeakTestAndSubPixelPosition) {
  const int W = 8, H = 6;
  std::vector<float> E(W * H, 0.0f);
  std::vector<Blip> blips;
  ExtractNNBlips(E.data(), W, H, 0, 0.02, 1.0, {}, &blips);
  EXPECT_TRUE(blips.empty());
  // Two equal neighbours: only the first in reading order is a peak.
  E[2 * W + 3] = E[2 * W + 4] = 0.5f;
  // An asymmetric peak: the left neighbour is higher, so it leans left.
  E[4 * W + 5] = 1.0f;
  E[4 * W + 4] = 0.5f;
  ExtractNNBlips(E.data(), W, H, 0, 0.02, 1.0, {}, &blips);
  ASSERT_EQ(blips.size(), 2u);
  // Plateau of two: the offset leans half a pixel to the equal neighbour.
  EXPECT_FLOAT_EQ(blips[0].u, float(2.0 * (3 + 0.5 + 0.5) / W - 1));
  // dl = -0.5, dr = -1: offset 0.5 x 0.5 / -1.5 = -1/6.
  EXPECT_FLOAT_EQ(blips[1].u, float(2.0 * (5 + 0.5 - 1.0 / 6) / W - 1));
  EXPECT_FLOAT_EQ(blips[1].v, float(2.0 * (4 + 0.5) / H - 1));
  EXPECT_EQ(blips[1].amplitude, 36863);  // 65535 x (0.5 + 0.125 x 0.5)
  EXPECT_EQ(blips[1].size, 1);
  EXPECT_EQ(blips[1].type, 64);
  EXPECT_EQ(blips[1].trk, -1);
}

TEST(NNBlips, MinimumAmplitudeCutsAtCounterTen) {
  const int W = 16, H = 8;
  std::vector<float> E(W * H, 0.0f);
  // Isolated peaks: amplitude = 32767.5 x value.
  E[2 * W + 2] = 1279 / 32767.5f;   // counter 9
  E[2 * W + 6] = 1280 / 32767.5f;   // counter 10
  E[5 * W + 10] = 4000 / 32767.5f;  // counter 31
  std::vector<Blip> blips;
  ExtractNNBlips(E.data(), W, H, 0, 0.02, 1.0, {}, &blips);
  ASSERT_EQ(blips.size(), 2u);
  EXPECT_EQ(blips[0].amplitude, 1280);
  EXPECT_EQ(blips[1].amplitude, 4000);
  // A density that is met by the strongest counter alone cuts higher.
  ExtractNNBlips(E.data(), W, H, 0, 0.02, 1.0 / (W * H), {}, &blips);
  ASSERT_EQ(blips.size(), 1u);
  EXPECT_EQ(blips[0].amplitude, 4000);
  // A negative minimum cuts at counter 0, never below the histogram.
  ExtractNNBlips(E.data(), W, H, 0, -1.0, 1.0, {}, &blips);
  EXPECT_EQ(blips.size(), 3u);
}

TEST(NNBlips, DensityKeepsWholeCountersDownToTheTarget) {
  const int W = 1920, H = 1080;
  std::vector<float> E(size_t(W) * H, 0.0f);
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> amp(1280, 65000);
  std::vector<int> counters(512, 0);
  for (int y = 2; y < H - 2; y += 4)
    for (int x = 2; x < W - 2; x += 4) {
      const int a = amp(rng);
      E[size_t(y) * W + x] = a / 32767.5f;
      ++counters[a >> 7];
    }
  std::vector<Blip> blips;
  ExtractNNBlips(E.data(), W, H, 2, 0.02, 0.002, {}, &blips);
  ASSERT_GE(blips.size(), 4147u);
  int lowest = 512;
  for (const Blip& b : blips) lowest = std::min(lowest, b.amplitude >> 7);
  // The lowest kept counter is kept whole and was needed to reach 4147.
  int above = 0, with = 0;
  for (int c = 511; c > lowest; --c) above += counters[c];
  with = above + counters[lowest];
  EXPECT_LT(above, 4147);
  EXPECT_EQ(int(blips.size()), with);
  // Scan order is kept.
  for (size_t i = 1; i < blips.size(); ++i)
    ASSERT_TRUE(blips[i - 1].v < blips[i].v || (blips[i - 1].v == blips[i].v && blips[i - 1].u < blips[i].u));
}

TEST(NNBlips, KeyFilterTakesBlipsOutOfTheHistogram) {
  const int W = 16, H = 8;
  std::vector<float> E(W * H, 0.0f);
  E[2 * W + 2] = 4000 / 32767.5f;
  E[2 * W + 8] = 3000 / 32767.5f;
  E[5 * W + 12] = 2000 / 32767.5f;
  // Dropping the strongest one means the density target of two needs the
  // weakest counter.
  auto dropFirst = [](std::vector<Blip>* b, int32_t* histogram) {
    --histogram[(*b)[0].amplitude >> 7];
    b->erase(b->begin());
  };
  std::vector<Blip> blips;
  ExtractNNBlips(E.data(), W, H, 0, 0.02, 2.0 / (W * H), dropFirst, &blips);
  ASSERT_EQ(blips.size(), 2u);
  EXPECT_EQ(blips[0].amplitude, 3000);
  EXPECT_EQ(blips[1].amplitude, 2000);
}

TEST(NNBlips, VectorAndPlainNeighbourTestsAgree) {
  // Noise with plateaus (values rounded to tenths) and odd widths, so rows
  // end in partial vectors and equal neighbours are common.
  for (int W : {37, 64, 101}) {
    const int H = 23;
    std::mt19937 rng(W);
    std::uniform_int_distribution<int> u(0, 10);
    std::vector<float> E(size_t(W) * H);
    for (float& v : E) v = u(rng) / 10.0f;
    std::vector<Blip> plain, vector;
    const uint16_t saved = ProcessorFeatures();
    ProcessorFeatures() = 0;
    ExtractNNBlips(E.data(), W, H, 1, 0.02, 1.0, {}, &plain);
    ProcessorFeatures() = saved;
    ExtractNNBlips(E.data(), W, H, 1, 0.02, 1.0, {}, &vector);
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(plain.size(), vector.size()) << W;
    for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(0, memcmp(&plain[i], &vector[i], sizeof(Blip))) << W << " " << i;
  }
}

TEST(NNBlips, FramesBecomeTheLayersTheNetworkTakes) {
  // 150 columns: more than one of the pieces a channels-first row is read
  // in. Pixel (x, y) has red x, green 2 y + 1, blue 255 - x.
  const int W = 150, H = 3;
  ImgBuffer* frame = NewGeneric24(W, H, nullptr, 1);
  std::vector<uint8_t> row(3 * W);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      row[3 * x] = uint8_t(255 - x), row[3 * x + 1] = uint8_t(2 * y + 1), row[3 * x + 2] = uint8_t(x);
    }
    frame->PutRow8(0, y, W, row.data());
  }
  auto sample = [](double byte) { return 254.0 * byte / 255.0 - 127.0; };
  auto rgb = [](int x, int y, int c) { return c == 0 ? x : c == 1 ? 2 * y + 1 : 255 - x; };
  const struct { int channels, axis; const char* what; } cases[] = {
      {1, 1, "grey"}, {1, 3, "grey"}, {3, 3, "interleaved"}, {3, 1, "planes"}};
  for (const auto& c : cases) {
    std::vector<float> layers;
    ASSERT_TRUE(PrepareNNLayers(frame, c.channels, c.axis, &layers)) << c.what;
    ASSERT_EQ(layers.size(), size_t(W) * H * c.channels) << c.what;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        for (int k = 0; k < c.channels; ++k) {
          double expected;
          size_t at;
          if (c.channels == 1) {
            expected = sample((rgb(x, y, 0) + 2.0 * rgb(x, y, 1) + rgb(x, y, 2)) / 4);
            at = size_t(y) * W + x;
          } else {
            expected = sample(rgb(x, y, k));
            at = c.axis == 3 ? (size_t(y) * W + x) * 3 + k : size_t(k) * W * H + size_t(y) * W + x;
          }
          ASSERT_NEAR(layers[at], expected, 1e-3) << c.what << " at " << x << ", " << y << " channel " << k;
        }
  }
  std::vector<float> none;
  for (auto bad : {std::pair{3, 2}, std::pair{2, 1}, std::pair{4, 3}, std::pair{0, 1}})
    EXPECT_FALSE(PrepareNNLayers(frame, bad.first, bad.second, &none)) << bad.first << " on " << bad.second;
  delete frame;
}
