// Neural Match searches on synthetic frames through the test back end.
#include "ml/neuralmatch.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "ml/tests/nnfixture.h"
#include "prep/resampletab.h"
#include "tracker/limatch.h"
#include "tracker/upsample.h"

namespace {

constexpr int W = 200, H = 120;

// A bright Gaussian spot of sigma 2 px centred at (bx, by) pixels.
std::function<LIRegion*(const RECT&)> Blob(double bx, double by, int* fetches = nullptr) {
  // Everything is captured by value, so the fetcher may outlive this call; `fetches` is a pointer
  // and must stay valid as long as the fetcher is used. Each fetch makes a new region.
  return [=](const RECT& rect) {
    if (fetches) ++*fetches;
    LIRegion* r = NewLIRegion(rect, W, H);
    for (int y = rect.top; y < rect.bottom; ++y)
      for (int x = rect.left; x < rect.right; ++x) {
        const double d2 = (x - bx) * (x - bx) + (y - by) * (y - by);
        // Row takes the y of the frame, while the index along the row starts at the region's left
        // edge. The divisor 8 is 2 * sigma * sigma for a sigma of 2.
        r->Row(y)[x - rect.left] = static_cast<float>(std::exp(-d2 / 8.0));
      }
    return r;
  };
}

// One evaluator for each tile size, loaded on first use and kept for the process, so the
// references stay valid. The network has an identity kernel and passes its input through, so the
// tests judge the sampling and the peak search and not a trained model.
NNEvaluator& Loaded(int tile) {
  static std::map<int, std::unique_ptr<NNEvaluator>> loaded;
  auto& e = loaded[tile];
  if (!e) {
    const std::string folder = "match" + std::to_string(tile);
    const NNModelInfo info = MakeModel(
        folder,
        "name \"M\"\nkernel_size 5\nchannel_axis 1\ninput_channels 1\noutput_channels 1\nkind 2\n"
        "tile_width " + std::to_string(tile) + "\ntile_height " + std::to_string(tile) + "\n",
        5, Identity(5));
    e = std::make_unique<NNEvaluator>();
    std::string error;
    EXPECT_EQ(NNEvaluator::Load(e.get(), info, &error), 1) << error;
  }
  return *e;
}

// Turns a pixel position into the -1 to 1 range with pixel centres on whole numbers: pixel 100 of
// 200 gives 2 * 100.5 / 200 - 1 = 0.005. The tests undo it with (v + 1) * n / 2 - 0.5.
double Norm(double p, int n) { return 2 * (p + 0.5) / n - 1; }

}  // namespace

TEST(NeuralMatch, GaussianOnlyAboveTheThreshold) {
  int radius = 0;
  const auto k = MakeGaussKernel(0.225 * 1.31, &radius);
  EXPECT_NEAR(0.225 * 1.31, 0.295, 0.001);
  EXPECT_EQ(radius, 1);
  // The kernel is stored as its centre and one side, so each tap but the centre counts twice in
  // the sum.
  EXPECT_NEAR(k[0] + 2 * k[1], 1.0, 1e-6);
  MakeGaussKernel(2.0, &radius);
  EXPECT_EQ(radius, 5);  // of 3.1 x 2 = 6, tap 6 (e^-9 over the sum) is below 2^-12
  // Spot reduction 0.8, kernel 5: g passes 1.3 between these half sizes.
  EXPECT_LE(NeuralSampleStep(3.4, 0.8, 5), 1.3);
  EXPECT_GT(NeuralSampleStep(3.5, 0.8, 5), 1.3);
}

TEST(NeuralMatch, SubPixelStepsAreFollowed) {
  // The filter tables are globals of the process, filled once, and must be in place before the
  // first search that samples through them.
  static const bool tables = [] {
    BuildLanczos2Tables();
    BuildLanczos3Tables();
    BuildMitchellTables();
    TheUpsampleWeights = {Lanczos2Table16, Lanczos3Table16, MitchellTable16,
                          Lanczos2TableF,  Lanczos3TableF,  MitchellTableF};
    return true;
  }();
  ASSERT_TRUE(tables);
  NNEvaluator& e = Loaded(32);
  NeuralMatchSettings st;
  st.minAmplitude = 1.0;
  // Each sampler; unfiltered (g 1.29) and filtered (g 2.1) sampling.
  for (int filter = 0; filter < 4; ++filter)
  for (double halfPixels : {3.4, 6.0}) {
    // The size is in the same -1 to 1 units as the position: 3.4 pixels of 200 give 0.034.
    const double size[2] = {2 * halfPixels / W, 2 * halfPixels / H};
    for (double step = 0; step < 1.0; step += 0.125) {
      const double bx = 100.3 + step, by = 60.1 + step / 2;
      // Predicted a pixel and a half away.
      double pos[2] = {Norm(bx - 1.5, W), Norm(by + 1.0, H)};
      // `pos` is both the prediction and the result, so it is built anew for each step; otherwise
      // a search would start from the last answer.
      ASSERT_EQ(NeuralMatchIn(&e, st, filter, W, H, size, pos, Blob(bx, by), nullptr), 1) << step;
      const double px = (pos[0] + 1) * W / 2 - 0.5, py = (pos[1] + 1) * H / 2 - 0.5;
      EXPECT_NEAR(px, bx, 0.25) << filter << " " << halfPixels << " " << step;
      EXPECT_NEAR(py, by, 0.25) << filter << " " << halfPixels << " " << step;
    }
  }
}

// The filter and the grid are cut into row chunks over the pool: every
// split gives the positions the calling thread alone finds.
TEST(NeuralMatch, PoolRowsGiveTheCallersPositions) {
  NNEvaluator& e = Loaded(32);
  NeuralMatchSettings st;
  st.minAmplitude = 1.0;
  ParallelPool* const saved = ThePool;
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool();
    ParallelPool::Init(p, 4);
    return p;
  }();
  for (int filter = 0; filter < 4; ++filter)
    for (double halfPixels : {3.4, 6.0, 11.0}) {
      const double size[2] = {2 * halfPixels / W, 2 * halfPixels / H};
      const double bx = 97.35, by = 58.8;
      double alone[2] = {Norm(bx - 1.5, W), Norm(by + 1.0, H)};
      // Copied before the first search overwrites `alone`, so both searches start from the same
      // prediction.
      double pooled[2] = {alone[0], alone[1]};
      ThePool = nullptr;
      const int foundAlone = NeuralMatchIn(&e, st, filter, W, H, size, alone, Blob(bx, by), nullptr);
      ThePool = pool;
      const int foundPooled = NeuralMatchIn(&e, st, filter, W, H, size, pooled, Blob(bx, by), nullptr);
      // Put back before the ASSERT below, which leaves the test at once when it fails and would
      // otherwise leave the pool changed for later tests.
      ThePool = saved;
      ASSERT_EQ(foundAlone, 1) << filter << " " << halfPixels;
      EXPECT_EQ(foundPooled, 1) << filter << " " << halfPixels;
      // Exact equality on purpose: how the rows are split must not alter even the last bit of a
      // result.
      EXPECT_EQ(pooled[0], alone[0]) << filter << " " << halfPixels;
      EXPECT_EQ(pooled[1], alone[1]) << filter << " " << halfPixels;
    }
}

TEST(NeuralMatch, NotFoundCases) {
  NeuralMatchSettings st;
  st.minAmplitude = 1.0;
  const double size[2] = {2 * 3.4 / W, 2 * 3.4 / H};
  const struct { const char* what; int tile; double x, y; } cases[] = {
      {"too near the left edge", 32, 4, 60},
      {"too near the bottom edge", 32, 100, H - 5},
      // The grid (about 15 samples) does not fit a 6-sample tile + 4.
      {"grid larger than the input tile", 6, 100, 60},
  };
  for (const auto& c : cases) {
    // The prediction lies exactly on the spot, so the answer 0 can only come from the edge or the
    // tile size, not from a peak that is out of reach.
    double pos[2] = {Norm(c.x, W), Norm(c.y, H)};
    EXPECT_EQ(NeuralMatchIn(&Loaded(c.tile), st, 0, W, H, size, pos, Blob(c.x, c.y), nullptr), 0) << c.what;
  }
  // A flat frame has no peak.
  double pos[2] = {0, 0};
  // The spot is at least 100 pixels away in x and y, so the exponent is -20000 / 8 = -2500 or less
  // and each sample comes out as 0.
  EXPECT_EQ(NeuralMatchIn(&Loaded(32), st, 0, W, H, size, pos, Blob(-100, -100), nullptr), 0);
}

TEST(NeuralMatch, AGivenRegionIsUsedWhenItHoldsTheGrid) {
  NeuralMatchSettings st;
  st.minAmplitude = 1.0;
  const double size[2] = {2 * 3.4 / W, 2 * 3.4 / H};
  int fetches = 0;
  const auto blob = Blob(100, 60, &fetches);
  LIRegion* whole = blob(RECT{0, 0, W, H});
  fetches = 0;
  double pos[2] = {Norm(100, W), Norm(60, H)};
  EXPECT_EQ(NeuralMatchIn(&Loaded(32), st, 0, W, H, size, pos, blob, whole), 1);
  EXPECT_EQ(fetches, 0);
  // This region ends 80 pixels short of the spot and cannot hold the grid, so the search fetches
  // one of its own.
  LIRegion* corner = blob(RECT{0, 0, 20, 20});
  fetches = 0;
  EXPECT_EQ(NeuralMatchIn(&Loaded(32), st, 0, W, H, size, pos, blob, corner), 1);
  EXPECT_EQ(fetches, 1);
  // A region passed in stays with the caller, so the test frees both after the searches.
  FreeLIRegion(whole);
  FreeLIRegion(corner);
}

TEST(NeuralMatch, SharedEvaluatorOutlivesADropWhileHeld) {
  // Called for the model folders they write, match32 and match6, which the list loaded next has to
  // find.
  Loaded(32);
  Loaded(6);
  NNModelList::LoadFrom(NNRoot() + "/NNModels");
  std::string error;
  auto first = SharedTrackingEvaluator("match32", &error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(SharedTrackingEvaluator("match32", &error), first);  // loaded once
  auto other = SharedTrackingEvaluator("match6", &error);
  ASSERT_TRUE(other);
  EXPECT_NE(other, first);
  EXPECT_EQ(first.use_count(), 1);  // only this test holds the replaced one
  // A blip run drops the shared one while a search still holds it.
  auto held = SharedTrackingEvaluator("match32", &error);
  // The drop gives up only the shared reference; `held` keeps the evaluator alive, so the search
  // below can still run on it.
  DropSharedTrackingEvaluator();
  NeuralMatchSettings st;
  st.minAmplitude = 1.0;
  const double size[2] = {2 * 3.4 / W, 2 * 3.4 / H};
  double pos[2] = {Norm(100, W), Norm(60, H)};
  EXPECT_EQ(NeuralMatchIn(held.get(), st, 0, W, H, size, pos, Blob(100, 60), nullptr), 1);
  EXPECT_EQ(SharedTrackingEvaluator("", &error), nullptr);
  EXPECT_EQ(SharedTrackingEvaluator("not listed", &error), nullptr);
}
