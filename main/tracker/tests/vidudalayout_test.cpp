// The tile view's layout: frame lists with expansion, the anchor, modes,
// hit tests and offset ranges, the scratch bytes, the tracker list from the
// selection, the wheel, and the frame loader's hand-over and shutdown.
#include "tracker/vidudalayout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "platform/kernel.h"
#include "scene/qili.h"
#include "tracker/vidudashow.h"
#include "tracker/vidudaworker.h"
#include "testing/threadless.h"

namespace {

// A track from a string, one character a frame: K key, t tracked, . enabled
// but untracked, - disabled.
TileTrack TrackOf(const std::string& frames, std::map<int, int> expansion) {
  // Both functions capture by value, since the track outlives the arguments of TrackOf. Frames
  // outside the string read as disabled.
  return TileTrack{[frames](int f) {
                     if (f < 0 || f >= static_cast<int>(frames.size())) return 0;
                     switch (frames[static_cast<size_t>(f)]) {
                       case 'K': return kTileKeyMask;
                       case 't': return kTileEnabled | kTileTracked;
                       case '.': return kTileEnabled;
                       default: return 0;
                     }
                   },
                   [expansion](int f) {
                     // A frame without an entry has expansion 0, that is, a closed key.
                     auto it = expansion.find(f);
                     return it == expansion.end() ? 0 : it->second;
                   }};
}

// An expansion counts listed frames, not distance: 3 after the key at 0 in "Ktt.tttK" lists 1, 2
// and 4, passing over the untracked 3. Keys are listed whatever the expansion, and a run never
// goes past the next one. A current frame of 99 lies outside these strings and so adds nothing.
TEST(TileFrameList, KeysExpansionAndTheCurrentFrame) {
  struct Case {
    const char* name;
    std::string frames;
    std::map<int, int> expansion;
    int current, mode;
    std::vector<int> want;
  };
  const Case cases[] = {
      {"closed keys only", "KttKtt", {}, 99, kTileFrameGrid, {0, 3}},
      {"expansion 3 skips the untracked frame", "Ktt.tttK", {{0, 3}}, 99, kTileRows, {0, 1, 2, 4, 7}},
      {"expansion stops at a key", "KttKtt", {{0, 10}}, 99, kTileRows, {0, 1, 2, 3}},
      {"127 lists everything to the next key", "Kt.tt-tK", {{0, 127}}, 99, kTileRows, {0, 1, 3, 4, 6, 7}},
      {"127 up to the stop", "Kttt", {{0, 127}}, 99, kTileRows, {0, 1, 2, 3}},
      {"the tracked current frame is listed", "KttKtt", {}, 4, kTileRows, {0, 3, 4}},
      {"an untracked current frame is not", "Kt.Ktt", {}, 2, kTileRows, {0, 3}},
      {"tracker grid: the current frame alone", "KttKtt", {{0, 3}}, 2, kTileTrackerGrid, {2}},
  };
  for (const Case& c : cases) {
    std::vector<int> got;
    // The shot runs from 0 to the last character, so the string's length sets the stop.
    BuildTileFrameList(TrackOf(c.frames, c.expansion), 0, static_cast<int>(c.frames.size()) - 1, c.current,
                       c.mode, &got);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// The values are the opening steps of a long run. Up to 90 they are counts, giving the key and
// that many frames, but 127 means no limit: the key and all 300 frames make 301.
TEST(TileFrameList, ExpandedKeyBeforeThreeHundredFramesShowsAllAt127) {
  std::string frames = "K" + std::string(300, 't');
  std::vector<int> got;
  for (int e : {30, 60, 90, 127}) {
    BuildTileFrameList(TrackOf(frames, {{0, e}}), 0, 300, -1, kTileRows, &got);
    EXPECT_EQ(static_cast<int>(got.size()), e == 127 ? 301 : e + 1) << e;
  }
}

// A current frame between two entries takes the earlier one, so 25 gives the slot of 20. Before
// the first entry, and for an empty list, the answer is 0, so slot 0 does not prove that the list
// has a frame.
TEST(TileAnchor, IndexOfTheCurrentOrLastEarlierFrame) {
  const std::vector<int> list = {10, 20, 30};
  const std::pair<int, int> cases[] = {{20, 1}, {25, 1}, {5, 0}, {99, 2}, {10, 0}, {30, 2}};
  for (auto [current, want] : cases) EXPECT_EQ(CurrentFrameSlot(list, current), want) << current;
  EXPECT_EQ(CurrentFrameSlot({}, 4), 0);
}

// The choice between rows and tracker grid goes by whole rows. A tile and its gap take 96 + 12 =
// 108 pixels, so the height of 374 holds three whole rows and part of a fourth: three trackers get
// rows, four get the grid, though visibleRows counts the cut row and is 4. Forcing rows overrides
// both grids.
TEST(TileMode, ChosenBySelectionRowsAndForceRow) {
  TileGeometry g;
  SetTileSizes(&g, 96, 96, 12, 12);
  SetClientSize(&g, 8 * 108 + 12, 3 * 108 + 50);  // three whole rows fit
  struct Case {
    bool forceRow;
    int trackers, want;
  };
  const Case cases[] = {{false, 0, kTileFrameGrid}, {false, 1, kTileFrameGrid}, {true, 1, kTileRows},
                        {false, 3, kTileRows},      {false, 4, kTileTrackerGrid}, {true, 4, kTileRows}};
  for (const Case& c : cases) EXPECT_EQ(ChooseTileMode(c.forceRow, c.trackers, g), c.want) << c.trackers;
  EXPECT_EQ(g.columns, 8);
  EXPECT_EQ(g.visibleRows, 4);
  EXPECT_EQ(ContentRows(kTileFrameGrid, 0, 0, g), 0) << "no tracker: no content";
  // Rows round up: 17 frames in 8 columns need 3, and 9 trackers need 2.
  EXPECT_EQ(ContentRows(kTileFrameGrid, 1, 17, g), 3);
  EXPECT_EQ(ContentRows(kTileTrackerGrid, 9, 1, g), 2);
}

// Offsets are added to y but taken from x, as the x offset is where the anchor column stands. In
// the frame grid y is 70 + 50 = 120, which is row 1 and 12 pixels in, and x 230 is column 2 and 14
// in, so the slot is 1 * 4 + 2 = 6. In rows x is 100 - 216 = -116, which must round down to slot
// -2 with 100 pixels left over; rounding towards zero would give -1 and a negative point.
TEST(TileHitTest, SlotsAndPointsInEachMode) {
  TileGeometry g;
  SetTileSizes(&g, 96, 96, 12, 12);
  SetClientSize(&g, 4 * 108 + 12, 400);
  struct Case {
    int mode, xOffset, yOffset, x, y;
    int tracker, frame, px, py;
  };
  const Case cases[] = {
      {kTileFrameGrid, 0, 0, 5, 7, 0, 0, 5, 7},
      {kTileFrameGrid, 0, 50, 230, 70, 0, 6, 14, 12},  // row 1 column 2
      {kTileRows, 216, 0, 100, 120, 1, -2, 100, 12},   // left of the anchor column
      {kTileRows, 216, 0, 216, 0, 0, 0, 0, 0},
      {kTileTrackerGrid, 0, 0, 340, 220, 11, 0, 16, 4},
  };
  for (const Case& c : cases) {
    TileHit h = HitTestTiles(c.mode, g, c.xOffset, c.yOffset, c.x, c.y);
    EXPECT_EQ(h.trackerSlot, c.tracker) << c.mode << " " << c.x;
    EXPECT_EQ(h.frameSlot, c.frame) << c.mode << " " << c.x;
    EXPECT_EQ(h.px, c.px) << c.mode << " " << c.x;
    EXPECT_EQ(h.py, c.py) << c.mode << " " << c.x;
  }
}

// An offset out of range goes back to 0 and is not held at the limit. The client is 444 by 300, so
// x may reach the last column at 3 * 108 = 324 and y may reach 1000 - 300 = 700; 325 and 701 both
// become 0. The frame grid has no x offset, and content shorter than the client has no y offset.
TEST(TileOffsets, BroughtIntoRangeAtEachPaint) {
  TileGeometry g;
  SetTileSizes(&g, 96, 96, 12, 12);
  SetClientSize(&g, 4 * 108 + 12, 300);
  struct Case {
    int mode, content, x, y, wantX, wantY;
  };
  const Case cases[] = {
      {kTileRows, 1000, 324, 700, 324, 700}, {kTileRows, 1000, 325, 701, 0, 0},
      {kTileRows, 1000, -1, -1, 0, 0},       {kTileFrameGrid, 1000, 108, 10, 0, 10},
      {kTileTrackerGrid, 200, 0, 5, 0, 0},
  };
  for (const Case& c : cases) {
    int x = c.x, y = c.y;
    KeepOffsetsInRange(c.mode, g, c.content, &x, &y);
    EXPECT_EQ(x, c.wantX) << c.mode << " " << c.x;
    EXPECT_EQ(y, c.wantY) << c.mode << " " << c.y;
  }
  // ClampYOffset differs from the above: it holds the offset at the nearer end.
  EXPECT_EQ(ClampYOffset(900, 1000, g), 700);
  EXPECT_EQ(ClampYOffset(-5, 1000, g), 0);
}

// A write past the end grows the bytes to the index plus 512, so index 3 gives 515 and index 4
// then fits without growing. Values are held to a signed byte, -128 to 127. A read past the end
// gives 0 and needs no write first.
TEST(TileScratch, GrowsByFiveHundredTwelveAndClamps) {
  VidudAScratch s(kTileExpandId);
  EXPECT_EQ(s.Get(3), 0);
  s.Set(3, 300);
  EXPECT_EQ(s.bytes.size(), 515u);
  EXPECT_EQ(s.Get(3), 127);
  s.Set(4, -300);
  EXPECT_EQ(s.Get(4), -128);
  EXPECT_EQ(s.bytes.size(), 515u);
  EXPECT_EQ(s.MemSize(), 523);
  // The caller owns the clone, so it goes into a unique_ptr.
  std::unique_ptr<NodeScratch> copy(s.Clone());
  EXPECT_EQ(static_cast<VidudAScratch*>(copy.get())->Get(3), 127);
  EXPECT_EQ(copy->id, kTileExpandId);
}

// A step takes 120 units and what is left over is kept between calls. That remainder lives outside
// the test, so it is cleared before the first call and again at the end, or other wheel tests
// would start part of the way to a step.
TEST(TileWheelSteps, FortyUnitNotchesMakeOneStepInThree) {
  ResetWheelRemainder();
  EXPECT_EQ(TakeWheelSteps(40), 0);
  EXPECT_EQ(TakeWheelSteps(40), 0);
  EXPECT_EQ(TakeWheelSteps(40), 1);
  EXPECT_EQ(TakeWheelSteps(-240), -2);
  ResetWheelRemainder();
}

// One shot of 100 frames, and a client 246 pixels high that holds two whole rows of 108. Two
// selected trackers therefore still show as rows and a third turns the view into the tracker grid.
class TileSceneTest : public ::testing::Test {
protected:
  TileSceneTest() : scene(1) {}
  static void SetUpTestSuite() {
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    NewScene(&cam, &scene);
    scene.mondoDepth++;
    scene.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(99, A_SHOT, 0, ShotF::Stop);
    scene.activeObject = cam;
    SetTileSizes(&g, 96, 96, 12, 12);
    SetClientSize(&g, 8 * 108 + 12, 2 * 108 + 30);
  }
  void TearDown() override { scene.mondoDepth--; }
  // Gives the first of the new trackers, or -1 when n is 0. The selection is refreshed once, after
  // all of them are marked.
  int AddSelected(int n) {
    int first = -1;
    for (int i = 0; i < n; ++i) {
      int t = scene.CreateTracker(cam.row);
      scene.SetSelected(t, 1);
      if (first < 0) first = t;
    }
    scene.RefreshSelection();
    return first;
  }
  QilI scene;
  ObjRef cam;
  TileGeometry g;
};

TEST_F(TileSceneTest, SelectionDecidesTheModeAndTheShot) {
  const std::pair<int, int> cases[] = {{0, kTileFrameGrid}, {1, kTileFrameGrid}, {2, kTileRows},
                                       {3, kTileTrackerGrid}};
  int made = 0;
  for (auto [count, mode] : cases) {
    // The scene is kept from case to case, so just the difference is added to reach the count.
    AddSelected(count - made);
    made = count;
    TileShow show;
    BuildTileShow(&scene, kTileStereoSpouses, false, g, &show);  // not a stereo shot: as none
    EXPECT_EQ(static_cast<int>(show.trackers.size()), count);
    EXPECT_EQ(show.mode, mode) << count;
    EXPECT_EQ(show.shot, 0);
    EXPECT_EQ(show.stop, 99);
    if (count == 0) { EXPECT_EQ(TileContentHeight(&scene, show, g), 0); }
  }
}

// The result says whether the current frame changed, not whether the wheel did anything: at the
// stop it is false, and so it is when the last call scrolls the view instead.
TEST_F(TileSceneTest, ThreeFortyUnitNotchesStepTheFrameOnce) {
  AddSelected(1);
  TileShow show;
  BuildTileShow(&scene, kTileStereoNone, true, g, &show);
  EXPECT_EQ(show.mode, kTileRows) << "one tracker with forceRow: one row";
  ResetWheelRemainder();
  scene.currentFrame = 10;
  int x = 0, y = 0;
  EXPECT_FALSE(TileWheel(&scene, show, g, 40, false, &x, &y));
  EXPECT_FALSE(TileWheel(&scene, show, g, 40, false, &x, &y));
  EXPECT_TRUE(TileWheel(&scene, show, g, 40, false, &x, &y));
  EXPECT_EQ(scene.currentFrame, 11);
  scene.currentFrame = 99;
  EXPECT_FALSE(TileWheel(&scene, show, g, 120, false, &x, &y)) << "held at the stop";
  EXPECT_EQ(scene.currentFrame, 99);
  EXPECT_FALSE(TileWheel(&scene, show, g, 240, true, &x, &y));
  // 240 units are two steps, and each moves the anchor by one column of 108 pixels.
  EXPECT_EQ(x, 2 * 108) << "scrolling in rows moves the anchor column";
  ResetWheelRemainder();
}

TEST_F(TileSceneTest, ExpansionBytesHangOnTheTracker) {
  int t = AddSelected(1);
  EXPECT_EQ(GetTileByte(&scene, kTileExpandId, t, 5), 0);
  SetTileByte(&scene, kTileExpandId, t, 5, 30);
  SetTileByte(&scene, kTileStrobeId, t, 5, 2);
  EXPECT_EQ(GetTileByte(&scene, kTileExpandId, t, 5), 30);
  EXPECT_EQ(GetTileByte(&scene, kTileStrobeId, t, 5), 2);
  // Frame 600 lies beyond the bytes made by the write at 5, so it reads as 0.
  EXPECT_EQ(GetTileByte(&scene, kTileExpandId, t, 600), 0);
}

// A loader whose first load ends only once shutdown has been asked, so Stop
// is always called while a load is in progress.
struct GatedLoader {
  // Set after the worker is built, because the worker's constructor already needs the gate's
  // address. It must be set before a load runs, since Load follows it.
  VidudAWorker* worker = nullptr;
  // The loader's thread writes these while the test's thread may read them, hence atomics.
  std::atomic<int> loads{0};
  std::atomic<bool> finished{false};
  std::atomic<bool> sawQuit{false};
  static bool Load(void* self, int) {
    auto* g = static_cast<GatedLoader*>(self);
    // The wait is bounded at 10000 sleeps of a millisecond, so a quit that never comes fails the
    // test instead of hanging it. Every slot is looked at, as the quit may stand in any of them.
    for (int i = 0; i < 10000 && !g->sawQuit; ++i) {
      for (int s = 0; s < VidudAWorker::kSlots; ++s)
        if (g->worker->Slot(s) == VidudAWorker::kQuit) g->sawQuit = true;
      if (!g->sawQuit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    g->loads++;
    // Set last, so a Stop that returns too early is seen as an unfinished load.
    g->finished = true;
    return false;
  }
};

// Nothing takes the requests out, so four fill the slots in order and the fifth is refused. The
// gate's worker pointer may stay null because Load does not run.
TEST(TileWorker, FourSlotsThenFull) {
  GatedLoader gate;
  VidudAWorker worker(nullptr, &GatedLoader::Load, &gate);  // not started: the slots only fill
  for (int f = 0; f < 4; ++f) EXPECT_TRUE(worker.Request(f));
  EXPECT_FALSE(worker.Request(9));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(worker.Slot(i), i);
}

TEST(TileWorker, StopWaitsForTheLoadInProgress) {
  GatedLoader gate;
  VidudAWorker worker(nullptr, &GatedLoader::Load, &gate);
  gate.worker = &worker;
  worker.Start();
  ASSERT_TRUE(worker.Request(7));
  // Slot 0 no longer holding 7 shows that the worker has taken the request. Without this wait Stop
  // could come before the load began and the test would prove nothing.
  for (int i = 0; i < 10000 && worker.Slot(0) == 7; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_NE(worker.Slot(0), 7) << "the request was never taken";
  worker.Stop();
  EXPECT_TRUE(gate.sawQuit);
  EXPECT_TRUE(gate.finished) << "Stop returned before the load ended";
  EXPECT_EQ(gate.loads, 1);
}

// With no thread to load on (an address-space limit) a request loads
// nothing and Stop waits for no worker; before, the refusal went unsaid and
// Stop waited for ever.
TEST(TileWorker, WithNoThreadNothingLoadsAndStopReturns) {
  EXPECT_EQ(RunWithoutThreads(
                [] {
                  GatedLoader gate;
                  VidudAWorker worker(nullptr, &GatedLoader::Load, &gate);
                  gate.worker = &worker;
                  worker.Start();
                  worker.Request(7);
                  worker.Stop();
                  // The result of Request is left aside; the count of loads is what decides.
                  return gate.loads == 0;
                },
                size_t{64} << 20, 20),
            "refused and said");
}

}  // namespace

namespace {

// Two cameras with a shot each, 0 for the left eye and 1 for the right. Of the two selected left
// trackers one is linked to a tracker on the right and the other is not, so a list of opposites is
// shorter than the selection it came from.
class TileStereoTest : public ::testing::Test {
protected:
  TileStereoTest() : scene(1) {}
  static void SetUpTestSuite() {
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    left = NewScene(&scene);
    scene.mondoDepth++;
    right = scene.NewCamera();
    for (int s = 0; s < 2; ++s) {
      scene.SetInt(0, A_SHOT, s, ShotF::Start);
      scene.SetInt(49, A_SHOT, s, ShotF::Stop);
      scene.SetInt(50, A_SHOT, s, ShotF::FrameCount);
    }
    scene.SetInt(1, A_SHOT, 0, ShotF::StereoType);
    scene.SetInt(2, A_SHOT, 1, ShotF::StereoType);
    linked = scene.CreateTracker(left.row);
    lone = scene.CreateTracker(left.row);
    opposite = scene.CreateTracker(right.row);
    scene.SetInt(opposite, A_TRACKER, linked, TrkF::Opposite);
    scene.SetInt(15, A_TRACKER, linked, TrkF::AxisLocks);
    // The active object decides which eye is the current one, and so whether the lefts or the
    // rights mode has anything to replace.
    scene.activeObject = left;
    scene.SetSelected(linked, 1);
    scene.SetSelected(lone, 1);
    scene.RefreshSelection();
    SetTileSizes(&g, 96, 96, 12, 12);
    SetClientSize(&g, 8 * 108 + 12, 4 * 108);
  }
  void TearDown() override { scene.mondoDepth--; }
  QilI scene;
  ObjRef left, right;
  int linked = -1, lone = -1, opposite = -1;
  TileGeometry g;
};

// Spouses replaces the selection whichever eye is active, while lefts and rights do so only when
// the active object is on the other eye. The shot must change along with the trackers, or the
// opposites would be shown on the wrong images. The opposite is never selected itself, so it can
// come into the list only through the link.
TEST_F(TileStereoTest, ModesReplaceTheSelectionByItsOppositesOnTheOtherEye) {
  // The links are checked first, so that a broken set-up is not taken for a wrong mode.
  ASSERT_EQ(scene.GetOpposite(linked), opposite);
  ASSERT_EQ(scene.GetOpposite(lone), -1);
  struct Case {
    int stereo;
    bool replaced;
  };
  const Case cases[] = {{kTileStereoNone, false},
                        {kTileStereoSpouses, true},
                        {kTileStereoLefts, false},  // the active object is the left eye's
                        {kTileStereoRights, true}};
  for (const Case& c : cases) {
    TileShow show;
    BuildTileShow(&scene, c.stereo, false, g, &show);
    if (c.replaced) {
      EXPECT_EQ(show.trackers, std::vector<int>{opposite}) << "trackers without an opposite dropped, " << c.stereo;
      EXPECT_EQ(show.shot, 1) << c.stereo;
    } else {
      EXPECT_EQ(show.trackers.size(), 2u) << c.stereo;
      EXPECT_EQ(show.shot, 0) << c.stereo;
    }
  }
}

}  // namespace

namespace {

// 0x40 becomes kTileTracked without kTileEnabled, and a jump flag beside it is kept. Flags without
// that bit pass through unchanged.
TEST(TileFlags, ATrackedFrameWhereTheTrackerIsDisabledCountsAsTrackedNotEnabled) {
  const std::pair<int, int> cases[] = {
      {0x40, kTileTracked},                  // the readers' own bit for it
      {0x40 | kTileJump, kTileTracked | kTileJump},
      {kTileEnabled | kTileTracked, kTileEnabled | kTileTracked},
      {kTileKeyMask, kTileKeyMask},
      {0, 0},
  };
  for (auto [reader, tiles] : cases) EXPECT_EQ(TileFlagsOf(reader), tiles) << reader;
}

}  // namespace
