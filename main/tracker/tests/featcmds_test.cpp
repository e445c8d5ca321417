// The feature panel's scene work: skip frames and the re-linking around
// them, the one-frame re-blip that re-links the next frame, "Clear" with
// and without Shift, golden trackers, the splines question and the
// neural-network choice.
#include "prefs/prefids.h"
#include "tracker/featcmds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/base/win32.h"
#include "prefs/wfpstore.h"
#include "tracker/blipaxs.h"
#include "tracker/blipmax.h"
#include "tracker/linkage.h"
#include "tracker/tests/blipscene.h"

namespace {

// The tests call the feature commands directly on a scene, with no window. The fixture puts the
// same row of 12 dots on frames 0 to 3 and links them; a test then skips, re-blips, clears or
// relinks and counts the links that remain. Links are list indices: `following` and `previous`
// name a blip in a neighbouring linked frame, so replacing one frame's list makes the indices held
// by its neighbours stale. Hooks that a test installs would outlast it, so TearDown resets them.
constexpr int kW = 1920, kH = 1080;

// Takes the centre of a pixel column to the range -1 to 1: column 80 gives 80.5 * 2 / 1920 - 1,
// about -0.916.
float U(double x) { return static_cast<float>((x + 0.5) * 2 / kW - 1); }
float V(double y) { return static_cast<float>((y + 0.5) * 2 / kH - 1); }

// The dots stand 150 pixels apart, at columns 80 to 1730. The reversed row has the same positions
// in the opposite list order, so the dot at column 80 is index 0 in one list and index 11 in the
// other.
std::vector<Blip> DotRow(bool reversed = false) {
  std::vector<Blip> blips;
  for (int i = 0; i < 12; ++i) {
    Blip b = kDefaultBlip;
    b.u = U(80 + 150 * (reversed ? 11 - i : i));
    b.v = V(540);
    b.type = 1;
    blips.push_back(b);
  }
  return blips;
}

class FeatCmdsTest : public BlipSceneTest {
protected:
  void SetUp() override {
    BlipSceneTest::SetUp();
    scene.SetDouble(double(kW) / kH, A_SHOT, 0, ShotF::ImageAspect);
    Frames(0, 4);
    for (int f = 0; f < 4; ++f) Put(f, DotRow());
    LinkBlipsForShot(&scene, 0, 0, 3);
  }
  void TearDown() override {
    InstallBlipSearchHooks(BlipSearchHooks{});
    BlipModelsHook = nullptr;
    BlipSceneTest::TearDown();
  }
  // Links of the frame: n forward, n backward.
  int Forward(int f) {
    int n = 0;
    for (int i = 0; i < BlipCount(&scene, 0, f); ++i) n += ReadBlip(&scene, 0, f, i).following >= 0;
    return n;
  }
  int Backward(int f) {
    int n = 0;
    for (int i = 0; i < BlipCount(&scene, 0, f); ++i) n += ReadBlip(&scene, 0, f, i).previous >= 0;
    return n;
  }
  // Every backward link of f is answered by the blip it names.
  bool Mutual(int f, int p) {
    // A frame without backward links passes, so a test that needs links to exist must also count
    // them with Backward.
    for (int i = 0; i < BlipCount(&scene, 0, f); ++i) {
      const Blip b = ReadBlip(&scene, 0, f, i);
      if (b.previous >= 0 && ReadBlip(&scene, 0, p, b.previous).following != i) return false;
    }
    return true;
  }
};

TEST_F(FeatCmdsTest, StartsFullyLinked) {
  for (int f = 0; f < 3; ++f) EXPECT_EQ(Forward(f), 12) << f;
  EXPECT_EQ(Backward(3), 12);
}

TEST_F(FeatCmdsTest, SkippingAFrameLinksOverIt) {
  ToggleSkipFrame(&scene, 0, 1);
  EXPECT_TRUE(scene.IsShotFrameSkipped(0, 1));
  EXPECT_EQ(Forward(1) + Backward(1), 0);
  EXPECT_EQ(Backward(2), 12);
  // The `previous` fields of frame 2 must now index the list of frame 0, not that of the skipped
  // frame.
  EXPECT_TRUE(Mutual(2, 0));
  ToggleSkipFrame(&scene, 0, 1);  // and back: 0 - 1 - 2 again
  EXPECT_FALSE(scene.IsShotFrameSkipped(0, 1));
  EXPECT_TRUE(Mutual(1, 0));
  EXPECT_TRUE(Mutual(2, 1));
  EXPECT_EQ(Backward(1), 12);
  EXPECT_EQ(Backward(2), 12);
}

TEST_F(FeatCmdsTest, SkippingTheLastLinkedFrameRelinksNothing) {
  ToggleSkipFrame(&scene, 0, 3);
  EXPECT_EQ(Forward(3) + Backward(3), 0);
  EXPECT_EQ(Backward(2), 12);  // frame 2 is left as it was
  // Un-skipping a frame with no linked frame after it links only it.
  ToggleSkipFrame(&scene, 0, 3);
  EXPECT_EQ(Backward(3), 12);
  EXPECT_TRUE(Mutual(3, 2));
}

TEST_F(FeatCmdsTest, UnskippingAnEmptyFrameLinksThroughIt) {
  ToggleSkipFrame(&scene, 0, 1);
  // While frame 1 is skipped, frames 0 and 2 are linked to each other; these are the links that
  // must be gone at the end.
  scene.ClearBlips(0, 1);
  // The flat test frames give no blips when searched, so frame 1 stays
  // empty: its neighbours lose the links that stepped over it.
  ToggleSkipFrame(&scene, 0, 1);
  EXPECT_EQ(BlipCount(&scene, 0, 1), 0);
  EXPECT_EQ(Forward(0), 0);
  EXPECT_EQ(Backward(2), 0);
}

// The mended fault: after a re-blip the next frame's `previous` fields
// pointed into the replaced list.
TEST_F(FeatCmdsTest, ReblipRelinksTheNextLinkedFrame) {
  BlipSearchHooks hooks;
  hooks.neural = [](QilI* s, int shot, int sfrm, int efrm, bool* result, std::string*) {
    for (int f = sfrm; f <= efrm; ++f) {
      // Without this the new dots would join the old ones and the frame would hold 24 blips.
      s->ClearBlips(shot, f);
      for (const Blip& b : DotRow(/*reversed=*/true)) s->AddBlip(shot, f, b);
    }
    *result = true;
    return true;
  };
  InstallBlipSearchHooks(hooks);
  ToggleSkipFrame(&scene, 0, 2);  // the next linked frame of 1 is 3
  ReblipFrame(&scene, 0, 1);
  EXPECT_TRUE(Mutual(1, 0));
  EXPECT_TRUE(Mutual(3, 1));
  EXPECT_EQ(Backward(3), 12);
  for (int i = 0; i < 12; ++i) {
    const Blip b = ReadBlip(&scene, 0, 3, i);
    // Stops the test before a missing link, -1, is used as an index below.
    ASSERT_GE(b.previous, 0);
    // Dot 0 of frame 3, at column 80, must now name index 11 of frame 1. A stale index 0 would
    // name the dot at column 1730. With 12 dots no index is its own mirror, so a link left over
    // from the old order fails here.
    EXPECT_FLOAT_EQ(ReadBlip(&scene, 0, 1, b.previous).u, b.u) << i;
  }
}

TEST_F(FeatCmdsTest, ClearWithAndWithoutShift) {
  // Clearing from frame 2 without Shift cuts the list down to the entries of frames 0 and 1, so
  // its length is 2 and frame 1 stays skipped. With Shift the start frame plays no part and the
  // list ends up empty.
  struct Case {
    bool all;
    int from;
    std::vector<int> skippedAfter;
    int listLength;
  } cases[] = {
      {false, 2, {1}, 2},
      {true, 2, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.all);
    Skip(1);
    Skip(2);
    Skip(3);
    ClearSkipTrack(&scene, 0, c.from, c.all);
    for (int f = 0; f < 4; ++f) {
      const bool want = std::find(c.skippedAfter.begin(), c.skippedAfter.end(), f) != c.skippedAfter.end();
      EXPECT_EQ(scene.IsShotFrameSkipped(0, f), want) << f;
    }
    EXPECT_EQ(scene.GetSafeCount(A_SHOT, 0, ShotF::FrameBytes), c.listLength);
    ClearSkipTrack(&scene, 0, 0, true);
  }
}

TEST_F(FeatCmdsTest, ClearWithShiftDropsEntriesBeforeTheShot) {
  Frames(0, 4);
  scene.SetInt(2, A_SHOT, 0, ShotF::Start);
  Skip(0);  // before the shot's first frame
  Skip(3);
  // The shot now starts at frame 2, so a clear that began at the shot's start would leave the
  // entry of frame 0 behind and the list length would not be 0.
  ClearSkipTrack(&scene, 0, 3, /*all=*/true);
  EXPECT_EQ(scene.GetSafeCount(A_SHOT, 0, ShotF::FrameBytes), 0);
  EXPECT_FALSE(scene.IsShotFrameSkipped(0, 3));
}

// A BlipSource of 0 or more ties a tracker to its blips, and -1 marks it golden.
// MakeSelectedGolden returns how many trackers it changed, which is 0 both with nothing selected
// and for an object that doesn't own the selected tracker.
TEST_F(FeatCmdsTest, GoldenOnlyForSelectedTrackersOfTheObject) {
  const int a = scene.TrackerFromBlips(cam, 0, 0);
  const int b = scene.TrackerFromBlips(cam, 0, 1);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_GE(scene.GetInt(A_TRACKER, a, TrkF::BlipSource), 0);
  EXPECT_EQ(MakeSelectedGolden(&scene, cam), 0);
  scene.SetInt(1, A_TRACKER, b, TrkF::Selected);
  EXPECT_EQ(MakeSelectedGolden(&scene, cam + 1), 0);  // another object
  EXPECT_EQ(MakeSelectedGolden(&scene, cam), 1);
  EXPECT_EQ(scene.GetInt(A_TRACKER, b, TrkF::BlipSource), -1);
  EXPECT_EQ(scene.GetInt(A_TRACKER, b, TrkF::BlipFrame), -1);
  EXPECT_GE(scene.GetInt(A_TRACKER, a, TrkF::BlipSource), 0);
}

int gAnswer = IDYES;
int gAsked = 0;
// Stands in for the question box and counts its calls, so a test can tell an answer given from a
// question never asked.
int Ask(void*) {
  ++gAsked;
  return gAnswer;
}

TEST_F(FeatCmdsTest, SplinesQuestion) {
  struct Case {
    int changed, ask, answer;
    LinkAnswer want;
    int asked;
  } cases[] = {
      {0, 1, IDYES, LinkAnswer::kNoLink, 0},   {1, 0, IDCANCEL, LinkAnswer::kLink, 0},
      {1, 1, IDYES, LinkAnswer::kLink, 1},     {1, 1, IDNO, LinkAnswer::kNoLink, 1},
      {1, 1, IDCANCEL, LinkAnswer::kCancel, 1},
  };
  // The question needs both changed splines and the ask preference. Unchanged splines give kNoLink
  // unasked, even with IDYES waiting; with asking off the link goes ahead, and the IDCANCEL in
  // that row shows that the answer isn't consulted.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.changed << c.ask << c.answer);
    SetSplinesChanged(&scene, c.changed);
    TheWFPrefs->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(c.ask, kPrefAskAboutLink);
    TheWFPStore->Accept("ask");
    gAnswer = c.answer;
    gAsked = 0;
    EXPECT_EQ(SplinesLinkAnswer(&scene, Ask, nullptr), c.want);
    EXPECT_EQ(gAsked, c.asked);
  }
}

TEST_F(FeatCmdsTest, RelinkClearsTheSplinesFlag) {
  SetSplinesChanged(&scene, 1);
  // Removes the links that SetUp made, so the 12 counted below must come from RelinkShot.
  ClearFrameLinks(&scene, 0, 2);
  RelinkShot(&scene, 0);
  EXPECT_FALSE(SplinesChanged(&scene));
  EXPECT_TRUE(Mutual(2, 1));
  EXPECT_EQ(Backward(2), 12);
}

// Position 0 means no model, and the models of the list count from 1. Storing a choice also copies
// the model's tile size and density into the shot.
TEST_F(FeatCmdsTest, NeuralNetChoice) {
  BlipModelsHook = [] {
    BlipModel m;
    m.name = "spots";
    m.displayName = "Spots";
    m.tileWidth = 256, m.tileHeight = 128, m.tilesPerBatch = 4;
    m.minAmplitude = 0.1, m.minContrast = 0.2, m.density = 0.3;
    return std::vector<BlipModel>{m};
  };
  EXPECT_EQ(NeuralNetPosition(&scene, 0), 0);
  EXPECT_EQ(StoreNeuralNetChoice(&scene, 0, 1), 1);
  EXPECT_EQ(NeuralNetPosition(&scene, 0), 1);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::NnTileWidth), 256);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::NnTileHeight), 128);
  EXPECT_DOUBLE_EQ(scene.GetDouble(A_SHOT, 0, ShotF::NnBlipDensity), 0.3);
  EXPECT_EQ(StoreNeuralNetChoice(&scene, 0, 1), 0);  // unchanged
  // A return of 0 doesn't mean that nothing was written: position 5 returns 0, yet the shot's
  // model name is empty afterwards.
  EXPECT_EQ(StoreNeuralNetChoice(&scene, 0, 5), 0);  // past the list: no model
  EXPECT_EQ(NeuralNetPosition(&scene, 0), 0);
  Str name;
  scene.GetString(&name, A_SHOT, 0, ShotF::NnModel);
  EXPECT_STREQ(name.Text(), "");
}

}  // namespace
