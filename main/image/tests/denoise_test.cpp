// Denoise: fixed points (constant images, zero strength), the parallel run
// against the sequential one, the answer against the linear system it
// solves, and what the result carries over from its source.
#include "image/denoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "image/halfbuf.h"
#include "image/pixbuf.h"

namespace {

// The process pool, made once; its workers outlive the tests.
void UsePool(bool on) {
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool();
    ParallelPool::Init(p, 4);
    return p;
  }();
  // ThePool is process-wide, so a setting made in one test lasts until it is changed again.
  ThePool = on ? pool : nullptr;
}

// Reads any sample kind as three floats per pixel, packed row after row, so images of different
// kinds can be compared with plain vector equality.
std::vector<float> Rows(ImgBuffer* img) {
  std::vector<float> out(3 * static_cast<size_t>(img->Wid()) * img->Hei());
  for (int y = 0; y < img->Hei(); y++)
    img->GetRowFloat(0, y, img->Wid(), &out[3 * static_cast<size_t>(y) * img->Wid()]);
  return out;
}

// The same size and seed give identical samples, which lets tests build twin sources.
std::unique_ptr<ImgBuffer> Noisy(int w, int h, unsigned seed) {
  auto img = std::make_unique<GenericFloat>(w, h, nullptr, 0, 1.0f);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(0, 1);
  std::vector<float> row(3 * w);
  for (int y = 0; y < h; y++) {
    // Every seventh sample is raised by 0.5 over noise of up to 0.3. As 7 is not a multiple of 3,
    // the spikes move through the channels: samples 0, 7 and 14 fall in channels 0, 1 and 2.
    for (int i = 0; i < 3 * w; i++) row[i] = 0.5f * (i % 7 == 0) + 0.3f * d(rng);
    img->PutRowFloat(0, y, w, row.data());
  }
  return img;
}

class DenoiseTest : public ::testing::Test {
 protected:
  // Runs even after a failed ASSERT returns early, so no test inherits the pool from the one
  // before.
  void TearDown() override { UsePool(false); }
};

// With all neighbours equal to the centre, (1 + 4λ)u − 4λu is just u, so a constant image already
// solves the system.
TEST_F(DenoiseTest, ConstantImagesComeBackUnchanged) {
  struct Case {
    const char* name;
    ImgBuffer* img;
  };
  Case cases[] = {{"float", new GenericFloat(37, 9, nullptr, 0, 1.0f)},
                  {"16-bit", new Generic48(16, 5, nullptr, 0)},
                  {"8-bit", new Generic24(5, 3, nullptr, 0)}};
  for (const Case& c : cases) {
    std::vector<float> row(3 * c.img->Wid());
    for (size_t i = 0; i < row.size(); i++) row[i] = i % 3 == 0 ? 0.25f : 0.75f;
    for (int y = 0; y < c.img->Hei(); y++) c.img->PutRowFloat(0, y, c.img->Wid(), row.data());
    // Read back from the image rather than taken from row, because integer kinds may round: 0.25 *
    // 255 is 63.75. The expected values are what the source really holds.
    std::vector<float> before = Rows(c.img);
    for (bool parallel : {false, true}) {
      UsePool(parallel);
      // One source serves both the sequential and the parallel run, so this also relies on a run
      // that is not in place leaving it untouched.
      std::unique_ptr<ImgBuffer> out(DenoiseImage(c.img, false, parallel, 2.0));
      ASSERT_NE(out, nullptr) << c.name;
      EXPECT_EQ(Rows(out.get()), before) << c.name << " parallel " << parallel;
    }
    delete c.img;
  }
}

// At λ = 0 the system reduces to u = f, so exact equality is expected.
TEST_F(DenoiseTest, ZeroStrengthKeepsEverySample) {
  auto src = Noisy(23, 11, 1);
  std::unique_ptr<ImgBuffer> out(DenoiseImage(src.get(), false, false, 0.0));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Rows(out.get()), Rows(src.get()));
}

// Sizes include one row (its own upper and lower neighbour), one pixel
// wide (its own left and right neighbour), and rows that end inside and
// exactly on a vector block.
TEST_F(DenoiseTest, ParallelRunEqualsSequentialRun) {
  const int sizes[][2] = {{1, 1}, {1, 17}, {19, 1}, {8, 8}, {33, 29}, {64, 3}, {101, 57}};
  for (const auto& s : sizes) {
    // Twin sources keep the two runs independent of each other.
    auto a = Noisy(s[0], s[1], 7 + s[0]);
    auto b = Noisy(s[0], s[1], 7 + s[0]);
    UsePool(false);
    std::unique_ptr<ImgBuffer> seq(DenoiseImage(a.get(), false, false, 1.5));
    UsePool(true);
    std::unique_ptr<ImgBuffer> par(DenoiseImage(b.get(), false, true, 1.5));
    ASSERT_TRUE(seq && par);
    // Compared without a tolerance: how rows are shared among workers must not change even the
    // last bit.
    EXPECT_EQ(Rows(seq.get()), Rows(par.get())) << s[0] << "x" << s[1];
  }
}

// The answer nearly solves (1 + 4λ)u − λ·(four neighbours, edges
// replicated) = f: an independent check of the row step and the margins.
TEST_F(DenoiseTest, ResultSolvesTheSmoothingSystem) {
  const int w = 31, h = 13;
  const double lambda = 0.8;
  auto src = Noisy(w, h, 3);
  std::vector<float> f = Rows(src.get());
  UsePool(true);
  std::unique_ptr<ImgBuffer> out(DenoiseImage(src.get(), false, true, lambda));
  std::vector<float> u = Rows(out.get());
  // Coordinates past an edge are clamped to it, so at(-1, y, c) is at(0, y, c) and a corner pixel
  // counts itself as two of its four neighbours. Sums are done in double to keep rounding out of
  // the check.
  auto at = [&](int x, int y, int c) {
    x = std::clamp(x, 0, w - 1), y = std::clamp(y, 0, h - 1);
    return static_cast<double>(u[3 * (static_cast<size_t>(y) * w + x) + c]);
  };
  double worst = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 3; c++) {
        // With λ = 0.8 the centre weighs 4.2 and each neighbour 0.8; the weights net to 1, which
        // preserves flat areas.
        double lhs = (1 + 4 * lambda) * at(x, y, c) - lambda * (at(x - 1, y, c) + at(x + 1, y, c) +
                                                                at(x, y - 1, c) + at(x, y + 1, c));
        worst = std::max(worst, std::fabs(lhs - f[3 * (static_cast<size_t>(y) * w + x) + c]));
      }
  // The solver stops at a tolerance, so the worst residual over all samples is bounded rather than
  // zero. The second check makes sure the source was not simply handed back.
  EXPECT_LT(worst, 2e-3);
  EXPECT_NE(u, f);
}

TEST_F(DenoiseTest, ResultCarriesAlphaAndMetadataOnlyWhenTheSourceHasThem) {
  auto src = Noisy(6, 4, 5);
  src->MetaSet("timecode", "01:00:00:00");
  std::unique_ptr<ImgBuffer> plainOut(DenoiseImage(src.get(), false, false, 1.0));
  EXPECT_EQ(plainOut->GetAlphaFormat(), kAlphaNone);
  EXPECT_STREQ(plainOut->MetaFind("timecode"), "01:00:00:00");

  // Added only after the first run, so one source covers both the case without alpha and the case
  // with it.
  src->AllocAlpha(kAlphaPlane);
  // 6 x 4 pixels make 24 alpha bytes, and the largest value, 230, still fits in a byte.
  for (int i = 0; i < 24; i++) src->GetAlpha()[i] = static_cast<uint8_t>(10 * i);
  std::unique_ptr<ImgBuffer> withAlpha(DenoiseImage(src.get(), false, false, 1.0));
  ASSERT_EQ(withAlpha->GetAlphaFormat(), kAlphaPlane);
  EXPECT_EQ(std::memcmp(withAlpha->GetAlpha(), src->GetAlpha(), 24), 0);
}

// Finer sample kinds get a tighter tolerance and more iterations; float and half share one rule.
// The tolerances are powers of two, exact in binary, so EXPECT_EQ is fit for them.
TEST_F(DenoiseTest, StopRuleFollowsTheSampleKind) {
  struct Case {
    ImgBuffer* img;
    double tolerance;
    int iterations;
  } cases[] = {{new Generic24(2, 2, nullptr, 0), 1.0 / 2048, 100},
               {new Mono24(2, 2, nullptr, 0), 1.0 / 2048, 100},
               {new Generic48(2, 2, nullptr, 0), 1.0 / 4096, 150},
               {new GenericFloat(2, 2, nullptr, 0, 1.0f), 1.0 / 8192, 200},
               {new GenericHalf(2, 2, nullptr, 0, 1.0f), 1.0 / 8192, 200}};
  for (const Case& c : cases) {
    DenoiseStopRule rule = DenoiseStopRuleFor(c.img);
    EXPECT_EQ(rule.tolerance, c.tolerance);
    EXPECT_EQ(rule.iterations, c.iterations);
    delete c.img;
  }
}

TEST_F(DenoiseTest, InPlaceAnswersTheSourceWithTheSameSamples) {
  auto a = Noisy(12, 7, 9);
  auto b = Noisy(12, 7, 9);
  // The result is the source itself, still owned by a, so it stays a raw pointer; a second owner
  // would delete it twice. The twin b gives the separate result, since a has been overwritten by
  // then.
  ImgBuffer* inPlace = DenoiseImage(a.get(), true, false, 1.0);
  EXPECT_EQ(inPlace, a.get());
  std::unique_ptr<ImgBuffer> copy(DenoiseImage(b.get(), false, false, 1.0));
  EXPECT_EQ(Rows(a.get()), Rows(copy.get()));
}

}  // namespace
