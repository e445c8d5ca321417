// The detection pass on synthetic frames: one Gaussian dot found within a
// tenth of a pixel, polarity, the density threshold, sizes below 3, and
// small blips replacing big ones.
#include "tracker/blippass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tracker/blipaxs.h"
#include "tracker/tests/blipscene.h"

namespace {

// Position and sigma are in pixels, with whole numbers at pixel centres, since Frame measures
// distances from the integer x and y.
struct Dot {
  double x, y, sigma, amplitude;  // amplitude signed: negative is a dark dot
};

// Sums all dots onto a flat level of 30000, so overlapping dots add up and the result is clamped
// to 16 bits. The caller owns the image and frees it with FreeBlipImage.
BlipImage* Frame(int w, int h, const std::vector<Dot>& dots) {
  BlipImage* image = NewBlipImage(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double v = 30000;
      for (const Dot& d : dots)
        v += d.amplitude * std::exp(-((x - d.x) * (x - d.x) + (y - d.y) * (y - d.y)) / (2 * d.sigma * d.sigma));
      image->Row(y)[x] = static_cast<uint16_t>(std::lround(std::clamp(v, 0.0, 65535.0)));
    }
  return image;
}

class BlipPassTest : public BlipSceneTest {
protected:
  void SetUp() override {
    BlipSceneTest::SetUp();
    scene.SetDouble(256.0 / 192, A_SHOT, 0, ShotF::ImageAspect);
    scene.SetInt(0, A_SHOT, 0, ShotF::StoreFormat);
  }
  // A fresh frame list unless a grid carries the earlier pass's blips.
  std::vector<Blip> Run(const BlipImage* image, BlipPassSpec spec, BlipGrid* grid = nullptr) {
    if (!grid) scene.ClearBlips(0, 0);
    SearchBlipPass(&scene, 0, 0, image, spec, grid, nullptr, nullptr);
    std::vector<Blip> out;
    for (int i = 0; i < BlipCount(&scene, 0, 0); ++i) out.push_back(ReadBlip(&scene, 0, 0, i));
    return out;
  }
};

TEST_F(BlipPassTest, OneDotOneBlipAtItsCentre) {
  BlipImage* image = Frame(256, 192, {{100.3, 60.7, 2.0, 20000}});
  BlipPassSpec spec;
  spec.size = 5;
  spec.density = 1e-3;
  auto blips = Run(image, spec);
  ASSERT_EQ(blips.size(), 1u);
  const Blip& b = blips[0];
  // Exact equality, so no other type bit such as kBlipBig may be set when the spec gives no
  // typeBits.
  EXPECT_EQ(b.type, kBlipBright);
  EXPECT_EQ(b.size, 5);
  EXPECT_EQ(b.obj, -1);
  EXPECT_EQ(b.trk, -1);
  // Undoes the mapping of pixel centres to -1..1 across the frame: x = 100.3 is u = 2 * 100.8 /
  // 256 - 1 = -0.2125, and the half pixel comes off again here.
  EXPECT_NEAR((b.u + 1) * 256 / 2 - 0.5, 100.3, 0.1);
  EXPECT_NEAR((b.v + 1) * 192 / 2 - 0.5, 60.7, 0.1);
  EXPECT_GE(b.amplitude, 257);
  FreeBlipImage(image);
}

TEST_F(BlipPassTest, PolaritySuppressesTheOtherKind) {
  BlipImage* image = Frame(256, 192, {{60, 60, 2.0, 15000}, {180, 120, 2.0, -15000}});
  struct Case {
    int polarity;
    int bright, dark;
  } cases[] = {{0, 1, 1}, {1, 1, 0}, {-1, 0, 1}};
  for (const Case& c : cases) {
    BlipPassSpec spec;
    spec.size = 5;
    spec.density = 1e-3;
    spec.polarity = c.polarity;
    int bright = 0, dark = 0;
    for (const Blip& b : Run(image, spec)) (b.type & kBlipBright ? bright : dark)++;
    EXPECT_EQ(bright, c.bright) << c.polarity;
    EXPECT_EQ(dark, c.dark) << c.polarity;
  }
  FreeBlipImage(image);
}

// Counts are summed from bucket 383 down until they reach the target, and the threshold is that
// bucket's index times 64, with 256 as the floor. For target 6, bucket 100 gives 5 and bucket 10
// makes it 10, so the result is 10 * 64 = 640. Target 0 is met at once by the top bucket, 383 * 64
// = 24512.
TEST(BlipThreshold, BucketsFromTheTop) {
  int32_t h[384] = {};
  EXPECT_EQ(BlipThreshold(h, 0), 24512);  // T = 0: only the top bucket
  EXPECT_EQ(BlipThreshold(h, 1), 256);    // nothing reaches the target
  h[100] = 5;
  h[10] = 5;
  h[4] = 5;
  EXPECT_EQ(BlipThreshold(h, 5), 6400);
  EXPECT_EQ(BlipThreshold(h, 6), 640);
  EXPECT_EQ(BlipThreshold(h, 11), 256);  // bucket 4 reaches it: 256
  // The three buckets hold 15 in total, so 16 is never reached and the floor is returned.
  EXPECT_EQ(BlipThreshold(h, 16), 256);
}

TEST_F(BlipPassTest, ZeroTargetKeepsOnlyVeryStrongBlips) {
  BlipImage* image = Frame(256, 192, {{60, 60, 2.0, 30000}, {180, 120, 2.0, 3000}});
  BlipPassSpec spec;
  spec.size = 5;
  spec.density = 0;
  // 24512 is the threshold BlipThreshold returns for a target of 0.
  for (const Blip& b : Run(image, spec)) EXPECT_GE(b.amplitude, 24512);
  FreeBlipImage(image);
}

TEST_F(BlipPassTest, TinyAndEvenSizesActAsOdd) {
  BlipImage* image = Frame(128, 96, {{50.5, 40.2, 1.5, 20000}});
  struct Case {
    int size, stored;
  } cases[] = {{1, 3}, {2, 3}, {3, 3}, {4, 5}};
  for (const Case& c : cases) {
    BlipPassSpec spec;
    spec.size = c.size;
    spec.density = 1e-3;
    auto blips = Run(image, spec);
    ASSERT_FALSE(blips.empty()) << c.size;
    EXPECT_EQ(blips[0].size, c.stored) << c.size;
  }
  FreeBlipImage(image);
}

TEST_F(BlipPassTest, SizeTooLargeForTheFrameChangesNothing) {
  BlipImage* image = Frame(20, 16, {});
  BlipPassSpec spec;
  // Larger than both the width of 20 and the height of 16.
  spec.size = 25;
  spec.density = 1;
  EXPECT_TRUE(Run(image, spec).empty());
  FreeBlipImage(image);
}

TEST_F(BlipPassTest, SmallBlipsReplaceBigOnesOnce) {
  BlipImage* image = Frame(256, 192, {{100, 80, 2.0, 20000}, {103, 80, 1.0, 15000}, {200, 40, 4.0, 20000}});
  BlipPassSpec big;
  big.typeBits = kBlipBig;
  big.size = 15;
  big.density = 1e-3;
  auto first = Run(image, big);
  // Must hold before the later check that fewer big blips remain than were found.
  ASSERT_FALSE(first.empty());
  for (const Blip& b : first) EXPECT_TRUE(b.type & kBlipBig);
  BlipGrid grid;
  grid.Init(64, 256, 192, nullptr, 256.0 / 192);
  BlipPassSpec small;
  small.size = 3;
  small.density = 1e-3;
  // In units of u, where the frame's width spans 2: 2 * 15 / 256 is 15 pixels. The narrow dot at x
  // = 103 lies 3 pixels from the broad one at 100, well within it, while the dot at x = 200 is far
  // outside.
  small.radius = 2.0f * 15 / 256;
  // Passing the grid keeps Run from clearing the list, so the big blips are still there to be
  // replaced.
  auto second = Run(image, small, &grid);
  int bigLeft = 0, smallCount = 0;
  for (const Blip& b : second) (b.type & kBlipBig ? bigLeft : smallCount)++;
  EXPECT_GT(smallCount, 0);
  EXPECT_LT(bigLeft, static_cast<int>(first.size()));
  // Big blips come first, the small ones after them.
  for (size_t i = 0; i + 1 < second.size(); ++i)
    EXPECT_FALSE(!(second[i].type & kBlipBig) && (second[i + 1].type & kBlipBig));
  FreeBlipImage(image);
}

}  // namespace

namespace {

// The candidates of a scan, as bytes, and its histogram.
struct Scanned {
  std::vector<uint8_t> bytes;
  std::vector<int32_t> histogram;
  // Compares bytes in sequence, so the order of the candidates counts as well as their values.
  bool operator==(const Scanned&) const = default;
};

// A frame's rows scanned in bands, split anywhere and each band scanned
// with its own cache from a cold start, put together in row order give the
// candidates and counts of one scan of every row; a pass too large for the
// frame fits nowhere.
TEST_F(BlipPassTest, RowsScannedInBandsEqualOneScan) {
  std::vector<Dot> dots;
  // Scatters dots of sigma 1 to 3 and alternating polarity over the frame: k = 5 gives x = 7 + 185
  // % 170 = 22, y = 5 + 265 % 110 = 50, sigma 3 and a bright dot.
  for (int k = 0; k < 80; ++k)
    dots.push_back({7.0 + (k * 37) % 170, 5.0 + (k * 53) % 110, 1.0 + k % 3, (k % 2 ? 1 : -1) * 14000.0});
  BlipImage* image = Frame(181, 121, dots);
  // Neighbouring cuts bound one band, its end row excluded. All bands append to one candidate
  // table and add to one histogram.
  const auto scan = [&](const BlipPassSpec& spec, const std::vector<int>& cuts) {
    Scanned out;
    out.histogram.assign(384, 0);
    Tab<Blip> cand;
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
      BlipFilterCache cache;
      EXPECT_TRUE(ScanBlipRows(&scene, 0, image, spec, cuts[k], cuts[k + 1], &cache, &cand, out.histogram.data()));
      FreeBlipFilterCache(&cache);
    }
    for (const Blip& b : cand) {
      const auto* p = reinterpret_cast<const uint8_t*>(&b);
      out.bytes.insert(out.bytes.end(), p, p + sizeof b);
    }
    return out;
  };
  for (int size : {3, 9, 15}) {
    BlipPassSpec spec;
    spec.size = size;
    int first = 0, end = 0;
    // The whole scan below covers row 0 to the height, yet must equal the first split, first to
    // end: rows outside that range contribute nothing.
    BlipScanRows(&scene, 0, spec, image->h, &first, &end);
    const Scanned whole = scan(spec, {0, image->h});
    // Guards against a match between empty results.
    EXPECT_GT(whole.bytes.size(), 20 * sizeof(Blip)) << size;
    // Includes bands of a single row at the start, middle and end, and a split that begins and
    // finishes outside the pass's own range.
    const std::vector<std::vector<int>> splits = {{first, end},
                                                  {first, first + 1, end},
                                                  {first, (first + end) / 2, end},
                                                  {first, first + 5, first + 6, first + 40, end - 1, end},
                                                  {0, 10, 11, 12, 60, 61, image->h}};
    for (const std::vector<int>& cuts : splits) EXPECT_TRUE(scan(spec, cuts) == whole) << size << ", " << cuts[1];
  }
  FreeBlipImage(image);
  BlipImage* tiny = Frame(20, 16, {});
  BlipPassSpec huge;
  huge.size = 25;
  BlipFilterCache cache;
  Tab<Blip> cand;
  int32_t histogram[384] = {};
  // A pass that does not fit reports false and leaves the candidate table empty, even when asked
  // for all 16 rows.
  EXPECT_FALSE(ScanBlipRows(&scene, 0, tiny, huge, 0, 16, &cache, &cand, histogram));
  EXPECT_EQ(cand.Count(), 0);
  FreeBlipFilterCache(&cache);
  FreeBlipImage(tiny);
}

}  // namespace
