// Shifting a shot's frames: channels, on/off tracks, per-frame lists, hand
// keys, notes, the frame range and the preprocessor's field factor.
#include "scene/shift.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

// Shifts the frames of one 100-frame shot and compares the stored lists with results worked out by
// hand. The fixture builds a fresh scene per test, and the tests write keys into it, call one of
// the shift functions and read the same fields back. The first tests call the helpers for a single
// track or list; the later ones go through ShiftShotFrames, which has to find the trackers, notes,
// splines and curves that belong to the shot. A negative shift cuts frames from the front, a
// positive one inserts them.
class ShiftTest : public ::testing::Test {
protected:
  ShiftTest() : scene(1) {}
  void SetUp() override {
    cam = NewScene(&scene);
    // Raised for the length of the test and lowered again in TearDown, so the two must stay
    // paired.
    scene.mondoDepth++;
    scene.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(99, A_SHOT, 0, ShotF::Stop);
  }
  void TearDown() override { scene.mondoDepth--; }
  // A 1-D channel at shot field 49 (the stabiliser scale) with these keys.
  void MakeChannel(std::vector<std::pair<int, double>> keys) {
    GenKey def{1, 0, 0, -1, 0};
    scene.NewList(DT_GENKEY, &def, sizeof def, A_SHOT, 0, ShotF::AdjustScale);
    for (size_t k = 0; k < keys.size(); ++k) {
      // The pairs are (frame, value), but GenKey starts with the value and has the frame fourth,
      // so the two swap places here.
      GenKey g{keys[k].second, 0, 0, keys[k].first, 0};
      scene.Set(DT_GENKEY, &g, sizeof g, A_SHOT, 0, ShotF::AdjustScale, static_cast<int>(k));
    }
  }
  std::vector<std::pair<int, double>> Channel() {
    std::vector<std::pair<int, double>> out;
    for (int k = 0; k < scene.GetCount(A_SHOT, 0, ShotF::AdjustScale); ++k) {
      GenKey g;
      scene.Get(DT_GENKEY, &g, sizeof g, A_SHOT, 0, ShotF::AdjustScale, k);
      out.emplace_back(g.frame, g.x);
    }
    return out;
  }
  QilI scene;
  ObjRef cam;
};

// Forward by 5, the keys 0 and 20 go to 5 and 25, and a new key at 0 repeats the value 2.0. Back
// by 5, 20 goes to 15 and the key at 0 takes the value the curve had at frame 5. A shift of 0
// changes nothing.
TEST_F(ShiftTest, ChannelKeysMoveAndTheValueAtTheNewStartIsKept) {
  MakeChannel({{0, 2.0}, {20, 4.0}});
  ShiftKeyChannel(&scene, A_SHOT, 0, ShotF::AdjustScale, 5);
  EXPECT_EQ(Channel(), (std::vector<std::pair<int, double>>{{0, 2.0}, {5, 2.0}, {25, 4.0}}));

  MakeChannel({{0, 2.0}, {20, 4.0}});
  GenKeyChan before;
  before.Attach(&scene, 1, A_SHOT, 0, ShotF::AdjustScale);
  // Evaluated before the shift, because ShiftKeyChannel rewrites the list this curve is read from.
  double at5 = before.Eval1(5);
  ShiftKeyChannel(&scene, A_SHOT, 0, ShotF::AdjustScale, -5);
  auto keys = Channel();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].first, 0);
  EXPECT_DOUBLE_EQ(keys[0].second, at5);
  EXPECT_EQ(keys[1], (std::pair<int, double>{15, 4.0}));

  MakeChannel({{0, 2.0}, {20, 4.0}});
  ShiftKeyChannel(&scene, A_SHOT, 0, ShotF::AdjustScale, 0);
  EXPECT_EQ(Channel(), (std::vector<std::pair<int, double>>{{0, 2.0}, {20, 4.0}}));
}

TEST_F(ShiftTest, OnOffTracksKeepTheStateAtTheNewStart) {
  struct Case {
    bool backward;
    int n;
    std::vector<uint32_t> in, out;
  };
  // First case: the track is off at frame 5, so the cut leaves an off key at 0, and the on key
  // moves from 8 to 3. Second: both keys move by 4 and none is added at 0. Third: on a backward
  // track the key at 2 falls to -3 and goes, 9 becomes 4, and the new start gets no key of its
  // own.
  const Case cases[] = {
      {false, -5,
       {MakeEnable(0, true), MakeEnable(3, false), MakeEnable(8, true)},
       {MakeEnable(0, false), MakeEnable(3, true)}},
      {false, 4, {MakeEnable(0, true), MakeEnable(3, false)}, {MakeEnable(4, true), MakeEnable(7, false)}},
      {true, -5, {MakeEnable(2, true), MakeEnable(9, false)}, {MakeEnable(4, false)}},
  };
  for (const Case& c : cases) {
    uint32_t def = 0xFFFFFFFFu;
    scene.NewList(DT_ENABLE, &def, 4, A_SHOT, 0, 290);
    for (size_t k = 0; k < c.in.size(); ++k)
      scene.Set(DT_ENABLE, &c.in[k], 4, A_SHOT, 0, 290, static_cast<int>(k));
    ShiftEnableTrack(&scene, A_SHOT, 0, 290, c.n, c.backward);
    std::vector<uint32_t> got(scene.GetCount(A_SHOT, 0, 290));
    for (size_t k = 0; k < got.size(); ++k) scene.Get(DT_ENABLE, &got[k], 4, A_SHOT, 0, 290, static_cast<int>(k));
    EXPECT_EQ(got, c.out) << c.n << (c.backward ? " backward" : "");
  }
}

TEST_F(ShiftTest, PerFrameListsAndFlagWords) {
  int32_t def = 0;
  scene.NewList(DT_INT, &def, 4, A_SHOT, 0, 290);
  ShiftPerFrameList(&scene, A_SHOT, 0, 290, 3);
  EXPECT_EQ(scene.GetCount(A_SHOT, 0, 290), 0);  // an empty list stays empty
  for (int k = 0; k < 4; ++k) scene.SetInt(0x7001 + k, A_SHOT, 0, 290, k);
  // Two frames go in behind the first entry, which keeps its whole word. The copies keep just its
  // low part: 0x7001 is followed by 0x0001 twice, then by the old 0x7002.
  ShiftFrameFlags(&scene, A_SHOT, 0, 290, 2);
  ASSERT_EQ(scene.GetCount(A_SHOT, 0, 290), 6);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, 290, 0), 0x7001);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, 290, 1), 0x0001);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, 290, 2), 0x0001);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, 290, 3), 0x7002);
  // The cut drops 0x7001 and its two copies, which leaves three entries. The new first one,
  // 0x7002, keeps its low twelve bits and has bits 12 to 23 set, giving 0xFFF002.
  ShiftFrameFlags(&scene, A_SHOT, 0, 290, -3);
  ASSERT_EQ(scene.GetCount(A_SHOT, 0, 290), 3);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, 290, 0), 0xFFF002);
}

// With a shift of -4 the hand key at 2 would land on -2 and is dropped, while 9 becomes 5. The
// note's range 2 to 6 is clamped instead: its first frame stops at 0 and its last becomes 2.
TEST_F(ShiftTest, ShotRangeHandKeysAndNotes) {
  int t = 0;
  scene.NewNodeTab(A_TRACKER, t);
  scene.SetInt(cam.row, A_TRACKER, t, TrkF::Owner);
  TrackerKey def{0, 0, 0};
  scene.NewList(DT_TRACKERKEY, &def, sizeof def, A_TRACKER, t, TrkF::HandKeys);
  for (int f : {2, 9}) {
    TrackerKey k{f, 0.5f, 0.5f};
    scene.Set(DT_TRACKERKEY, &k, sizeof k, A_TRACKER, t, TrkF::HandKeys, scene.GetCount(A_TRACKER, t, TrkF::HandKeys));
  }
  scene.NewNodeTab(A_NOTE, 0);
  int64_t shotId;
  // A note names its shot by the 64-bit unique id and not by row, so the id is copied from the
  // shot; the tracker is tied to it through the camera.
  scene.Get(DT_LONG, &shotId, 8, A_SHOT, 0, ShotF::UniqueId);
  scene.Set(DT_LONG, &shotId, 8, A_NOTE, 0, NoteF::Shot);
  scene.SetInt(2, A_NOTE, 0, NoteF::FirstFrame);
  scene.SetInt(6, A_NOTE, 0, NoteF::LastFrame);

  ShiftShotFrames(&scene, 0, -4);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::Start), 0);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::Stop), 95);
  ASSERT_EQ(scene.GetCount(A_TRACKER, t, TrkF::HandKeys), 1);
  TrackerKey k;
  scene.Get(DT_TRACKERKEY, &k, sizeof k, A_TRACKER, t, TrkF::HandKeys, 0);
  EXPECT_EQ(k.frame, 5);
  EXPECT_EQ(scene.GetInt(A_NOTE, 0, NoteF::FirstFrame), 0);
  EXPECT_EQ(scene.GetInt(A_NOTE, 0, NoteF::LastFrame), 2);

  // Put back to 99 because the first shift left 95. The start stays at 0 and does not move to 10:
  // the inserted frames belong to the range too.
  scene.SetInt(99, A_SHOT, 0, ShotF::Stop);
  ShiftShotFrames(&scene, 0, 10);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::Start), 0);
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::Stop), 99);  // min(109, L - 1)
}

// Control-point tracks of roto splines and 2-D curves: frames put in front
// take the first key's position, and a cut keeps the position of the new
// first frame as a key, so the points stay on the same images.
TEST_F(ShiftTest, ControlPointTracksFollowTheirKeys) {
  const RotoKey none{0, 0, 0};
  auto makeTrack = [&](int table, int row) {
    scene.NewNodeTab(table, row);
    scene.NewList(DT_ROTOKEY, &none, sizeof none, table, row, 0);
    for (int f = 0; f <= 10; ++f) {
      // Keys at 0 and 10 only, with x equal to the frame number, so that after a shift x tells
      // which old frame an entry came from.
      const RotoKey k{f == 0 || f == 10, static_cast<float>(f), 1};
      scene.Set(DT_ROTOKEY, &k, sizeof k, table, row, 0, f);
    }
  };
  auto at = [&](int table, int row, int f) {
    RotoKey k;
    scene.Get(DT_ROTOKEY, &k, sizeof k, table, row, 0, f);
    return k;
  };
  scene.NewNodeTab(A_SPLINE, 0);
  scene.SetInt(0, A_SPLINE, 0, SplF::Shot);
  makeTrack(A_SPLINEVTX, 0);
  scene.NewNodeTab(A_CURVE, 0);
  // The spline above names the shot itself, the curve names the camera object; ShiftShotFrames
  // must follow both ways to the shot.
  scene.SetInt(cam.row, A_CURVE, 0, CurveF::Object);
  makeTrack(A_CURVEVTX, 0);
  // Cleared after the setup, so that a count found later can only come from the shift.
  scene.SetInt(0, A_SCENE, ScnF::RotoChanges);

  ShiftShotFrames(&scene, 0, -4);
  // Old frame 4 was no key. It has to become one when it turns into frame 0, or nothing would hold
  // the points at the cut.
  EXPECT_EQ(at(A_SPLINEVTX, 0, 0).isKey, 1);
  EXPECT_EQ(at(A_CURVEVTX, 0, 0).isKey, 1);
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::RotoChanges), 0) << "a shift is no roto edit";
  for (int table : {A_SPLINEVTX, A_CURVEVTX})
    for (int f = 0; f <= 6; ++f) EXPECT_NEAR(at(table, 0, f).x, 4 + f, 1e-5) << table << " frame " << f;

  // The first key now has x 4, so the three frames put in front read 4 as well. For the curve the
  // test asks only that y is no longer the list default 0.
  ShiftShotFrames(&scene, 0, 3);
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(at(A_SPLINEVTX, 0, f).x, 4);
    EXPECT_EQ(at(A_SPLINEVTX, 0, f).y, 1);
    EXPECT_NE(at(A_CURVEVTX, 0, f).y, 0) << "the inserted frames are derived again";
  }
}

TEST_F(ShiftTest, InterlacedPreprocessorChannelsMoveByFields) {
  scene.SetInt(1, A_SHOT, 0, ShotF::Interlace);
  GenKey def{0, 0, 0, -1, 0};
  scene.NewList(DT_GENKEY, &def, sizeof def, A_SHOT, 0, ShotF::Blur);
  GenKey key{3, 0, 0, 10, 0};
  scene.Set(DT_GENKEY, &key, sizeof key, A_SHOT, 0, ShotF::Blur, 0);
  // A shift of 3 with the factor 2 moves keys by 3 / 2 = 1 whole frame, the half being dropped, so
  // the key at 10 lands on 11.
  ShiftPrepChannels(&scene, A_SHOT, 0, 3, 2);
  scene.Get(DT_GENKEY, &key, sizeof key, A_SHOT, 0, ShotF::Blur, 0);
  EXPECT_EQ(key.frame, 11);
}

}  // namespace
