// Which trackers a tracking step tracks into a frame, in which order and on
// which thread; the auto-key count; the ZWT refresh of objects.
#include "tracker/tracktrackers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "camview/camview.h"
#include "core/base/globals.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/finestage.h"
#include "tracker/tests/synthshot.h"

namespace {

// One tracking call as Record saw it. context tells whether the arguments carried a
// TrackFrameInfo; the tests use it, with onCaller, to tell the parallel part from the trackers run
// after it. secondValid0 is 0 without a context, so it means something only when context is true.
struct Call {
  int tracker, frame;
  bool context, onCaller;
  double secondValid0;
};
// Record runs on several pool threads at once, so both result vectors are filled under this lock.
// The tests read them without it, once the step has returned.
std::mutex gLock;
std::vector<Call> gCalls;
std::thread::id gCaller;

// Stands in for the real per-frame step, so that tests see the choice and order of trackers
// without any images. Its 7 must not count as an auto-key: the gate test expects 0 from the whole
// step although trackers returned 7.
int Record(QilI*, int t, int f, const TrackFrameArgs& a) {
  std::lock_guard<std::mutex> hold(gLock);
  gCalls.push_back({t, f, a.info != nullptr, std::this_thread::get_id() == gCaller,
                    a.info ? a.info->secondValid[0] : 0});
  return 7;
}

std::vector<int> gZwts;
void RecordZWT(QilI*, int t) {
  std::lock_guard<std::mutex> hold(gLock);
  gZwts.push_back(t);
}

// Built once on first use and then shared by the tests of this fixture. It is not deleted, so
// TearDown only has to put the former ThePool back.
ParallelPool* FourThreads() {
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool();
    ParallelPool::Init(p, 4);
    return p;
  }();
  return pool;
}

// Each test gets its own scene with one camera, but the pool, the step hook and the search hooks
// are process globals. SetUp replaces or saves them and TearDown puts them back, so a test may
// overwrite a hook without undoing it.
class TrackTrackersTest : public ::testing::Test {
 protected:
  TrackTrackersTest() : scene(1) {}
  static void SetUpTestSuite() {
    if (!TheWFPrefs) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
  }
  void SetUp() override {
    cam = NewScene(&scene);
    scene.mondoDepth++;
    // Start and stop are both inclusive: 100 frames run from 0 to 99.
    scene.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(99, A_SHOT, 0, ShotF::Stop);
    // With this switch off, plain pattern trackers stay in the parallel part; tests of the serial
    // order turn it on for themselves.
    scene.SetInt(0, A_SHOT, 0, ShotF::LiTracking);
    scene.trackingMode = 1;
    scene.currentFrame = 10;
    savedPool = ThePool;
    ThePool = FourThreads();
    // Saved before a test puts its own updateZWT into the hooks, so that TearDown restores the
    // original set.
    savedSearch = TheTrackerSearch;
    TheTrackOneFrame = Record;
    InstallTrackTrackers();
    gCalls.clear();
    gZwts.clear();
    gCaller = std::this_thread::get_id();
  }
  void TearDown() override {
    TheTrackOneFrame = TrackFrame;
    TheTrackerSearch = savedSearch;
    TheUpdateObjectZWTs = nullptr;
    ThePool = savedPool;
    // The views were built with a pointer to the scene, so they go while it is still set up.
    views.clear();
    scene.mondoDepth--;
  }
  // Creates a tracker on the given object row and returns its row. The object lists are rebuilt
  // after the type is set, so each new tracker is listed before the next step. Tests compare
  // sorted results with rows in creation order, so they rely on later trackers getting higher
  // rows.
  int Tracker(int kind = kKindPattern, int object = 0) {
    int t = scene.CreateTracker(object);
    scene.SyncCache();
    scene.SetType(t, kind);
    scene.RebuildObjectTrackerLists();
    return t;
  }
  // Without a view of the shot, a step that gets no list chooses nothing, so most tests call this
  // first.
  void ShowActiveShot() { views.push_back(std::make_unique<CamView>(&scene, nullptr, 0)); }
  // Rows in the order in which the calls took the lock. That order is exact for trackers run one
  // after another, and for the parallel part only if it holds a single tracker.
  std::vector<int> Tracked() {
    std::vector<int> out;
    for (const Call& c : gCalls) out.push_back(c.tracker);
    return out;
  }
  // The parallel part has no order of its own.
  std::vector<int> TrackedAnyOrder() {
    std::vector<int> out = Tracked();
    std::sort(out.begin(), out.end());
    return out;
  }
  // Direction 0 is forwards, 1 backwards, and 2 takes trackers of both directions. The null list
  // leaves the choice of trackers to the step.
  int Track(int direction) { return TrackTrackers(&scene, direction, -1, nullptr); }

  QilI scene;
  ObjRef cam;
  std::vector<std::unique_ptr<CamView>> views;
  ParallelPool* savedPool = nullptr;
  TrackerSearchHooks savedSearch{};
};

TEST_F(TrackTrackersTest, TheGateNeedsTrackingModeAndThePlayDirection) {
  struct Case {
    int trackingMode;
    double playRate;
    int direction;
    bool tracks;
  };
  // Direction 0 needs the tracking mode and a play rate that is not negative, so a rate of 0 still
  // tracks forwards. Direction 1 needs the mode and a negative rate. Direction 2 tracks even with
  // mode 0.
  const Case cases[] = {
      {0, 0, 0, false}, {0, 0, 1, false}, {0, 0, 2, true},  {1, -1, 0, false},
      {1, -1, 1, true}, {1, 1, 0, true},  {1, 0, 0, true},  {1, 1, 1, false},
  };
  ShowActiveShot();
  int fwd = Tracker(), bwd = Tracker();
  scene.SetDirection(bwd, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.trackingMode << " rate " << c.playRate
                                    << " direction " << c.direction);
    scene.trackingMode = c.trackingMode;
    scene.ui.pbRate = c.playRate;
    gCalls.clear();
    EXPECT_EQ(Track(c.direction), 0);
    EXPECT_EQ(!gCalls.empty(), c.tracks);
    if (c.direction == 0 && c.tracks) {
      EXPECT_EQ(Tracked(), std::vector<int>{fwd});
    }
    if (c.direction == 1 && c.tracks) {
      EXPECT_EQ(Tracked(), std::vector<int>{bwd});
    }
    if (c.direction == 2) {
      EXPECT_EQ(gCalls.size(), 2u);
    }
  }
}

TEST_F(TrackTrackersTest, OnlyTheShownShotsTrackersAreChosen) {
  int a = Tracker(), done = Tracker(), unselected = Tracker();
  scene.SetDone(done, 1);
  Track(2);
  EXPECT_TRUE(gCalls.empty()) << "no camera view shows the shot";
  ShowActiveShot();
  Track(2);
  EXPECT_EQ(TrackedAnyOrder(), (std::vector<int>{a, unselected}));
  gCalls.clear();
  // The unselected tracker was tracked a moment ago; with this switch on, only the selected one is
  // left.
  scene.SetInt(1, A_SCENE, ScnF::OnlySelected);
  scene.SetSelected(a, 1);
  Track(2);
  EXPECT_EQ(Tracked(), std::vector<int>{a});
}

// No view is shown and one tracker is done, yet both are tracked: the list replaces the choice by
// shown shot and done state. The order is not checked, since both run in the parallel part.
TEST_F(TrackTrackersTest, AGivenListIsTrackedAsItIsDoneTrackersIncluded) {
  int a = Tracker(), b = Tracker();
  scene.SetDone(b, 1);
  Tab<int> list;
  list.Add(b);
  list.Add(a);
  scene.trackingMode = 0;
  TrackTrackers(&scene, 2, 5, &list);
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(TrackedAnyOrder(), (std::vector<int>{a, b}));
  for (const Call& c : gCalls) EXPECT_EQ(c.frame, 5);
}

TEST_F(TrackTrackersTest, ASingleTrackerRunsOnTheCallerWithAContext) {
  ShowActiveShot();
  Tracker();
  Track(2);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_TRUE(gCalls[0].onCaller);
  EXPECT_TRUE(gCalls[0].context);
  EXPECT_EQ(gCalls[0].secondValid0, 1e30) << "no partner: the empty area";
}

// The limit lies between ten and eleven neural trackers. With ten, calls 0 to 5 are the patterns
// and 6 to 15 the neural ones; the eleventh moves all of them into the parallel part, and all 17
// calls then have a context.
TEST_F(TrackTrackersTest, FewNeuralTrackersFollowTheParallelPartManyJoinIt) {
  ShowActiveShot();
  std::vector<int> patterns;
  for (int i = 0; i < 6; ++i) patterns.push_back(Tracker());
  std::vector<int> neural;
  for (int i = 0; i < 10; ++i) neural.push_back(Tracker(kKindNeural));
  Track(2);
  ASSERT_EQ(gCalls.size(), 16u);
  // The ten come last, in list order, on the caller and without a context.
  for (int i = 0; i < 10; ++i) {
    const Call& c = gCalls[6 + i];
    EXPECT_EQ(c.tracker, neural[i]);
    EXPECT_TRUE(c.onCaller);
    EXPECT_FALSE(c.context);
  }
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(gCalls[i].context);

  neural.push_back(Tracker(kKindNeural));
  gCalls.clear();
  Track(2);
  ASSERT_EQ(gCalls.size(), 17u);
  for (const Call& c : gCalls) EXPECT_TRUE(c.context) << "tracker " << c.tracker;
}

// Only the pattern kind is affected by the switch: spot2 is created last but still runs before li1
// and li2, because spot trackers stay in the parallel part.
TEST_F(TrackTrackersTest, LightingInvariantPatternTrackersCountAsSerial) {
  ShowActiveShot();
  scene.SetInt(1, A_SHOT, 0, ShotF::LiTracking);
  int spot = Tracker(kKindBlackSpot), li1 = Tracker(), li2 = Tracker(), spot2 = Tracker(kKindWhiteSpot);
  Track(2);
  ASSERT_EQ(gCalls.size(), 4u);
  EXPECT_EQ(gCalls[2].tracker, li1);
  EXPECT_EQ(gCalls[3].tracker, li2);
  EXPECT_FALSE(gCalls[3].context);
  std::vector<int> first = {gCalls[0].tracker, gCalls[1].tracker};
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, (std::vector<int>{spot, spot2}));
}

// Layers 3, 7 and 5 give the order planar[1], planar[2], planar[0]. The pattern and neural
// trackers are created after the planar ones and still run first. With a single tracker in the
// parallel part, the full order can be compared.
TEST_F(TrackTrackersTest, PlanarTrackersGoLastByDescendingLayer) {
  ShowActiveShot();
  const int64_t layers[] = {3, 7, 5};
  int planar[3];
  for (int i = 0; i < 3; ++i) {
    planar[i] = Tracker(kKindPlanar);
    scene.Set(DT_LONG, &layers[i], sizeof layers[i], A_TRACKER, planar[i], TrkF::PlanarLayer);
  }
  int a = Tracker(), b = Tracker(kKindNeural);
  Track(2);
  EXPECT_EQ(Tracked(), (std::vector<int>{a, b, planar[1], planar[2], planar[0]}));
}

TEST_F(TrackTrackersTest, TheStereoPartnersShownTrackersFollowWithItsValidArea) {
  ObjRef right = scene.NewCamera();
  const int rshot = scene.GetInt(A_OBJ, right.row, ObjF::Shot);
  // Types 1 and 2 make the two shots a stereo pair, which the assertion below confirms before
  // anything depends on it. The partner also gets the same frame range.
  scene.SetInt(1, A_SHOT, 0, ShotF::StereoType);
  scene.SetInt(2, A_SHOT, rshot, ShotF::StereoType);
  scene.SetInt(0, A_SHOT, rshot, ShotF::LiTracking);
  for (int f : {ShotF::Start, ShotF::Stop, ShotF::FrameCount})
    scene.SetInt(scene.GetInt(A_SHOT, 0, f), A_SHOT, rshot, f);
  ASSERT_EQ(scene.GetStereoPartnerObj(cam).row, right.row);
  int mine = Tracker(), theirs = Tracker(kKindPattern, right.row);
  // Only the partner's shot is shown: only its tracker is tracked, with the
  // partner's area in the context.
  views.push_back(std::make_unique<CamView>(&scene, nullptr, 1));
  ASSERT_EQ(views[0]->shotRow, rshot);
  Track(2);
  ASSERT_EQ(Tracked(), std::vector<int>{theirs});
  EXPECT_TRUE(gCalls[0].context);
  // 1e30 marks the empty area, as in the test without a partner; any other value shows that a
  // partner's area was filled in.
  EXPECT_NE(gCalls[0].secondValid0, 1e30);
  gCalls.clear();
  ShowActiveShot();
  Track(2);
  EXPECT_EQ(TrackedAnyOrder(), (std::vector<int>{mine, theirs}));
}

// Each shot's own switch decides: the left shot's lighting-invariant
// trackers go after the parallel part, the partner's plain ones stay in it,
// whichever shot's tracker comes first.
TEST_F(TrackTrackersTest, LightingInvarianceIsEachShotsOwn) {
  ObjRef right = scene.NewCamera();
  const int rshot = scene.GetInt(A_OBJ, right.row, ObjF::Shot);
  scene.SetInt(1, A_SHOT, 0, ShotF::StereoType);
  scene.SetInt(2, A_SHOT, rshot, ShotF::StereoType);
  for (int f : {ShotF::Start, ShotF::Stop, ShotF::FrameCount})
    scene.SetInt(scene.GetInt(A_SHOT, 0, f), A_SHOT, rshot, f);
  ShowActiveShot();
  views.push_back(std::make_unique<CamView>(&scene, nullptr, 1));
  // The left tracker is created first in both rounds, so swapping the switch makes the serial
  // tracker come first in one round and second in the other.
  for (int leftLi : {1, 0}) {
    SCOPED_TRACE(leftLi);
    scene.SetInt(leftLi, A_SHOT, 0, ShotF::LiTracking);
    scene.SetInt(1 - leftLi, A_SHOT, rshot, ShotF::LiTracking);
    const int mine = Tracker(), theirs = Tracker(kKindPattern, right.row);
    const int serial = leftLi ? mine : theirs, parallel = leftLi ? theirs : mine;
    gCalls.clear();
    Track(2);
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[0].tracker, parallel);
    EXPECT_TRUE(gCalls[0].context);
    EXPECT_EQ(gCalls[1].tracker, serial);
    EXPECT_FALSE(gCalls[1].context);
    // Done trackers are not chosen, so the next round again sees exactly two calls.
    for (int t : {mine, theirs}) scene.SetDone(t, 1);
  }
}

TEST_F(TrackTrackersTest, TheResultCountsAutoKeysOnly) {
  // The real step over synthetic frames: two trackers keyed at frame 0 with
  // an auto-key interval of 5, tracked forwards.
  static SynthShot shot;
  shot.step[0] = 0.3;
  // Runs the real TrackFrame, but on a copy of the arguments that points to the synthetic images.
  // The lambda captures nothing, as it must to convert to a plain function pointer; it can still
  // use shot because that is static.
  TheTrackOneFrame = [](QilI* s, int t, int f, const TrackFrameArgs& given) {
    TrackFrameArgs a = given;
    static TrackImages images = shot.Images();
    a.images = &images;
    a.info = nullptr;  // the synthetic frames' own size
    return TrackFrame(s, t, f, a);
  };
  ShowActiveShot();
  for (double x : {30.0, 60.0}) {
    int t = Tracker();
    scene.SetEnable(t, 0, true);
    scene.SetSizeWHKey(t, 0, 14.0 / shot.width, 14.0 / shot.height);
    scene.SetSearchSize(t, 0, 8.0 / shot.width, 8.0 / shot.height);
    const double u = synth8::PixelToNorm(x, shot.width), v = synth8::PixelToNorm(44, shot.height);
    scene.SetKey(t, 0, u, v, true);
    scene.SetPos2D(t, 0, 15, u, v, true, 0);
    scene.SetInt(5, A_TRACKER, t, TrkF::AutoKey);
  }
  for (int f = 1; f <= 5; ++f) {
    SCOPED_TRACE(f);
    // The keys are at frame 0 and the interval is 5, so frames 1 to 4 return 0 and frame 5 returns
    // 2, one auto-key for each tracker.
    EXPECT_EQ(TrackTrackers(&scene, 0, f, nullptr), f == 5 ? 2 : 0);
  }
}

TEST_F(TrackTrackersTest, ObjectZWTsRefreshWithTheSwitchAndUnderTheirCamera) {
  TheTrackerSearch.updateZWT = RecordZWT;
  ObjRef m1 = scene.NewObject(1), m2 = scene.NewObject(1);
  // Both moving objects are hosted by the camera, so a refresh of the camera reaches c, d and e as
  // well as its own a and b. A refresh of m1 reaches c alone.
  for (ObjRef m : {m1, m2}) scene.SetInt(cam.row, A_OBJ, m.row, ObjF::Host);
  int a = Tracker(), regular = Tracker(), b = Tracker(), c = Tracker(kKindPattern, m1.row),
      d = Tracker(kKindPattern, m2.row), e = Tracker(kKindPattern, m2.row);
  // The regular tracker is left out here, so its absence from the results shows that only
  // zero-weighted trackers are refreshed.
  for (int t : {a, b, c, d, e}) scene.SetInt(1, A_TRACKER, t, TrkF::ZeroWeighted);
  (void)regular;
  scene.zwtUpdateSwitch = 0;
  scene.UpdateObjectZWTs(cam);
  EXPECT_TRUE(gZwts.empty());
  scene.zwtUpdateSwitch = 1;
  scene.UpdateObjectZWTs(cam);
  std::sort(gZwts.begin(), gZwts.end());
  EXPECT_EQ(gZwts, (std::vector<int>{a, b, c, d, e}));
  gZwts.clear();
  scene.UpdateObjectZWTs(m1);
  EXPECT_EQ(gZwts, std::vector<int>{c});
}

}  // namespace

// Enough candidates that the pool sorts them: every lane keeps list order
// and each tracker's own tests still decide, whichever thread reads it.
TEST_F(TrackTrackersTest, ManyCandidatesKeepTheirLanesAndOrderOnThePool) {
  ShowActiveShot();
  scene.SetInt(1, A_SCENE, ScnF::OnlySelected);
  std::vector<int> main, neural, planar, done;
  const int64_t layers[] = {2, 9, 2, 4};
  for (int i = 0; i < 80; ++i) {
    // Each role gets ten of the 80 trackers: roles 0, 5, 6 and 7 make 40 plain ones, 1 is neural,
    // 2 planar, 3 unselected and 4 done. The step should therefore track 60, and ten neural
    // trackers are still few enough to run serially.
    const int role = i % 8;
    const int kind = role == 1 ? kKindNeural : role == 2 ? kKindPlanar : kKindPattern;
    const int t = Tracker(kind);
    if (role != 3) scene.SetSelected(t, 1);
    if (role == 4) {
      scene.SetDone(t, 1);
      done.push_back(t);
    }
    if (role == 2) {
      const int64_t layer = layers[planar.size() % 4];
      scene.Set(DT_LONG, &layer, sizeof layer, A_TRACKER, t, TrkF::PlanarLayer);
    }
    if (role == 1) neural.push_back(t);
    else if (role == 2) planar.push_back(t);
    else if (role != 3 && role != 4) main.push_back(t);
  }
  Track(2);
  // Must stop the test on a mismatch, because the iterator ranges below are cut from these sizes.
  ASSERT_EQ(gCalls.size(), main.size() + neural.size() + planar.size());
  std::vector<int> tracked = Tracked();
  std::vector<int> first(tracked.begin(), tracked.begin() + main.size());
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, main) << "unselected and done trackers are left out";
  // Ten neural trackers follow in list order; the planar ones go last by
  // descending layer, list order within a layer.
  EXPECT_EQ(std::vector<int>(tracked.begin() + main.size(), tracked.begin() + main.size() + neural.size()),
            neural);
  std::vector<int> byLayer;
  // Planar tracker k has layer layers[k % 4], so the expected order is k = 1, 5, 9 for layer 9,
  // then 3, 7 for layer 4, then 0, 2, 4, 6, 8 for layer 2.
  for (int64_t layer : {9, 4, 2})
    for (size_t k = 0; k < planar.size(); ++k)
      if (layers[k % 4] == layer) byLayer.push_back(planar[k]);
  EXPECT_EQ(std::vector<int>(tracked.end() - planar.size(), tracked.end()), byLayer);

  // A given list takes its done trackers too.
  Tab<int> list;
  for (int t : tracked) list.Add(t);
  // The 60 tracked rows plus the ten done ones make 70 calls.
  for (int t : done) list.Add(t);
  gCalls.clear();
  TrackTrackers(&scene, 2, 5, &list);
  EXPECT_EQ(gCalls.size(), static_cast<size_t>(list.Count()));
}
