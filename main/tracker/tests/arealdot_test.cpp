// Areal motion maps: the pyramid's shape, block searches that recover a
// known shift, the map's modes, refused grids and tracker-based cells.
#include "tracker/arealdot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tracker/tests/blipscene.h"

namespace {

TEST(ArealPyramid, ShapeFollowsTheFrameSize) {
  // In all three cases bw is 16 x 2^(levels - 1): 128, 64 and 16.
  struct Case {
    int w, h;
    double aspect;
    int levels, bw, bh;
  } cases[] = {{1920, 1080, 1920.0 / 1080, 4, 128, 144}, {640, 360, 640.0 / 360, 3, 64, 48}, {300, 200, 1.5, 1, 16, 22}};
  for (const Case& c : cases) {
    const ArealPyramidShape s = PyramidShapeFor(c.w, c.h, c.aspect);
    EXPECT_EQ(s.levels, c.levels) << c.w;
    EXPECT_EQ(s.bw, c.bw) << c.w;
    EXPECT_EQ(s.bh, c.bh) << c.w;
  }
}

// Frame B is frame A moved by (dx, dy) pixels.
void ShiftedPair(ArealWorkspace* ws, int w, int h, int dx, int dy) {
  // The fixed seed repeats the same noise on every run, and noise gives the true shift a clear
  // match.
  std::mt19937 rng(3);
  ws->frameA.Resize(w, h, 4);
  ws->frameB.Resize(w, h, 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < 3 * w; ++x) ws->frameA.Row(y)[x] = static_cast<uint8_t>(rng());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // B at x takes A at x - dx, so content moves by +dx. Clamping repeats the edge pixels: with
      // dx = 7, columns 0 to 7 of B all show column 0 of A.
      const int sx = std::clamp(x - dx, 0, w - 1), sy = std::clamp(y - dy, 0, h - 1);
      for (int c = 0; c < 3; ++c) ws->frameB.Row(y)[3 * x + c] = ws->frameA.Row(sy)[3 * sx + c];
    }
}

TEST(ArealBlocks, SearchesRecoverAKnownShift) {
  struct Case {
    int mode, dx, dy;
  } cases[] = {{2, 7, -5}, {2, -12, 3}, {2, 0, 0}, {3, 9, 4}, {3, -6, -2}};
  for (const Case& c : cases) {
    ArealWorkspace ws;
    ShiftedPair(&ws, 640, 360, c.dx, c.dy);
    // 99 matches no expected shift, so a result that was never written fails the checks below.
    double px = 99, py = 99;
    ASSERT_TRUE(EstimateCellMotion(&ws, c.mode, 0.0, 0.0, 0.1, 0.1 * 640 / 360, 640.0 / 360, 0.1, 0.1, &px, &py))
        << c.mode;
    EXPECT_EQ(px, c.dx) << c.mode;
    EXPECT_EQ(py, c.dy) << c.mode;
  }
}

TEST(ArealBlocks, BlocksTouchingTheBorderGetNoEstimate) {
  ArealWorkspace ws;
  // With no shift between the frames, a refusal comes from the cell's place or size and not from
  // the motion.
  ShiftedPair(&ws, 640, 360, 0, 0);
  double px, py;
  EXPECT_FALSE(EstimateCellMotion(&ws, 2, -0.95, 0.0, 0.1, 0.1, 640.0 / 360, 0, 0, &px, &py));
  EXPECT_FALSE(EstimateCellMotion(&ws, 2, 0.0, 0.97, 0.1, 0.1, 640.0 / 360, 0, 0, &px, &py));
  EXPECT_FALSE(EstimateCellMotion(&ws, 3, 0.0, 0.0, 0.1, 0.1, 1.0, 0, 0, &px, &py));  // an empty block
}

TEST(ArealBlocks, MatchReportsBorderAndEmptyRanges) {
  ArealWorkspace ws;
  ShiftedPair(&ws, 64, 64, 0, 0);
  Rgb8 block;
  block.Resize(8, 8, 16);
  // Copies 8 pixels of 3 bytes a row from A at (30, 20), so an exact match exists at that offset.
  for (int y = 0; y < 8; ++y) memcpy(block.Row(y), ws.frameA.Row(20 + y) + 3 * 30, 24);
  int bx, by;
  // No columns to try, hence 0.
  EXPECT_EQ(MatchRgbBlock(block, ws.frameA, 0, 0, 0, 5, &bx, &by), 0);
  // Offsets 25 to 34 by 15 to 24 hold (30, 20) away from their edges, hence 1.
  EXPECT_EQ(MatchRgbBlock(block, ws.frameA, 25, 15, 10, 10, &bx, &by), 1);
  EXPECT_EQ(bx, 30);
  EXPECT_EQ(by, 20);
  // The range now begins at column 30, so the same match sits on its border and the answer is 2.
  EXPECT_EQ(MatchRgbBlock(block, ws.frameA, 30, 15, 5, 10, &bx, &by), 2);
}

// The vector sums find the offset the plain rule finds, with the same
// answer, on blocks whose rows end at every byte count past a vector step,
// row counts that are and are not a multiple of four, and content from
// noise to a few grey levels (so that ties and early stops are common).
TEST(ArealBlocks, VectorSumsMatchThePlainRule) {
  if (!BlipKernelAvailable(kBlipKernelAvx2)) GTEST_SKIP() << "no AVX2 here";
  struct Case {
    int bw, bh, levels;
  } cases[] = {{16, 18, 256}, {32, 36, 256}, {64, 72, 256}, {5, 3, 256}, {11, 7, 4},
               {16, 16, 2},   {21, 9, 3},    {1, 1, 256},   {13, 5, 1},  {27, 13, 256}};
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    Rgb8 window, block;
    window.Resize(c.bw + 23, c.bh + 19, 4);
    block.Resize(c.bw, c.bh, 16);
    for (int trial = 0; trial < 20; ++trial) {
      // Spreads the levels over 0 to 255: 4 levels give 0, 85, 170 and 255. The max avoids a
      // division by zero for 1 level, where every byte is 0.
      for (int y = 0; y < window.h; ++y)
        for (int x = 0; x < 3 * window.w; ++x) window.Row(y)[x] = static_cast<uint8_t>(rng() % c.levels * 255 / std::max(1, c.levels - 1));
      // The window is 23 pixels wider and 19 taller than the block, so offsets 0 to 23 and 0 to 19
      // keep it inside.
      const int ox = static_cast<int>(rng() % 24), oy = static_cast<int>(rng() % 20);
      // The block is the window's content at (ox, oy) with up to 4 added or taken away per byte,
      // so even the planted offset seldom sums to zero.
      for (int y = 0; y < c.bh; ++y)
        for (int x = 0; x < 3 * c.bw; ++x)
          block.Row(y)[x] = static_cast<uint8_t>(std::clamp(window.Row(oy + y)[3 * ox + x] + static_cast<int>(rng() % 9) - 4, 0, 255));
      const int x0 = static_cast<int>(rng() % 6), y0 = static_cast<int>(rng() % 6);
      // x0 + nx is at most 24 and y0 + ny at most 20, which keeps every tried offset inside the
      // window. The planted offset may fall outside the range; the two kernels only have to agree.
      const int nx = 1 + static_cast<int>(rng() % (24 - x0)), ny = 1 + static_cast<int>(rng() % (20 - y0));
      // The two pairs start with different values, so the comparison also fails if neither call
      // writes its position.
      int px = -1, py = -1, vx = -2, vy = -2;
      const int plain = MatchRgbBlock(kBlipKernelPlain, block, window, x0, y0, nx, ny, &px, &py);
      const int vector = MatchRgbBlock(kBlipKernelAvx2, block, window, x0, y0, nx, ny, &vx, &vy);
      SCOPED_TRACE(testing::Message() << c.bw << " x " << c.bh << ", trial " << trial);
      EXPECT_EQ(vector, plain);
      EXPECT_EQ(vx, px);
      EXPECT_EQ(vy, py);
    }
  }
}

class ArealMapTest : public BlipSceneTest {
protected:
  void Config(double mest, double xgrd = 0, double ygrd = 0) {
    // Clearing first keeps a previous case's settings from reaching the next one, as
    // GridSizesOfModeThree calls this in a loop.
    ConfigTable::Clear();
    Value("mest", mest);
    Value("schx", 0.1);
    Value("schy", 0.1);
    Value("xgrd", xgrd);
    Value("ygrd", ygrd);
    Value("xfer", 0.05);
    Value("yfer", 0.05);
  }
  // Reads the map back from the scene, so a test sees what was stored and not what the call handed
  // out.
  ArealGrid Stored(int frame) {
    ArealMap map;
    scene.Get(DT_AREALMAP, &map, sizeof map, A_SHOT, 0, ShotF::ArealMaps, frame);
    return FromArealMap(map);
  }
};

TEST_F(ArealMapTest, OtherModesStoreNothing) {
  Config(1);
  ArealMap out;
  // Filling with 7 proves that the call writes the default map even though it returns false:
  // refFrame -1 and 10 columns cannot be left over from the fill.
  memset(&out, 7, sizeof out);
  EXPECT_FALSE(ComputeArealMap(&scene, 0, 3, 0, 2, &out, nullptr));
  EXPECT_EQ(FromArealMap(out).refFrame, -1);
  EXPECT_EQ(FromArealMap(out).cols, 10);
  EXPECT_FALSE(ComputeArealMap(&scene, 0, 3, 0, 2, nullptr, nullptr));
  EXPECT_EQ(scene.GetSafeCount(A_SHOT, 0, ShotF::ArealMaps), 0);
}

TEST_F(ArealMapTest, FirstFrameGetsTheDefaultMap) {
  Config(2);
  // With reference frame -1 the call returns false, as in mode 1, but here the default map is
  // stored for frame 4.
  EXPECT_FALSE(ComputeArealMap(&scene, 0, 4, 0, -1, nullptr, nullptr));
  EXPECT_EQ(Stored(4).refFrame, -1);
  EXPECT_EQ(Stored(4).rows, 5);
}

TEST_F(ArealMapTest, GridSizesOfModeThree) {
  struct Case {
    int cols, rows;
    bool accepted;
  } cases[] = {{16, 12, true}, {16, 13, false}, {0, 5, false}, {1, 1, true}};
  for (const Case& c : cases) {
    Config(3, c.cols, c.rows);
    ArealMap out;
    // The return value is not looked at; refFrame tells the cases apart, being the requested 0 for
    // an accepted grid and -1 for the default map. 16 x 12 = 192 cells pass, 16 x 13 = 208 do not.
    ComputeArealMap(&scene, 0, 1, 0, 0, &out, nullptr);
    const ArealGrid g = FromArealMap(out);
    EXPECT_EQ(g.refFrame, c.accepted ? 0 : -1) << c.cols << "x" << c.rows;
    // A refused grid carries the default map's size, so the cell count is compared for accepted
    // ones alone.
    if (c.accepted) { EXPECT_EQ(g.cols * g.rows, c.cols * c.rows); }
  }
}

TEST_F(ArealMapTest, OneTrackerPairMovesEveryCell) {
  Config(2);
  const double aspect = scene.GetDouble(A_SHOT, 0, ShotF::ImageAspect);
  // From (0.1, 0.2) at frame 2 to (0.3, 0.1) at frame 3 is a motion of (0.2, -0.1), which each
  // cell must then hold.
  Tracker(2, 0.1, 0.2, 3, 0.3, 0.1);
  EXPECT_TRUE(ComputeArealMap(&scene, 0, 3, 0, 2, nullptr, nullptr));
  const ArealGrid g = Stored(3);
  EXPECT_EQ(g.refFrame, 2);
  for (int k = 0; k < g.cols * g.rows; ++k) {
    EXPECT_NEAR(g.d[k][0], 0.2, 1e-5) << k;  // u in plain normalised units
    EXPECT_NEAR(g.d[k][1], -0.1, 1e-5) << k;
  }
  // The 0.05 margin on both sides leaves 1.9 for 10 columns of 0.19; the first centre lies half a
  // cell in, at -1 + 0.05 + 0.095 = -0.855.
  EXPECT_NEAR(g.u0, -1 + 0.05 + (2 - 0.1) / 20, 1e-6);
  // The vertical margin is scaled by the image aspect before the rest is split into 5 rows.
  EXPECT_NEAR(g.cellH, (2 - 0.1 * aspect) / 5, 1e-6);
}

}  // namespace
