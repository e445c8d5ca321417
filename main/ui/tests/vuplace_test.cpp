// Recorded displays mapped onto the connected ones, and the display list.
#include <vector>

#include "ui/tests/vutest.h"
#include "ui/vucache.h"
#include "ui/vudisplays.h"

namespace {

// Each test writes recorded rectangles into the scene holder with AddState, lets the cache rewrite
// them in place, and reads the same preset back with RectOf. The returned preset pointers
// therefore stay in use across AdjustPlacements.
class VuPlaceTest : public VuTest {};

// The recorded display equals the fixture's injected one in both rectangles, so no scaling takes
// part and just the clipping shows.
TEST_F(VuPlaceTest, UnchangedDisplaysChangeNothingButPullPlacementsInside) {
  const RECT mon{0, 0, 1920, 1080}, use{0, 25, 1920, 1075};
  const RECT inside{100, 100, 900, 700}, over{1500, 100, 2100, 500};
  WFPreset* a = AddState(40611, 0, 2, &inside, &mon, &use);
  WFPreset* b = AddState(40612, 0, 2, &over, &mon, &use);
  VuCache::AdjustPlacements(&TheVuCache);
  EXPECT_EQ(RectOf(a, "placement"), inside);
  EXPECT_EQ(RectOf(a, "monitor"), mon);
  EXPECT_EQ(RectOf(a, "usable"), use);
  // The 180 pixels beyond the right edge at 1920 are cut off. Left, top and bottom stay, so the
  // window gets narrower instead of sliding left.
  EXPECT_EQ(RectOf(b, "placement"), (RECT{1500, 100, 1920, 500}));
}

TEST_F(VuPlaceTest, TheLeftHalfOfAnOldDisplayIsTheLeftHalfOfTheNewOne) {
  // The work area equals the whole display here, which keeps the fixture's 25 pixel top offset out
  // of the arithmetic.
  InjectDisplays({{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}});
  const RECT mon{0, 0, 2560, 1440}, use{0, 0, 2560, 1440}, left{0, 0, 1280, 1440};
  WFPreset* p = AddState(40611, 0, 2, &left, &mon, &use);
  VuCache::AdjustPlacements(&TheVuCache);
  // Each edge keeps its share of the old display: 1280 of 2560 becomes 960 of 1920, and 1440 of
  // 1440 becomes 1080 of 1080.
  EXPECT_EQ(RectOf(p, "placement"), (RECT{0, 0, 960, 1080}));
  EXPECT_EQ(RectOf(p, "monitor"), (RECT{0, 0, 1920, 1080}));
}

TEST_F(VuPlaceTest, AWindowOnAMissingDisplayMovesToTheMainWindowsDisplay) {
  const RECT here{0, 0, 1920, 1080}, hereUse{0, 25, 1920, 1075};
  const RECT gone{1920, 0, 3840, 1080}, goneUse{1920, 0, 3840, 1080};
  const RECT mainFrame{100, 100, 1000, 800}, far{2880, 0, 3840, 540};  // the right upper quarter
  // This state records the main window on the display that still exists. It gives the second
  // state, whose display is gone, a place to go.
  AddState(40002, 0, 0, &mainFrame, &here, &hereUse);
  WFPreset* p = AddState(40611, 0, 2, &far, &gone, &goneUse);
  VuCache::AdjustPlacements(&TheVuCache);
  // Shares are taken from work area to work area. Horizontally 2880 to 3840 is the right half,
  // giving 960 to 1920. Vertically the upper half of a work area 1050 high that starts at 25 gives
  // 25 to 25 + 525 = 550.
  EXPECT_EQ(RectOf(p, "placement"), (RECT{960, 25, 1920, 550}));
  EXPECT_EQ(RectOf(p, "monitor"), here);
}

TEST_F(VuPlaceTest, AlmostFullWindowsWithoutAWorkAreaFillTheNewOne) {
  InjectDisplays({{{0, 0, 1920, 1080}, {0, 25, 1920, 1075}}});
  const RECT mon{0, 0, 2000, 1000}, big{10, 10, 1930, 920};  // 96 % by 91 %
  WFPreset* p = AddState(40611, 0, 2, &big, &mon);
  VuCache::AdjustPlacements(&TheVuCache);
  // Plain scaling would put the right edge near 1930 * 1920 / 2000 = 1853. The expected result is
  // the work area itself, so a nearly full window counts as a full one.
  EXPECT_EQ(RectOf(p, "placement"), (RECT{0, 25, 1920, 1075}));
}

TEST_F(VuPlaceTest, APlacementWithoutAMonitorIsDropped) {
  const RECT frame{100, 100, 500, 400}, use{0, 25, 1920, 1075};
  WFPreset* p = AddState(40611, 0, 2, &frame, nullptr, &use);
  VuCache::AdjustPlacements(&TheVuCache);
  // The usable rectangle goes together with the placement, although it was recorded properly. Just
  // the three identifying values remain.
  EXPECT_EQ(Names(p), (std::vector<std::string>{"MenuID", "InstanceNumber", "FloatingState"}));
}

TEST_F(VuPlaceTest, NumbersThatAreNotFiniteReadAsAbsent) {
  const RECT frame{100, 100, 500, 400}, mon{0, 0, 1920, 1080};
  WFPreset* p = AddState(40611, 0, 2, &frame, &mon);
  VuState s;
  s.Begin("Corrupt", p);
  // One bad number among the four is enough to make the whole rectangle unreadable. The edit sits
  // between Begin and End so that it is finished before the cache looks at the state.
  p->Value(s.FindOrAddValue("placement", WFVT_rect))->Array()[1] = NAN;
  s.End();
  VuCache::AdjustPlacements(&TheVuCache);
  // Starts as true, so that the check passes only if RectOf really reports the value as missing.
  bool found = true;
  RectOf(p, "placement", &found);
  EXPECT_FALSE(found);
  RectOf(p, "monitor", &found);
  EXPECT_FALSE(found);
}

TEST_F(VuPlaceTest, WithoutADisplayNothingMoves) {
  // A display of zero size has nothing to scale to or clip against. Both AdjustPlacements and
  // FitPlacementToScreen have to leave the recorded rectangle as it is.
  InjectDisplays({{{0, 0, 0, 0}, {0, 0, 0, 0}}});
  const RECT frame{100, 100, 500, 400}, mon{0, 0, 1920, 1080}, use{0, 25, 1920, 1075};
  WFPreset* p = AddState(40611, 0, 2, &frame, &mon, &use);
  VuCache::AdjustPlacements(&TheVuCache);
  EXPECT_EQ(RectOf(p, "placement"), frame);
  EXPECT_EQ(RectOf(p, "monitor"), mon);
  VuState s;
  s.Begin("Fit", p);
  s.FitPlacementToScreen();
  EXPECT_EQ(RectOf(p, "placement"), frame);
}

TEST_F(VuPlaceTest, ASmallWindowKeepsItsPlaceAndATinyOneLosesIt) {
  InjectDisplays({{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}});
  const struct {
    RECT frame;
    bool kept;
  } kCases[] = {
      {{100, 100, 230, 140}, true},   // a one-button script bar
      {{100, 100, 116, 116}, true},
      {{100, 100, 300, 115}, false},  // too low to be a window
      {{100, 100, 50, 300}, false},   // right of its left edge
  };
  // The rows bracket the smallest accepted size: 16 x 16 is kept, 200 x 15 is not. The last row
  // has a width of 50 - 100 = -50 and is dropped as well.
  for (const auto& c : kCases) {
    const RECT mon{0, 0, 1920, 1080};
    WFPreset* p = AddState(40611, 0, 2, &c.frame, &mon);
    VuState s;
    s.Begin("Fit", p);
    s.FitPlacementToScreen();
    s.End();
    bool found = true;
    const RECT got = RectOf(p, "placement", &found);
    // The right edge differs in all four rows, so printing it tells which one failed.
    EXPECT_EQ(c.kept, found) << c.frame.right;
    if (c.kept) {
      EXPECT_EQ(c.frame, got);
    }
  }
}

TEST_F(VuPlaceTest, AnUnmatchedDisplayGoesToTheFirstOfEqualOnes) {
  InjectDisplays(
      {{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}, {{1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}}});
  // The recorded size matches neither display, and the two connected ones are equally large, so
  // order decides.
  const RECT mon{0, 0, 1280, 1024}, frame{0, 0, 640, 512};
  WFPreset* p = AddState(40611, 0, 2, &frame, &mon);
  VuCache::AdjustPlacements(&TheVuCache);
  EXPECT_EQ(RectOf(p, "monitor"), (RECT{0, 0, 1920, 1080}));
  // The frame is the upper left quarter of 1280 x 1024, hence the upper left quarter of 1920 x
  // 1080.
  EXPECT_EQ(RectOf(p, "placement"), (RECT{0, 0, 960, 540}));
}

TEST_F(VuPlaceTest, TheDisplayListFindsNeighboursAndPutsTheUpperLeftFirst) {
  const struct {
    const char* name;
    std::vector<VuDisplay> displays;
    // Expected are the full display rectangles, not the work areas: the first row has a work area
    // starting at 25 but wants 0. The display at the origin leads even when another lies left of
    // it at -1280.
    std::vector<RECT> want;
  } cases[] = {
      {"one display", {{{0, 0, 1920, 1080}, {0, 25, 1920, 1080}}}, {{0, 0, 1920, 1080}}},
      {"a display left of the main one",
       {{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}, {{-1280, 0, 0, 1024}, {-1280, 0, 0, 1024}}},
       {{0, 0, 1920, 1080}, {-1280, 0, 0, 1024}}},
      {"a display right of the main one",
       {{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}, {{1920, 0, 4480, 1440}, {1920, 0, 4480, 1440}}},
       {{0, 0, 1920, 1080}, {1920, 0, 4480, 1440}}},
      {"three in a row",
       {{{0, 0, 1000, 800}, {}}, {{1000, 0, 2000, 800}, {}}, {{2000, 0, 3000, 800}, {}}},
       {{0, 0, 1000, 800}, {1000, 0, 2000, 800}, {2000, 0, 3000, 800}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InjectDisplays(c.displays);
    VuCache::RefreshDisplays(&TheVuCache, 1);
    // An assertion, because the loop below indexes the cache's list by the expected count.
    ASSERT_EQ(TheVuCache.displays.size(), c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(TheVuCache.displays[i], c.want[i]);
  }
  // Without force a list that is there is kept.
  InjectDisplays({{{0, 0, 800, 600}, {0, 0, 800, 600}}});
  VuCache::RefreshDisplays(&TheVuCache, 0);
  // Three is what the last table row left behind, so this check depends on that row staying last.
  EXPECT_EQ(TheVuCache.displays.size(), 3u);
}

}  // namespace
