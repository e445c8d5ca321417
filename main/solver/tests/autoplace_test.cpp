// Auto-place over a small live scene: the camera's trackers are given solved
// positions by hand and the whole assignment runs through a PassThruPhase.
#include "solver/autoplace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/random.h"
#include "phase/passthru.h"
#include "platform/dlghook.h"
#include "scene/types/fields.h"
#include "solver/tests/crankscene.h"
#include "solver/tests/testpools.h"
#include "testing/testutil.h"
#include "ui/analytics.h"

namespace {

std::vector<std::string>* gShown = nullptr;
int RecordMessage(int, const char*, const char* text) {
  if (gShown) gShown->push_back(text ? text : "");
  return IDOK;
}

HWND FakeParent() { return reinterpret_cast<HWND>(static_cast<intptr_t>(1)); }

struct Placed {
  Vector p;
  bool plane;  // made on the plane
};

class AutoPlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.SetShotRange(0, 9);
    phase = std::make_unique<PassThruPhase>(&s.scene);
    Transform pose{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    pose.m[9] = camAt.x, pose.m[10] = camAt.y, pose.m[11] = camAt.z;
    phase->SetSolvedPose(&s.cam, 0, &pose, 2, 0);
    saved = SetDialogAnswerHook(RecordMessage);
    gShown = &shown;
    ProgramRandomSeed(4711);
  }
  void TearDown() override {
    SetDialogAnswerHook(saved);
    gShown = nullptr;
  }
  int Tracker(const Vector& v, int state = 1, ObjRef owner = {-1}) {
    const int t = s.AddTracker(owner.Ok() ? owner : s.cam, 0, 9);
    phase->SetSolvedPos3D(&t, &v, state);
    return t;
  }
  int Run(int selectedOnly = 0, ObjRef obj = {-1}) {
    acs = AutoCoordSys{};
    acs.phase = phase.get();
    ObjRef o = obj.Ok() ? obj : s.cam;
    shown.clear();
    return AssignAutomaticCoords(acs, o, FakeParent(), selectedOnly);
  }
  Vector At(int t) { return phase->GetSolvedPos3D(&t); }
  // The camera's pose and every tracker's position, to start a second
  // assignment where the first one started.
  struct Snapshot {
    Transform pose;
    std::vector<Vector> at;
  };
  Snapshot Take() {
    Snapshot snap;
    phase->GetPoseSolvedElseSeed(&s.cam, 0, &snap.pose, nullptr);
    for (int t = 0; t < s.scene.GetSafeCount(A_TRACKER); ++t) snap.at.push_back(At(t));
    return snap;
  }
  // Puts them back, with no selection and no locks.
  void Restore(const Snapshot& snap) {
    phase->SetSolvedPose(&s.cam, 0, &snap.pose, 2, 0);
    phase->ClearSelection();
    for (int t = 0; t < static_cast<int>(snap.at.size()); ++t) {
      phase->SetSolvedPos3D(&t, &snap.at[t], 1);
      phase->SetAxisLocks(&t, 0);
    }
  }
  // A distance constraint: t linked to `to`, wanting `dist`.
  void Link(int t, int to, double dist) {
    phase->SetOpposite(&t, &to);
    s.scene.SetDouble(dist, A_TRACKER, t, TrkF::Dist);
  }
  // A 9 x 8 grid of step 10 on a plane tilted a little from the ground and
  // turned `turn` degrees about its normal, and 31 clutter points above it
  // (30 % of all): the trackers, plane ones first.
  std::vector<int> GroundScene(double turn, std::vector<int>* clutter = nullptr) {
    const double tilt = 0.15, c = std::cos(turn * M_PI / 180), sn = std::sin(turn * M_PI / 180);
    // Plane axes: e1, e2 tilted about X; normal n.
    const double e1[3] = {c, sn * std::cos(tilt), sn * std::sin(tilt)};
    const double e2[3] = {-sn, c * std::cos(tilt), c * std::sin(tilt)};
    const double n[3] = {0, -std::sin(tilt), std::cos(tilt)};
    std::vector<int> plane;
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < 8; ++j) {
        const double a = (i - 4) * 10.0 + 3, b = (j - 3.5) * 10.0 - 7;
        plane.push_back(Tracker({a * e1[0] + b * e2[0] + 5, a * e1[1] + b * e2[1] - 2, a * e1[2] + b * e2[2] + 1}));
      }
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> across(-45, 45), up(6, 40);
    for (int k = 0; k < 31; ++k) {
      const double a = across(rng), b = across(rng), h = up(rng);
      const int t = Tracker({a * e1[0] + b * e2[0] + h * n[0] + 5, a * e1[1] + b * e2[1] + h * n[1] - 2,
                             a * e1[2] + b * e2[2] + h * n[2] + 1});
      if (clutter) clutter->push_back(t);
    }
    return plane;
  }

  CrankScene s;
  std::unique_ptr<PassThruPhase> phase;
  AutoCoordSys acs;
  std::vector<std::string> shown;
  DialogAnswerHook saved = nullptr;
  Vector camAt{0, -20, 150};
};

TEST_F(AutoPlaceTest, RefusalsShowTheirMessageAndChangeNothing) {
  const std::vector<int> ts = GroundScene(0);
  const int locked = ts[3];
  phase->SetAxisLocks(&locked, 5);
  const ObjRef moving = s.scene.NewObject(1);
  const struct {
    int mode;
    bool useMoving;
    const char* text;
  } kCases[] = {{0, true, "Only permitted for cameras"},
                {7, false, "Not allowed, camera is disabled"},
                {2, false, "Does not make sense for tripod shots"},
                {3, false, "Does not make sense for tripod shots"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    s.scene.SetInt(c.mode, A_OBJ, s.cam.row, ObjF::SolverMode);
    const Vector before = At(ts[0]);
    EXPECT_EQ(Run(0, c.useMoving ? moving : s.cam), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], c.text);
    EXPECT_EQ(phase->GetAxisLocks(&locked), 5);
    EXPECT_EQ(At(ts[0]).x, before.x);
  }
}

TEST_F(AutoPlaceTest, FiveUsableTrackersAreTooFewButTheLocksAreClearedFirst) {
  std::vector<int> ts;
  for (int i = 0; i < 5; ++i) ts.push_back(Tracker({i * 1.0, i * 2.0, 0}));
  Tracker({9, 9, 9}, 0);  // unsolved
  const int far = Tracker({1, 5, 3});
  phase->SetGotFar(&far, 1);
  phase->SetAxisLocks(&ts[1], 7);
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "No solved non-far trackers");
  EXPECT_EQ(phase->GetAxisLocks(&ts[1]), 0);
  EXPECT_EQ(acs.usable, 5);
}

TEST_F(AutoPlaceTest, TrialCountsGrowWithNTimesNMinusTwo) {
  const int kCases[][2] = {{0, 0}, {2, 0}, {3, 6}, {4, 24}, {5, 60}, {6, 60}, {8, 60}, {9, 63}, {20, 360}};
  for (const auto& c : kCases) EXPECT_EQ(PlaneTrialCount(c[0]), c[1]) << c[0];
}

TEST_F(AutoPlaceTest, SelectedOnlyDrawsTrialsFromTheSelectedTrackers) {
  const std::vector<int> ts = GroundScene(0);
  for (int k : {ts[40], ts[2]}) phase->SetSelected(&k, true);
  EXPECT_EQ(Run(1), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "No possible ground/wall planes");

  const int third = ts[70];
  phase->SetSelected(&third, true);
  ASSERT_EQ(Run(1), 1);
  EXPECT_EQ(acs.selectedCount, 3);
  ASSERT_EQ(acs.trials.Count(), 6);
  for (const PlaneTrial& t : acs.trials) EXPECT_TRUE(t.i0 == 0 && t.i1 == 1 && t.i2 == 2);
  // The three selected trackers lead the points, in list order.
  EXPECT_EQ(acs.points[0].tracker, ts[2]);
  EXPECT_EQ(acs.points[2].tracker, ts[70]);
}

TEST_F(AutoPlaceTest, CollinearTrackersGiveNoPlane) {
  for (int i = 0; i < 8; ++i) Tracker({i * 3.0, i * 1.0, 2.0});
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "No possible ground/wall planes");
}

// The plane's 85th-percentile distance from the new origin's vertical.
double Rho85(const std::vector<Vector>& ps) {
  std::vector<double> r;
  for (const Vector& p : ps) r.push_back(std::hypot(p.x, p.y));
  std::sort(r.begin(), r.end());
  return r[static_cast<int>(0.85 * r.size())];
}

TEST_F(AutoPlaceTest, AGroundAmongClutterBecomesTheLockedGroundWithItsRowsOnTheAxes) {
  std::vector<int> clutter;
  const std::vector<int> plane = GroundScene(23, &clutter);
  const int before = static_cast<int>(TheAnalytics.records.size());
  ASSERT_EQ(Run(), 1);
  EXPECT_TRUE(shown.empty());
  ASSERT_EQ(acs.memberCount, static_cast<int>(plane.size()));
  std::vector<Vector> ps;
  for (int t : plane) {
    const Vector p = At(t), lock = phase->GetLockPos(&t);
    EXPECT_NEAR(p.z, 0, 1e-9);
    EXPECT_EQ(phase->GetAxisLocks(&t), 7);
    EXPECT_TRUE(phase->IsSelected(&t));
    EXPECT_EQ(lock.x, p.x);
    EXPECT_EQ(lock.z, p.z);
    ps.push_back(p);
  }
  EXPECT_NEAR(Rho85(ps), 40, 1e-9);
  for (int t : clutter) {
    EXPECT_GT(At(t).z, 0) << "Z points up, to the clutter's side";
    EXPECT_EQ(phase->GetAxisLocks(&t), 0);
    EXPECT_FALSE(phase->IsSelected(&t));
  }
  // Neighbours along a grid row share one new coordinate: the rows lie on
  // the axes whatever the turn in the plane.
  const Vector a = At(plane[0]), b = At(plane[1]), c = At(plane[8]);
  const double step = std::hypot(b.x - a.x, b.y - a.y);
  EXPECT_LT(std::min(std::fabs(b.x - a.x), std::fabs(b.y - a.y)), 1e-3 * step);
  EXPECT_LT(std::min(std::fabs(c.x - a.x), std::fabs(c.y - a.y)), 1e-3 * step);
  ASSERT_EQ(static_cast<int>(TheAnalytics.records.size()), std::min(before + 1, 64));
  const Analytics::Record& r = TheAnalytics.records.back();
  EXPECT_EQ(r.name, "AutoPlace");
  AnalyticsFields want;
  want.AddInt("NTracker", 103);
  want.AddInt("NUsable", 103);
  want.AddInt("NLocks", 72);
  EXPECT_TRUE(r.fields == want);
}

TEST_F(AutoPlaceTest, AGroundSeenFromBelowStillEndsWithZUp) {
  Transform pose{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, -20, -150}};
  phase->SetSolvedPose(&s.cam, 0, &pose, 2, 0);
  std::vector<int> clutter;
  const std::vector<int> plane = GroundScene(10, &clutter);
  ASSERT_EQ(Run(), 1);
  for (int t : plane) EXPECT_NEAR(At(t).z, 0, 1e-9);
  for (int t : clutter) EXPECT_GT(At(t).z, 0) << "the clutter lies above the ground in the old system too";
  Transform after;
  phase->GetPoseSolvedElseSeed(&s.cam, 0, &after, nullptr);
  EXPECT_LT(after.m[11], 0) << "the camera stays below";
}

TEST_F(AutoPlaceTest, InPlaneAnglesComeIntoAQuarterTurn) {
  const double kCases[][2] = {{60, -30}, {100, 10}, {45, 45}, {0, 0}, {179, -1}, {46, -44}};
  for (const auto& c : kCases) EXPECT_DOUBLE_EQ(NormaliseInPlaneAngle(c[0]), c[1]) << c[0];
}

TEST_F(AutoPlaceTest, DistanceConstraintsSetTheSizeAndCoincidingOnesAreSkipped) {
  const std::vector<int> plane = GroundScene(0);
  // Two pairs off the plane: wanted 10 at 2 and wanted 10 at 4; the link
  // sits on the first tracker of one pair and on the second of the other.
  const int a = Tracker({0, 0, 60}), b = Tracker({2, 0, 60});
  const int c = Tracker({0, 10, 70}), d = Tracker({0, 14, 70});
  Link(a, b, 10.0);
  Link(d, c, 10.0);
  // A pair at one place says nothing about the size.
  const int e = Tracker({30, 30, 80}), f = Tracker({30, 30, 80});
  Link(e, f, 5.0);
  ASSERT_EQ(Run(), 1);
  EXPECT_EQ(acs.distanceCount, 2);
  const double want = std::sqrt(5.0 * 2.5);
  EXPECT_NEAR(acs.sizeFactor, want, 1e-12);
  const Vector pa = At(a), pb = At(b);
  EXPECT_NEAR(std::hypot(pa.x - pb.x, pa.y - pb.y, pa.z - pb.z), 2 * want, 1e-9);
  // Constraint trackers are never points, even the lonely pair's.
  for (const AutoPlacePoint& p : acs.points) EXPECT_TRUE(p.tracker != a && p.tracker != d && p.tracker != e);
  EXPECT_TRUE(std::isfinite(At(plane[0]).x));
}

TEST_F(AutoPlaceTest, OnlyCoincidingConstraintsLeaveTheSizeToThePlane) {
  const std::vector<int> plane = GroundScene(0);
  const int e = Tracker({30, 30, 80}), f = Tracker({30, 30, 80});
  Link(e, f, 5.0);
  ASSERT_EQ(Run(), 1);
  std::vector<Vector> ps;
  for (int t : plane) ps.push_back(At(t));
  EXPECT_NEAR(Rho85(ps), 40, 1e-9);
}

TEST_F(AutoPlaceTest, ASeededGeneratorGivesOneResultAtAnyThreadCount) {
  const std::vector<int> plane = GroundScene(31);
  std::vector<std::vector<Vector>> results;
  for (int threads : {0, 1, 15}) {
    CrankScene other;
    other.SetShotRange(0, 9);
    PassThruPhase ph(&other.scene);
    Transform pose{{1, 0, 0, 0, 1, 0, 0, 0, 1, camAt.x, camAt.y, camAt.z}};
    ph.SetSolvedPose(&other.cam, 0, &pose, 2, 0);
    std::vector<int> rows;
    for (int t : plane) {
      const int r = other.AddTracker(other.cam, 0, 9);
      const Vector v = At(t);
      ph.SetSolvedPos3D(&r, &v, 1);
      rows.push_back(r);
    }
    UsePool pool(threads);
    ProgramRandomSeed(99);
    AutoCoordSys a;
    a.phase = &ph;
    ObjRef cam = other.cam;
    ASSERT_EQ(AssignAutomaticCoords(a, cam, nullptr, 0), 1);
    std::vector<Vector> out;
    for (int r : rows) out.push_back(ph.GetSolvedPos3D(&r));
    results.push_back(out);
  }
  for (size_t k = 1; k < results.size(); ++k)
    for (size_t i = 0; i < plane.size(); ++i) {
      EXPECT_EQ(results[k][i].x, results[0][i].x);
      EXPECT_EQ(results[k][i].y, results[0][i].y);
      EXPECT_EQ(results[k][i].z, results[0][i].z);
    }
}

// The draws, the pick and the placed scene as the serial code made them on
// this fixture: any change to the generator's draws or their order, to which
// of equal trials wins, or to the arithmetic shows here at every thread
// count.
TEST_F(AutoPlaceTest, TheDrawsPickAndPlacementAreTheRecordedOnes) {
  std::vector<int> clutter;
  const std::vector<int> plane = GroundScene(31, &clutter);
  const Snapshot start = Take();
  for (int threads : {0, 1, 15}) {
    SCOPED_TRACE(threads);
    Restore(start);
    UsePool pool(threads);
    ProgramRandomSeed(99);
    ASSERT_EQ(Run(), 1);
    ASSERT_EQ(acs.trials.Count(), 103 * 101);
    // A fold of the other trials' triples, in draw order.
    uint64_t fold = 0;
    for (int k = 1; k < acs.trials.Count(); ++k) {
      const PlaneTrial& t = acs.trials[k];
      fold = fold * 1000003u + static_cast<uint64_t>((t.i0 * 1000 + t.i1) * 1000 + t.i2);
    }
    EXPECT_EQ(fold, 318221544843756343u);
    const PlaneTrial& best = acs.trials[0];
    EXPECT_EQ(best.i0, 19);
    EXPECT_EQ(best.i1, 49);
    EXPECT_EQ(best.i2, 64);
    EXPECT_EQ(best.inliers, 72);
    EXPECT_EQ(best.score, 72);
    EXPECT_EQ(ProgramRandomDouble(), 0.34019719995558262) << "as many draws as before";
    const Vector c = At(clutter[5]), p = At(plane[40]);
    EXPECT_EQ(c.x, -0x1.dd93fef1e61cep+4);
    EXPECT_EQ(c.y, -0x1.e7bfa20dc3789p+3);
    EXPECT_EQ(c.z, 0x1.62d6d70bace5ep+3);
    EXPECT_EQ(p.x, -0x1.bb8c41f148986p+2);
    EXPECT_EQ(p.y, -0x1.4870ba589f86ap+4);
    EXPECT_EQ(p.z, -0x1.4p-51);
  }
}

// Small populations are all drawn before scoring, larger ones are scored
// while the calling thread still draws (from 31 trackers on at 15 threads):
// either way every thread count scores the same trials to the same values,
// draws as often, and never waits for trials nobody draws.
TEST_F(AutoPlaceTest, EveryTrialIsTheSameAtAnyThreadCountWhateverThePopulation) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> across(-40, 40), up(1, 30);
  int made = 0;
  for (int count : {6, 12, 30, 31, 40}) {
    SCOPED_TRACE(count);
    for (; made < count; ++made) Tracker({across(rng), across(rng), made % 10 < 7 ? 0.0 : up(rng)});
    const Snapshot start = Take();
    std::vector<PlaneTrial> first;
    double firstNext = 0;
    for (int threads : {0, 15}) {
      Restore(start);
      UsePool pool(threads);
      ProgramRandomSeed(7);
      Within(60, [&] { ASSERT_EQ(Run(), 1); }, "Auto-place");
      const double next = ProgramRandomDouble();
      std::vector<PlaneTrial> trials(acs.trials.begin(), acs.trials.end());
      ASSERT_EQ(static_cast<int>(trials.size()), PlaneTrialCount(count));
      if (threads == 0) {
        first = trials, firstNext = next;
        continue;
      }
      EXPECT_EQ(next, firstNext);
      for (size_t k = 0; k < trials.size(); ++k) {
        const PlaneTrial &a = first[k], &b = trials[k];
        ASSERT_TRUE(a.i0 == b.i0 && a.i1 == b.i1 && a.i2 == b.i2 && a.inliers == b.inliers && a.nx == b.nx &&
                    a.ny == b.ny && a.nz == b.nz && a.d == b.d && a.rms == b.rms && a.score == b.score)
            << "trial " << k;
      }
    }
  }
}

}  // namespace
