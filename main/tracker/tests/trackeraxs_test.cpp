// The tracker record: creation values, names and clones, lookup by unique
// id, caches, the lock rule and its report, positions and on/off tracks,
// channels, selection with undo and the 3-D values.
#include "tracker/access/trackeraxs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "core/transform.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/binkey.h"
#include "scene/lens/lenseng.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/nodetab.h"
#include "scene/qili.h"
#include "scene/lens/lensray.h"
#include "scene/sceneaxs.h"
#include "tracker/tests/synthdots.h"

namespace {

// Fake time in seconds. It moves only when a test adds to it, so the interval between lockout
// sounds can be checked exactly and without waiting.
double gClock = 0;
int gSounds = 0;
std::vector<std::string> gPosted;

// The three fakes are plain functions with no state of their own, which is why the clock, the
// sound count and the posted texts live at namespace level. FakePost ignores which scene it was
// called for.
double FakeNow() { return gClock; }
void FakeSound() { ++gSounds; }
void FakePost(QilI*, const char* text) { gPosted.emplace_back(text); }

// Fixture with one camera and a shot of 100 frames, 0 to 99. The scene's mondoDepth stays raised
// for the whole test, so test bodies write to the scene without opening a step. TrackerUndoTest
// below lowers it again where steps matter.
class TrackerTest : public ::testing::Test {
protected:
  TrackerTest() : scene(1) {}
  static void SetUpTestSuite() {
    // Preferences are process-wide and several expected values are read from them. The check keeps
    // a second suite, such as the derived undo fixture, from creating them again.
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    cam = NewScene(&scene);
    scene.mondoDepth++;
    scene.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(99, A_SHOT, 0, ShotF::Stop);
    // The clock, the count and the texts are put back before the hooks that use them are
    // installed, so nothing carries over from an earlier test.
    gClock = 10;
    gSounds = 0;
    gPosted.clear();
    SetLockoutHooks(LockoutHooks{FakeNow, FakeSound, FakePost});
  }
  void TearDown() override {
    ResetLockoutHooks();
    // Undoes the increment made in SetUp. The depth must be balanced by the time the scene is
    // destroyed.
    scene.mondoDepth--;
  }
  // On/off words of the enable track, e.g. {{10, true}, {20, false}}.
  void SetWords(int t, int field, std::vector<std::pair<int, bool>> words) {
    // The old list is removed first, so a shorter new list leaves no words of the old one behind
    // its end. An empty list of words therefore clears the track.
    int n = scene.ListCount(t, field);
    if (n > 0) scene.Delete(n, A_TRACKER, t, field, 0);
    for (size_t i = 0; i < words.size(); ++i) {
      // A word is the frame number with kEnableOn or'ed in when the state is on: {20, false} is
      // stored as plain 20. The words go in as raw rows, in the order given and not through
      // SetEnable, so callers must pass them sorted by frame.
      uint32_t w = static_cast<uint32_t>(words[i].first) | (words[i].second ? kEnableOn : 0);
      scene.Set(DT_ENABLE, &w, 4, A_TRACKER, t, field, static_cast<int>(i));
    }
  }
  std::string Name(int t) {
    Str s;
    scene.GetString(&s, A_TRACKER, t, TrkF::Name);
    // The text is copied into the returned string before the local Str goes out of scope.
    return s.Text();
  }
  QilI scene;
  ObjRef cam;
};

TEST_F(TrackerTest, FirstTrackerIsTracker1AndCountingContinues) {
  // The number left here must be ignored: the first tracker of an empty scene is still Tracker1,
  // and the next number then reads 2, not 58.
  scene.SetInt(57, A_SCENE, ScnF::NextTrackerNumber);
  int t = scene.CreateTracker(cam.row);
  EXPECT_EQ(Name(t), "Tracker1");
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::NextTrackerNumber), 2);
  int u = scene.CreateTracker(cam.row);
  EXPECT_EQ(Name(u), "Tracker2");
  scene.Delete(1, A_TRACKER, u);
  // The row was deleted directly, so the cache is brought back in step before another tracker is
  // created.
  scene.SyncCache();
  EXPECT_EQ(Name(scene.CreateTracker(cam.row)), "Tracker3");  // numbers are not reused
  // One list entry for each of the three creations, though only two rows are left: deleting a
  // tracker's row does not shorten the object's own list.
  EXPECT_EQ(scene.GetSafeCount(A_OBJ, cam.row, ObjF::Trackers), 3);
}

TEST_F(TrackerTest, NewTrackerHasTheCreationValues) {
  int t = scene.CreateTracker(cam.row);
  struct IntField {
    int field, value;
  };
  // Integer fields with their values straight after creation. Some fields are given by number
  // alone, and the field number is printed on failure to tell the cases apart.
  for (IntField c : std::vector<IntField>{{TrkF::Direction, 0},
                                          {TrkF::Selected, 0},
                                          {TrkF::Owner, cam.row},
                                          {TrkF::IsDone, 0},
                                          {TrkF::Opposite, -1},
                                          {TrkF::BlipSource, -1},
                                          {TrkF::BlipFrame, -1},
                                          {TrkF::IsExported, 1},
                                          {TrkF::Color, kNoOwnColor},
                                          {TrkF::AltColor, kNoOwnColor},
                                          {TrkF::Show, 1},
                                          {TrkF::Cliffhanger, 0},
                                          {41, 1},
                                          {62, 4},
                                          {63, 4}})
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, c.field), c.value) << c.field;
  EXPECT_EQ(scene.GetDouble(A_TRACKER, t, TrkF::Gain), 1.0);
  // Frames before the shot, at its start, inside it and far past its end. Channels without keys
  // must answer with their defaults at each of them, not fail on the range.
  for (int f : {-1, 0, 5, 1000}) {
    EXPECT_FALSE(scene.IsEnabled(t, f)) << f;
    EXPECT_EQ(scene.GetWeight(t, f), 1.0) << f;
    // The 9s are values the call cannot return here, so a GetOffset that left its outputs
    // unwritten would fail the test.
    double du = 9, dv = 9;
    scene.GetOffset(t, f, &du, &dv);
    EXPECT_EQ(du, 0);
    EXPECT_EQ(dv, 0);
  }
  EXPECT_EQ(scene.KeyCount(t), 0);
  EXPECT_EQ(scene.ListCount(t, TrkF::Track), 0);
  double x, y;
  // The first argument picks one of two hairs: 0 puts preference 257 in x and leaves y at 0, while
  // 1 puts preference 258 in y and leaves x at 0.
  scene.GetCrossHair(0, t, 0, &x, &y);
  EXPECT_EQ(x, PrefDouble(257));
  EXPECT_EQ(y, 0);
  scene.GetCrossHair(1, t, 0, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, PrefDouble(258));
  int64_t id, layer;
  scene.Get(DT_LONG, &id, 8, A_TRACKER, t, TrkF::UniqueId);
  scene.Get(DT_LONG, &layer, 8, A_TRACKER, t, TrkF::PlanarLayer);
  // A new tracker starts on a planar layer of its own, numbered with its unique id. RowDump has to
  // clear both fields for the same reason.
  EXPECT_EQ(id, layer);
  // Starts at 1 so that the 0 expected afterwards proves the call writes the position even when it
  // returns no flags.
  double u = 1, v = 1;
  EXPECT_EQ(scene.GetPos2D(t, 500, &u, &v), 0);  // past the end: empty
  EXPECT_EQ(u, 0);
}

// Each case clones a source with a suffix while some names are already in use, then checks the
// chosen name, the copied selection and that the clone has a cache record of its own.
TEST_F(TrackerTest, CloneNamesTakeTheFirstFreeNumber) {
  struct Case {
    const char* source;
    const char* suffix;
    std::vector<std::string> taken;
    const char* expected;
  };
  // A free name is used as it is: Tracker7 with cln1 gives Tracker7cln1. If that is taken, its
  // closing number counts up, to Tracker7cln2. A source that already ends in the suffix is counted
  // up too, not given the suffix twice. A name without a closing number, such as Tracker7Clone,
  // gets 1.
  const std::vector<Case> cases = {
      {"N", "", {}, "N1"},
      {"N", "", {"N1"}, "N2"},
      {"Tracker7", "cln1", {}, "Tracker7cln1"},
      {"Tracker7", "cln1", {"Tracker7cln1"}, "Tracker7cln2"},
      {"Tracker7cln1", "cln1", {}, "Tracker7cln2"},
      {"Tracker7", "Clone", {}, "Tracker7Clone"},
      {"Tracker7", "Clone", {"Tracker7Clone"}, "Tracker7Clone1"},
  };
  for (const Case& c : cases) {
    // A fresh scene for each case, as names taken in one case would change the number found in the
    // next.
    QilI s(1);
    ObjRef o = NewScene(&s);
    s.mondoDepth++;
    int src = s.CreateTracker(o.row);
    s.SetName(src, c.source);
    s.SetInt(1, A_TRACKER, src, TrkF::Selected);
    for (const std::string& n : c.taken) s.SetName(s.CreateTracker(o.row), n.c_str());
    int r = s.CloneTracker(src, c.suffix, true);
    Str got;
    s.GetString(&got, A_TRACKER, r, TrkF::Name);
    EXPECT_STREQ(got.Text(), c.expected) << c.source << " + '" << c.suffix << "'";
    EXPECT_EQ(s.GetInt(A_TRACKER, r, TrkF::Selected), 1);
    // Two rows sharing one record would overwrite each other's cached state.
    EXPECT_NE(s.CacheRecord(r), s.CacheRecord(src));
    s.mondoDepth--;
  }
}

// The readable form of a tracker's row, its id and planar layer set to 0.
std::string RowDump(QilI* s, int t) {
  // The zeros are written into the row itself, not into a copy, so the tracker's real id is gone
  // after this call. Callers read the ids they need first, and call this while a change is still
  // open on the scene.
  const int64_t zero = 0;
  s->Set(DT_LONG, &zero, sizeof zero, A_TRACKER, t, TrkF::UniqueId);
  s->Set(DT_LONG, &zero, sizeof zero, A_TRACKER, t, TrkF::PlanarLayer);
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  static_cast<NodeTab*>(s->root->Slot(A_TRACKER))->Slot(t)->Dump(f, "");
  // With open_memstream the text and its size are final only after a flush or a close, so the
  // stream is closed before either is read.
  std::fclose(f);
  std::string out(text, size);
  // The buffer belongs to the caller of open_memstream. The returned string already holds its own
  // copy.
  std::free(text);
  return out;
}

// Rows made inside a whole-scene change, or else in an ordinary step (its
// records in order), and that change closed.
void BeginRows(QilI* s, bool whole) {
  // The value of whole must be the same in the matching EndRows, or the depth stays raised or a
  // step stays open.
  if (whole)
    s->mondoDepth++;
  else
    s->Begin("create");
}
// Closes what BeginRows opened. The tests call it after their last RowDump, since that still
// writes to the rows.
void EndRows(QilI* s, bool whole) {
  if (whole)
    s->mondoDepth--;
  else
    s->Accept("Create");
}

// One scene gets a single tracker and then 40 by CreateTrackers, the other gets 41 single ones.
// Since ids differ between them, rows are compared by their dumps with the ids cleared, and the
// ids are checked separately.
TEST_F(TrackerTest, ManyCreatedAtOnceAreTheTrackersCreatedOneByOne) {
  // Outside a whole-scene change and inside one, where each copy's own
  // fields are written on the pool; 40 rows spread over every thread.
  // Each with and without a follow-up for every row.
  for (const int mode : {0, 1, 2, 3}) {
    // The mode is two bits: 0 is neither, 1 is a whole-scene change only, 2 is a follow-up only
    // and 3 is both.
    const bool whole = mode & 1, follow = mode & 2;
    constexpr int kRows = 40;
    QilI made(1), other(1);
    const ObjRef madeCam = NewScene(&made), otherCam = NewScene(&other);
    other.mondoDepth++;
    // The loop runs to kRows inclusive, making 41 rows, to match the one existing row plus the 40
    // made together in the other scene.
    for (int k = 0; k <= kRows; ++k) other.CreateTracker(otherCam.row);
    BeginRows(&made, whole);
    made.CreateTracker(madeCam.row);  // counting continues from an existing one
    ThePool = PoolOf(4);  // the copies are made on the pool
    // What each row's follow-up saw: its row, and its own name and id
    // already written.
    struct Seen {
      // One slot for each k, so follow-ups running on different threads write to different
      // elements and need no lock. The row starts at -1, which no created tracker can have.
      int calls = 0, row = -1;
      std::string name;
      int64_t id = 0;
    } seen[kRows];
    const auto see = [&](int row, int k) {
      Str name;
      made.GetString(&name, A_TRACKER, row, TrkF::Name);
      seen[k].calls++, seen[k].row = row, seen[k].name = name.Text();
      made.Get(DT_LONG, &seen[k].id, sizeof seen[k].id, A_TRACKER, row, TrkF::UniqueId);
    };
    // The return value is the first new row. Row 0 is the tracker made before, so 1 is expected.
    EXPECT_EQ(follow ? made.CreateTrackers(madeCam.row, kRows, see) : made.CreateTrackers(madeCam.row, kRows), 1)
        << mode;
    ThePool = nullptr;
    // A fatal check, because the loops below index the rows up to kRows.
    ASSERT_EQ(made.TrackerCount(), kRows + 1) << mode;
    EXPECT_EQ(made.CacheCount(), kRows + 1) << mode;
    EXPECT_EQ(made.GetInt(A_SCENE, ScnF::NextTrackerNumber), other.GetInt(A_SCENE, ScnF::NextTrackerNumber)) << mode;
    int64_t ids[kRows + 1];
    for (int t = 0; t <= kRows; ++t) {
      made.Get(DT_LONG, &ids[t], sizeof ids[t], A_TRACKER, t, TrkF::UniqueId);
      int64_t layer = 0;
      made.Get(DT_LONG, &layer, sizeof layer, A_TRACKER, t, TrkF::PlanarLayer);
      EXPECT_EQ(layer, ids[t]) << mode << " " << t;
      if (t > 0) {
        // Ids must rise strictly with the row even when the rows were filled by several threads,
        // which also proves that no two are equal.
        EXPECT_GT(ids[t], ids[t - 1]) << mode << " " << t;
      }
      // The camera's list must name the rows in order: entry t is row t, whichever thread finished
      // first.
      EXPECT_EQ(made.GetInt(A_OBJ, madeCam.row, ObjF::Trackers, t), t) << mode;
    }
    for (int k = 0; k < kRows && follow; ++k) {
      EXPECT_EQ(seen[k].calls, 1) << mode << " " << k;
      // k counts the new rows from 0 and the existing tracker holds row 0, so the follow-up for k
      // = 0 must get row 1 and that for k = 39 row 40.
      EXPECT_EQ(seen[k].row, k + 1) << mode << " " << k;
      Str name;
      made.GetString(&name, A_TRACKER, k + 1, TrkF::Name);
      EXPECT_EQ(seen[k].name, name.Text()) << mode << " " << k;
      EXPECT_EQ(seen[k].id, ids[k + 1]) << mode << " " << k;
    }
    for (int t = 1; t <= kRows; ++t) {
      const std::string dump = RowDump(&made, t), oneByOne = RowDump(&other, t);
      // Guards the comparison below: two empty or cut-off dumps would be equal and prove nothing.
      EXPECT_GT(dump.size(), 1000u);
      EXPECT_EQ(dump, oneByOne) << mode << " " << t;  // names and numbers too
    }
    // Asking for no rows changes nothing and returns the row the next tracker would get, 41 here.
    EXPECT_EQ(made.CreateTrackers(madeCam.row, 0), kRows + 1);
    EXPECT_EQ(made.TrackerCount(), kRows + 1);
    EndRows(&made, whole);
    other.mondoDepth--;
  }
}

// None, one, two or three rows with a follow-up, inside a whole-scene change and
// outside: the follow-up runs once a row, and the rows are the rows made
// one by one.
TEST_F(TrackerTest, AFewRowsWithAFollowUpAreTheRowsMadeOneByOne) {
  for (const bool whole : {false, true})
    for (const int count : {0, 1, 2, 3}) {
      QilI made(1), other(1);
      const ObjRef madeCam = NewScene(&made), otherCam = NewScene(&other);
      other.mondoDepth++;
      // One more than count, to match the tracker that the other scene already has before
      // CreateTrackers is called.
      for (int k = 0; k < 1 + count; ++k) other.CreateTracker(otherCam.row);
      BeginRows(&made, whole);
      made.CreateTracker(madeCam.row);
      std::vector<int> rows;
      // Each call is packed into one number, row times 100 plus k: row 1 with k 0 gives 100, row 3
      // with k 2 gives 302. A wrong pairing, a missing call or a repeated one then shows in a
      // single comparison. With count 0 the list must stay empty.
      EXPECT_EQ(made.CreateTrackers(madeCam.row, count, [&](int row, int k) { rows.push_back(row * 100 + k); }), 1);
      std::vector<int> expected;
      for (int k = 0; k < count; ++k) expected.push_back((1 + k) * 100 + k);
      // Sorted because the test asks which calls were made, not in what order.
      std::sort(rows.begin(), rows.end());
      EXPECT_EQ(rows, expected) << whole << " " << count;
      ASSERT_EQ(made.TrackerCount(), 1 + count) << whole << " " << count;
      EXPECT_EQ(made.CacheCount(), 1 + count) << whole << " " << count;
      EXPECT_EQ(made.GetSafeCount(A_OBJ, madeCam.row, ObjF::Trackers), 1 + count) << whole << " " << count;
      EXPECT_EQ(made.GetInt(A_SCENE, ScnF::NextTrackerNumber), other.GetInt(A_SCENE, ScnF::NextTrackerNumber));
      for (int t = 0; t <= count; ++t) {
        EXPECT_EQ(made.GetInt(A_OBJ, madeCam.row, ObjF::Trackers, t), t);
        // RowDump uses this slot without a check of its own, so an empty one must end the test
        // here.
        ASSERT_NE(static_cast<NodeTab*>(made.root->Slot(A_TRACKER))->Slot(t), nullptr) << whole << " " << count << " " << t;
        EXPECT_EQ(RowDump(&made, t), RowDump(&other, t)) << whole << " " << count << " " << t;
      }
      EndRows(&made, whole);
      other.mondoDepth--;
    }
}

// A follow-up that throws part-way inside a whole-scene change: the error
// reaches the caller, and every row counted and listed is still a whole
// tracker, as one made alone, whether the rows went serially or over the pool.
TEST_F(TrackerTest, AFollowUpThatThrowsLeavesEveryRowMade) {
  // Runs with no pool, with small and large pools, and with the failure at the first, a middle and
  // the last row, since the error can surface before or after other rows have had their follow-up.
  constexpr int kRows = 12;
  for (const int threads : {0, 1, 15})
    for (const int failAt : {0, 5, kRows - 1}) {
      QilI made(1), other(1);
      const ObjRef madeCam = NewScene(&made), otherCam = NewScene(&other);
      made.mondoDepth++, other.mondoDepth++;
      for (int k = 0; k < kRows; ++k) other.CreateTracker(otherCam.row);
      ThePool = threads ? PoolOf(threads) : nullptr;
      // A plain counter would be a data race when follow-ups run on several threads at once.
      std::atomic<int> calls{0};  // counted from the pool's threads
      // The exception must arrive with its own type, even when it was thrown on a pool thread.
      EXPECT_THROW(made.CreateTrackers(madeCam.row, kRows,
                                       [&](int, int k) {
                                         calls.fetch_add(1);
                                         if (k == failAt) throw std::runtime_error("follow-up failed");
                                       }),
                   std::runtime_error);
      ThePool = nullptr;
      // Only the failing call is sure to have run. How many others ran before the error stopped
      // the work depends on the threads, so no exact number is asked for.
      EXPECT_GE(calls, 1) << threads << " " << failAt;
      // All 12 rows must be there although the call threw: a failed follow-up does not take back
      // the creation.
      ASSERT_EQ(made.TrackerCount(), kRows) << threads << " " << failAt;
      EXPECT_EQ(made.CacheCount(), kRows) << threads << " " << failAt;
      EXPECT_EQ(made.GetInt(A_SCENE, ScnF::NextTrackerNumber), other.GetInt(A_SCENE, ScnF::NextTrackerNumber));
      for (int t = 0; t < kRows; ++t) {
        EXPECT_EQ(made.GetInt(A_OBJ, madeCam.row, ObjF::Trackers, t), t);
        ASSERT_NE(static_cast<NodeTab*>(made.root->Slot(A_TRACKER))->Slot(t), nullptr) << threads << " " << failAt << " " << t;
        EXPECT_EQ(RowDump(&made, t), RowDump(&other, t)) << threads << " " << failAt << " " << t;
      }
      made.mondoDepth--, other.mondoDepth--;
    }
}

// The step a throwing follow-up was in, cancelled, leaves the scene as it
// was: no row, list entry or number of the new trackers stays.
TEST_F(TrackerTest, CancellingAfterAFollowUpThrewRestoresTheScene) {
  for (const bool whole : {false, true}) {
    QilI made(1);
    const ObjRef madeCam = NewScene(&made);
    // The first tracker is made and accepted in its own step, so cancelling the later one must
    // leave it alone.
    made.Begin("existing");
    made.CreateTracker(madeCam.row);
    made.Accept("Existing");
    // The two start out different, so the comparison at the end cannot pass if neither read writes
    // its value.
    int64_t id = 0, idAfter = 1;
    made.Get(DT_LONG, &id, sizeof id, A_TRACKER, 0, TrkF::UniqueId);
    const int number = made.GetInt(A_SCENE, ScnF::NextTrackerNumber);
    // The whole-scene case opens with MondoBegin and not by raising the depth by hand, as
    // MondoCancel later has to restore what was there before.
    if (whole)
      made.MondoBegin();
    else
      made.Begin("create");
    // Fails at the fourth of eight rows, when the new rows have already been counted and listed.
    const auto fail = [](int, int k) {
      if (k == 3) throw std::runtime_error("follow-up failed");
    };
    EXPECT_THROW(made.CreateTrackers(madeCam.row, 8, fail), std::runtime_error);
    if (whole)
      made.MondoCancel();
    else
      made.Cancel();
    EXPECT_EQ(made.TrackerCount(), 1) << whole;
    EXPECT_EQ(made.GetSafeCount(A_OBJ, madeCam.row, ObjF::Trackers), 1) << whole;
    EXPECT_EQ(made.GetInt(A_SCENE, ScnF::NextTrackerNumber), number) << whole;
    made.Get(DT_LONG, &idAfter, sizeof idAfter, A_TRACKER, 0, TrkF::UniqueId);
    EXPECT_EQ(idAfter, id) << whole;
    // The lookup has to work again after the cancel, with the old id still leading to row 0.
    EXPECT_EQ(made.FindByUniqueID(id), 0) << whole;
  }
}

// The lookup must give the right row both when ids rise with the rows and when they do not.
TEST_F(TrackerTest, FindByUniqueIdSurvivesRowsOutOfOrder) {
  std::vector<int64_t> ids = {100, 200, 300, 400, 500};
  for (size_t i = 0; i < ids.size(); ++i) {
    int t = scene.CreateTracker(cam.row);
    scene.Set(DT_LONG, &ids[i], 8, A_TRACKER, t, TrkF::UniqueId);
  }
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(scene.FindByUniqueID(ids[i]), static_cast<int>(i));
  // 250 lies between two ids that exist, so a search that settles for the nearest one would fail
  // here.
  EXPECT_EQ(scene.FindByUniqueID(250), -1);
  // A merged file puts a small id last: the halving search would miss it.
  int64_t small = 50;
  // The ids by row are now 100, 200, 300, 400, 50. A halving search for 50 turns towards the low
  // rows and never reaches row 4.
  scene.Set(DT_LONG, &small, 8, A_TRACKER, 4, TrkF::UniqueId);
  scene.SyncCache();  // as after a merge
  EXPECT_EQ(scene.FindByUniqueID(50), 4);
  EXPECT_EQ(scene.FindByUniqueID(100), 0);
}

// Cache records belong to unique ids, not to row numbers. When row 0 is deleted the others move
// down one, and each must bring along the same record object, not a fresh one.
TEST_F(TrackerTest, SyncCacheKeepsRecordsByUniqueId) {
  int a = scene.CreateTracker(cam.row), b = scene.CreateTracker(cam.row), c = scene.CreateTracker(cam.row);
  (void)a;
  TrackerCacheRecord* rb = scene.CacheRecord(b);
  TrackerCacheRecord* rc = scene.CacheRecord(c);
  // A mark left in b's record, to show that its contents survive the sync as well as its address.
  rb->coarseFrame[0] = 12;
  scene.Delete(1, A_TRACKER, 0);
  scene.SyncCache();
  ASSERT_EQ(scene.CacheCount(), 2);
  EXPECT_EQ(scene.CacheRecord(0), rb);
  EXPECT_EQ(scene.CacheRecord(0)->coarseFrame[0], 12);
  EXPECT_EQ(scene.CacheRecord(1), rc);
  scene.ResetCache();
  // ResetCache, unlike SyncCache, drops what the records held: the mark 12 goes back to -1.
  EXPECT_EQ(scene.CacheRecord(0)->coarseFrame[0], -1);
}

// Rows sharing an id take their records in the order the cache held them.
TEST_F(TrackerTest, SyncCacheGivesRepeatedIdsTheirRecordsInCacheOrder) {
  for (int i = 0; i < 3; ++i) scene.CreateTracker(cam.row);
  const int64_t first[3] = {7, 7, 9};
  for (int t = 0; t < 3; ++t) scene.Set(DT_LONG, &first[t], 8, A_TRACKER, t, TrkF::UniqueId);
  // The record pointers are taken after the reset, once the rows hold the ids 7, 7 and 9.
  scene.ResetCache();
  TrackerCacheRecord* was[3] = {scene.CacheRecord(0), scene.CacheRecord(1), scene.CacheRecord(2)};
  // The ids by row become 9, 7, 7. Row 0 takes the old third record, the only one for 9. Row 1 is
  // the first 7 and takes the first record, and row 2 takes the second.
  const int64_t moved[3] = {9, 7, 7};
  for (int t = 0; t < 3; ++t) scene.Set(DT_LONG, &moved[t], 8, A_TRACKER, t, TrkF::UniqueId);
  scene.SyncCache();
  EXPECT_EQ(scene.CacheRecord(0), was[2]);
  EXPECT_EQ(scene.CacheRecord(1), was[0]);
  EXPECT_EQ(scene.CacheRecord(2), was[1]);
}

// From 64 rows the sync reads the ids on the pool. About that edge, with
// stale records of rows deleted behind the cache's back and the ids in
// reverse order, every row keeps the record of its id, and is found by it.
TEST_F(TrackerTest, SyncCacheAboutThePooledReadKeepsEveryRowsRecord) {
  // The row counts lie on both sides of 64 and well past it, and each runs with no pool and with
  // pools of several sizes, so the serial and the pooled read must give the same result.
  for (const int rows : {63, 64, 65, 130})
    for (const int threads : {0, 1, 4, 15}) {
      QilI s(1);
      const ObjRef o = NewScene(&s);
      s.mondoDepth++;
      constexpr int kStale = 3;
      for (int k = 0; k < rows + kStale; ++k) s.CreateTracker(o.row);
      // Ids and record addresses are noted while every row still exists, indexed by the original
      // row.
      std::vector<int64_t> ids(rows + kStale);
      std::vector<TrackerCacheRecord*> records(rows + kStale);
      for (int t = 0; t < rows + kStale; ++t) {
        s.Get(DT_LONG, &ids[t], sizeof ids[t], A_TRACKER, t, TrkF::UniqueId);
        records[t] = s.CacheRecord(t);
      }
      s.Delete(kStale, A_TRACKER, 0);  // their records are stale
      // With 63 rows there were 66 ids. Row 0 gets ids[65], row 1 gets ids[64] and row 62 gets
      // ids[3]. The first three ids are on no row any more, so their records must be dropped.
      for (int t = 0; t < rows; ++t) s.Set(DT_LONG, &ids[rows + kStale - 1 - t], 8, A_TRACKER, t, TrkF::UniqueId);
      // The pool is set only around the sync, so creation and checks run the same way in every
      // case.
      ThePool = threads ? PoolOf(threads) : nullptr;
      s.SyncCache();
      ThePool = nullptr;
      ASSERT_EQ(s.CacheCount(), rows) << rows << " " << threads;
      for (int t = 0; t < rows; ++t) {
        const int was = rows + kStale - 1 - t;
        EXPECT_EQ(s.CacheRecord(t), records[was]) << rows << " " << threads << " " << t;
        EXPECT_EQ(s.FindByUniqueID(ids[was]), t) << rows << " " << threads << " " << t;
      }
      s.mondoDepth--;
    }
}

// While a hold is alive, creating trackers does not sync the cache. Only the end of the outermost
// hold does it, once for all of them.
TEST_F(TrackerTest, CacheHoldSyncsOnceAtTheOutermostEnd) {
  const int before = scene.CreateTracker(cam.row);
  TrackerCacheRecord* kept = scene.CacheRecord(before);
  int made = -1;
  {
    TrackerCacheHold outer(&scene);
    {
      TrackerCacheHold inner(&scene);
      made = scene.CreateTracker(cam.row);
    }
    scene.CreateTracker(cam.row);
    // Three rows exist by now, yet the cache still counts one: the end of the inner hold must not
    // have synced it.
    EXPECT_EQ(scene.CacheCount(), 1);
    // Selecting a tracker that has no cache record yet must work, and the selection must still be
    // right once the hold ends.
    scene.SetSelected(made, 1);
  }
  ASSERT_EQ(scene.CacheCount(), 3);
  // The late sync must keep the record of the tracker that was there before, not build all of them
  // anew.
  EXPECT_EQ(scene.CacheRecord(before), kept);
  EXPECT_NE(scene.CacheRecord(made), nullptr);
  EXPECT_EQ(scene.SelectedCount(), 1);
  EXPECT_EQ(scene.GetSelected(0), made);
}

// Every guarded setter must leave a done tracker as it was and post its message, while the sound
// is limited by time.
TEST_F(TrackerTest, DoneTrackerRefusesGuardedChangesAndBeepsOnceIn1250ms) {
  int t = scene.CreateTracker(cam.row);
  SetWords(t, TrkF::Enable, {{0, true}});
  // The key is set before the lock, so a count of 1 afterwards shows that the refused SetKey added
  // nothing.
  scene.SetKey(t, 3, 0.1, 0.2, true);
  scene.SetDone(t, 1);
  double w0, h0;
  scene.GetSizeWH(t, 0, &w0, &h0);
  struct Attempt {
    const char* what;
    void (*run)(QilI&, int);
  };
  // One call for each kind of guarded change. The lambdas capture nothing, so they fit the plain
  // function pointer in Attempt.
  const std::vector<Attempt> attempts = {
      {"size", [](QilI& s, int t) { s.SetSize(t, 0, 0.5); }},
      {"type", [](QilI& s, int t) { s.SetType(t, 2); }},
      {"key", [](QilI& s, int t) { s.SetKey(t, 5, 0.3, 0.3, true); }},
      {"enable", [](QilI& s, int t) { s.SetEnable(t, 20, false); }},
      {"position", [](QilI& s, int t) { s.SetPos2D(t, 4, 7, 0.5, 0.5, true, 0); }},
  };
  for (const Attempt& a : attempts) a.run(scene, t);
  double w, h;
  scene.GetSizeWH(t, 0, &w, &h);
  EXPECT_EQ(w, w0);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Kind), PrefInt(422));
  EXPECT_EQ(scene.KeyCount(t), 1);
  // Still on at frame 30, as the refused SetEnable would have switched the tracker off from 20 on.
  EXPECT_TRUE(scene.IsEnabled(t, 30));
  EXPECT_EQ(scene.GetKeyFlags(t, 4), 0);
  // Messages are not limited: each refusal posts its own text, although the clock has not moved
  // and only one sound is heard.
  ASSERT_EQ(gPosted.size(), attempts.size());
  for (const std::string& text : gPosted) EXPECT_EQ(text, "Trying to change something that is locked!");
  EXPECT_EQ(gSounds, 1);  // all within one instant
  // The clock is now 11.2, only 1.2 s after the sound at 10 and so still inside the 1.25 s.
  gClock += 1.2;
  scene.SetType(t, 3);
  EXPECT_EQ(gSounds, 1);
  // The interval counts from the last sound, not from the last refusal. That refusal was just 0.1
  // s ago and would otherwise keep this one silent.
  gClock += 0.1;  // 1.3 s after the sound
  scene.SetType(t, 3);
  EXPECT_EQ(gSounds, 2);
  ReportLockedChange(&scene);  // the same process-wide time
  EXPECT_EQ(gSounds, 2);
}

// Going forward, a word holds from its frame up to the next word, so {10 on, 20 off} means frames
// 10 to 19. Going backward it holds from its frame downwards: frames 0 to 10 fall under the on
// word, 11 to 20 under the off word, and later frames have no word and are off.
TEST_F(TrackerTest, EnableWordsFollowTheDirectionRule) {
  int t = scene.CreateTracker(cam.row);
  SetWords(t, TrkF::Enable, {{10, true}, {20, false}});
  for (int f = 0; f < 30; ++f) EXPECT_EQ(scene.IsEnabled(t, f), f >= 10 && f <= 19) << "forward " << f;
  scene.SetInt(1, A_TRACKER, t, TrkF::Direction);
  for (int f = 0; f < 30; ++f) EXPECT_EQ(scene.IsEnabled(t, f), f <= 10) << "backward " << f;
}

TEST_F(TrackerTest, EnabledRanges) {
  struct Case {
    int direction, first, last;
    std::vector<std::pair<int, bool>> words;
    std::vector<int> ranges;
  };
  // The result is a flat list of first and last frames, both included. On at 5, off at 8 and on at
  // 40 gives 5 to 7 and 40 to 99, cut to 6 and 50 when the asked range is narrower. In the last
  // backward case, 6 to 10 and 11 to 20 come from two on words but must be joined into one range.
  const std::vector<Case> cases = {
      {0, 0, 99, {{5, true}, {8, false}, {40, true}}, {5, 7, 40, 99}},
      {0, 6, 50, {{5, true}, {8, false}, {40, true}}, {6, 7, 40, 50}},
      {0, 0, 30, {{40, true}}, {}},
      {0, 0, 99, {}, {}},
      {1, 0, 30, {{10, true}, {20, false}}, {0, 10}},
      {1, 0, 30, {{5, false}, {10, true}, {20, true}}, {6, 20}},
  };
  for (const Case& c : cases) {
    int t = scene.CreateTracker(cam.row);
    scene.SetInt(c.direction, A_TRACKER, t, TrkF::Direction);
    SetWords(t, TrkF::Enable, c.words);
    Tab<int> out;
    scene.GetEnabledRanges(t, c.first, c.last, &out);
    std::vector<int> got(out.Items(), out.Items() + out.Count());
    EXPECT_EQ(got, c.ranges) << "case over [" << c.first << ", " << c.last << "] direction " << c.direction;
  }
}

// The flags returned combine the stored ones with the enable state until the tracker is done, and
// the offset is added to the position where it is active.
TEST_F(TrackerTest, PositionFlagsAndOffset) {
  int t = scene.CreateTracker(cam.row);
  scene.SetPos2D(t, 4, 7, 0.5, -0.5, true, 0.25);
  scene.SetPos2D(t, 6, 1, 0, 0, true, 0);
  double u, v, m;
  EXPECT_EQ(scene.GetPos2D(t, 4, &u, &v, &m), kTrkValidDisabled);  // enabled nowhere
  // Frame 6 was stored with flags 1, which is not a valid position, so it reads as nothing at all.
  EXPECT_EQ(scene.GetPos2D(t, 6, &u, &v), 0);
  SetWords(t, TrkF::Enable, {{0, true}});
  // The stored flags were 7 all along. The disabled answer above came from the enable track, which
  // now has the tracker on from frame 0.
  EXPECT_EQ(scene.GetPos2D(t, 4, &u, &v, &m), 7);
  EXPECT_EQ(m, 0.25);
  SetWords(t, TrkF::OffsetActive, {{0, true}});
  scene.SetOffset(t, 4, 0.1, 0.2);
  EXPECT_EQ(scene.GetPos2D(t, 4, &u, &v) & kTrkValid, kTrkValid);
  // The offset is added on reading: 0.5 + 0.1 and -0.5 + 0.2. The stored position is unchanged, as
  // the call with the last argument true shows below.
  EXPECT_NEAR(u, 0.6, 1e-6);
  EXPECT_NEAR(v, -0.3, 1e-6);
  scene.GetPos2D(t, 4, &u, &v, nullptr, true);
  EXPECT_NEAR(u, 0.5, 1e-6);
  // Written as a plain field and not through SetDone, which would also strip flags from the stored
  // track.
  scene.SetInt(1, A_TRACKER, t, TrkF::IsDone);
  EXPECT_EQ(scene.GetPos2D(t, 4, &u, &v), 7);  // stored flags, nothing added
}

// A walk over a track answers GetPos2D's flags and positions at every
// frame: before the first, past the list's end, through enable words either
// way, an active offset and a locked tracker, and with no track at all.
TEST_F(TrackerTest, TrackWalkReadsAsGetPos2D) {
  const struct {
    const char* name;
    bool backward, offset, done, track;
  } cases[] = {
      {"forward", false, false, false, true},  {"backward", true, false, false, true},
      {"offset", false, true, false, true},    {"backward offset", true, true, false, true},
      {"done", false, false, true, true},      {"no track", false, false, false, false},
  };
  for (const auto& c : cases) {
    const int t = scene.CreateTracker(cam.row);
    scene.SetInt(c.backward, A_TRACKER, t, TrkF::Direction);
    SetWords(t, TrkF::Enable, {{3, true}, {15, false}, {20, true}, {33, false}});
    // Frames 0 to 40 are stored with flags that alternate between 3 and 7, while the walk below
    // goes on to 60 and so leaves the list behind.
    for (int f = 0; c.track && f <= 40; ++f)
      scene.SetPos2D(t, f, f % 3 ? 7 : 3, 0.01 * f, -0.02 * f, true, 0.5);
    if (c.offset) {
      SetWords(t, TrkF::OffsetActive, {{10, true}, {25, false}});
      scene.SetOffset(t, 10, 0.1, 0.2);
      // A second key at 30 makes the offset change along the track, so the walk cannot pass by
      // holding on to the first value it read.
      scene.SetOffset(t, 30, -0.3, 0.1);
    }
    if (c.done) scene.SetInt(1, A_TRACKER, t, TrkF::IsDone);
    // The walk is built after all the track's data has been written.
    TrackerAccess::TrackWalk walk(&scene, t);
    for (int f = -1; f <= 60; ++f) {
      // The two pairs start with different values, so they can only agree if both calls write
      // their outputs at every frame, even where there is no position.
      double u = 9, v = 9, wu = 8, wv = 8;
      const int flags = scene.GetPos2D(t, f, &u, &v);
      EXPECT_EQ(walk.GetPos2D(f, &wu, &wv), flags) << c.name << " " << f;
      EXPECT_EQ(wu, u) << c.name << " " << f;
      EXPECT_EQ(wv, v) << c.name << " " << f;
    }
  }
}

TEST_F(TrackerTest, RewrittenTrackKeepsPositionsAndBakesTheEnableStateBeforeLocking) {
  int t = scene.CreateTracker(cam.row);
  // Both positions are stored as valid but not as enabled. Their enable state exists only in the
  // words set below: on at frame 4, off at frame 30.
  scene.SetPos2D(t, 4, kTrkValid, 0.5, -0.5, true, 0.25);
  scene.SetPos2D(t, 30, kTrkValid, 0.1, 0.1, true, 0.5);
  SetWords(t, TrkF::Enable, {{0, true}, {20, false}});
  SetWords(t, TrkF::OffsetActive, {{0, true}});
  scene.SetOffset(t, 4, 0.1, 0.2);
  // Must come before the lock, because a done tracker answers with its stored flags and no longer
  // looks at the enable words.
  RewriteTrackerTrack(&scene, &t);
  scene.SetInt(1, A_TRACKER, t, TrkF::IsDone);
  double u, v, m;
  // A done tracker reports its stored flags: frame 4 now says enabled.
  EXPECT_EQ(scene.GetPos2D(t, 4, &u, &v, &m), kTrkValid | kTrkEnabled);
  EXPECT_EQ(m, 0.25);
  scene.GetPos2D(t, 4, &u, &v, nullptr, true);
  EXPECT_NEAR(u, 0.5, 1e-6);  // the offset came out again
  EXPECT_NEAR(v, -0.5, 1e-6);
  EXPECT_EQ(scene.GetPos2D(t, 30, &u, &v), kTrkValidDisabled);
  EXPECT_EQ(scene.ListCount(t, TrkF::Track), 100);  // every frame of the shot
}

TEST_F(TrackerTest, FramesOutsideTheShotAreRefused) {
  int t = scene.CreateTracker(cam.row);
  // Just before the shot, just past it, and a frame so large that growing the list up to it would
  // ask for a huge amount of memory.
  for (int f : {-1, 100, 1 << 30}) {
    scene.SetPos2D(t, f, 7, 0.1, 0.1, true, 0);
    scene.SetKey(t, f, 0.1, 0.1, true);
  }
  EXPECT_EQ(scene.ListCount(t, TrkF::Track), 0);
  EXPECT_EQ(scene.KeyCount(t), 0);
  scene.SetInt(1, A_SHOT, 0, ShotF::Interlace);  // fields: twice the frames
  scene.SetPos2D(t, 150, 7, 0.1, 0.1, true, 0);
  // The shot now takes 200 fields, so 150 is in range. The list grows to reach the index written,
  // which makes 151 entries.
  EXPECT_EQ(scene.ListCount(t, TrkF::Track), 151);
}

TEST_F(TrackerTest, KeysStaySortedOnePerFrame) {
  int t = scene.CreateTracker(cam.row);
  // Frames 10 and 20 come twice and out of order. The second write must replace the key, not add
  // one, so six calls leave four keys.
  for (int f : {10, 5, 20, 10, 15, 20}) scene.SetKey(t, f, f / 100.0, 0, true);
  std::vector<int> frames;
  for (int i = 0; i < scene.KeyCount(t); ++i) {
    double u, v;
    int f;
    scene.GetKey(t, i, &u, &v, true, &f);
    frames.push_back(f);
    EXPECT_NEAR(u, f / 100.0, 1e-6);
  }
  EXPECT_EQ(frames, (std::vector<int>{5, 10, 15, 20}));
  // FindKey returns the key's index, not its frame: 15 is the third of 5, 10, 15, 20. A frame
  // without a key gives -1.
  EXPECT_EQ(scene.FindKey(t, 15), 2);
  EXPECT_EQ(scene.FindKey(t, 16), -1);
  // Takes out the keys at 10 and 15, leaving 5 and 20.
  scene.DeleteKeysInRange(t, 8, 16, false);
  EXPECT_EQ(scene.KeyCount(t), 2);
}

TEST_F(TrackerTest, SetEnableTrackedChangesOneFrame) {
  for (int dir : {0, 1}) {
    int t = scene.CreateTracker(cam.row);
    scene.SetInt(dir, A_TRACKER, t, TrkF::Direction);
    // The tracker has to be on everywhere to begin with. A word works upwards in forward tracking
    // and downwards in backward tracking, so it sits at 0 in the first case and at 99 in the
    // second.
    SetWords(t, TrkF::Enable, dir == 0 ? std::vector<std::pair<int, bool>>{{0, true}}
                                       : std::vector<std::pair<int, bool>>{{99, true}});
    scene.SetEnableTracked(t, 30, false);
    // Frame 30 alone goes off. The frame after it in tracking order, 31 forward or 29 backward,
    // must be on again.
    for (int f = 0; f < 99; ++f) EXPECT_EQ(scene.IsEnabled(t, f), f != 30) << dir << " " << f;
  }
}

// Going done fixes the enable state into the stored flags: frames 3 to 5 keep 7, and the others
// fall to 1. It also clears a pending BlipSource.
TEST_F(TrackerTest, SetDoneStripsDisabledFrames) {
  int t = scene.CreateTracker(cam.row);
  for (int f = 0; f < 10; ++f) scene.SetPos2D(t, f, 7, 0, 0, true, 0);
  SetWords(t, TrkF::Enable, {{3, true}, {6, false}});
  scene.SetInt(5, A_TRACKER, t, TrkF::BlipSource);
  scene.SetDone(t, 1);
  for (int f = 0; f < 10; ++f) EXPECT_EQ(scene.GetKeyFlags(t, f), f >= 3 && f <= 5 ? 7 : 1) << f;
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::BlipSource), -1);
}

// Reversing a tracker must keep its enabled part usable: the end of the old run becomes the start
// of the new one and receives the key to track from.
TEST_F(TrackerTest, ChangeDirectionKeysTheTrackAndFlipsWords) {
  int t = scene.CreateTracker(cam.row);
  for (int f = 2; f <= 8; ++f) scene.SetPos2D(t, f, 7, f * 0.01, 0, true, 0);
  SetWords(t, TrkF::Enable, {{2, true}, {9, false}});
  scene.ChangeDirection(t, 0);  // already forward: nothing
  EXPECT_EQ(scene.KeyCount(t), 0);
  scene.ChangeDirection(t, 1);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Direction), 1);
  EXPECT_EQ(scene.FindKey(t, 8), 0);  // the first valid frame of the backward walk
  // The on word where the backward walk ends is dropped with the reversal,
  // so the tracker now runs on down to frame 0.
  for (int f = 0; f < 12; ++f) EXPECT_EQ(scene.IsEnabled(t, f), f <= 8) << f;
}

TEST_F(TrackerTest, SizeAndAspect) {
  scene.SetDouble(16.0 / 9.0, A_SHOT, 0, ShotF::ImageAspect);
  int t = scene.CreateTracker(cam.row);
  // With an image aspect of 16/9 the default size is 0.02 × 9 / 16 = 0.01125.
  EXPECT_NEAR(scene.GetSize(t, 0), 0.01125, 1e-12);
  EXPECT_NEAR(scene.GetAspect(t, 0), 0.02 * 16 / 9 / 0.01125, 1e-9);
  // Zero is raised to 1e-6 for both size and aspect, so that neither later serves as a zero
  // divisor.
  scene.SetSize(t, 0, 0);
  EXPECT_NEAR(scene.GetSize(t, 0), 1e-6, 1e-12);
  scene.SetAspect(t, 0, 0);
  EXPECT_NEAR(scene.GetAspect(t, 0), 1e-6, 1e-12);
  scene.SetSize(t, 5, 0.05);
  scene.SetAspect(t, 5, 2);
  double w1, h1, w2, h2;
  scene.GetSizeWH(t, 5, &w1, &h1);
  // Setting size and aspect together must give the same width and height as setting one after the
  // other.
  scene.SetSizeAndAspect(t, 5, 0.05, 2);
  scene.GetSizeWH(t, 5, &w2, &h2);
  EXPECT_NEAR(w1, w2, 1e-12);
  EXPECT_NEAR(h1, h2, 1e-12);
}

TEST_F(TrackerTest, ZeroHeightPixelSizeIsClamped) {
  int t = scene.CreateTracker(cam.row);
  scene.SetSizeWHKey(t, 0, 0.02, 0);
  // The height of 0 makes the aspect infinite. Turning an infinite value into an int is undefined
  // in C++, so GetPixelSize has to limit it first, and the upper bound below checks that it did.
  EXPECT_TRUE(std::isinf(scene.GetAspect(t, 0)));
  int pw = -1, ph = -1;
  scene.GetPixelSize(t, 0, 1920, 1080, &pw, &ph);
  EXPECT_GE(pw, 0);
  EXPECT_GE(ph, 0);
  EXPECT_LT(pw, 1000000000);
}

TEST_F(TrackerTest, WeightChannelNeverLosesItsKey) {
  int t = scene.CreateTracker(cam.row);
  scene.SetWeightKey(t, 10, 0.5);
  // One deletion is reported, and yet one entry remains. It answers 1.0 at frame 40 in place of
  // the 0.5 set before, so the channel is back at its default and not empty.
  EXPECT_EQ(scene.DeleteWeightKeys(t, 0, 8), 1);
  EXPECT_EQ(scene.ListCount(t, TrkF::Weight), 1);
  EXPECT_EQ(scene.GetWeight(t, 40), 1.0);
  scene.SetOffset(t, 3, 0.1, 0.1);
  scene.DeleteOffsetKeys(t, 0, 8);
  double du, dv;
  scene.GetOffset(t, 3, &du, &dv);
  EXPECT_EQ(du, 0);
}

// Baking moves the active offset into position keys and then removes the offset track, as
// otherwise the offset would be added a second time on reading.
TEST_F(TrackerTest, BakeOffsetKeepsThePositions) {
  int t = scene.CreateTracker(cam.row);
  SetWords(t, TrkF::Enable, {{0, true}});
  for (int f = 0; f < 5; ++f) scene.SetPos2D(t, f, 7, 0.1, 0.1, true, 0);
  scene.BakeOffsetIntoKeys(t);  // no offset-active words: nothing
  EXPECT_EQ(scene.KeyCount(t), 0);
  SetWords(t, TrkF::OffsetActive, {{2, true}});
  // A single key at frame 0 holds for the later frames too, but it only counts from frame 2, where
  // the active word begins.
  scene.SetOffset(t, 0, 0.05, -0.05);
  scene.BakeOffsetIntoKeys(t);
  EXPECT_EQ(scene.KeyCount(t), 3);  // frames 2, 3, 4
  EXPECT_FALSE(scene.HasOffsetTrack(t));
  double u, v;
  scene.GetPos2D(t, 3, &u, &v);
  // 0.1 + 0.05 and 0.1 - 0.05, now stored in the key itself. Frame 1 lies before the active word
  // and keeps its 0.1.
  EXPECT_NEAR(u, 0.15, 1e-6);
  EXPECT_NEAR(v, 0.05, 1e-6);
  scene.GetPos2D(t, 1, &u, &v);
  EXPECT_NEAR(u, 0.1, 1e-6);
}

// The keys a reversal or a bake makes are tracked at once, through the
// installed search: each such frame once, and no other.
TEST_F(TrackerTest, NewKeysOfAReversalOrABakeAreTracked) {
  // Static, so the hook's lambda can reach it without a capture.
  static std::vector<int> tracked;
  // The hooks are global, so the old set is put back at the end for the tests that follow.
  const TrackerSearchHooks saved = TheTrackerSearch;
  TheTrackerSearch.trackFrame = [](QilI*, int, int f, int*, TrackFrameInfo*, int) {
    tracked.push_back(f);
    return 0;
  };
  int t = scene.CreateTracker(cam.row);
  for (int f = 2; f <= 8; ++f) scene.SetPos2D(t, f, 7, f * 0.01, 0, true, 0);
  SetWords(t, TrkF::Enable, {{2, true}, {9, false}});
  // Cleared just before the call under test, so that frames tracked during the setup do not count.
  tracked.clear();
  scene.ChangeDirection(t, 1);
  EXPECT_EQ(tracked, std::vector<int>({8}));
  int b = scene.CreateTracker(cam.row);
  SetWords(b, TrkF::Enable, {{0, true}});
  for (int f = 0; f < 5; ++f) scene.SetPos2D(b, f, 7, 0.1, 0.1, true, 0);
  SetWords(b, TrkF::OffsetActive, {{2, true}});
  scene.SetOffset(b, 0, 0.05, -0.05);
  tracked.clear();
  scene.BakeOffsetIntoKeys(b);
  EXPECT_EQ(tracked, std::vector<int>({2, 3, 4}));
  TheTrackerSearch = saved;
}

// The tracker's own colour comes first, even when it is zero-weighted. Without one, preference 114
// is used for a zero-weighted tracker and preference 10 for the others.
TEST_F(TrackerTest, NetColourFallsBackToThePreference) {
  int t = scene.CreateTracker(cam.row);
  EXPECT_EQ(scene.GetNetColor(t), PrefColor(10));
  scene.SetInt(1, A_TRACKER, t, TrkF::ZeroWeighted);
  EXPECT_EQ(scene.GetNetColor(t), PrefColor(114));
  scene.SetColor(t, 0x123456);
  EXPECT_EQ(scene.GetNetColor(t), 0x123456);
}

TEST_F(TrackerTest, LockPosFillsUnlockedAxesFromTheSolve) {
  int t = scene.CreateTracker(cam.row);
  Vector lock{1, 2, 3};
  scene.Set(DT_VECTOR, &lock, sizeof lock, A_TRACKER, t, TrkF::LockPos);
  scene.SetSolvedPos3D(t, Vector{7, 8, 9}, 1);
  // Value 1 locks x alone, so x comes from the lock position and y and z from the solved point: 1,
  // 8, 9.
  scene.SetAxisLocks(t, 1);
  double p[3];
  scene.GetLockPos(t, p);
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[1], 8);
  EXPECT_EQ(p[2], 9);
  // A seed uses its whole lock position, whatever axes are locked, so y turns from the solved 8 to
  // 2.
  scene.SetInt(1, A_TRACKER, t, TrkF::IsSeed);
  scene.GetLockPos(t, p);
  EXPECT_EQ(p[1], 2);
  // Pegging adds 16 to the locks, 1 + 16 = 17. Setting the axes to 6 replaces the low bits only
  // and keeps the peg: 22.
  scene.SetPegged(t, 1);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::AxisLocks), 17);
  scene.SetAxisLocks(t, 6);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::AxisLocks), 22);
  Vector w;
  EXPECT_TRUE(scene.GetWorldPos3D(t, 0, &w));
  EXPECT_EQ(w.x, 7);  // a camera's tracker: world coordinates already
  double wl[3];
  scene.GetWorldLockPos(t, 4, wl);
  EXPECT_EQ(wl[0], 1);
}

// The same fixture without the raised depth, so that Begin and Accept make ordinary steps that
// Undo can take back.
class TrackerUndoTest : public TrackerTest {
protected:
  void SetUp() override {
    TrackerTest::SetUp();
    scene.mondoDepth--;
  }
  void TearDown() override {
    ResetLockoutHooks();
    // The base TearDown lowers the depth once more, so it is raised first to keep the count
    // balanced.
    scene.mondoDepth++;
    TrackerTest::TearDown();
  }
};

TEST_F(TrackerUndoTest, UndoingDeselectAllRestoresTheSelectionInListOrder) {
  scene.Begin(QM_BEGIN_TAG);
  for (int i = 0; i < 4; ++i) scene.CreateTracker(cam.row);
  scene.Accept("make");
  scene.Begin(QM_BEGIN_TAG);
  // Selected in the order 3, 0, 2. After the undo the list must read 0, 2, 3, by row and not by
  // order of selection.
  for (int t : {3, 0, 2}) scene.SetSelected(t, 1);
  scene.Accept("select");
  ASSERT_EQ(scene.SelectedCount(), 3);
  uint64_t serial = SelectionSerial;
  scene.Begin(QM_BEGIN_TAG);
  scene.DeselectAll();
  scene.Accept("deselect");
  // The serial must move when the selection changes, even when the change is a deselection.
  EXPECT_GT(SelectionSerial, serial);
  EXPECT_EQ(scene.SelectedCount(), 0);
  scene.Undo(0);
  ASSERT_EQ(scene.SelectedCount(), 3);
  EXPECT_EQ(scene.GetSelected(0), 0);
  EXPECT_EQ(scene.GetSelected(1), 2);
  EXPECT_EQ(scene.GetSelected(2), 3);
}

// The selection list holds the camera's trackers here. A selected tracker of another object is not
// counted, and inverting the selection does not bring it in.
TEST_F(TrackerTest, SelectionOfAnotherObjectStaysOutOfTheList) {
  ObjRef other = scene.NewObject(1);
  int a = scene.CreateTracker(cam.row), b = scene.CreateTracker(other.row);
  scene.SetSelected(b, 1);
  EXPECT_EQ(scene.SelectedCount(), 0);
  scene.SetSelected(a, 1);
  EXPECT_EQ(scene.SelectedCount(), 1);
  scene.InvertSelection();
  EXPECT_EQ(scene.SelectedCount(), 0);
}

// Names are matched apart from their first character: X1 and Y1 share the 1 and are linked. A and
// B have nothing after the first character and must not match on that. Linked trackers leave the
// selection, so the one that found no partner stays selected.
TEST_F(TrackerTest, CrossLinkByName) {
  ObjRef other = scene.NewObject(1);
  int x1 = scene.CreateTracker(cam.row), a = scene.CreateTracker(cam.row);
  int y1 = scene.CreateTracker(other.row), b = scene.CreateTracker(other.row);
  scene.SetName(x1, "X1");
  scene.SetName(a, "A");
  scene.SetName(y1, "Y1");
  scene.SetName(b, "B");
  scene.SetSelected(x1, 1);
  scene.SetSelected(a, 1);
  EXPECT_EQ(scene.CrossLinkByName(), 1);
  EXPECT_EQ(scene.GetInt(A_TRACKER, x1, TrkF::Opposite), y1);
  // A link also locks all three axes: 1 + 2 + 4 = 7. The mask leaves out the peg and any higher
  // bits.
  EXPECT_EQ(scene.GetInt(A_TRACKER, x1, TrkF::AxisLocks) & 15, 7);
  EXPECT_EQ(scene.GetInt(A_TRACKER, a, TrkF::Opposite), -1);  // one character must match whole
  ASSERT_EQ(scene.SelectedCount(), 1);
  EXPECT_EQ(scene.GetSelected(0), a);
}

}  // namespace

namespace {

TEST_F(TrackerTest, WorldLockPosRoundTripsThroughAMovingObject) {
  ObjRef obj = scene.NewObject(1);
  ASSERT_FALSE(scene.IsCamera(obj));
  // The pose has both a shift and a turn, so a conversion that forgot either one could not bring
  // the point back.
  HexKey k{1, 2, 3, 0.3, -0.7, 0.2, 1, 0};
  scene.SetObjPathKey(obj, 5, &k, kPathSolvedElseSeed);
  int t = scene.CreateTracker(obj.row);
  const double w[3] = {4, -5, 6};
  scene.SetWorldLockPos(t, 5, w);
  double back[3];
  scene.GetWorldLockPos(t, 5, back);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], w[i], 1e-9) << i;
  Vector local;
  scene.Get(DT_VECTOR, &local, sizeof local, A_TRACKER, t, TrkF::LockPos);
  EXPECT_GT(std::fabs(local.x - w[0]) + std::fabs(local.y - w[1]), 1e-3);  // stored in the object's frame
}

// Positions are known at frames 10 and 20 only. The frames between are interpolated, and those
// outside repeat the nearest known one.
TEST_F(TrackerTest, SmoothingFramePositionsFillsAroundSolvedFrames) {
  scene.SetInt(0, A_SHOT, 0, ShotF::Start);
  scene.SetInt(29, A_SHOT, 0, ShotF::Stop);
  int t = scene.CreateTracker(cam.row);
  IndividKey a{2, 1, 2, 3}, b{2, 11, 12, 13};
  scene.Set(DT_INDIVIDKEY, &a, sizeof a, A_TRACKER, t, TrkF::PerFramePos, 10);
  scene.Set(DT_INDIVIDKEY, &b, sizeof b, A_TRACKER, t, TrkF::PerFramePos, 20);
  const IndividKey none{0, 0, 0, 0};  // the list reaches past the last solved frame
  scene.Set(DT_INDIVIDKEY, &none, sizeof none, A_TRACKER, t, TrkF::PerFramePos, 25);
  scene.SmoothTrackerFramePos(t);
  struct Case {
    int frame, state;
    double x;
  };
  // At frame 15, x is 1 + (11 - 1) × 5 / 10 = 6, and at 19 it is 10. Solved frames keep state 2,
  // while filled ones get 1, so the two can still be told apart.
  for (Case c : std::vector<Case>{{0, 1, 1}, {9, 1, 1}, {10, 2, 1}, {15, 1, 6}, {19, 1, 10}, {20, 2, 11}, {25, 1, 11}}) {
    double p[3];
    EXPECT_EQ(scene.GetFramePos3D(t, c.frame, p), c.state) << c.frame;
    EXPECT_NEAR(p[0], c.x, 1e-5) << c.frame;
  }
}

TEST_F(TrackerTest, SelectionFollowsLinksToTheActiveObject) {
  ObjRef other = scene.NewObject(1);
  int a = scene.CreateTracker(cam.row), b = scene.CreateTracker(cam.row);
  int x = scene.CreateTracker(other.row), y = scene.CreateTracker(other.row);
  // The links run in opposite directions, one stored on the camera's tracker and one on the other
  // object's, as both must be followed.
  scene.SetInt(x, A_TRACKER, a, TrkF::Opposite);  // a -> x
  scene.SetAxisLocks(a, 7);
  scene.SetInt(b, A_TRACKER, y, TrkF::Opposite);  // y -> b
  scene.SetAxisLocks(y, 7);
  scene.SetSelected(a, 1);
  scene.SetSelected(b, 1);
  Tab<uint8_t> map;
  EXPECT_EQ(scene.FlagLinkedToSelection(&map), 2);
  // The map has one entry for each tracker row. Rows 2 and 3, the linked partners, are flagged,
  // and the selected rows 0 and 1 are not.
  EXPECT_EQ(std::vector<int>(map.begin(), map.end()), (std::vector<int>{0, 0, 1, 1}));
  // The selection of the other object moves back to the linked trackers.
  scene.DeselectAll();
  scene.SetSelected(x, 1);
  scene.SetSelected(y, 1);
  Tab<int> list;
  list.Add(x);
  list.Add(y);
  scene.GetSelectedList(&list, 1);
  EXPECT_EQ(scene.GetInt(A_TRACKER, x, TrkF::Selected), 0);
  ASSERT_EQ(scene.SelectedCount(), 2);
  EXPECT_EQ(scene.GetSelected(0), a);
  EXPECT_EQ(scene.GetSelected(1), b);
}

}  // namespace

namespace {

TEST_F(TrackerTest, RescalingSeedsDoublesFarVectorsAndNearDistances) {
  // The camera stands at z = 10, away from the origin, so scaling about the camera and scaling
  // about the origin give different results.
  HexKey camKey{0, 0, 10, 0, 0, 0, 1, 0};
  scene.SetObjPathKey(cam, 0, &camKey, kPathSolvedElseSeed);
  int nearT = scene.CreateTracker(cam.row), farT = scene.CreateTracker(cam.row);
  const Vector p{1, 2, 3};
  for (int t : {nearT, farT}) {
    scene.Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::LockPos);
    scene.SetInt(1, A_TRACKER, t, TrkF::IsSeed);
    scene.SetAxisLocks(t, 7);
    scene.SetSelected(t, 1);
  }
  scene.SetInt(1, A_TRACKER, farT, TrkF::FarRequest);
  scene.RepositionSelectedSeeds(0, 0, 2);
  Vector n, f;
  scene.Get(DT_VECTOR, &n, sizeof n, A_TRACKER, nearT, TrkF::LockPos);
  scene.Get(DT_VECTOR, &f, sizeof f, A_TRACKER, farT, TrkF::LockPos);
  EXPECT_NEAR(n.x, 2, 1e-12);
  EXPECT_NEAR(n.y, 4, 1e-12);
  // A near seed is scaled about the camera: 10 + 2 × (3 - 10) = -4. A far one is a direction, so
  // it is simply doubled and the camera's position plays no part: z becomes 6.
  EXPECT_NEAR(n.z, 10 + 2 * (3 - 10), 1e-12);
  EXPECT_NEAR(f.x, 2, 1e-12);
  EXPECT_NEAR(f.z, 6, 1e-12);
}

TEST_F(TrackerTest, ReprojectedSeedsLieOnTheRayThroughTheCamerasLens) {
  // The seed moves onto the ray the tracked position sees through a
  // distorting lens, at its old distance from the camera.
  HexKey camKey{0, 0, 0, 0, 0, 0, 1, 0};
  scene.SetObjPathKey(cam, 0, &camKey, kPathSolvedElseSeed);
  scene.SetDouble(0.15, A_OBJ, cam.row, ObjF::Distortion);
  const int t = scene.CreateTracker(cam.row);
  SetWords(t, TrkF::Enable, {{0, true}});
  const double tracked[2] = {0.4, 0.3};
  scene.SetPos2D(t, 0, 7, tracked[0], tracked[1], true, 0);
  const Vector seed{1, 2, -8};
  scene.Set(DT_VECTOR, &seed, sizeof seed, A_TRACKER, t, TrkF::LockPos);
  scene.SetInt(1, A_TRACKER, t, TrkF::IsSeed);
  scene.SetAxisLocks(t, 7);
  scene.SetSelected(t, 1);
  scene.RepositionSelectedSeeds(0, 1, 1);

  Vector L;
  scene.Get(DT_VECTOR, &L, sizeof L, A_TRACKER, t, TrkF::LockPos);
  OldTransformKey pose;
  scene.GetObjPose(cam, 0, &pose, kPathSolvedElseSeed);
  // The seed is taken back into the camera's frame, first by the inverse rotation and then by the
  // inverse shift, which sits in elements 9 to 11.
  Transform inv;
  XformInvert(&inv, &pose.xform);
  const double w[3] = {L.x, L.y, L.z};
  double c[3];
  XformApplyRot(c, w, &inv);
  for (int i = 0; i < 3; ++i) c[i] += inv.m[9 + i];
  // The distance must still be that of the seed (1, 2, -8), the square root of 69.
  EXPECT_NEAR(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), std::sqrt(1 + 4 + 64), 1e-9);
  double fov = 0;
  scene.GetObjFOV(cam, 0, &fov);
  const double tau = std::tan(fov / 2), aspect = scene.GetDouble(A_SHOT, 0, ShotF::ImageAspect);
  LensParams lens;
  scene.GetObjLens(cam, 0, &lens);
  SolverLensEng eng;
  SolverLensEng::Init(&eng, lens, aspect);
  double seen[2];
  // The camera looks along its -Z, so the depth is -c[2]. Dividing by depth and by the tangent of
  // half the field of view gives the undistorted image position, with y turned over and scaled by
  // the aspect. The lens then bends it to where it is seen, which must be the tracked position.
  eng.Distort(nullptr, c[0] / (tau * -c[2]), -aspect * c[1] / (tau * -c[2]), 1 / tau, seen);
  EXPECT_NEAR(seen[0], tracked[0], 1e-6);
  EXPECT_NEAR(seen[1], tracked[1], 1e-6);
}

// A solved point on the camera's ray through a tracked position projects
// back onto that position through the camera's distorting lens.
TEST_F(TrackerTest, ProjectSolvedGoesThroughTheLens) {
  HexKey camKey{0, 0, 0, 0, 0, 0, 1, 0};
  scene.SetObjPathKey(cam, 0, &camKey, kPathSolvedElseSeed);
  scene.SetDouble(0.15, A_OBJ, cam.row, ObjF::Distortion);
  const int t = scene.CreateTracker(cam.row);
  const double seen[2] = {0.4, 0.3};
  Vector o, d;
  ASSERT_TRUE(CameraRayThrough(&scene, cam, 0, seen[0], seen[1], &o, &d));
  // Any point along the ray would do. This one is 6 times the direction away from the ray's
  // origin.
  scene.SetSolvedPos3D(t, Vector{o.x + 6 * d.x, o.y + 6 * d.y, o.z + 6 * d.z}, 1);
  double u = 7, v = 7;
  ASSERT_EQ(scene.ProjectSolved(t, 0, &u, &v), 1);
  EXPECT_NEAR(u, seen[0], 1e-9);
  EXPECT_NEAR(v, seen[1], 1e-9);
}

TEST_F(TrackerTest, ProjectSolvedOnlyForSolvedTrackers) {
  HexKey camKey{0, 0, 0, 0, 0, 0, 1, 0};
  scene.SetObjPathKey(cam, 0, &camKey, kPathSolvedElseSeed);
  int t = scene.CreateTracker(cam.row);
  double u = 7, v = 7;
  EXPECT_EQ(scene.ProjectSolved(t, 0, &u, &v), 0);
  // Without a solved point the call returns 0 and does not touch its outputs.
  EXPECT_EQ(u, 7);
  double fov = 0;
  scene.GetObjFOV(cam, 0, &fov);
  ASSERT_GT(fov, 0);
  OldTransformKey pose;
  scene.GetObjPose(cam, 0, &pose, kPathSolvedElseSeed);
  // Points on the camera's axis (its local -Z), in front and behind.
  struct Case {
    double depth;
    int front;
  };
  for (Case c : {Case{5, 1}, Case{-5, 0}}) {
    const double* m = pose.xform.m;
    // Elements 6 to 8 hold the camera's Z axis in world terms and 9 to 11 its position. Going
    // against that axis by the depth gives a point in front for 5 and behind for -5.
    Vector x{-c.depth * m[6] + m[9], -c.depth * m[7] + m[10], -c.depth * m[8] + m[11]};
    scene.SetSolvedPos3D(t, x, 1);
    u = v = 7;
    // A point behind the camera also returns 0, but unlike the unsolved case it writes the
    // position. The reset to 7 above makes that visible.
    EXPECT_EQ(scene.ProjectSolved(t, 0, &u, &v), c.front) << c.depth;
    EXPECT_NEAR(u, 0, 1e-12);
    EXPECT_NEAR(v, 0, 1e-12);
  }
}

}  // namespace

namespace {

TEST_F(TrackerTest, DroppingWithoutAMeshHitLeavesTheTracker) {
  int t = scene.CreateTracker(cam.row);
  // The tracker is enabled and has a valid position at the frame, so only the lack of a mesh keeps
  // it from being dropped. It must not be left half changed, as a seed or with locked axes.
  SetWords(t, TrkF::Enable, {{0, true}});
  scene.SetPos2D(t, 0, 7, 0.1, 0.1, true, 0);
  scene.SetSelected(t, 1);
  scene.DropSelectedOntoMeshes(cam.row, 0);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::IsSeed), 0);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::AxisLocks), 0);
}

}  // namespace
