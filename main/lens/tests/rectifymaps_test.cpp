// The undistort and redistort maps of a grid rectification: their values on
// known grids, the fill and clamp rules, the block layout, progress and
// cancelling.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/base/str.h"
#include "image/imgbuffer.h"
#include "lens/rectifygrid.h"
#include "lens/tests/rectifysynth.h"

namespace {

// Owns one reference to a map and releases it at the end of the scope. Pass it by reference or
// pointer: a copy would release the same buffer twice.
struct MapRef {
  explicit MapRef(ImgBuffer* b) : b(b) {
    ImgLayout layout{};
    // A map that could not be made leaves w and h at 0, so the constructor works on null; At and
    // AlphaAt do not, and need b to be set.
    if (b) b->GetLayout(&layout, nullptr, nullptr);
    w = layout.width, h = layout.height;
  }
  ~MapRef() {
    if (b) b->Release();
  }
  // R, G, B of pixel (x, y).
  std::vector<float> At(int x, int y) const {
    // Reads the whole row to return one pixel, which is slow but simple; x must be below w, as it
    // is not checked.
    std::vector<float> row(3 * static_cast<size_t>(w));
    b->GetRowFloat(0, y, w, row.data());
    return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
  }
  uint8_t AlphaAt(int x, int y) const {
    std::vector<uint8_t> row(static_cast<size_t>(w));
    b->GetAlphaRow(0, y, w, row.data());
    return row[x];
  }
  ImgBuffer* b;
  int w = 0, h = 0;
};

// Parses the options before planning, because border, padding and fixed size decide the output's
// dimensions. It uses EXPECT, as a fatal assertion cannot stand in a function that returns a
// value.
std::unique_ptr<RectifyGrid> Planned(const SynthChart& chart, const char* options = "") {
  auto g = chart.Make();
  std::string m;
  EXPECT_TRUE(g->ParseArgs(options, &m)) << m;
  EXPECT_TRUE(g->PlanOutput(&m)) << m;
  return g;
}

SynthChart SmallChart() {
  SynthChart c;
  c.width = 320, c.height = 180;
  return c;
}

TEST(RectifyMaps, AnUndistortedGridMapsProportionally) {
  const SynthChart chart = SmallChart();
  auto g = Planned(chart);
  MapRef un(g->MakeUndistortMap());
  ASSERT_TRUE(un.b);
  ASSERT_EQ(un.w, g->outWidth);
  // Stays 20 pixels inside the live area and samples with steps of 13 and 17, which do not line up
  // with each other.
  for (int y = g->livePy0 + 20; y < g->livePy1 - 20; y += 13)
    for (int x = g->livePx0 + 20; x < g->livePx1 - 20; x += 17) {
      const double gx = (x + 0.5) * g->gridPerPixel[0] + g->gridAtPixel0[0];
      const double gy = (y + 0.5) * g->gridPerPixel[1] + g->gridAtPixel0[1];
      // The grid position times the spacing runs from -aspect to aspect across the image. Dividing
      // by the aspect and shifting gives source pixels: gx = 0 becomes 160 of 320, so R is 0.5.
      const double sx = (gx * chart.spacing / chart.aspect + 1) / 2 * chart.width;
      const double sy = (gy * chart.spacing + 1) / 2 * chart.height;
      const std::vector<float> p = un.At(x, y);
      EXPECT_NEAR(p[0], sx / chart.width, 1e-5) << x << "," << y;
      // G is measured from the bottom edge, while sy counts from the top.
      EXPECT_NEAR(p[1], 1 - sy / chart.height, 1e-5) << x << "," << y;
      EXPECT_EQ(p[2], 0.0f);
    }
}

TEST(RectifyMaps, ClampKeepsValuesInRangeAndAlphaTwiceFillsWithZero) {
  SynthChart chart = SmallChart();
  chart.spacing = 0.25;  // the grid runs off the image
  struct Case {
    const char* options;
    float fill;
  };
  // "A" turns alpha on and marks unmapped pixels with 1; a second "A" changes that mark to 0. "c"
  // has no alpha, so that case tests just the range.
  for (const Case& c : {Case{"c", 1.0f}, Case{"A", 1.0f}, Case{"AA", 0.0f}}) {
    auto g = Planned(chart, c.options);
    MapRef un(g->MakeUndistortMap());
    MapRef re(g->MakeRedistortMap());
    int unmapped = 0;
    for (const MapRef* m : {&un, &re})
      for (int y = 0; y < m->h; ++y)
        for (int x = 0; x < m->w; ++x) {
          const std::vector<float> p = m->At(x, y);
          if (g->opt.clamp) {
            ASSERT_TRUE(p[0] >= 0 && p[0] <= 1 && p[1] >= 0 && p[1] <= 1) << x << "," << y;
          }
          // The alpha setting is tested first, so AlphaAt is not called on a map made without
          // alpha. A pixel counts as unmapped when its alpha is 0 and all three channels hold the
          // fill value.
          if (g->opt.alpha && m->AlphaAt(x, y) == 0 && p[2] == c.fill && p[0] == c.fill && p[1] == c.fill)
            ++unmapped;
        }
    if (g->opt.alpha) {
      EXPECT_GT(unmapped, 0) << c.options;
    }
  }
}

TEST(RectifyMaps, RedistortUndoesUndistort) {
  SynthChart chart = SmallChart();
  chart.k1 = 0.08, chart.k2 = 0.01;
  auto g = Planned(chart);
  MapRef re(g->MakeRedistortMap());
  CrossCurves cc;
  int checked = 0;
  for (int y = 30; y < 150; y += 11)
    for (int x = 30; x < 290; x += 13) {
      const std::vector<float> p = re.At(x, y);
      // B is 0 where the map holds a position, so any other value means there is nothing to
      // invert.
      if (p[2] != 0) continue;
      const double ox = p[0] * g->outWidth, oy = (1 - p[1]) * g->outHeight;
      double src[2];
      // Goes back through the mesh: the map gives an output position, the plan's scale turns it
      // into grid units, and the mesh must return the centre of the source pixel that was started
      // from.
      ASSERT_TRUE(g->GridToImage(&cc, src, nullptr, nullptr, ox * g->gridPerPixel[0] + g->gridAtPixel0[0],
                                 oy * g->gridPerPixel[1] + g->gridAtPixel0[1]));
      // float storage of the map: 1e-7 relative of the output width
      EXPECT_NEAR(src[0], x + 0.5, 0.01) << x << "," << y;
      EXPECT_NEAR(src[1], y + 0.5, 0.01) << x << "," << y;
      ++checked;
    }
  // The loops visit 11 rows by 20 columns, 220 pixels; this guards against passing because nearly
  // all were skipped.
  EXPECT_GT(checked, 100);
}

class Recorder : public RectifyCancel {
public:
  explicit Recorder(RectifyGrid* g, int cancelAfter = -1) : g(g), cancelAfter(cancelAfter) {}
  // Steps are counted in calls of SetProgress; the default of -1 never cancels.
  bool Cancelled() override { return cancelAfter >= 0 && steps >= cancelAfter; }
  void SetStatus(const char* text) override { last = text; }
  void SetProgress(int position) override {
    ++steps;
    positions.push_back(position);
    // The dialog is served by the main thread, which may itself want the
    // lock: nobody may hold it while the bar is sent.
    auto other = std::async(std::launch::async, [this] {
      // Tried from a second thread, because a thread that already holds an ordinary mutex may not
      // try to lock it again. Once taken it is given back at once, or the map's own threads would
      // stall.
      const bool free = g->progressLock.try_lock();
      if (free) g->progressLock.unlock();
      return free;
    });
    if (other.wait_for(std::chrono::seconds(10)) != std::future_status::ready || !other.get()) heldWhileSent = true;
  }
  RectifyGrid* g;
  int cancelAfter;
  // Atomic because Cancelled may read it on one thread while SetProgress counts on another.
  std::atomic<int> steps{0};
  std::vector<int> positions;
  std::string last;
  bool heldWhileSent = false;
};

TEST(RectifyMaps, BlocksOfTheRedistortMapAndTheirProgress) {
  SynthChart chart;
  chart.spacing = 0.24;  // rows reach past the bottom edge
  auto g = Planned(chart);
  Recorder rec(g.get());
  g->cancel = &rec;
  MapRef re(g->MakeRedistortMap());
  // Blocks are 64 pixels a side: 1920 / 64 = 30 columns and 1080 / 64 rounded up = 17 rows give
  // 510.
  EXPECT_EQ(g->total, 510);
  EXPECT_EQ(g->done, 510);
  EXPECT_EQ(rec.last, "Redistort map: 510/510");
  EXPECT_FALSE(rec.heldWhileSent);
  ASSERT_FALSE(rec.positions.empty());
  EXPECT_EQ(rec.positions.back(), 100);
  // Strictly rising: 510 blocks share the positions up to 100, so a position that has not moved is
  // not sent again.
  for (size_t i = 1; i < rec.positions.size(); ++i) EXPECT_GT(rec.positions[i], rec.positions[i - 1]);
  // The last block row is 56 pixels high: its bottom row is written.
  auto top = re.At(960, 1000), bottom = re.At(960, 1079);
  EXPECT_TRUE(std::isfinite(bottom[0]) && std::isfinite(bottom[1]));
  EXPECT_LT(bottom[1], top[1]);
}

TEST(RectifyMaps, CancellingWritesNeitherFile) {
  SynthChart chart = SmallChart();
  auto g = Planned(chart);
  Recorder rec(g.get(), 3);
  g->cancel = &rec;
  const std::string un = testing::TempDir() + "/rg_cancel_un.exr", re = testing::TempDir() + "/rg_cancel_re.exr";
  // Files left by an earlier run would make the stat checks below fail.
  std::remove(un.c_str());
  std::remove(re.c_str());
  std::string m;
  // Cancelling is not an error: the call still returns 1 and writes nothing.
  EXPECT_EQ(g->WriteUndistortMap(un.c_str(), &m), 1);
  // The recorder's count is not reset, so this second map is cancelled from its start.
  EXPECT_EQ(g->WriteRedistortMap(re.c_str(), &m), 1);
  struct stat st;
  EXPECT_NE(stat(un.c_str(), &st), 0);
  EXPECT_NE(stat(re.c_str(), &st), 0);
  EXPECT_EQ(g->report.find("Wrote"), std::string::npos);
}

}  // namespace
