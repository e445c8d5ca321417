// The phase graph over a real scene: edits of inputs, root and selection,
// the walks (also over graphs whose inputs loop, as files can bring), runs
// on demand, the stored channels laid over the input, the columns dropped
// with a deleted shot or tracker, the results copied into the scene, and
// the object transforms. The kinds are the tests' own, built on BasePhase.
#include "phase/phasegraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "phase/interface/applytransform.h"
#include "phase/basephase.h"
#include "phase/leafphase.h"
#include "platform/dlghook.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/types/uid.h"
#include "solver/tests/crankscene.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// A kFailing phase differs from a kPlain one just in its title and in Compute, which returns 0 for
// it, so a test can place a failure at a chosen spot in the graph.
constexpr int kPlain = 1, kFailing = 2;

// Computes nothing; counts its computes by name in the solver output.
class PlainKind : public BasePhase {
 public:
  PlainKind(QilScene* s, int r, int kind) : BasePhase(s, r), kind(kind) {}
  void GetTitle(Str* out) override { out->Set(kind == kPlain ? "Plain" : "Failing"); }
  int GetKind() override { return kind; }
  void GetDescription(Str* out) override { out->Set("test kind"); }
  // The comparison is the result: 1 for kPlain lets the run go on, 0 for kFailing makes Run report
  // failure to whoever asked for the phase.
  int Compute() override { return kind == kPlain; }
  int kind;
};
// Plain functions, since SetPhaseMakerForTest takes a function. The object is made with new and
// the caller owns it; the tests hold it in a unique_ptr.
Phase* MakePlain(QilScene* s, int r) { return new PlainKind(s, r, kPlain); }
Phase* MakeFailing(QilScene* s, int r) { return new PlainKind(s, r, kFailing); }

class PhaseGraphTest : public ::testing::Test {
 protected:
  // The makers are registered before a test adds phases of these kinds. The shot range of 0 to 9
  // gives the ten frames that the tests' loops over f < 10 and the trackers' ranges rely on.
  void SetUp() override {
    SetPhaseMakerForTest(kPlain, MakePlain);
    SetPhaseMakerForTest(kFailing, MakeFailing);
    s.SetShotRange(0, 9);
  }
  // Both kinds are handed back with null, so MakePlain and MakeFailing do not stay registered
  // after the test that needed them.
  void TearDown() override {
    SetPhaseMakerForTest(kPlain, nullptr);
    SetPhaseMakerForTest(kFailing, nullptr);
  }
  QilI& q() { return s.scene; }
  // Returns the row, which holds just until a phase before it is deleted: rows then move down,
  // while the unique id stays with the phase.
  int Add(const char* name, int kind = kPlain) {
    const int r = NewPhase(&q(), kind);
    SetPhaseName(&q(), r, name);
    return r;
  }
  int64_t Id(int row) { return GetPhaseUniqueID(&q(), row); }
  // An input stores the feeder's unique id, not its row. That is why the tests read connections
  // back through GetInputRow, which turns the id into the row of the moment.
  void Feed(int consumer, int j, int feeder) { ConnectPhaseInput(&q(), consumer, j, Id(feeder)); }
  // Builds a new object for each call, so whatever one run leaves for the next, such as
  // HasBeenRun, has to be in the scene and not in the object.
  bool Run(int row) {
    std::unique_ptr<Phase> p(GetPhaseObject(&q(), row));
    return p->Run() != 0;
  }
  // Gives the names of the phases that were worked on, in run order, from the lines the scene
  // printed. The prefix is 11 characters long, so "Working on B" yields "B"; rfind with position 0
  // matches only at the start of a line.
  std::vector<std::string> Working() {
    std::vector<std::string> out;
    for (const std::string& l : s.lines)
      if (l.rfind("Working on ", 0) == 0) out.push_back(l.substr(11));
    return out;
  }
  // The tracker gets a unique id of its own because a phase notes that id beside the values it
  // stores for a tracker, and the tests on guards and forgetting depend on it.
  int Tracker() {
    const int t = s.AddTracker(s.cam, 0, 9);
    const int64_t id = CurrentTimeStamp();
    q().Set(DT_LONG, &id, sizeof id, A_TRACKER, t, TrkF::UniqueId);
    return t;
  }
  // A weight channel with one key at frame 0.
  void Weight(int t, double w) {
    const GenKey def{1, 0, 0, 0, 0};
    q().NewList(DT_GENKEY, &def, sizeof def, A_TRACKER, t, TrkF::Weight);
    q().SetWeightKey(t, 0, w);
  }
  CrankScene s;
};

// Row 0 feeds both inputs of row 1. After the delete the two input slots are still there but read
// -1, unlike DisconnectPhaseInput, which takes the slot away. Losing a feeder also makes b's
// result stale, so its run flag must drop.
TEST_F(PhaseGraphTest, DeletingAFeederOfTwoInputsUnconnectsBothAndClearsRootAndSelection) {
  const int a = Add("A"), b = Add("B");
  Feed(b, 0, a);
  Feed(b, 1, a);
  SetPhaseHasBeenRun(&q(), b, true);
  SetRootPhase(&q(), a);
  SetPhaseSelected(&q(), a, true);
  SetPhaseSelected(&q(), b, true);
  DeletePhase(&q(), a);
  const int nb = 0;  // b moved down one
  ASSERT_EQ(q().GetCount(A_PHASE), 1);
  EXPECT_EQ(q().GetSafeCount(A_PHASE, nb, PhzF::Inputs), 2);
  EXPECT_EQ(GetInputRow(&q(), nb, 0), -1);
  EXPECT_EQ(GetInputRow(&q(), nb, 1), -1);
  EXPECT_EQ(q().GetInt(A_PHASE, nb, PhzF::HasBeenRun), 0);
  EXPECT_EQ(GetRootPhase(&q()), -1);
  EXPECT_EQ(GetSelectedPhase(&q(), 0), nb);
  // The list in ScnF::RootPhases is the selection, not the root: one entry is left for b, although
  // GetRootPhase already answers -1.
  EXPECT_EQ(q().GetSafeCount(A_SCENE, ScnF::RootPhases), 1);
}

// Removing slot 0 moves b from input 1 to 0 and c from input 2 to 1. The inputs of d then mean
// something else, so its run flag is cleared as well.
TEST_F(PhaseGraphTest, DisconnectingInputZeroOfThreeRenumbersTheOthers) {
  const int a = Add("A"), b = Add("B"), c = Add("C"), d = Add("D");
  Feed(d, 0, a);
  Feed(d, 1, b);
  Feed(d, 2, c);
  SetPhaseHasBeenRun(&q(), d, true);
  DisconnectPhaseInput(&q(), d, 0);
  EXPECT_EQ(q().GetSafeCount(A_PHASE, d, PhzF::Inputs), 2);
  EXPECT_EQ(GetInputRow(&q(), d, 0), b);
  EXPECT_EQ(GetInputRow(&q(), d, 1), c);
  EXPECT_EQ(q().GetInt(A_PHASE, d, PhzF::HasBeenRun), 0);
}

// b is selected before a, yet a comes out first: the list is kept in ascending order, whatever the
// order of the calls.
TEST_F(PhaseGraphTest, SelectionStaysAscendingAndUnchangedStatesWriteNothing) {
  const int a = Add("A"), b = Add("B");
  SetPhaseSelected(&q(), b, true);
  SetPhaseSelected(&q(), a, true);
  EXPECT_EQ(GetSelectedPhase(&q(), 0), a);
  EXPECT_EQ(GetSelectedPhase(&q(), 1), b);
  // The depth is lowered around Begin and Cancel so that the test has a hold of its own, in which
  // pending counts just the edits made here. It must be raised again after Cancel, or the
  // fixture's scene would be left at another depth.
  q().mondoDepth--;
  q().Begin(QM_BEGIN_TAG);
  // Five calls, one write: both phases are already selected, the first clearing removes them, a is
  // then already unselected, and the second clearing finds an empty list.
  SetPhaseSelected(&q(), a, true);
  SetPhaseSelected(&q(), b, true);
  ClearPhaseSelection(&q());
  SetPhaseSelected(&q(), a, false);
  ClearPhaseSelection(&q());
  EXPECT_EQ(q().pending.Count(), 1) << "only the one clearing that found entries";
  q().Cancel();
  q().mondoDepth++;
}

// a is fed by b and b by c, so a run asked of a works from the far end: C, B, A. The printed lines
// are cleared before the second run so that Working shows that run alone.
TEST_F(PhaseGraphTest, ChainRunsInputsFirstAndOnceUntilAnInputChanges) {
  const int a = Add("A"), b = Add("B"), c = Add("C");
  Feed(a, 0, b);
  Feed(b, 0, c);
  ASSERT_TRUE(Run(a));
  EXPECT_EQ(Working(), (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_TRUE(IsPhaseChainRun(&q(), a));
  s.lines.clear();
  ASSERT_TRUE(Run(a));
  EXPECT_TRUE(Working().empty());
  // Only the flag of c is cleared here, but whether a chain is up to date depends on everything
  // upstream. Both b and a therefore count as stale, and the next run works on all three again.
  SetPhaseHasBeenRun(&q(), c, false);
  EXPECT_FALSE(IsPhaseChainRun(&q(), a));
  EXPECT_FALSE(IsPhaseChainRun(&q(), b));
  ASSERT_TRUE(Run(a));
  EXPECT_EQ(Working(), (std::vector<std::string>{"C", "B", "A"}));
}

// Inputs run in index order. The failure at input 0 ends the run before input 1 is asked, and
// before A itself is worked on, so "Bad" is the single name printed and A stays marked as not run.
TEST_F(PhaseGraphTest, AFailingInputStopsTheRunBeforeLaterInputs) {
  const int a = Add("A"), bad = Add("Bad", kFailing), later = Add("Later");
  Feed(a, 0, bad);
  Feed(a, 1, later);
  EXPECT_FALSE(Run(a));
  EXPECT_EQ(Working(), (std::vector<std::string>{"Bad"}));
  EXPECT_EQ(q().GetInt(A_PHASE, a, PhzF::HasBeenRun), 0);
}

TEST_F(PhaseGraphTest, FeedsRootOnlyUpstreamOfTheRoot) {
  const int a = Add("A"), b = Add("B"), c = Add("C"), side = Add("Side");
  Feed(a, 0, b);
  // Input 0 of b is left unconnected on purpose: the walk has to step over the empty slot to find
  // c at input 1. The phase named Side shares the feeder c with b, but nothing leads from it to
  // the root.
  Feed(b, 1, c);
  Feed(side, 0, c);
  for (int r : {a, b, c, side}) EXPECT_FALSE(PhaseFeedsRoot(&q(), r)) << "no root";
  SetRootPhase(&q(), a);
  EXPECT_TRUE(PhaseFeedsRoot(&q(), a));
  EXPECT_TRUE(PhaseFeedsRoot(&q(), b));
  EXPECT_TRUE(PhaseFeedsRoot(&q(), c));
  EXPECT_FALSE(PhaseFeedsRoot(&q(), side));
}

// Each level of the ladder feeds both inputs of the next: walks that follow
// every path visit 2^levels paths; each row is visited once here.
TEST_F(PhaseGraphTest, DiamondLaddersAreWalkedOncePerPhase) {
  // With 40 levels a walk along every path would take 2^40 steps, about 10^12, and the test would
  // not end. One visit per row is 41 visits.
  constexpr int kLevels = 40;
  int below = Add("L0");
  SetPhaseHasBeenRun(&q(), below, true);
  for (int i = 1; i <= kLevels; ++i) {
    const int r = Add("L");
    Feed(r, 0, below);
    Feed(r, 1, below);
    SetPhaseHasBeenRun(&q(), r, true);
    below = r;
  }
  SetRootPhase(&q(), below);
  EXPECT_FALSE(PhaseGraphHasCycle(&q()));
  EXPECT_TRUE(IsPhaseChainRun(&q(), below));
  // Row 0 is L0, the bottom of the ladder, so this answer needs the walk to come all the way down
  // from the root.
  EXPECT_TRUE(PhaseFeedsRoot(&q(), 0));
}

TEST_F(PhaseGraphTest, LoopsAreFoundAndNeverRecursed) {
  const int a = Add("A"), b = Add("B"), c = Add("C");
  Feed(a, 0, b);
  Feed(b, 0, c);
  EXPECT_FALSE(PhaseGraphHasCycle(&q()));
  // This link closes the loop a, b, c, a. It goes through input 1, with input 0 of c empty, so a
  // search that looked at first inputs alone would not see it.
  Feed(c, 1, a);
  EXPECT_TRUE(PhaseGraphHasCycle(&q()));
  Tab<int> loop;
  FindPhaseLoop(&q(), &loop);
  EXPECT_EQ(loop.Count(), 3);
  // All three are marked as run, so the false answer below can come from the loop alone and not
  // from a stale flag.
  for (int r : {a, b, c}) SetPhaseHasBeenRun(&q(), r, true);
  EXPECT_FALSE(IsPhaseChainRun(&q(), a)) << "a loop is never up to date";
  // The walk up from the root must still end and find c inside the loop. Run, in contrast,
  // refuses: it returns 0 and prints the loop message.
  SetRootPhase(&q(), a);
  EXPECT_TRUE(PhaseFeedsRoot(&q(), c));
  EXPECT_FALSE(Run(a));
  EXPECT_TRUE(s.Printed(kPhaseLoopMessage));
}

// Here both links of the loop go through input 0. GetPhaseObject must still return an object
// instead of following a to b and back without end; the loop is then reported by Run.
TEST_F(PhaseGraphTest, ALoopThroughInputZeroStillBuildsItsObjects) {
  const int a = Add("A"), b = Add("B");
  Feed(a, 0, b);
  Feed(b, 0, a);
  std::unique_ptr<Phase> p(GetPhaseObject(&q(), a));
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->Run());
  EXPECT_TRUE(s.Printed(kPhaseLoopMessage));
}

// A global, because the dialog hook is a plain function that can't carry state of its own.
std::string gBoxText;
// Answers in place of a message box and keeps its text for the test. A null text is kept as an
// empty string, since a std::string can't be assigned from null.
int Answer(int, const char*, const char* text) {
  gBoxText = text ? text : "";
  return IDOK;
}

TEST_F(PhaseGraphTest, ALoopBroughtInIsReportedByName) {
  const int a = Add("Alpha"), b = Add("Beta");
  Feed(a, 0, b);
  // One link is no loop, so false is expected here, before the answering hook is installed. The
  // link back from b to a then closes the loop.
  EXPECT_FALSE(ReportPhaseGraphLoop(&q(), "scene.qmr"));
  Feed(b, 0, a);
  DialogAnswerHook old = SetDialogAnswerHook(Answer);
  EXPECT_TRUE(ReportPhaseGraphLoop(&q(), "scene.qmr"));
  // The earlier hook goes back before the text is checked, so it is restored whatever the checks
  // find.
  SetDialogAnswerHook(old);
  EXPECT_NE(gBoxText.find(kPhaseLoopMessage), std::string::npos);
  EXPECT_NE(gBoxText.find("Alpha"), std::string::npos);
  EXPECT_NE(gBoxText.find("Beta"), std::string::npos);
}

TEST_F(PhaseGraphTest, OverlapCountsTouchingEdgesAndSkipsTheGivenRow) {
  const int a = Add("A");  // (0, 0) size (2, 1)
  // The phase covers x from 0 to 2 and y from 0 to 1. A box at x = 2 touches it and counts, one at
  // 2.01 does not. A box at x = 3 with width -1 spans 2 to 3 and touches again. A skip of -1
  // leaves no row out, and a result of -1 means that no phase was hit.
  struct Case {
    Point pos, size;
    int skip, want;
  } cases[] = {
      {{2, 1}, {1, 1}, -1, a},    // touches a corner
      {{2.01, 0}, {1, 1}, -1, -1},
      {{3, 0.5}, {-1, 1}, -1, a},  // negative width reaching the edge
      {{1, 0}, {1, 1}, a, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FindOverlappingPhase(&q(), &c.pos, &c.size, c.skip), c.want);
}

// The copy lands in row 2 with a newer id. Its input still names a, and the run flag comes along,
// so the copy of a phase that was run counts as run too.
TEST_F(PhaseGraphTest, DuplicateCopiesEverythingButNameAndId) {
  const int a = Add("A"), b = Add("B");
  Feed(b, 0, a);
  SetPhaseHasBeenRun(&q(), b, true);
  const int d = DuplicatePhase(&q(), b);
  EXPECT_EQ(d, 2);
  EXPECT_GT(Id(d), Id(b));
  EXPECT_EQ(GetInputRow(&q(), d, 0), a);
  EXPECT_EQ(q().GetInt(A_PHASE, d, PhzF::HasBeenRun), 1);
  Str name;
  q().GetString(&name, A_PHASE, d, PhzF::Name);
  EXPECT_STREQ(name.Text(), "Phase1") << "no name yet made by numbering";
}

// --- stored channels over the input ---

TEST_F(PhaseGraphTest, StoredValuesOverlayTheInputValueByValue) {
  // Each tracker gets one stored value and leaves the other to the scene: t has a stored weight
  // factor but reads its error of 4.0 from the scene, u has a stored error but reads its weight
  // from there. A channel that exists for one tracker must not hide the scene's value for the
  // other.
  const int t = Tracker(), u = Tracker();
  q().SetDouble(4.0, A_TRACKER, t, TrkF::Error);
  const int r = Add("P");
  std::unique_ptr<Phase> p(GetPhaseObject(&q(), r));
  p->SetWeightKeys(&t, 0.5);
  p->SetTrackerError(&u, 7.0);
  EXPECT_DOUBLE_EQ(p->GetTrackerWeightAt(&u, 3), q().GetWeight(u, 3));
  EXPECT_DOUBLE_EQ(p->GetTrackerWeightAt(&t, 3), 0.5 * q().GetWeight(t, 3));
  EXPECT_DOUBLE_EQ(p->GetTrackerError(&t), 4.0);
  EXPECT_DOUBLE_EQ(p->GetTrackerError(&u), 7.0);
  EXPECT_EQ(q().GetDouble(A_TRACKER, u, TrkF::Error), 0.0) << "the scene is not written";
}

// What the phase stores is a factor and not a weight: 0.5 over the scene's 4.0 reads as 2.0.
TEST_F(PhaseGraphTest, AStoredWeightFactorMultipliesTheInputWeight) {
  const int t = Tracker();
  Weight(t, 4.0);
  const int r = Add("P");
  std::unique_ptr<Phase> p(GetPhaseObject(&q(), r));
  p->SetWeightKeys(&t, 0.5);
  EXPECT_DOUBLE_EQ(p->GetTrackerWeightAt(&t, 0), 2.0);
}

// Pan goes from 179 to -179 degrees, which read literally is a turn of 358. SetPose adds a full
// turn, so frame 9 holds 181, two degrees on from the earlier key. That key is at frame 7, so the
// search back must pass frame 8, which has none. The tilt of 10 is close already and stays.
TEST_F(PhaseGraphTest, SetPoseKeepsAnglesContinuousWithTheEarlierKey) {
  const int r = Add("P");
  std::unique_ptr<Phase> p(GetPhaseObject(&q(), r));
  const double deg = kPi / 180;
  HexKey earlier{1, 2, 3, 10 * deg, 179 * deg, 5 * deg, 2, 0};
  p->SetPose(&s.cam, 7, &earlier, kPathSolved);
  HexKey now{1, 2, 3, 10 * deg, -179 * deg, 5 * deg, 2, 0};
  p->SetPose(&s.cam, 9, &now, kPathSolved);
  HexKey got{};
  ASSERT_EQ(p->GetPathKey(&s.cam, 9, &got, kPathSolved), 2);
  EXPECT_NEAR(got.pan / deg, 181, 1e-9);
  EXPECT_NEAR(got.tilt / deg, 10, 1e-9);
}

TEST_F(PhaseGraphTest, PathReadsFallBackFrameByFrameAndToTheSeed) {
  // The x values tell the two paths apart when read back: 5 is the seed, 6 the solved path.
  const HexKey seed{5, 0, 0, 0, 0, 0, 2, 0}, solved{6, 0, 0, 0, 0, 0, 2, 0};
  for (int f = 0; f < 10; ++f) q().SetObjPathKey(s.cam, f, &seed, kPathSeed);
  const int r = Add("P");
  std::unique_ptr<Phase> p(GetPhaseObject(&q(), r));
  HexKey k{};
  EXPECT_EQ(p->GetPathKey(&s.cam, 3, &k, kPathSolvedElseSeed), 2);
  EXPECT_EQ(k.x, 5) << "no solved path anywhere: the seed";
  p->SetPathKey(&s.cam, 4, &solved, kPathSolved);
  // The seventh value of the key is 0 here and 2 in the good ones. Frame 5 then has a stored key
  // that is not valid, and a read of solved-else-seed has to take the seed for that frame, while
  // frame 4 beside it still gives 6.
  const HexKey invalid{9, 0, 0, 0, 0, 0, 0, 0};
  p->SetPathKey(&s.cam, 5, &invalid, kPathSolved);
  struct Case {
    int frame, which;
    double x;
  } cases[] = {{4, kPathSolvedElseSeed, 6}, {5, kPathSolvedElseSeed, 5}, {4, kPathSeed, 5}};
  for (const Case& c : cases) {
    p->GetPathKey(&s.cam, c.frame, &k, c.which);
    EXPECT_EQ(k.x, c.x) << c.frame << " " << c.which;
  }
  // The seed keys are still in the scene at this point, so the false answer shows that they do not
  // count as a path in this query.
  p->ClearSolvedPath(&s.cam);
  EXPECT_FALSE(p->HasPath(&s.cam, false));
}

// Until the phase selects something, it shows the scene's selection, so u reads as selected. Its
// first own selection starts an empty list and does not copy the scene's: t is the single entry
// and u no longer shows.
TEST_F(PhaseGraphTest, OwnSelectionHidesTheInputs) {
  const int t = Tracker(), u = Tracker();
  q().SetSelected(u, 1);
  const int r = Add("P");
  std::unique_ptr<Phase> p(GetPhaseObject(&q(), r));
  EXPECT_TRUE(p->IsSelected(&u));
  p->SetSelected(&t, true);
  EXPECT_EQ(p->SelectedCount(), 1);
  EXPECT_EQ(p->GetSelected(0), t);
  EXPECT_FALSE(p->IsSelected(&u));
}

TEST_F(PhaseGraphTest, AdvancedLensChannelDefaultsByType) {
  struct Case {
    int type, param;
    double want;
  } cases[] = {{9, 4, 1.0}, {2, 4, 0.0}, {3, 21, 1.0}, {4, 3, 1.0}, {5, 12, 1.0}, {5, 4, 0.0}};
  const int r = Add("P");
  for (const Case& c : cases) {
    q().SetInt(c.type, A_OBJ, s.cam.row, ObjF::AdvLensType);
    std::unique_ptr<Phase> p(GetPhaseObject(&q(), r));
    p->MakeAdvLensParamChannel(c.param, &s.cam);
    EXPECT_DOUBLE_EQ(p->GetAdvLensParamAt(c.param, &s.cam, 3), c.want) << c.type << "/" << c.param;
  }
}

// The call without a frame stores one constant for the shot. It reads as 0.25 on frame 5 too, but
// the search for a key finds it on frame 0 alone.
TEST_F(PhaseGraphTest, StoredStereoConstantCountsAsKeyedOnFrameZero) {
  const int r = Add("P");
  std::unique_ptr<Phase> p(GetPhaseObject(&q(), r));
  p->SetShotStereoParamKey(2, 0, 0.25);
  EXPECT_EQ(p->FindShotStereoParamKey(2, 0, 0), 1);
  EXPECT_EQ(p->FindShotStereoParamKey(2, 0, 5), 0);
  EXPECT_DOUBLE_EQ(p->GetShotStereoParamAt(2, 0, 5), 0.25);
}

// PhzF::TrkKey holds, for each tracker row, the id of the tracker whose values the phase stores
// there. It is set to an id that is not t's; the write must put t's id in its place and still
// store 3.0, not drop the value.
TEST_F(PhaseGraphTest, AGuardNamingAnotherEntityIsRewrittenAndTheWriteGoesOn) {
  const int t = Tracker();
  const int r = Add("P");
  const int64_t stranger = 12345;
  q().Set(DT_LONG, &stranger, sizeof stranger, A_PHASE, r, PhzF::TrkKey, t);
  std::unique_ptr<Phase> p(GetPhaseObject(&q(), r));
  p->SetTrackerError(&t, 3.0);
  int64_t guard = 0;
  q().Get(DT_LONG, &guard, sizeof guard, A_PHASE, r, PhzF::TrkKey, t);
  int64_t id = 0;
  q().Get(DT_LONG, &id, sizeof id, A_TRACKER, t, TrkF::UniqueId);
  EXPECT_EQ(guard, id);
  EXPECT_DOUBLE_EQ(p->GetTrackerError(&t), 3.0);
}

TEST_F(PhaseGraphTest, ForgettingATrackerDropsItsColumnListAndSelection) {
  const int t = Tracker(), u = Tracker();
  const int r = Add("P");
  {
    std::unique_ptr<Phase> p(GetPhaseObject(&q(), r));
    p->SetTrackerError(&t, 1.0);
    p->SetTrackerError(&u, 2.0);
    p->SetInTrackerList(&t, true);
    p->SetSelected(&t, true);
  }
  // Forgetting comes before the delete, while t still names its own row. In the other order the
  // index would already belong to u, and u's error of 2.0 would be the one dropped.
  ForgetTrackerInPhases(&q(), &t, 0);
  q().Delete(1, A_TRACKER, t);
  const int nu = 0;  // u moved down one
  std::unique_ptr<Phase> p(GetPhaseObject(&q(), r));
  EXPECT_DOUBLE_EQ(p->GetTrackerError(&nu), 2.0);
  EXPECT_EQ(p->TrackerListCount(), 0);
  EXPECT_EQ(p->SelectedCount(), 0);
}

TEST_F(PhaseGraphTest, ForgettingShotTwoOfFourShiftsTheLaterShotsElements) {
  const int r = Add("P");
  std::unique_ptr<Phase> p(GetPhaseObject(&q(), r));
  // Shot 0 comes with the scene, so rows are made for shots 1 to 3 alone. The rates are 10 to 13
  // and the stereo values 20 to 23, so each number tells which shot it was stored for.
  for (int shot = 0; shot < 4; ++shot) {
    if (shot > 0) {
      q().NewNodeTab(A_SHOT, shot);
      const int64_t id = CurrentTimeStamp();
      q().Set(DT_LONG, &id, sizeof id, A_SHOT, shot, ShotF::UniqueId);
    }
    p->SetShotRate(shot, 10.0 + shot);
    p->SetShotStereoParamKey(7, shot, 20.0 + shot);  // a weight channel
  }
  // Only the phase's elements shift, as the scene keeps its four shots here. Index 2 now reads
  // what was stored for shot 3, 13 and 23, and index 1, before the gap, keeps 11.
  ForgetShotInPhases(&q(), 2, 0);
  EXPECT_DOUBLE_EQ(p->GetShotRate(2), 13.0);
  EXPECT_DOUBLE_EQ(p->GetShotStereoParamAt(7, 2, 0), 23.0);
  EXPECT_DOUBLE_EQ(p->GetShotRate(1), 11.0);
}

// --- results copied into the scene ---

TEST_F(PhaseGraphTest, StoringAPhaseThatChangedNothingWritesNothing) {
  const int t = Tracker();
  Weight(t, 1.0);
  const HexKey k{1, 2, 3, 0.1, 0.2, 0.3, 2, 0};
  for (int f = 0; f < 10; ++f) q().SetObjPathKey(s.cam, f, &k, kPathSolved);
  q().SetSelected(t, 1);
  const int r = Add("P");
  std::unique_ptr<Phase> p(GetPhaseObject(&q(), r));
  q().mondoDepth--;
  q().Begin(QM_BEGIN_TAG);
  StorePhaseResults(&q(), p.get());
  EXPECT_EQ(q().pending.Count(), 0);
  q().Cancel();
  q().mondoDepth++;
}

TEST_F(PhaseGraphTest, StoringCopiesThePhasesValues) {
  const int t = Tracker();
  const HexKey k{1, 2, 3, 0, 0, 0, 2, 0};
  for (int f = 0; f < 10; ++f) q().SetObjPathKey(s.cam, f, &k, kPathSolved);
  const int r = Add("P");
  std::unique_ptr<Phase> p(GetPhaseObject(&q(), r));
  // Frame 3 alone differs from the scene's path, with x going from 1 to 4.
  const HexKey moved{4, 2, 3, 0, 0, 0, 2, 0};
  p->SetPathKey(&s.cam, 3, &moved, kPathSolved);
  const Vector at{1, 1, 1};
  // The last argument is the solve state, which must reach the scene's SolveState field together
  // with the position.
  p->SetSolvedPos3D(&t, &at, 1);
  p->SetRMSError(&s.cam, 0.75);
  StorePhaseResults(&q(), p.get());
  HexKey got{};
  q().GetObjPathKey(s.cam, 3, &got, kPathSolved);
  EXPECT_EQ(got.x, 4);
  EXPECT_EQ(q().GetInt(A_TRACKER, t, TrkF::SolveState), 1);
  EXPECT_DOUBLE_EQ(q().GetDouble(A_OBJ, s.cam.row, ObjF::RmsErr), 0.75);
}

// The phase's stereo constant (read as a key on every frame) replaces the
// scene's keyed values over the whole shot, its first and last frames
// included.
TEST_F(PhaseGraphTest, StoringAStereoConstantReachesTheShotsLastFrame) {
  const int last = q().GetInt(A_SHOT, 0, ShotF::Stop);
  ASSERT_GT(last, 1);
  // Keys at both ends and at frame 1 give the constant something to replace. If the store stopped
  // one frame early, a last frame of 9 would still read 9.5 and not 0.25.
  for (int f : {0, 1, last}) q().SetShotStereoParamKey(2, 0, f, 0.5 + f);
  const int r = Add("P");
  std::unique_ptr<Phase> p(GetPhaseObject(&q(), r));
  p->SetShotStereoParamKey(2, 0, 0.25);
  StorePhaseResults(&q(), p.get());
  for (int f : {0, 1, last - 1, last}) EXPECT_DOUBLE_EQ(q().GetShotStereoParam(2, 0, f), 0.25) << f;
}

// --- object transforms ---

class TransformTest : public PhaseGraphTest {
 protected:
  // A camera path of keys at x = 1 + f and three solved trackers, the last far.
  void SetUp() override {
    // The base SetUp goes first: it registers the kinds and sets the shot range that the path and
    // the trackers below rely on.
    PhaseGraphTest::SetUp();
    for (int f = 0; f < 10; ++f) {
      const HexKey k{1.0 + f, 2, 3, 0, 0, 0, 2, 0};
      q().SetObjPathKey(s.cam, f, &k, kPathSolved);
    }
    for (int i = 0; i < 3; ++i) {
      const int t = Tracker();
      const Vector p{1.0 + i, 5, 0.5};
      q().Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
      q().SetInt(1, A_TRACKER, t, TrkF::SolveState);
      q().SetInt(i == 2, A_TRACKER, t, TrkF::IsFar);
      trackers.push_back(t);
    }
  }
  // Reads the position straight from the scene, so it shows whether the scene itself was changed,
  // whatever a phase holds.
  Vector Pos(int t) {
    Vector v;
    q().Get(DT_VECTOR, &v, sizeof v, A_TRACKER, t, TrkF::SolvedPos);
    return v;
  }
  std::vector<int> trackers;
};

TEST_F(TransformTest, PureScaleDoublesThePathAndNearTrackersAndKeepsFarOnes) {
  // The first nine numbers are the rotation, the last three the shift. With the identity here,
  // whatever moves is moved by the scale argument.
  const Transform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  ApplyTransform(&q(), &s.cam, -1, &identity, kXfWorld, 0, 2.0);
  // At frame 4 the camera is at x = 1 + 4 = 5, so doubling gives 10. Tracker 1 goes from (2, 5) to
  // (4, 10), while tracker 2 is far and keeps (3, 5).
  HexKey k{};
  q().GetObjPathKey(s.cam, 4, &k, kPathSolved);
  EXPECT_NEAR(k.x, 10, 1e-12);
  EXPECT_NEAR(k.y, 4, 1e-12);
  EXPECT_EQ(k.keyTypes, 0);
  EXPECT_NEAR(Pos(trackers[1]).x, 4, 1e-12);
  EXPECT_NEAR(Pos(trackers[1]).y, 10, 1e-12);
  EXPECT_NEAR(Pos(trackers[2]).x, 3, 1e-12) << "far";
  EXPECT_NEAR(Pos(trackers[2]).y, 5, 1e-12);
}

TEST_F(TransformTest, ATurnClearsTheRotationKeyBitsOfEveryMovedKey) {
  // A point is multiplied from the left as a row: for tracker 0 at (1, 5), x becomes 1*0 + 5*(-1)
  // = -5 and y becomes 1*1 + 5*0 = 1. Reading the matrix the other way round would turn it in the
  // opposite direction.
  const Transform turn{{0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0}};  // 90 degrees about z
  for (int f = 0; f < 10; ++f) {
    HexKey k{};
    q().GetObjPathKey(s.cam, f, &k, kPathSolved);
    // Sets both groups of key bits, so that the loop after the turn can tell them apart: 0x3F00
    // must be cleared, 0x3F must stay.
    k.keyTypes = 0x3F3F;
    q().SetObjPathKey(s.cam, f, &k, kPathSolved);
  }
  ApplyTransform(&q(), &s.cam, -1, &turn, kXfWorld, 0, 1.0);
  for (int f = 0; f < 10; ++f) {
    HexKey k{};
    q().GetObjPathKey(s.cam, f, &k, kPathSolved);
    EXPECT_EQ(k.keyTypes & 0x3F00, 0) << f;
    EXPECT_EQ(k.keyTypes & 0x3F, 0x3F) << f;
  }
  EXPECT_NEAR(Pos(trackers[0]).x, -5, 1e-12);
  EXPECT_NEAR(Pos(trackers[0]).y, 1, 1e-12);
}

TEST_F(TransformTest, ThroughAPhaseTheSceneStaysAndThePhaseMoves) {
  const int r = Add("P");
  std::unique_ptr<Phase> p(GetPhaseObject(&q(), r));
  // A shift of 10 along z moves the phase's path from 3 to 13 and its tracker from 0.5 to 10.5,
  // while the scene goes on reading 3 and 0.5.
  const Transform shift{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 10}};
  p->ApplyObjectTransform(&s.cam, -1, &shift, kXfWorld, 1.0);
  HexKey k{};
  p->GetPathKey(&s.cam, 4, &k, kPathSolved);
  EXPECT_NEAR(k.z, 13, 1e-12);
  q().GetObjPathKey(s.cam, 4, &k, kPathSolved);
  EXPECT_NEAR(k.z, 3, 1e-12);
  EXPECT_NEAR(p->GetSolvedPos3D(&trackers[0]).z, 10.5, 1e-12);
  EXPECT_NEAR(Pos(trackers[0]).z, 0.5, 1e-12);
}

// Two cameras whose trackers name each other's as opposites: each is moved
// once, and the call ends.
TEST_F(TransformTest, CamerasLinkedBothWaysAreMovedOnceEach) {
  const ObjRef other = q().NewCamera();
  // The new camera has a shot of its own, which the range set in the fixture does not cover, so
  // its frames 0 to 9 are written by hand.
  const int shot = q().GetInt(A_OBJ, other.row, ObjF::Shot);
  q().SetInt(0, A_SHOT, shot, ShotF::Start);
  q().SetInt(9, A_SHOT, shot, ShotF::Stop);
  q().SetInt(10, A_SHOT, shot, ShotF::FrameCount);
  const int t = s.AddTracker(other, 0, 9);
  const Vector p{1, 1, 1};
  q().Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
  q().SetInt(1, A_TRACKER, t, TrkF::SolveState);
  q().SetInt(trackers[0], A_TRACKER, t, TrkF::Opposite);
  q().SetInt(t, A_TRACKER, trackers[0], TrkF::Opposite);
  EXPECT_EQ(SceneOppositeObject(&q(), &other).row, s.cam.row);
  const Transform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  // Both positions start at x = 1. One visit each gives 2; if the walk came back over the link,
  // the second visit would give 4.
  ApplyTransform(&q(), &s.cam, -1, &identity, kXfWorld, 0, 2.0);
  EXPECT_NEAR(Pos(t).x, 2, 1e-12);
  EXPECT_NEAR(Pos(trackers[0]).x, 2, 1e-12);
}

// Records what the hierarchy floor is asked to do.
struct GeoHCalls {
  static std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
  }
  static void Scale(QilScene*, int row, double k) {
    Log().push_back("scale " + std::to_string(row) + " " + std::to_string(k));
  }
  static void Track(QilScene*, int row, int f) {
    Log().push_back("track " + std::to_string(row) + " " + std::to_string(f));
  }
};

// The hierarchy objects linked to an object follow its scale, and are
// tracked again on the frame the transform names.
TEST_F(TransformTest, AScaleCarriesTheLinkedHierarchyObjects) {
  const ObjRef rig = q().NewObject(1), moving = q().NewObject(1);
  const ObjRef movingRig = q().NewObject(1);
  // Makes the list of linked objects on the owner and fills it with unique ids, so the transform
  // has to look up the row behind each id.
  auto link = [&](const ObjRef& owner, std::vector<int64_t> ids) {
    const int64_t none = 0;
    q().NewList(DT_LONG, &none, sizeof none, A_OBJ, owner.row, ObjF::GeoHChildren);
    for (int i = 0; i < static_cast<int>(ids.size()); ++i)
      q().Set(DT_LONG, &ids[i], sizeof ids[i], A_OBJ, owner.row, ObjF::GeoHChildren, i);
  };
  auto uid = [&](const ObjRef& o) {
    int64_t id = 0;
    q().Get(DT_LONG, &id, sizeof id, A_OBJ, o.row, ObjF::UniqueId);
    return id;
  };
  link(s.cam, {uid(rig), 999});  // the second names no object
  link(moving, {uid(movingRig)});
  // A hierarchy object on the camera: its child is the camera loop's.
  const ObjRef joint = q().NewObject(1), jointChild = q().NewObject(1);
  // With this mode set, the child of joint shows up in the last case alone, where joint itself is
  // scaled; the camera cases must not log it.
  q().SetInt(10, A_OBJ, joint.row, ObjF::SolverMode);
  link(joint, {uid(jointChild)});
  const std::string jc = std::to_string(jointChild.row);
  InstallApplyTransformGeoHHook({GeoHCalls::Scale, GeoHCalls::Track});
  const Transform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  const std::string r = std::to_string(rig.row), mr = std::to_string(movingRig.row);
  // A frame of -1 asks for no tracking, and a scale of 1.0 leads to no calls even when a frame is
  // given. Where both happen, an object is scaled first and tracked right after, before the next
  // object's turn.
  struct Case {
    const char* what;
    const ObjRef* obj;
    int f;
    double s;
    std::vector<std::string> calls;
  } cases[] = {
      // The camera's moving objects are scaled with it, before it.
      {"a camera scaled", &s.cam, -1, 2.0, {"scale " + mr + " 2.000000", "scale " + r + " 2.000000"}},
      {"a camera scaled at a frame",
       &s.cam,
       4,
       0.5,
       {"scale " + mr + " 0.500000", "track " + mr + " 4", "scale " + r + " 0.500000", "track " + r + " 4"}},
      {"no scale", &s.cam, 4, 1.0, {}},
      {"a moving object scaled", &moving, 3, 3.0, {"scale " + mr + " 3.000000", "track " + mr + " 3"}},
      {"a hierarchy object scaled by itself", &joint, -1, 2.0, {"scale " + jc + " 2.000000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GeoHCalls::Log().clear();
    ApplyTransform(&q(), c.obj, c.f, &identity, kXfWorld, 0, c.s);
    EXPECT_EQ(GeoHCalls::Log(), c.calls);
  }
  // An empty hook takes the recorders out again, so later tests do not write to the log.
  InstallApplyTransformGeoHHook({});
}

TEST_F(TransformTest, OppositeObjectIsNoneForTwoOwnersOrNone) {
  EXPECT_EQ(SceneOppositeObject(&q(), &s.cam).row, -1);
  // One tracker linked to b makes b the opposite. Once a second tracker points to c there are two
  // candidates, and the answer goes back to none instead of taking the first.
  const ObjRef b = q().NewCamera(), c = q().NewCamera();
  const int tb = s.AddTracker(b, 0, 9), tc = s.AddTracker(c, 0, 9);
  q().SetInt(tb, A_TRACKER, trackers[0], TrkF::Opposite);
  EXPECT_EQ(SceneOppositeObject(&q(), &s.cam).row, b.row);
  q().SetInt(tc, A_TRACKER, trackers[1], TrkF::Opposite);
  EXPECT_EQ(SceneOppositeObject(&q(), &s.cam).row, -1);
  std::unique_ptr<Phase> leaf(new LeafPhase(&q()));
  EXPECT_EQ(leaf->GetOppositeObject(&s.cam).row, -1);
}

// --- whole objects through a phase ---

// Records the trackers whose zero-weighted position it is asked to refresh.
class ZwtKind : public PlainKind {
 public:
  ZwtKind(QilScene* s, int r) : PlainKind(s, r, kPlain) {}
  void UpdateZWT(const int* t) override { updated.push_back(*t); }
  std::vector<int> updated;
};

TEST_F(PhaseGraphTest, ZwtRefreshOfACameraReachesObjectsCarriedTwoLinksDown) {
  const ObjRef m1 = q().NewObject(1), m2 = q().NewObject(1);
  q().SetInt(m1.row, A_OBJ, m2.row, ObjF::Host);  // m2 rides on m1
  // The tracker named plain is on the same camera but not zero-weighted, so it must be left out.
  // The one on m2 is reached through m1 and comes after the camera's own.
  const int onCam = Tracker(), plain = Tracker();
  const int onM2 = s.AddTracker(m2, 0, 9);
  for (int t : {onCam, onM2}) q().SetInt(1, A_TRACKER, t, TrkF::ZeroWeighted);
  const int r = Add("P");
  ZwtKind p(&q(), r);
  p.UpdateObjectZWTs(&s.cam);
  EXPECT_EQ(p.updated, (std::vector<int>{onCam, onM2}));
  (void)plain;
}

// The solved field of view places the zero-weighted trackers, so its
// interpolation refreshes them; without keys nothing changes.
TEST_F(PhaseGraphTest, FovInterpolationRefreshesTheZeroWeightedTrackers) {
  const int onCam = Tracker();
  q().SetInt(1, A_TRACKER, onCam, TrkF::ZeroWeighted);
  const int r = Add("P");
  ZwtKind p(&q(), r);
  // No keys have been stored yet, so there is nothing to interpolate and no tracker may be
  // refreshed.
  p.InterpolateFOV(&s.cam);
  EXPECT_TRUE(p.updated.empty());
  p.SetSolvedFOVKey(&s.cam, 0, 2, 0.7);
  p.SetSolvedFOVKey(&s.cam, 9, 2, 0.9);
  p.InterpolateFOV(&s.cam);
  EXPECT_EQ(p.updated, (std::vector<int>{onCam}));
  double fov = 0;
  // The result 1 marks a value filled in between keys, in contrast to the 2 that the keys on
  // frames 0 and 9 were stored with.
  EXPECT_EQ(p.GetSolvedFOVKey(&s.cam, 4, &fov), 1);
  EXPECT_GT(fov, 0.7);
}

TEST_F(PhaseGraphTest, StereoDerivationWithoutAPartnerOrWithoutStoringWritesNothing) {
  const int r = Add("P");
  std::unique_ptr<Phase> p(GetPhaseObject(&q(), r));
  q().mondoDepth--;
  q().Begin(QM_BEGIN_TAG);
  // Both calls sit in one hold, so a single pending count of 0 covers the two cases that the
  // test's name lists.
  p->DeriveStereoPartner(0, 0, 9, 1, 2, -1);
  p->DeriveStereoPartner(0, 0, 9, 0, 0, -1);
  EXPECT_EQ(q().pending.Count(), 0);
  q().Cancel();
  q().mondoDepth++;
}

}  // namespace
