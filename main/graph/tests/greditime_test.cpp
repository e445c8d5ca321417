// The graph editor's time widget: label and tick steps, the ticks of very
// long ranges, the hold runs, and the two time scrolls.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graph/editor/gredit.h"
#include "graph/tests/greditfixture.h"

namespace {

// The label step is the first one above the number of frames in 50 pixels, and the tick step is
// usually a fifth of it. 250 frames over 500 pixels make 25 per 50 pixels, so labels come every 50
// and ticks every 10. The bound is strict: 49 gives 50, but 50 already gives 100. No frames or no
// width gives 1 and 1.
TEST(GreditTimeWidget, StepsByFramesPerFiftyPixels) {
  struct Case {
    int64_t frames;
    double width;
    int64_t label, tick;
  } const cases[] = {
      {250, 500, 50, 10},           {8000000, 800, 1000000, 200000},
      {1, 500, 2, 1},               {49, 50, 50, 10},
      {50, 50, 100, 20},            {4999999, 50, 5000000, 1000000},
      {80000000, 800, 80000000, 1},  // 5,000,000 per 50 pixels: the count, every frame
      {0, 500, 1, 1},               {100, 0, 1, 1},
  };
  for (const Case& c : cases) {
    int64_t label = 0, tick = 0;
    TimeWidgetSteps(c.frames, c.width, &label, &tick);
    EXPECT_EQ(label, c.label) << c.frames << " over " << c.width;
    EXPECT_EQ(tick, c.tick) << c.frames << " over " << c.width;
  }
}

TEST(GreditTimeWidget, TicksOfTheStepsInsideTheSpan) {
  // 250 frames over 500 pixels: labels every 50, ticks every 10.
  std::vector<TimeTick> ticks;
  // No inverse function is passed, and none is needed with ticks 20 pixels apart. Frame 250 falls
  // on x 500, which the span excludes, so the last tick is frame 240 at 480.
  TimeWidgetTicks(0, 250, 50, 10, [](int64_t f) { return 2.0 * f; }, nullptr, 0, 500, &ticks);
  ASSERT_EQ(ticks.size(), 25u) << "0 .. 480: 500 is outside";
  int big = 0;
  for (const TimeTick& t : ticks) {
    EXPECT_EQ(t.frame % 10, 0);
    EXPECT_EQ(t.big, t.frame % 50 == 0) << t.frame;
    big += t.big;
  }
  EXPECT_EQ(big, 5);
}

TEST(GreditTimeWidget, TicksOfMillionsOfFramesSkipThoseWithinAPixel) {
  // 80,000,000 frames over 800 pixels tick every frame: the walk jumps to
  // the next pixel and no two ticks share one.
  const double perPixel = 1e5;
  std::vector<TimeTick> ticks;
  TimeWidgetTicks(
      0, 80000000, 80000000, 1, [&](int64_t f) { return f / perPixel; },
      [&](double x) { return static_cast<int64_t>(std::ceil(x * perPixel)); }, 0, 800, &ticks);
  ASSERT_FALSE(ticks.empty());
  EXPECT_LE(ticks.size(), 801u);
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i].x - ticks[i - 1].x, 1.0) << i;
  EXPECT_TRUE(ticks[0].big);
}

class GreditTimeTest : public GreditWindowTest {
 protected:
  void SetUp() override {
    GreditWindowTest::SetUp();
    e = Open(0, 900, 400);
    ASSERT_NE(e, nullptr);
    // Fills in the canvas and time widget rectangles the tests measure against.
    e->Layout(e->hwnd);
  }
  Gredit* e = nullptr;
};

TEST_F(GreditTimeTest, KeepOnScreenScrollsOnlyOutsideTheMiddleSeventyPercent) {
  const RECT& c = e->canvas;
  const double p15 = std::round(0.85 * c.left + 0.15 * c.right);
  const double p85 = std::round(0.15 * c.left + 0.85 * c.right);
  e->pixPerFrame = 20;
  e->timeOffset = 400;  // frames 20 .. 49 or so visible
  const double middle = e->XToFrame((c.left + c.right) / 2.0);
  e->KeepOnScreen(middle);
  EXPECT_EQ(e->timeOffset, 400) << "inside: nothing changes";
  // Frame 80 lies to the right of the view and stops on the 85 percent mark. Frame 30 is then too
  // far left and stops on the 15 percent mark.
  e->KeepOnScreen(80);
  EXPECT_DOUBLE_EQ(e->FrameToX(80), p85);
  e->KeepOnScreen(30);
  EXPECT_DOUBLE_EQ(e->FrameToX(30), p15);
  // A frame before the range: the axis stops at the range's first frame.
  scene.SetInt(10, A_SHOT, 0, ShotF::Start);
  // At 20 pixels per frame the offset cannot go below 200. Even frame 12, inside the range, would
  // need less than that to reach the mark.
  for (double frame : {12.0, 2.0, -50.0}) {
    e->KeepOnScreen(frame);
    EXPECT_EQ(e->timeOffset, e->pixPerFrame * 10) << frame;
  }
}

TEST_F(GreditTimeTest, CentreOnAScrollBarPoint) {
  e->pixPerFrame = 20;
  e->timeOffset = 0;
  // A reference, so the change further down narrows the editor's own widget.
  RECT& w = e->timeWidget;
  const double x = w.left + (w.right - w.left) / 2.0;
  e->TCenterOn(static_cast<int>(x));
  // The widget spans the shot's 100 frames. The cast repeats the whole pixel that TCenterOn was
  // given.
  const double f = 100.0 * (static_cast<int>(x) - w.left) / (w.right - w.left);
  EXPECT_NEAR(e->FrameToX(f), (w.left + w.right) / 2.0, 0.5);
  const double before = e->timeOffset;
  w.right = w.left;
  e->TCenterOn(w.left + 10);
  EXPECT_EQ(e->timeOffset, before) << "a widget without width does nothing";
}

// Runs are half open: holds on frames 3 to 5 give {3, 6}. With a first argument of 1 the whole
// shot is searched, with 0 just the visible part.
TEST_F(GreditTimeTest, HoldRunsOfTheActiveObject) {
  for (int f = 0; f <= 99; ++f) {
    const bool held = (f >= 3 && f <= 5) || f >= 97;
    scene.SetInt(held ? 0x100 : (f == 50 ? 0x80 : 0), A_OBJ, cam.row, ObjF::SoftLocks, f);
  }
  std::vector<std::pair<int, int>> runs;
  e->HoldRuns(1, &runs);
  EXPECT_EQ(runs, (std::vector<std::pair<int, int>>{{3, 6}, {97, 100}}))
      << "another lock bit is no hold; a run open at the end closes past the stop";
  e->pixPerFrame = 20;
  e->timeOffset = 80;  // frames 4 .. about 36 visible
  e->HoldRuns(0, &runs);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.front(), (std::pair<int, int>{4, 6})) << "clipped to the visible frames";
}

}  // namespace
