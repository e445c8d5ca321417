/*
 * Checks that a shot's warp moves tracker records and hand keys correctly, and that output bounds
 * and auto-scale agree with that same warp. The fixture builds one six-frame shot with a strong
 * turn and a growing zoom, and each test adds what it needs. Expected positions are not fixed
 * numbers: they come from mapping the original point through a warp set up afresh for the same
 * shot and frame. Fixture edits are bracketed by raising and lowering mondoDepth, while the
 * operations under test run between Begin and Accept, so that one undo can take them back.
 */
#include "prep/prepshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "image/fetchspec.h"
#include "prep/warpmap.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "scene/stabilizer.h"
#include "tracker/access/trackeraxs.h"

namespace {

constexpr int kFrames = 6;
// Used both for applying the prep and for computing the expected points, so the two always map in
// the same direction.
constexpr int kToSource = MAP_TO_SOURCE | MAP_PROJECTIVE;

class PrepShotTest : public ::testing::Test {
 protected:
  PrepShotTest() : scene(1) {}
  static void SetUpTestSuite() { InstallShotImages(kShotImagesOfShots); }
  void SetUp() override {
    cam = NewScene(&scene);
    // This is a counter, not a flag: Tracker() raises it again while a test already holds it, so
    // every raise needs its own lowering.
    scene.mondoDepth++;
    scene.SetInt(kFrames, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    // Stop is the last frame itself, so six frames starting at 0 end at 5.
    scene.SetInt(kFrames - 1, A_SHOT, 0, ShotF::Stop);
    // A view turned 1.2 rad: the right edge of the processed frame looks
    // behind the camera, and the zoom grows per frame.
    for (int f = 0; f < kFrames; ++f) {
      scene.SetShotAdjustMotionKey(0, f, 1.2, 0.05 * f);
      // At frame 2, which the first test uses, the motion key is 1.2 and 0.1 and the scale is 1.2.
      scene.SetShotAdjustScaleKey(0, f, 1 + 0.1 * f);
    }
    scene.mondoDepth--;
  }
  int Tracker() {
    scene.mondoDepth++;
    const int t = scene.CreateTracker(cam.row);
    scene.SyncCache();
    scene.SetEnable(t, 0, true);
    scene.mondoDepth--;
    return t;
  }
  // Where the warp of the frame takes a point (false: nowhere).
  bool Mapped(int f, double u, double v, double out[2], int flags = kToSource) {
    FetchSpec spec;
    WarpMap map;
    EXPECT_TRUE(SetupShotWarp(&scene, 0, f, &spec, &map));
    const double in[2] = {u, v};
    return map.MapPoint(flags, in, out) != 0;
  }
  // The stored track record and hand keys of every tracker, as bytes.
  std::vector<unsigned char> Snapshot() {
    std::vector<unsigned char> out;
    for (int t = 0; t < scene.TrackerCount(); ++t) {
      for (int f = 0; f < kFrames; ++f) {
        // Frames past the end of the stored list contribute a zero record, so a tracker always
        // adds the same number of track bytes however short its list is.
        TrackerHist e{0, 0, 0, 0};
        if (f < scene.ListCount(t, TrkF::Track)) scene.Get(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, t, TrkF::Track, f);
        const auto* b = reinterpret_cast<const unsigned char*>(&e);
        out.insert(out.end(), b, b + sizeof e);
      }
      for (int k = 0; k < scene.KeyCount(t); ++k) {
        double u, v;
        int frame;
        scene.GetKey(t, k, &u, &v, true, &frame);
        // The frame is widened to double so that the key becomes a plain array of three doubles,
        // with no padding bytes to upset the comparison.
        const double rec[3] = {u, v, double(frame)};
        const auto* b = reinterpret_cast<const unsigned char*>(rec);
        out.insert(out.end(), b, b + sizeof rec);
      }
      out.push_back(scene.IsDone(t) ? 1 : 0);
    }
    return out;
  }
  void Apply(int flags) {
    scene.Begin(QM_BEGIN_TAG);
    ApplyPrepToTrackers(&scene, 0, flags);
    scene.Accept("Apply stabilization");
  }
  QilI scene;
  ObjRef cam;
};

TEST_F(PrepShotTest, TracksAndKeysMoveThroughTheWarp) {
  struct Case {
    const char* name;
    int flags;  // written at frame 2; 0 writes no record
    bool disabled, locked;
    double track[2];
    bool key;
    double keyAt[2];  // NaN: on the track
    int wantFlags;    // stored after the move
  };
  // NaN can never be a real coordinate, and since it does not equal itself it has to be tested
  // with isnan.
  const double kOn = std::nan("");
  const Case cases[] = {
      {"valid track, key on it", kTrkValid | kTrkVisited, false, false, {0.2, -0.1}, true, {kOn, kOn},
       kTrkValid | kTrkVisited | kTrkEnabled},
      {"valid track behind the view", kTrkValid | kTrkVisited, false, false, {0.99, 0.2}, true, {0.1, 0.1}, 1},
      {"no track, a key", 0, false, false, {0, 0}, true, {-0.3, 0.4}, 0},
      {"valid on a disabled frame", kTrkValid, true, false, {0.1, 0.1}, false, {0, 0}, 1},
      {"locked", kTrkValid | kTrkVisited, false, true, {-0.4, 0.3}, true, {0.05, -0.05},
       kTrkValid | kTrkVisited | kTrkEnabled},
  };
  const int f = 2;
  // Runs parallel to cases: rows[i] is the tracker built from cases[i].
  std::vector<int> rows;
  scene.mondoDepth++;
  for (const Case& c : cases) {
    const int t = Tracker();
    rows.push_back(t);
    if (c.flags) scene.SetPos2D(t, f, c.flags, c.track[0], c.track[1], false, 0.75);
    if (c.disabled) scene.SetEnable(t, f, false);
    if (c.key) {
      const bool on = std::isnan(c.keyAt[0]);
      scene.SetKey(t, f, on ? c.track[0] : c.keyAt[0], on ? c.track[1] : c.keyAt[1], false);
    }
    if (c.locked) scene.SetInt(1, A_TRACKER, t, TrkF::IsDone);
  }
  // Lowered before Apply, which opens an undo unit of its own.
  scene.mondoDepth--;
  Apply(kToSource);
  for (size_t i = 0; i < rows.size(); ++i) {
    const Case& c = cases[i];
    const int t = rows[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scene.IsDone(t), c.locked);
    TrackerHist e{0, 0, 0, 0};
    // The case without a track may have no record at this frame; e then stays zero, which matches
    // its expected flags of 0.
    if (f < scene.ListCount(t, TrkF::Track)) scene.Get(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, t, TrkF::Track, f);
    EXPECT_EQ(e.flags, c.wantFlags);
    double u = e.u, v = e.v, want[2];
    if (c.flags) {
      EXPECT_FLOAT_EQ(e.fom, 0.75f);
    }
    if (c.wantFlags & kTrkValid) {
      // Has to be an ASSERT, because want holds nothing usable when the point maps nowhere.
      ASSERT_TRUE(Mapped(f, c.track[0], c.track[1], want));
      EXPECT_NEAR(u, want[0], 1e-6);
      EXPECT_NEAR(v, want[1], 1e-6);
    } else if (c.flags) {
      EXPECT_FLOAT_EQ(e.u, static_cast<float>(c.track[0]));  // a lost point keeps its place
    }
    if (!c.key) continue;
    // A key must outlive its track: the point behind the view is lost, yet its key at 0.1, 0.1
    // still moves through the warp.
    ASSERT_GE(scene.FindKey(t, f), 0);
    double ku, kv;
    scene.GetKey(t, scene.FindKey(t, f), &ku, &kv, false);
    if (std::isnan(c.keyAt[0])) {
      EXPECT_FLOAT_EQ(static_cast<float>(ku), e.u);  // exactly where the track went
      EXPECT_FLOAT_EQ(static_cast<float>(kv), e.v);
    } else {
      double wantKey[2];
      ASSERT_TRUE(Mapped(f, c.keyAt[0], c.keyAt[1], wantKey));
      EXPECT_NEAR(ku, wantKey[0], 1e-6);
      EXPECT_NEAR(kv, wantKey[1], 1e-6);
    }
  }
}

// One undo takes every tracker back, locked ones included; the pool and
// the calling thread alone give the same bytes.
TEST_F(PrepShotTest, OneUndoRestoresAllAndThreadsAgree) {
  scene.mondoDepth++;
  for (int i = 0; i < 70; ++i) {
    const int t = Tracker();
    // Every third record is left out, so tracker 0 has none at frames 0 and 3. Across the trackers
    // u runs from -0.9 to 0.963, which reaches the right edge where points can be lost.
    for (int f = 0; f < kFrames; ++f)
      if ((i + f) % 3) scene.SetPos2D(t, f, kTrkValid | kTrkVisited, 0.027 * i - 0.9, 0.1 * f - 0.3, false, 0.5);
    if (i % 4 == 0) scene.SetKey(t, i % kFrames, 0.01 * i - 0.5, 0.2, false);
    if (i % 5 == 0) scene.SetInt(1, A_TRACKER, t, TrkF::IsDone);
  }
  scene.mondoDepth--;
  const std::vector<unsigned char> before = Snapshot();

  ParallelPool* saved = ThePool;
  ThePool = nullptr;
  Apply(kToSource);
  const std::vector<unsigned char> serial = Snapshot();
  // Guards against an Apply that does nothing, which would let the remaining comparisons pass for
  // no reason.
  EXPECT_NE(serial, before);
  scene.Undo(0);
  // This is also the starting point of the second run; without a full undo the warp would be
  // applied twice.
  EXPECT_EQ(Snapshot(), before);

  // Its workers live as long as the process, so the pool does too.
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool;
    ParallelPool::Init(p, 15);
    return p;
  }();
  ThePool = pool;
  Apply(kToSource);
  // Put back before the check, so that later tests find the pool they started with.
  ThePool = saved;
  EXPECT_EQ(Snapshot(), serial);
}

TEST_F(PrepShotTest, ReferencePointAndOutputBoundsOfAShot) {
  double p[2], dPan[2], dTilt[2];
  GetPrepReferencePoint(&scene, 0, 0, p, dPan, dTilt);
  double want[2];
  FetchSpec spec;
  WarpMap map;
  ASSERT_TRUE(SetupShotWarp(&scene, 0, 0, &spec, &map));
  EXPECT_EQ(map.baseWidth, 1920);  // images without a reader
  EXPECT_EQ(map.baseHeight, 1080);
  map.ReferencePoint(want, nullptr, nullptr);
  EXPECT_EQ(p[0], want[0]);
  EXPECT_EQ(p[1], want[1]);
  // The turned view moves the reference point off the middle, so an output left at zero cannot
  // pass.
  EXPECT_NE(p[0], 0);

  double box[4], centre[2], wantBox[4];
  ASSERT_TRUE(PrepOutputBounds(&scene, 0, 0, box, centre));
  map.SourceBounds(wantBox);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(box[i], wantBox[i]);
  // The centre is where the middle of the frame, 0, 0, lands, here with 15 as flags instead of the
  // default kToSource.
  ASSERT_TRUE(Mapped(0, 0, 0, want, 15));
  EXPECT_EQ(centre[0], want[0]);
  EXPECT_EQ(centre[1], want[1]);
  // A shot index without images has no warp.
  EXPECT_FALSE(PrepOutputBounds(&scene, 3, 0, box, centre));
}

}  // namespace

namespace {

// The auto-scale through the installed measurement: a shaking camera whose
// stabilised frames show borders zooms until every frame is covered.
TEST_F(PrepShotTest, AutoScaleCoversEveryStabilisedFrame) {
  InstallStabWarp({PrepOutputBounds});
  scene.Begin(QM_BEGIN_TAG);
  for (int f = 0; f < kFrames; ++f) {
    // Cancels the fixture's turn and zoom, so that any border comes from the stabilisation alone.
    scene.SetShotAdjustMotionKey(0, f, 0, 0);
    scene.SetShotAdjustScaleKey(0, f, 1);
  }
  Tab<Vector> actual, reference;
  for (int f = 0; f < kFrames; ++f) {
    // The first component swings between -0.04 and 0.04 from frame to frame; frame 1 gets 0.04,
    // 0.02, 0.01 against a reference that stays at zero.
    actual.Add(Vector{0.04 * ((f % 2) ? 1 : -1), 0.02 * (f % 3), 0.01 * f});
    reference.Add(Vector{0, 0, 0});
  }
  PutShotStabPath(&scene, 0, 0, actual, 0, kFrames - 1);
  PutShotStabPath(&scene, 1, 0, reference, 0, kFrames - 1);
  scene.SetInt(0x01 | 0x02 | 0x04, A_SHOT, 0, ShotF::StabilizeMode);
  double box[4], centre[2];
  ASSERT_TRUE(PrepOutputBounds(&scene, 0, 1, box, centre));
  EXPECT_LT(box[0], -1);  // frame 1 shows a border before
  AutoScaleShotStabilizer(&scene, 0);
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE(f);
    ASSERT_TRUE(PrepOutputBounds(&scene, 0, f, box, centre));
    // The source spans -1 to 1 on both axes. The slack is for rounding, since the frame that
    // decides the zoom may end exactly on an edge.
    EXPECT_GE(box[0], -1 - 1e-9);
    EXPECT_GE(box[1], -1 - 1e-9);
    EXPECT_LE(box[2], 1 + 1e-9);
    EXPECT_LE(box[3], 1 + 1e-9);
  }
  scene.Accept("Auto-scale");
  // The measurement is not tied to this scene, so an empty one is put back for the tests that
  // follow.
  InstallStabWarp({});
}

}  // namespace
