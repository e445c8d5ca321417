// Cutting a tracker at a frame and linking trackers: targets, distances,
// cross-object locks and stereo opposites with their names.
#include <gtest/gtest.h>

#include <climits>

#include "tracker/tests/opsscene.h"
#include "tracker/trackerops.h"

namespace {

// The tests drive SplitAt and LinkStereoPair on a real scene and read the results back through
// tracker fields. LinkStereoPair takes the tracker to change from the selection and only the
// target as an argument, so each link test sets the selection first.
class SplitLink : public OpsScene {
 protected:
  // Counts over frames 0 to 99, so a track placed outside that range would not be seen.
  int ValidCount(int t) {
    int n = 0;
    for (int f = 0; f <= 99; ++f) n += (scene.GetPos2D(t, f, nullptr, nullptr) & kTrkValid) != 0;
    return n;
  }
  bool Valid(int t, int f) { return (scene.GetPos2D(t, f, nullptr, nullptr) & kTrkValid) != 0; }
  std::string Name(int t) {
    Str s;
    scene.GetString(&s, A_TRACKER, t, TrkF::Name);
    return s.Text();
  }
  // A second camera on its own shot, the two shots a stereo pair of the
  // same range with the dominance value given.
  ObjRef StereoPartner(int dominance) {
    // The new camera's shot is the right eye (type 2) and shot 0 the left (type 1). Both get
    // identical ranges and dominance, so only the dominance value varies between tests.
    ObjRef right = scene.NewCamera();
    const int rs = scene.GetInt(A_OBJ, right.row, ObjF::Shot);
    scene.SetInt(1, A_SHOT, 0, ShotF::StereoType);
    scene.SetInt(2, A_SHOT, rs, ShotF::StereoType);
    for (int s : {0, rs}) {
      scene.SetInt(100, A_SHOT, s, ShotF::FrameCount);
      scene.SetInt(0, A_SHOT, s, ShotF::Start);
      scene.SetInt(99, A_SHOT, s, ShotF::Stop);
      scene.SetInt(dominance, A_SHOT, s, ShotF::Dominance);
    }
    return right;
  }
  void SelectOnly(int t) {
    for (int r = 0; r < scene.TrackerCount(); ++r) scene.SetSelected(r, r == t);
  }
};

// All 21 frames, 20 to 40 inclusive, go to the new tracker, and the old row remains with no valid
// frame.
TEST_F(SplitLink, SplittingAForwardTrackerAtItsFirstFrameMovesTheWholeTrack) {
  int t = Tracked(20, 40);
  int n = scene.SplitAt(t, 20);
  EXPECT_EQ(ValidCount(t), 0);
  EXPECT_EQ(ValidCount(n), 21);
  EXPECT_GE(scene.FindKey(n, 20), 0);
  EXPECT_EQ(Name(n), "Tracker1split");
}

struct SplitCase {
  int direction, frame;
  int keptFirst, keptLast;  // what the cut tracker keeps
  int newFirst, newLast;    // what the new one holds
  // Frame at which the new tracker must have a key: its first in tracking order, so 30 going
  // forward, but 29 going backward, where it holds 20 to 29.
  int keyAt;
};

TEST_F(SplitLink, EachHalfKeepsItsSideOfTheCutInTrackingOrder) {
  const SplitCase cases[] = {
      {0, 30, 20, 29, 30, 40, 30},
      {1, 30, 30, 40, 20, 29, 29},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.direction);
    int t = Tracked(20, 40, c.direction);
    int n = scene.SplitAt(t, c.frame);
    // Runs two frames past each end of the 20 to 40 track, so a stray valid frame outside either
    // half is caught too.
    for (int f = 18; f <= 42; ++f) {
      EXPECT_EQ(Valid(t, f), f >= c.keptFirst && f <= c.keptLast) << f;
      EXPECT_EQ(Valid(n, f), f >= c.newFirst && f <= c.newLast) << f;
    }
    EXPECT_GE(scene.FindKey(n, c.keyAt), 0);
    EXPECT_EQ(scene.KeyCount(t), 0);
  }
}

TEST_F(SplitLink, OnlyASolvedTrackerIsReestimatedAndItsZWTFlagComesBack) {
  // Static so that the captureless hook below can count in it; it is zeroed because a static
  // outlives one run of the test.
  static int updates;
  updates = 0;
  TheTrackerSearch.updateZWT = [](QilI* q, int t) {
    ++updates;
    EXPECT_EQ(q->GetInt(A_TRACKER, t, TrkF::ZeroWeighted), 1);
  };
  int t = Tracked(20, 40);
  scene.SetSolvedPos3D(t, Vector{1, 2, 3}, 2);
  int n = scene.SplitAt(t, 30);
  EXPECT_EQ(updates, 0);
  EXPECT_EQ(Int(n, TrkF::SolveState), 2);  // as the clone copied it
  // With solve state 1 instead of 2, a single split raises the count from 0 to 2. The hook sees
  // the zero-weighted flag set during each call, and both trackers have it clear afterwards.
  scene.SetSolvedPos3D(t, Vector{1, 2, 3}, 1);
  n = scene.SplitAt(t, 25);
  EXPECT_EQ(updates, 2);
  EXPECT_EQ(Int(t, TrkF::ZeroWeighted), 0);
  EXPECT_EQ(Int(n, TrkF::ZeroWeighted), 0);
}

TEST_F(SplitLink, LinksOnOneObjectSetTheTargetAndWithShiftTheDistance) {
  int a = Tracked(0, 5), x = Tracked(0, 5);
  scene.SetSolvedPos3D(a, Vector{0, 0, 0}, 1);
  Vector lock{3, 4, 0};
  scene.Set(DT_VECTOR, &lock, sizeof lock, A_TRACKER, x, TrkF::LockPos);  // unsolved: its lock
  scene.SetDouble(9, A_TRACKER, a, TrkF::Dist);
  SelectOnly(a);
  scene.LinkStereoPair(x, 0);
  EXPECT_EQ(Int(a, TrkF::Opposite), x);
  EXPECT_EQ(scene.GetDouble(A_TRACKER, a, TrkF::Dist), 9);
  // The flag 4 also stores the distance between the two positions: from (0,0,0) to (3,4,0) is
  // sqrt(9 + 16) = 5. The plain link above left the 9 alone.
  scene.LinkStereoPair(x, 4);
  EXPECT_EQ(scene.GetDouble(A_TRACKER, a, TrkF::Dist), 5);
  // A target of -1 removes the link.
  scene.LinkStereoPair(-1, 0);
  EXPECT_EQ(Int(a, TrkF::Opposite), -1);
  // Not exactly one selected, or the target itself: nothing.
  scene.LinkStereoPair(a, 0);
  EXPECT_EQ(Int(a, TrkF::Opposite), -1);
  scene.SetSelected(x, 1);
  scene.LinkStereoPair(x, 0);
  EXPECT_EQ(Int(a, TrkF::Opposite), -1);
}

TEST_F(SplitLink, ALinkToAnotherObjectLocksAllAxes) {
  ObjRef other = scene.NewCamera();
  int a = Tracked(0, 5);
  int x = scene.CreateTracker(other.row);
  scene.SetInt(0x18, A_TRACKER, a, TrkF::AxisLocks);
  scene.SetDouble(2, A_TRACKER, a, TrkF::Dist);
  SelectOnly(a);
  scene.LinkStereoPair(x, 0);
  EXPECT_EQ(Int(a, TrkF::Opposite), x);
  // 0x18 becomes 0x17: the three low axis bits are set, 0x08 is cleared and the unrelated 0x10
  // survives. The old distance of 2 is reset to 0 as well.
  EXPECT_EQ(Int(a, TrkF::AxisLocks), 0x17);
  EXPECT_EQ(scene.GetDouble(A_TRACKER, a, TrkF::Dist), 0);
}

// Two automatic names are replaced by a shared new number, one custom name is given to both
// trackers, and two custom names each stay; L or R is then appended. Dominance 1 makes the left
// tracker hold the link, 0 and 2 the right one.
struct PairCase {
  int dominance;
  const char* aName;  // A is on the left camera
  const char* xName;
  const char* left;
  const char* right;
  bool leftLinks;  // the left tracker is the non-dominant one
};

TEST_F(SplitLink, AcrossTheStereoPairTheTrackersBecomeOpposites) {
  const PairCase cases[] = {
      {1, "Tracker3", "Tracker4", "Tracker13L", "Tracker13R", true},
      {0, "Tracker3", "Tracker4", "Tracker13L", "Tracker13R", false},
      {2, "Corner", "Tracker4", "CornerL", "CornerR", false},
      {1, "Tracker3", "Post", "PostL", "PostR", true},
      {1, "Roof", "Post", "RoofL", "PostR", true},
  };
  ObjRef rightCam = StereoPartner(0);
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.dominance);
    // Relies on the partner camera's shot being row 1.
    for (int s : {0, 1}) scene.SetInt(c.dominance, A_SHOT, s, ShotF::Dominance);
    int a = Tracked(0, 5);
    int x = scene.CreateTracker(rightCam.row);
    scene.SyncCache();
    int filler = scene.CreateTracker(cam.row);
    // Makes 12 the highest automatic number in the scene, so the pair must become 13, not 5.
    scene.SetName(filler, "Tracker12");
    scene.SetName(a, c.aName);
    scene.SetName(x, c.xName);
    scene.SetInt(1, A_TRACKER, x, TrkF::ZeroWeighted);
    scene.SetInt(1, A_TRACKER, a, TrkF::FarRequest);
    SelectOnly(a);
    scene.LinkStereoPair(x, 0);
    EXPECT_EQ(Name(a), c.left);
    EXPECT_EQ(Name(x), c.right);
    const int secondary = c.leftLinks ? a : x, dominant = c.leftLinks ? x : a;
    EXPECT_EQ(Int(secondary, TrkF::Opposite), dominant);
    EXPECT_EQ(Int(dominant, TrkF::Opposite), -1);
    EXPECT_EQ(Int(secondary, TrkF::AxisLocks) & 0x0F, 7);
    // The flag was set only on x, so linking has carried it over to a.
    EXPECT_EQ(Int(a, TrkF::ZeroWeighted), 1);
    EXPECT_EQ(Int(a, TrkF::FarRequest), 0);  // only one wanted far
    // Later cases must not see this case's names.
    for (int t : {a, x, filler}) scene.SetName(t, "done");
  }
}

// Digits may be followed by other text, and the prefix is case-sensitive. INT_MAX itself is
// refused while INT_MAX - 1 is read, so adding one to a number that was read still fits an int.
struct NumberCase {
  const char* name;
  bool read;
  int value;
};

TEST_F(SplitLink, AutomaticNumbersAreReadWithOverflowChecks) {
  const NumberCase cases[] = {
      {"Tracker12", true, 12},         {"Tracker12L", true, 12},
      {"Tracker", false, 0},           {"Trackerx", false, 0},
      {"Tracker-3", true, -3},         {"Tracker 7", true, 7},
      {"Tracker2147483646", true, INT_MAX - 1},
      {"Tracker2147483647", false, 0}, {"Tracker99999999999999999999", false, 0},
      {"tracker5", false, 0},
  };
  for (const NumberCase& c : cases) {
    int n = -99;
    EXPECT_EQ(ReadAutoTrackerNumber(c.name, &n), c.read) << c.name;
    if (c.read) { EXPECT_EQ(n, c.value) << c.name; }
  }
}

// The oversized number is not read and so does not count as the highest; 5 does, and the pair
// becomes 6.
TEST_F(SplitLink, AHugeAutomaticNumberDoesNotWrapTheNewName) {
  ObjRef rightCam = StereoPartner(1);
  int a = Tracked(0, 5);
  int x = scene.CreateTracker(rightCam.row);
  scene.SyncCache();
  scene.SetName(a, "Tracker5");
  scene.SetName(x, "Tracker99999999999");
  SelectOnly(a);
  scene.LinkStereoPair(x, 0);
  EXPECT_EQ(Name(a), "Tracker6L");
  EXPECT_EQ(Name(x), "Tracker6R");
}

}  // namespace
