// The Constrained Points View's rows: which trackers are listed and in what
// order, the cell texts in each axis convention, the RMS heading, and the
// context commands with their targets and undo steps.
#include "tools/axisrows.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "tools/axiscmds.h"
#include "tracker/access/trackeraxs.h"
#include "tools/tests/axisfixture.h"

namespace {

// Calls the functions behind the view directly, with no window. Names builds the rows and returns
// their tracker names in order, Cells gives one tracker's texts, and Run carries out a context
// command on a context row, or on -1 when there is none. The tests write trackers through the
// fixture, call one of these, and compare texts, fields, selection and undo name. The seeds member
// receives the show-seeds setting that a command may change.
class AxisRowsTest : public AxisFixture {
 protected:
  std::vector<std::string> Names(int sortMode = 0, int showSeeds = 1) {
    std::vector<int> rows;
    BuildAxisRows(&scene, showSeeds, sortMode, &rows);
    std::vector<std::string> out;
    for (int t : rows) {
      Str n;
      scene.GetString(&n, A_TRACKER, t, TrkF::Name);
      out.push_back(n.Text());
    }
    return out;
  }
  AxisCells Cells(int t) {
    AxisCells c;
    GetAxisCells(&scene, t, &c);
    return c;
  }
  // A second camera whose shot makes a stereo pair with the first.
  int StereoPartner() {
    scene.Begin(QM_BEGIN_TAG);
    const ObjRef right = scene.NewCamera();
    // The new camera's own shot is looked up, while the first camera's shot is taken to be row 0.
    const int rightShot = scene.GetInt(A_OBJ, right.row, ObjF::Shot);
    for (int shot : {0, rightShot}) {
      // Both shots get the same frame range, 0 to 99, before they are marked 1 and 2 as the two
      // sides of the pair.
      scene.SetInt(0, A_SHOT, shot, ShotF::Start);
      scene.SetInt(99, A_SHOT, shot, ShotF::Stop);
    }
    scene.SetInt(1, A_SHOT, 0, ShotF::StereoType);
    scene.SetInt(2, A_SHOT, rightShot, ShotF::StereoType);
    scene.Accept("Test rows");
    return right.row;
  }
  int seeds = 0;
  bool Run(int id, int context) { return RunAxisCommand(&scene, id, context, &seeds); }
};

TEST_F(AxisRowsTest, ListsOnlyConstrainedTrackersInNameOrder) {
  Add({"Tracker10", kAxisLockX});
  Add({"Tracker7", kAxisLockOrigin});
  Add({"Free"});  // no constraint: not listed
  // A sign condition is enough to be listed, even with no axis lock.
  Add({"Corner", 0, {0, 0, 0}, 0, {0, 0, 0}, 0, kSignZPos});
  Add({"Tracker", kAxisLockZ});  // no digits: number 0, empty text
  // Neither locked nor signed, only a seed, so it is the one row that goes when seeds are hidden.
  Add({"Seedy", 0, {1, 2, 3}, 0, {0, 0, 0}, 1});
  Add({"Pegged", kAxisLockPeg});  // a peg alone is no constraint
  EXPECT_EQ(Names(), (std::vector<std::string>{"Tracker", "Corner", "Seedy", "Tracker7", "Tracker10"}))
      << "numbers 0 sort by text before numbered ones, then 7 before 10";
  EXPECT_EQ(Names(0, 0), (std::vector<std::string>{"Tracker", "Corner", "Tracker7", "Tracker10"}))
      << "seeds only while shown";
}

// The sort key and the shown name shorten differently. The key drops "Tracker" wherever it stands,
// so LeftTracker3 sorts by 3 and then "Left3", but the shown name replaces it by # only at the
// start. The number is read up to the first non-digit, 12 from "12b", and stops at LONG_MAX when
// there are too many digits.
TEST_F(AxisRowsTest, NameKeyAndShortName) {
  struct Case {
    const char* name;
    long number;
    const char* text;
    const char* shown;
  } cases[] = {
      {"Tracker7", 7, "7", "#7"},
      {"Tracker12b", 12, "12b", "#12b"},
      {"LeftTracker3", 3, "Left3", "LeftTracker3"},  // only a leading "Tracker" is shortened
      {"Pole", 0, "Pole", "Pole"},
      {"TrackerX", 0, "X", "#X"},
      {"Tracker99999999999999999999999", LONG_MAX, "99999999999999999999999", "#99999999999999999999999"},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a key function that left it unwritten would be
    // noticed.
    long n = -1;
    std::string text;
    AxisNameKey(c.name, &n, &text);
    EXPECT_EQ(n, c.number) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(AxisShortName(c.name), c.shown) << c.name;
  }
  const int t = Add({"Tracker7", kAxisLockX});
  EXPECT_EQ(Cells(t).name, "#7");
}

TEST_F(AxisRowsTest, SortByErrorPutsTheLargestMissFirst) {
  Add({"Tracker1", kAxisLockAll, {0, 0, 0}, 1, {0, 0, 1}});
  Add({"Tracker2", kAxisLockAll, {0, 0, 0}, 1, {0, 0, 5}});
  // Unsolved trackers are sorted by their stored solved position too.
  Add({"Tracker3", kAxisLockX, {0, 0, 0}, 0, {3, 0, 0}});
  // The misses are 5, 3 and 1. In name order the same trackers come out as 1, 2, 3, so the two
  // sorts cannot be confused.
  EXPECT_EQ(Names(1), (std::vector<std::string>{"Tracker2", "Tracker3", "Tracker1"}));
  EXPECT_EQ(Names(0), (std::vector<std::string>{"Tracker1", "Tracker2", "Tracker3"}));
}

TEST_F(AxisRowsTest, SeedShowsPlusAndItsCoordinates) {
  const int plain = Add({"Seed", 0, {1.5, -2, 3}, 0, {0, 0, 0}, 1});
  AxisCells c = Cells(plain);
  EXPECT_EQ(c.axes, "+");
  EXPECT_EQ(c.lockAt[0], "x=1.5");
  EXPECT_EQ(c.lockAt[1], "y=-2");
  EXPECT_EQ(c.lockAt[2], "z=3");
  EXPECT_EQ(c.solved[0], "") << "unsolved: no position";
  EXPECT_EQ(c.error, "");
  // The seed gives all three coordinates, and the signs add their condition only on x and z.
  const int signed_ = Add({"Signed", 0, {1, 2, 3}, 0, {0, 0, 0}, 1, kSignXPos | kSignZNeg});
  c = Cells(signed_);
  EXPECT_EQ(c.lockAt[0], "x=1 (x > 0)");
  EXPECT_EQ(c.lockAt[1], "y=2");
  EXPECT_EQ(c.lockAt[2], "z=3 (z < 0)");
  // The stored position 1, 2, 3 must not appear, since nothing holds the tracker there. The
  // condition keeps its leading space because the coordinate before it is empty.
  const int signOnly = Add({"SignOnly", 0, {1, 2, 3}, 0, {0, 0, 0}, 0, kSignYPos});
  c = Cells(signOnly);
  EXPECT_EQ(c.lockAt[0], "");
  EXPECT_EQ(c.lockAt[1], " (y > 0)") << "no coordinate without a lock or seed";
}

TEST_F(AxisRowsTest, LinksToOtherObjectsAreMarked) {
  // A moving object on the first camera.
  const ObjRef right{StereoPartner()};
  // Checked first, because the "*s" mark below depends on the two shots really forming a pair.
  ASSERT_EQ(scene.GetStereoPartnerObj(ObjRef{cam}).row, right.row);
  const int mover = AddObject("Mover", cam);
  const int inRight = Add({"Tracker20"}, right.row);
  const int inMover = Add({"Tracker30"}, mover);
  const int same = Add({"Tracker40"});
  const int toStereo = Add({"Tracker1", kAxisLockAll});
  Link(toStereo, inRight);
  const int toMover = Add({"Tracker2", kAxisLockX});
  Link(toMover, inMover);
  const int local = Add({"Tracker3", kAxisLockX});
  Link(local, same, 2.5);
  EXPECT_EQ(Cells(toStereo).axes, "XYZ*s");
  EXPECT_EQ(Cells(toMover).axes, "X*m");
  AxisCells c = Cells(local);
  EXPECT_EQ(c.axes, "XD") << "same object: no star; a distance shows D";
  EXPECT_EQ(c.lockedTo, "#40");
  EXPECT_EQ(c.distance, "2.5");
  // Linked as well, but without a distance, so the cell stays empty.
  EXPECT_EQ(Cells(toStereo).distance, "");
}

TEST_F(AxisRowsTest, FarLockIsTakenAtTheSolvedDistance) {
  // For a far tracker the lock is a direction: (0, 0, 1) is stretched to the solved distance of 50
  // and becomes (0, 0, 50), which the solved position meets exactly.
  const int t = Add({"Far", kAxisLockAll, {0, 0, 1}, 1, {0, 0, 50}});
  SetTrackerInt(&scene, t, TrkF::IsFar, 1);
  AxisCells c = Cells(t);
  EXPECT_EQ(c.lockAt[0], "x=0");
  EXPECT_EQ(c.lockAt[1], "y=0");
  EXPECT_EQ(c.lockAt[2], "z=50");
  EXPECT_EQ(c.solved[2], "50.000");
  EXPECT_EQ(c.error, "0.000");
  // Not far, the same lock misses by 49.
  SetTrackerInt(&scene, t, TrkF::IsFar, 0);
  EXPECT_EQ(Cells(t).error, "49.000");
}

// The stored values stay in internal axes and only the texts change. Mode 1 shows internal z as y
// and minus internal y as z, so the solved (1, 2, 3) reads 1, 3, -2 and the lock y=2 reads z=-2.
// Mode 2 exchanges the two without the minus. The miss is 0 throughout, because turning the axes
// moves lock and position alike.
TEST_F(AxisRowsTest, AxisModesExchangeShownAxes) {
  const int t = Add({"Tracker1", kAxisLockY, {0, 2, 0}, 1, {1, 2, 3}});
  struct Case {
    int mode;
    const char* axes;
    int shownLock;
    const char* lock;
    const char* solvedY;
    const char* solvedZ;
  } cases[] = {
      {0, "Y", 1, "y=2", "2.000", "3.000"},
      {1, "Z", 2, "z=-2", "3.000", "-2.000"},
      {2, "Z", 2, "z=2", "3.000", "2.000"},
      {7, "Y", 1, "y=2", "2.000", "3.000"},  // an unknown mode shows internal axes
  };
  for (const Case& k : cases) {
    SetAxisMode(k.mode);
    AxisCells c = Cells(t);
    EXPECT_EQ(c.axes, k.axes) << "mode " << k.mode;
    EXPECT_EQ(c.lockAt[k.shownLock], k.lock) << "mode " << k.mode;
    EXPECT_EQ(c.solved[1], k.solvedY) << "mode " << k.mode;
    EXPECT_EQ(c.solved[2], k.solvedZ) << "mode " << k.mode;
    EXPECT_EQ(c.error, "0.000") << "mode " << k.mode;
  }
}

// A condition moves with its axis and reverses where that axis is shown negated. In mode 1
// internal y > 0 becomes shown z < 0, while a condition on internal z goes to y unreversed and x
// is untouched.
TEST_F(AxisRowsTest, SignBitsFollowTheShownAxes) {
  struct Case {
    int mode, in, out;
  } cases[] = {
      {0, kSignYPos | kSignZNeg, kSignYPos | kSignZNeg},
      {1, kSignYPos, kSignZNeg},  // y = -Z
      {1, kSignYNeg, kSignZPos},
      {1, kSignZPos | kSignXNeg, kSignYPos | kSignXNeg},
      {1, kSignZNeg, kSignYNeg},
      {2, kSignYPos | kSignZNeg, kSignZPos | kSignYNeg},
  };
  for (const Case& c : cases) EXPECT_EQ(AxisDisplaySigns(c.mode, c.in), c.out) << c.mode << " " << c.in;
  // Only the axis bits move. The origin and peg bits belong to no single axis and pass through.
  EXPECT_EQ(AxisDisplayLocks(1, kAxisLockY | kAxisLockOrigin | kAxisLockPeg), kAxisLockZ | kAxisLockOrigin | kAxisLockPeg);
  // A link's sign conditions are on the differences.
  const int a = Add({"Tracker1", kAxisLockX, {0, 0, 0}, 0, {0, 0, 0}, 0, kSignXNeg | kSignZPos});
  const int b = Add({"Tracker2"});
  Link(a, b);
  // Once a tracker is linked, its conditions are written after the target's name and not beside
  // the coordinates.
  EXPECT_EQ(Cells(a).lockedTo, "#2, dx < 0, dz > 0");
}

TEST_F(AxisRowsTest, RmsHeadingCountsLockedMissesAndDistances) {
  Add({"Tracker1", kAxisLockAll, {0, 0, 0}, 1, {3, 0, 0}});
  // Locked at the origin, so the stored 9 is ignored and x misses by 4. The 7s on the unlocked
  // axes do not count.
  Add({"Tracker2", kAxisLockX | kAxisLockOrigin, {9, 9, 9}, 1, {4, 7, 7}});  // origin: x measured at 0
  double rms = 0;
  ASSERT_TRUE(AxisRms(&scene, &rms));
  // The squares 9 and 16 are averaged over two trackers, not over the locked axes, which gives
  // about 3.54.
  EXPECT_NEAR(rms, std::sqrt((9.0 + 16.0) / 2), 1e-12);
  // A pegged tracker's miss is left out of the mean altogether.
  Add({"Tracker3", kAxisLockAll | kAxisLockPeg, {0, 0, 0}, 1, {100, 0, 0}});
  ASSERT_TRUE(AxisRms(&scene, &rms));
  EXPECT_NEAR(rms, std::sqrt((9.0 + 16.0) / 2), 1e-12);
  // A distance term counts on its own: 5 apart, asked for 3.
  const int a = Add({"Tracker4", 0, {0, 0, 0}, 1, {0, 0, 0}});
  const int b = Add({"Tracker5", 0, {0, 0, 0}, 1, {0, 3, 4}});
  // The trackers are 5 apart where 3 is asked, so the miss is 2. Its square, 4, joins the sum as a
  // third term: 29 / 3, with a root of about 3.11.
  Link(a, b, 3);
  ASSERT_TRUE(AxisRms(&scene, &rms));
  EXPECT_NEAR(rms, std::sqrt((9.0 + 16.0 + 4.0) / 3), 1e-12);
  EXPECT_EQ(Cells(a).error, "2.000");
  EXPECT_EQ(Cells(a).counts, 0) << "no locked axis: not a row of the heading";
}

TEST_F(AxisRowsTest, RmsWithNothingCountedIsNone) {
  Add({"Tracker1", kAxisLockAll, {0, 0, 0}, 0, {3, 0, 0}});  // not solved
  // Starts at -1 to show that the result is set to 0 even when the function returns false.
  double rms = -1;
  EXPECT_FALSE(AxisRms(&scene, &rms));
  EXPECT_EQ(rms, 0);
}

TEST_F(AxisRowsTest, SeedStatusOnAnUnselectedRowActsOnItAlone) {
  const int a = Add({"Tracker1", kAxisLockX});
  const int b = Add({"Tracker2", kAxisLockX});
  const int c = Add({"Tracker3", kAxisLockX});
  Select({a, c});
  // The context row is outside the selection, so it replaces the selection before the command
  // acts, and a and c stay as they were.
  ASSERT_TRUE(Run(IDM_AXC_SEED_STATUS, b));
  EXPECT_EQ(Selected(), (std::vector<int>{b}));
  EXPECT_EQ(scene.GetInt(A_TRACKER, b, TrkF::IsSeed), 1);
  EXPECT_EQ(scene.GetInt(A_TRACKER, a, TrkF::IsSeed), 0);
  EXPECT_EQ(LastStep(), "Change seed status");
  // On a selected row it toggles the whole selection: one is a seed, so
  // all become non-seeds.
  Select({a, b});
  // Only b is a seed at this point. One seed among the targets is enough to switch all of them
  // off, so a is not turned on.
  ASSERT_TRUE(Run(IDM_AXC_SEED_STATUS, a));
  EXPECT_EQ(Selected(), (std::vector<int>{a, b}));
  EXPECT_EQ(scene.GetInt(A_TRACKER, b, TrkF::IsSeed), 0);
}

TEST_F(AxisRowsTest, ShortcutWithoutContextRowOnlyClearsTheSelection) {
  const int a = Add({"Tracker1", kAxisLockAll, {1, 2, 3}, 1, {4, 5, 6}});
  const int ids[] = {IDM_AXC_CLEAR_LOCKS, IDM_AXC_CLEAR_SEED_TOO, IDM_AXC_UNSOLVE, IDM_AXC_PEG_STATUS, IDM_AXC_ZWT_STATUS};
  for (int id : ids) {
    // Selected anew for each command, because the one before cleared it. The step this records
    // also keeps an earlier "Clear selection" from satisfying the check.
    Select({a});
    ASSERT_TRUE(Run(id, -1));
    EXPECT_EQ(LastStep(), "Clear selection") << id;
    EXPECT_TRUE(Selected().empty()) << id;
    EXPECT_EQ(scene.GetInt(A_TRACKER, a, TrkF::AxisLocks), kAxisLockAll) << id;
    EXPECT_EQ(scene.GetInt(A_TRACKER, a, TrkF::SolveState), 1) << id;
  }
}

// Unlike the commands in the test above, this one falls back on the selection when there is no
// context row.
TEST_F(AxisRowsTest, LockAtSolvedByShortcutActsOnTheSelection) {
  const int a = Add({"Tracker1", kAxisLockOrigin | kAxisLockPeg, {0, 0, 0}, 1, {4, 5, 6}});
  const int b = Add({"Tracker2", 0, {0, 0, 0}, 0, {0, 0, 0}});  // unsolved: skipped, deselected
  Select({a, b});
  ASSERT_TRUE(Run(IDM_AXC_LOCK_AT_SOLVED, -1));
  EXPECT_EQ(LastStep(), "Lock selected at solved");
  // The origin lock gives way to locks on all three axes at the solved position, while the peg is
  // kept.
  EXPECT_EQ(scene.GetInt(A_TRACKER, a, TrkF::AxisLocks), kAxisLockAll | kAxisLockPeg);
  Vector l{};
  scene.Get(DT_VECTOR, &l, sizeof l, A_TRACKER, a, TrkF::LockPos);
  EXPECT_EQ(l.x, 4);
  EXPECT_EQ(l.z, 6);
  EXPECT_EQ(Selected(), (std::vector<int>{a}));
  EXPECT_EQ(scene.GetInt(A_TRACKER, b, TrkF::AxisLocks), 0);
}

TEST_F(AxisRowsTest, ClearCommandsAndTheirSteps) {
  struct Case {
    int id;
    const char* step;
    // A link of 1 means the target is kept and -1 that it is removed. The target's row differs
    // from case to case, so the table cannot name it.
    int locks, seed, link, polarity;
    double dist;
  } cases[] = {
      {IDM_AXC_CLEAR_LOCKS, "Clear axis locks", kAxisLockPeg, 1, 1, kSignXPos, 2},
      {IDM_AXC_CLEAR_TARGET, "Clear target", kAxisLockAll | kAxisLockPeg, 1, -1, kSignXPos, 2},
      {IDM_AXC_CLEAR_EXCEPT_SEED, "Clear except seed", kAxisLockPeg, 1, -1, 0, 0},
      {IDM_AXC_CLEAR_SEED_TOO, "Clear including seed", 0, 0, -1, 0, 0},
  };
  for (const Case& c : cases) {
    // Each case gets new trackers, so no command starts from what an earlier one cleared.
    const int target = Add({"Target"});
    const int t = Add({"Tracker1", kAxisLockAll | kAxisLockPeg, {1, 1, 1}, 0, {0, 0, 0}, 1, kSignXPos});
    Link(t, target, 2);
    ASSERT_TRUE(Run(c.id, t));
    EXPECT_EQ(LastStep(), c.step);
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::AxisLocks), c.locks) << c.step;
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::IsSeed), c.seed) << c.step;
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Opposite), c.link < 0 ? -1 : target) << c.step;
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Polarity), c.polarity) << c.step;
    EXPECT_EQ(scene.GetDouble(A_TRACKER, t, TrkF::Dist), c.dist) << c.step;
  }
}

TEST_F(AxisRowsTest, SetDistanceNeedsBothSolvedAndADistance) {
  const int p = Add({"Tracker1", 0, {0, 0, 0}, 1, {0, 3, 4}});
  const int a = Add({"Tracker2", 0, {0, 0, 0}, 1, {0, 0, 0}});
  // Solved and linked like the one before it, but with a distance of 0, which counts as having no
  // distance constraint.
  const int zero = Add({"Tracker3", 0, {0, 0, 0}, 1, {0, 0, 0}});
  Link(a, p, 1);
  Link(zero, p);
  Select({a, zero});
  ASSERT_TRUE(Run(IDM_AXC_SET_DISTANCE, a));
  // From (0, 0, 0) to (0, 3, 4) is 5, which replaces the 1 that was asked for.
  EXPECT_DOUBLE_EQ(scene.GetDouble(A_TRACKER, a, TrkF::Dist), 5);
  EXPECT_EQ(scene.GetDouble(A_TRACKER, zero, TrkF::Dist), 0) << "no distance constraint: skipped";
  // Unselected context row: only the targets that met the condition stay
  // selected.
  Select({a});
  // The unselected row becomes the only target, fails the condition and is dropped, so nothing
  // stays selected.
  ASSERT_TRUE(Run(IDM_AXC_SET_DISTANCE, zero));
  EXPECT_TRUE(Selected().empty());
}

TEST_F(AxisRowsTest, FarStatusUnsolvesAndUpdateAllLockedSelects) {
  const int a = Add({"Tracker1", kAxisLockX, {0, 0, 0}, 1, {7, 8, 9}});
  const int b = Add({"Tracker2", kAxisLockAll, {0, 0, 0}, 0, {0, 0, 0}});
  ASSERT_TRUE(Run(IDM_AXC_FAR_STATUS, a));
  EXPECT_EQ(scene.GetInt(A_TRACKER, a, TrkF::FarRequest), 1);
  EXPECT_EQ(scene.GetInt(A_TRACKER, a, TrkF::SolveState), 0);
  EXPECT_EQ(LastStep(), "Change far status");
  scene.Begin(QM_BEGIN_TAG);
  // The far command left the tracker unsolved, and the update skips unsolved trackers, so it is
  // given its position again first.
  scene.SetSolvedPos3D(a, Vector{7, 8, 9}, 1);
  scene.Accept("Test rows");
  ASSERT_TRUE(Run(IDM_AXC_UPDATE_LOCKED, -1));
  EXPECT_EQ(LastStep(), "Update all locked");
  EXPECT_EQ(Selected(), (std::vector<int>{a})) << "unsolved " << b << " is left out";
  Vector l{};
  scene.Get(DT_VECTOR, &l, sizeof l, A_TRACKER, a, TrkF::LockPos);
  // Only x is locked, yet y is written too: the update stores the whole solved position.
  EXPECT_EQ(l.y, 8);
}

TEST_F(AxisRowsTest, DoneTrackersAreLeftAlone) {
  const int a = Add({"Tracker1", kAxisLockAll});
  SetTrackerInt(&scene, a, TrkF::IsDone, 1);
  ASSERT_TRUE(Run(IDM_AXC_CLEAR_LOCKS, a));
  EXPECT_EQ(scene.GetInt(A_TRACKER, a, TrkF::AxisLocks), kAxisLockAll);
  ASSERT_TRUE(Run(IDM_AXC_CLEAR_ALL, -1));
  EXPECT_EQ(scene.GetInt(A_TRACKER, a, TrkF::AxisLocks), kAxisLockAll);
  // The step is recorded even though the only tracker was skipped.
  EXPECT_EQ(LastStep(), "Clear ALL constraints");
  // Selecting is no change of the tracker: a done seed is selected.
  SetTrackerInt(&scene, a, TrkF::IsSeed, 1);
  // Cleared so that the 1 found below must have been written by the command.
  seeds = 0;
  ASSERT_TRUE(Run(IDM_AXC_SELECT_SEEDS, -1));
  EXPECT_EQ(Selected(), (std::vector<int>{a}));
  EXPECT_EQ(seeds, 1) << "and the seeds are shown";
  EXPECT_EQ(LastStep(), "Select all seeds");
}

TEST_F(AxisRowsTest, DamagedLinkRowsCountAsNoLink) {
  const int a = Add({"Tracker1", kAxisLockX, {0, 0, 0}, 1, {2, 0, 0}});
  // Row 999 lies beyond the trackers this scene has.
  SetTrackerInt(&scene, a, TrkF::Opposite, 999);
  AxisCells c = Cells(a);
  EXPECT_EQ(c.linked, 0);
  // The tracker's own x lock still counts: 2 against 0.
  EXPECT_EQ(c.error, "2.000");
}

}  // namespace

namespace {

int gZwtUpdates = 0;
// The value of the scene's switch at the last update, which can be seen only from inside the hook
// because the command puts it back.
int gZwtSwitchSeen = 0;
// Stands in for the real position update. It receives no test object, so it reports through the
// two globals above.
void CountZwtUpdate(QilI* s, int) {
  ++gZwtUpdates;
  gZwtSwitchSeen = s->zwtUpdateSwitch;
}

TEST_F(AxisRowsTest, ZwtStatusComputesTheNewPositionEvenWithTheSwitchOff) {
  // The hooks are global to the program, so the old set is kept and put back at the end for the
  // tests that follow.
  const TrackerSearchHooks saved = TheTrackerSearch;
  TheTrackerSearch.updateZWT = CountZwtUpdate;
  gZwtUpdates = 0;
  const int a = Add({"Tracker1", kAxisLockX});
  const int b = Add({"Tracker2", kAxisLockX});
  SetTrackerInt(&scene, b, TrkF::ZeroWeighted, 1);
  scene.zwtUpdateSwitch = 0;
  Select({a, b});
  ASSERT_TRUE(Run(IDM_AXC_ZWT_STATUS, a));
  EXPECT_EQ(LastStep(), "Change ZWT status");
  // As with seed status, one target that has the state switches it off for all.
  EXPECT_EQ(scene.GetInt(A_TRACKER, a, TrkF::ZeroWeighted), 0) << "one was a ZWT: all go off";
  EXPECT_EQ(scene.GetInt(A_TRACKER, b, TrkF::ZeroWeighted), 0);
  EXPECT_EQ(gZwtUpdates, 0) << "switching off computes nothing";
  // Both are off now, so the same command switches both on and the hook runs once for each.
  ASSERT_TRUE(Run(IDM_AXC_ZWT_STATUS, a));
  EXPECT_EQ(scene.GetInt(A_TRACKER, a, TrkF::ZeroWeighted), 1);
  EXPECT_EQ(scene.GetInt(A_TRACKER, b, TrkF::ZeroWeighted), 1);
  EXPECT_EQ(gZwtUpdates, 2);
  EXPECT_EQ(gZwtSwitchSeen, 1) << "raised by one around the update";
  EXPECT_EQ(scene.zwtUpdateSwitch, 0) << "and put back";
  EXPECT_EQ(Cells(a).name, "#1 (ZWT)");
  EXPECT_EQ(Cells(a).shade, 1) << "selected wins over ZWT";
  // An empty list deselects everything, which lets the ZWT shade show.
  Select({});
  EXPECT_EQ(Cells(a).shade, 2);
  TheTrackerSearch = saved;
}

}  // namespace

namespace {

TEST_F(AxisRowsTest, FarStatusCarriesToTheStereoOpposite) {
  const int right = StereoPartner();
  // Owned by the second camera, so the link below runs between the two sides of the stereo pair.
  const int other = Add({"Tracker9", 0, {0, 0, 0}, 1, {1, 2, 3}}, right);
  const int t = Add({"Tracker1", kAxisLockAll, {0, 0, 0}, 1, {1, 2, 3}});
  Link(t, other);
  // Confirms that the scene takes the linked tracker as the opposite, which is what the command
  // follows to reach it.
  ASSERT_EQ(scene.GetOpposite(t), other);
  ASSERT_TRUE(Run(IDM_AXC_FAR_STATUS, t));
  EXPECT_EQ(scene.GetInt(A_TRACKER, other, TrkF::FarRequest), 1);
  EXPECT_EQ(scene.GetInt(A_TRACKER, other, TrkF::SolveState), 0);
  // The new state is taken from the context tracker and given to both, so the second run clears
  // the pair together.
  ASSERT_TRUE(Run(IDM_AXC_FAR_STATUS, t));  // t is far now: both go back
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::FarRequest), 0);
  EXPECT_EQ(scene.GetInt(A_TRACKER, other, TrkF::FarRequest), 0);
}

}  // namespace
