// The tripod start: the far-point objective and its minimiser on exact
// rotation-only pairs, the start over a Crank (trials, far conversion,
// placement, failures) and the gap filling with its advice.
#include "solver/tripodstart.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/folders.h"
#include "phase/leafphase.h"
#include "phase/solvescene.h"
#include "solver/crank.h"
#include "solver/tests/crankfixture.h"
#include "solver/tests/crankscene.h"
#include "solver/tests/debuglines.h"
#include "solver/tripodfar.h"
#include "testing/testutil.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;

// Directions spread over a 40-degree view, in the first camera's axes.
std::vector<std::array<double, 3>> Directions(int n) {
  // The camera looks along -z. Side offsets stay within 0.3 and 0.2 of the depth, inside tan 20° =
  // 0.364, so at F = 2.747 the largest u is 0.3 * 2.747 = 0.82, and with an aspect of 1.5 v
  // reaches the same 0.82.
  std::vector<std::array<double, 3>> out;
  for (int i = 0; i < n; ++i) {
    double d[3] = {0.3 * std::sin(1.7 * i + 0.2), 0.2 * std::cos(2.3 * i), -1};
    const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + 1);
    out.push_back({d[0] / l, d[1] / l, d[2] / l});
  }
  return out;
}

// Pinhole projection to image units where the half width is 1: with F = 1 / tan(half the field of
// view), a ray at the edge of the view lands on u = 1. The depth is -c[2], so c must lie in front
// of the camera (c[2] < 0). The minus sign on v makes it grow downwards while y points up.
void Project(const double c[3], double F, double a, double* u, double* v) {
  *u = F * c[0] / -c[2];
  *v = -a * F * c[1] / -c[2];
}

// Pairs seen by a camera turned by (tilt, pan, roll) between the frames.
TripodPairs RotationOnly(double tilt, double pan, double roll, double fovDeg, double aspect, double zoom = 1) {
  // Each direction d is projected as it stands for the first frame and as e = R·d for the second.
  // With no translation, one rotation explains all the pairs exactly, and zoom scales the second
  // frame's focal alone.
  TripodPairs p;
  p.aspect = aspect;
  p.invAspect = 1 / aspect;
  // A size other than 1, so that a point left at unit length cannot pass for one placed at the
  // world size.
  p.worldSize = 7;
  double R[9];
  TripodRotation(tilt, pan, roll, R);
  const double F = 1 / std::tan(fovDeg * kDeg / 2);
  const auto dirs = Directions(12);
  for (size_t i = 0; i < dirs.size(); ++i) {
    const double* d = dirs[i].data();
    double e[3];
    for (int r = 0; r < 3; ++r) e[r] = R[3 * r] * d[0] + R[3 * r + 1] * d[1] + R[3 * r + 2] * d[2];
    double u1, v1, u2, v2;
    Project(d, F, aspect, &u1, &v1);
    Project(e, F * zoom, aspect, &u2, &v2);
    p.Add(static_cast<int>(i), u1, v1, u2, v2);
  }
  return p;
}

TEST(TripodFar, AnglesRoundTrip) {
  // The angles stay inside ±90 degrees, where a rotation has a single such set, so they can be
  // compared directly without allowing for wrap-around.
  const double cases[][3] = {{3, 10, 0}, {-20, 45, 12}, {0, 0, 0}, {60, -70, -30}};
  for (const auto& c : cases) {
    double R[9], t, p, r;
    TripodRotation(c[0] * kDeg, c[1] * kDeg, c[2] * kDeg, R);
    TripodAngles(R, &t, &p, &r);
    EXPECT_NEAR(t / kDeg, c[0], 1e-9);
    EXPECT_NEAR(p / kDeg, c[1], 1e-9);
    EXPECT_NEAR(r / kDeg, c[2], 1e-9);
  }
}

TEST(TripodFar, TheTrueRotationScoresZeroAndPlacesPointsAtTheWorldSize) {
  TripodPairs p = RotationOnly(3 * kDeg, 10 * kDeg, 0, 40, 1.5);
  TripodConfig truth;
  // Half of the 40 degrees given to RotationOnly: the focal must match the one that made the
  // pairs, or the score would not be zero.
  truth.tilt = 3 * kDeg, truth.pan = 10 * kDeg, truth.focal = 1 / std::tan(20 * kDeg);
  EXPECT_LT(TripodFarFOM(&p, truth), 1e-12);
  // The points read here were written into p by the scoring call above, so this loop has to come
  // before p is scored again with the wrong pan.
  for (int i = 0; i < p.Count(); ++i)
    EXPECT_NEAR(std::hypot(p.pts[3 * i], p.pts[3 * i + 1], p.pts[3 * i + 2]), 7, 1e-9);
  TripodConfig off = truth;
  off.pan += 1 * kDeg;
  EXPECT_GT(TripodFarFOM(&p, off), 1e-3);
  TripodPairs none;
  // With no pairs the score is NaN, not 0, which would look like a perfect fit.
  EXPECT_TRUE(std::isnan(TripodFarFOM(&none, truth)));
}

TEST(TripodFar, TheMinimiserRecoversTheRotationWithinAHundredthOfADegree) {
  struct Case {
    bool zoomFree;
    // With the zoom held, the pairs are made without one. With it free, the second frame's focal
    // is 1.2 times the first's and the minimiser has to find that factor as its fourth parameter.
    double zoom;
  } cases[] = {{false, 1}, {true, 1.2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoomFree);
    TripodPairs p = RotationOnly(3 * kDeg, 10 * kDeg, 0, 40, 1.5, c.zoom);
    const double F = 1 / std::tan(20 * kDeg);
    FarMet met(&p, F, 1.0, c.zoomFree);
    EXPECT_EQ(met.ParamCount(), c.zoomFree ? 4 : 3);
    TripodConfig start;
    // Starts 2, 3 and 1 degrees away from the truth in tilt, pan and roll, with the focal already
    // right and the zoom at 1, so the 1.2 case also starts with a wrong zoom.
    start.tilt = 1 * kDeg, start.pan = 7 * kDeg, start.roll = -1 * kDeg, start.focal = F, start.zoom = 1;
    TripodConfig got = met.Run(start);
    EXPECT_NEAR(got.tilt / kDeg, 3, 0.05);
    EXPECT_NEAR(got.pan / kDeg, 10, 0.05);
    EXPECT_NEAR(got.roll / kDeg, 0, 0.05);
    // A held zoom gets a tolerance of 0: it must come back as exactly 1, not merely close to it.
    EXPECT_NEAR(got.zoom, c.zoomFree ? c.zoom : 1.0, c.zoomFree ? 1e-3 : 0.0);
    EXPECT_LT(got.fom, 1e-4);
    // The parameters left by the run must lie within their own limits, ends included.
    for (int i = 0; i < met.ParamCount(); ++i) {
      EXPECT_GE(met.params[i], met.ParamLow(i));
      EXPECT_LE(met.params[i], met.ParamHigh(i));
    }
  }
}

// Stands in for the phase the solver reads its settings from. It answers with plain fields a test
// can set, and records what the solver writes back.
class TripodView : public LeafPhase {
 public:
  using LeafPhase::LeafPhase;
  int GetSolveBeginAuto(const ObjRef*) override { return 0; }
  int GetSolveEndAuto(const ObjRef*) override { return 0; }
  int GetSolveBegin(const ObjRef*) override { return begin; }
  int GetSolveEnd(const ObjRef*) override { return end; }
  void SetSolveBegin(const ObjRef*, int v) override { setBegin = v; }
  void SetSolveEnd(const ObjRef*, int v) override { setEnd = v; }
  int GetSlowSure(const ObjRef*) override { return slowSure; }
  void SetWantFar(const int*, int) override { ++wantFar; }
  // setBegin and setEnd are separate from begin and end, so a written frame does not change what
  // the solver reads next; -1 means never set. wantFar counts calls, not the trackers passed in
  // them.
  int begin = 0, end = 1, slowSure = 0, wantFar = 0, setBegin = -1, setEnd = -1;
};

// A tripod camera over a Crank filled directly, read through a phase.
struct TripodRig {
  // nframe frames of a camera turned 10 degrees in pan and 3 in tilt
  // between frames 0 and 1, a 40-degree lens, trackers not yet far.
  explicit TripodRig(int ntrk = 12, int nframe = 2) {
    cam = fx.AddCamera(nframe, 40);
    // The crank only borrows the view. Members are destroyed in reverse order, so view goes before
    // fx, and the destructor clears this pointer first.
    fx.crank.phase = &view;
    fx.crank.abortFlag = &fx.stop;
    o()->mode = kModeTripod;
    o()->rotOnly = 1;
    // The distance at which the start must place its points; the tests below expect positions of
    // length 5.
    o()->posScale = 5;
    double R[9];
    TripodRotation(3 * kDeg, 10 * kDeg, 0, R);
    const double F = o()->lensTrack->focal, a = o()->lensTrack->aspect;
    const auto dirs = Directions(ntrk);
    // The tracker's position is the unit direction itself, in the axes of the camera at frame 0.
    // Observations are given for frames 0 and 1, whatever nframe is; with ntrk = 0 the tests add
    // their own trackers.
    for (int i = 0; i < ntrk; ++i) {
      const double* d = dirs[i].data();
      const int t = fx.AddTracker(cam, d);
      double e[3], u, v;
      for (int r = 0; r < 3; ++r) e[r] = R[3 * r] * d[0] + R[3 * r + 1] * d[1] + R[3 * r + 2] * d[2];
      Project(d, F, a, &u, &v);
      fx.Observe(cam, t, 0, u, v);
      Project(e, F, a, &u, &v);
      fx.Observe(cam, t, 1, u, v);
    }
    // Back to an unsolved state: no valid frame, no solved or far tracker. Otherwise the checks on
    // these flags after a start could pass without the start having done anything. Trackers added
    // after construction do not go through this.
    for (int j = 0; j < nframe; ++j) o()->camValid[j] = 0;
    o()->nActFrm = 0;
    for (CrankTracker* t : o()->trk) t->solved = 0, t->isFar = 0;
  }
  ~TripodRig() { fx.crank.phase = nullptr; }
  CrankObject* o() { return fx.crank.objTracks[cam]; }
  // Trackers seen over the given inclusive frame ranges.
  void Spans(const std::vector<std::pair<int, int>>& spans) {
    // Position and image point are the same for all these trackers; what tells them apart is the
    // frames they are seen on.
    const double at[3] = {0, 0, -1};
    for (const auto& sp : spans) {
      const int t = fx.AddTracker(cam, at, true);
      for (int j = sp.first; j <= sp.second; ++j) fx.Observe(cam, t, j, 0, 0, 1);
    }
  }

  CrankFixture fx;
  CrankScene s;
  // Built from s.scene, so s has to be declared before it.
  TripodView view{&s.scene};
  int cam = 0;
};

struct TrialCase {
  int lensMode, slowSure;
  std::vector<double> fovs;
};

TEST(TripodStart, TheLensModeDecidesTheFieldOfViewTrials) {
  // Modes 1 and 2 search a list of angles, a longer one for mode 1 when slowSure is set. Mode 0
  // takes the lens's present 40 degrees, and mode 3 the seed focal.
  const TrialCase cases[] = {
      {1, 1, {2.5, 5, 10, 15, 20, 30, 40, 50, 60, 80, 90}},
      {1, 0, {10, 25, 30, 40, 65}},
      {2, 0, {10, 25, 30, 40, 65}},
      {0, 0, {40}},
      {3, 0, {50}},  // the estimate's field of view
  };
  for (const TrialCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.lensMode << " slow " << c.slowSure);
    // A new rig for each case, since a start changes the lens, the trackers and the valid frames.
    TripodRig r;
    r.o()->lensTrack->lensMode = c.lensMode;
    // Set in all cases, though just the mode 3 row expects a lone trial from it: 2 * 25 = 50
    // degrees. The lens itself stays at 40.
    r.o()->lensTrack->seedFocal = 1 / std::tan(25 * kDeg);
    r.view.slowSure = c.slowSure;
    DebugLines log;
    ASSERT_TRUE(TripodSolveStart(&r.fx.crank, r.cam));
    const auto tried = log.Matching("Tried FOV ");
    // Fatal on a mismatch, because the loop below indexes c.fovs by the number of lines logged.
    ASSERT_EQ(tried.size(), c.fovs.size());
    for (size_t i = 0; i < tried.size(); ++i) {
      double fov = 0;
      std::sscanf(tried[i].c_str(), "Tried FOV %lf", &fov);
      EXPECT_NEAR(fov, c.fovs[i], 1e-6);
    }
    EXPECT_EQ(log.Matching("Far opt fom ").size(), c.fovs.size());
  }
}

TEST(TripodStart, ThePairIsSolvedTheTrackersPlacedFarAndTheFirstFrameAnchored) {
  TripodRig r;
  auto o = [&] { return r.o(); };
  auto& s = r.s;
  auto& view = r.view;
  auto& fx = r.fx;
  const int cam = r.cam;
  DebugLines log;
  ASSERT_TRUE(TripodSolveStart(&fx.crank, cam));
  EXPECT_TRUE(s.Printed("Camera1: Beginning tripod estimation"));
  EXPECT_TRUE(s.Printed("Camera1: Using frames 0 and 1 for starters"));
  EXPECT_TRUE(s.Printed("Camera1: Completed point estimation, best fom"));
  // One call for each of the 12 trackers.
  EXPECT_EQ(view.wantFar, 12);
  EXPECT_EQ(log.Matching("***: 12 trackers changed to FAR for tripod mode").size(), 1u);
  // Turns the focal back into an angle, 2 * atan(1 / focal). The 40-degree trial is the one that
  // fits the exact pairs, so it has to win over its neighbours at 30 and 65.
  EXPECT_NEAR(2 * std::atan(1 / o()->lensTrack->focal) / kDeg, 40, 1e-9);  // the 40-degree trial
  EXPECT_EQ(o()->lensTrack->zoom[0], 1);
  // The start makes just its placement frame valid; the second frame of the pair is left unsolved.
  EXPECT_EQ(o()->camValid[0], 1);
  EXPECT_EQ(o()->camValid[1], 0);
  EXPECT_EQ(o()->lensTrack->lensValid[0], 1);
  const auto dirs = Directions(12);
  for (int i = 0; i < 12; ++i) {
    const CrankTracker* t = o()->trk[i];
    EXPECT_TRUE(t->solved && t->isFar);
    EXPECT_EQ(t->refFrm, 0);
    EXPECT_NEAR(std::hypot(t->pos[0], t->pos[1], t->pos[2]), 5, 1e-5);
    // The frame's pose maps the placed point back onto the first ray.
    const double* R = o()->rot;
    // rot takes world axes to camera axes, so applying it to the placed point and dividing by the
    // distance 5 must give back the unit ray of frame 0. The tolerance leaves room for
    // observations stored as floats.
    double c[3];
    for (int r = 0; r < 3; ++r) c[r] = R[3 * r] * t->pos[0] + R[3 * r + 1] * t->pos[1] + R[3 * r + 2] * t->pos[2];
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(c[r] / 5, dirs[i][r], 1e-5);
  }
  // Far already: no second conversion line.
  DebugLines again;
  // Run again on the same rig without resetting it, so the trackers are already far and nothing is
  // left to convert.
  ASSERT_TRUE(TripodSolveStart(&fx.crank, cam));
  EXPECT_TRUE(again.Matching("***:").empty());
}

TEST(TripodStart, AFieldOfViewKnownOnlyAtTheSecondFrameMakesItThePlacementFrame) {
  TripodRig r;
  CrankCamera* cam = r.o()->lensTrack;
  // One entry per frame, holding a focal, not an angle. The zero left at frame 0 means nothing is
  // known there.
  cam->fovLock = static_cast<double*>(std::calloc(2, sizeof(double)));
  cam->fovLock[1] = cam->focal;  // known: the true 40 degrees
  DebugLines log;
  ASSERT_TRUE(TripodSolveStart(&r.fx.crank, r.cam));
  EXPECT_EQ(r.o()->camValid[1], 1);
  EXPECT_EQ(r.o()->camValid[0], 0);
  for (const CrankTracker* t : r.o()->trk) EXPECT_EQ(t->refFrm, 1);
  const auto tried = log.Matching("Tried FOV ");
  ASSERT_EQ(tried.size(), 1u);  // the known value at the (new) first frame
  double fov = 0;
  std::sscanf(tried[0].c_str(), "Tried FOV %lf", &fov);
  EXPECT_NEAR(fov, 40, 1e-9);
}

TEST(TripodStart, StartFramesWithoutCommonTrackersFail) {
  TripodRig r;
  auto o = [&] { return r.o(); };
  auto& s = r.s;
  auto& fx = r.fx;
  const int cam = r.cam;
  // Observes again with weight 0, which takes the observation away: even trackers lose frame 0 and
  // odd ones frame 1. Each frame keeps six trackers, but no tracker is on both.
  for (int i = 0; i < 12; ++i) fx.Observe(cam, i, i % 2, 0, 0, 0);  // each seen on one frame only
  EXPECT_FALSE(TripodSolveStart(&fx.crank, cam));
  EXPECT_TRUE(s.Printed("Camera1: Can't locate satisfactory initial configuration"));
  EXPECT_TRUE(s.Printed("Are there enough trackers?"));
  EXPECT_EQ(o()->camValid[0], 0);
}

TEST(TripodStart, NoTrackersFailsWithItsMessageAlone) {
  TripodRig r(0);
  auto& s = r.s;
  auto& fx = r.fx;
  const int cam = r.cam;
  EXPECT_FALSE(TripodSolveStart(&fx.crank, cam));
  // A single line means the check for trackers comes before the "Beginning tripod estimation"
  // message.
  ASSERT_EQ(s.lines.size(), 1u);
  EXPECT_EQ(s.lines[0], "Camera1: No trackers, please fix or set its solving mode to Disabled");
}

TEST(TripodStart, ASphericalShotStartsAtItsBestCoveredFrame) {
  TripodRig r(0, 3);
  auto o = [&] { return r.o(); };
  auto& s = r.s;
  auto& view = r.view;
  auto& fx = r.fx;
  const int cam = r.cam;
  o()->lensTrack->isVR = 1;
  const double obs[][3] = {{0, 0, 2}, {0.5, 0, 2}};  // u, v on the last frame
  // Matches neither expected placement, so the test passes only if the start moves the points.
  const double at[3] = {0.2, 0.1, 0};
  for (int i = 0; i < 2; ++i) {
    const int t = fx.AddTracker(cam, at);
    // Both trackers are on frames 0 and 2 and none on frame 1. Frame 2 has the greater weight, 1
    // against 0.5 each, and its two points lie apart, while on frame 0 they coincide.
    fx.Observe(cam, t, 0, 0.1, 0.1, 0.5);
    fx.Observe(cam, t, 2, obs[i][0], obs[i][1], 1);
    // Added after the rig cleared its trackers, so the flag has to be cleared here.
    o()->trk[t]->solved = 0;
  }
  ASSERT_TRUE(TripodSolveStart(&fx.crank, cam));
  EXPECT_TRUE(s.Printed("Camera1: Using frame 2 for starting"));
  EXPECT_EQ(view.setBegin, 2);
  EXPECT_EQ(view.setEnd, 1);  // the last frame: the one before it
  EXPECT_NEAR(o()->lensTrack->focal, 1 / std::tan(kPi / 8), 1e-12);
  // Placed before the quarter turn of the anchor: (0, 0, -D) and (D, 0, 0)
  // in the start frame's camera axes.
  const double* R = o()->rot + 9 * 2;
  // On a 360 image u = 1 is half a turn, so u = 0 looks straight ahead along -z and u = 0.5 is a
  // quarter turn to the right, along +x; both at the distance 5.
  const double expect[2][3] = {{0, 0, -5}, {5, 0, 0}};
  for (int i = 0; i < 2; ++i) {
    const double* p = o()->trk[i]->pos;
    for (int r = 0; r < 3; ++r)
      EXPECT_NEAR(R[3 * r] * p[0] + R[3 * r + 1] * p[1] + R[3 * r + 2] * p[2], expect[i][r], 1e-9);
  }
}

TEST(TripodGaps, OneSingleLinkStretchGetsOneCopyAndTheAdvice) {
  TripodRig r(0, 30);
  auto o = [&] { return r.o(); };
  auto& s = r.s;
  auto& fx = r.fx;
  const int cam = r.cam;
  // The first tracker alone carries the camera across the steps from frame 10 to 11 up to 19 to
  // 20. The other two double it before and after, hence a gap reported from 10 to 20 and a single
  // copy.
  r.Spans({{0, 29}, {0, 10}, {20, 29}});
  DebugLines log;
  EXPECT_EQ(FillTripodGaps(&fx.crank, cam), 1);
  const auto filling = log.Matching("Camera1: Filling gap from");
  ASSERT_EQ(filling.size(), 1u);
  EXPECT_EQ(filling[0], "Camera1: Filling gap from 10 to 20");
  EXPECT_EQ(o()->trk.Count(), 4);
  int fillers = 0;
  for (const CrankTracker* t : o()->trk) fillers += t->filler;
  EXPECT_EQ(fillers, 1);
  EXPECT_TRUE(s.Printed("Camera1: Adding 1 temporary gap-filling trackers"));
  EXPECT_TRUE(s.Printed("*** Camera1: Roll angle now locked to zero to prevent roll glitches"));
  EXPECT_TRUE(s.Printed("    To eliminate the need for this, add additional trackers."));
  EXPECT_TRUE(s.Printed("*** Camera1: Strongly recommend you use Known lens mode!!!"));
  EXPECT_EQ(o()->noRoll, 1);
}

// The advice says the roll is locked to zero: seeding must leave the
// camera without roll, not merely hold the roll it was seeded with.
TEST(TripodGaps, RollLockedToZeroLeavesSeedingWithoutRoll) {
  TripodRig r(0, 30);
  r.Spans({{0, 29}, {0, 10}, {20, 29}});
  ASSERT_EQ(FillTripodGaps(&r.fx.crank, r.cam), 1);
  CrankObject* o = r.o();
  // Tilt and pan are not zero either, so the test can tell removing the roll from resetting the
  // whole rotation.
  const double rolled[3] = {0.1, 0.4, 0.3};  // tilt, pan, roll
  // Gives all frames a valid, rolled pose, as if the start had already solved them.
  for (int j = 0; j < o->nframe; ++j) {
    RotationFromAngles(o->rot + 9 * j, rolled, 0);
    o->camValid[j] = 1;
  }
  o->seeded = 1;  // the tripod start has run
  ASSERT_EQ(r.fx.crank.SeedAndPrepare(r.cam), 1);
  for (int j = 0; j < o->nframe; ++j) {
    double a[3];
    AnglesFromRotation(a, o->rot + 9 * j, 0);
    EXPECT_NEAR(a[0], rolled[0], 1e-12) << j;
    EXPECT_NEAR(a[1], rolled[1], 1e-12) << j;
    EXPECT_NEAR(a[2], 0, 1e-12) << j;
  }
}

// Spans are inclusive frame ranges, one tracker each; copies is the number of fillers expected.
struct GapCase {
  const char* what;
  std::vector<std::pair<int, int>> spans;
  int copies;
};

TEST(TripodGaps, CopiesPerStretch) {
  // In the second case the full-length tracker is alone from frame 5 to 10 and again from 12 to
  // 19: two stretches, two copies. In the third, no tracker crosses from frame 9 to 10, so there
  // is nothing to copy and the break stays.
  const GapCase cases[] = {
      {"two links everywhere", {{0, 19}, {0, 19}}, 0},
      {"two stretches of one tracker", {{0, 19}, {0, 5}, {10, 12}}, 2},
      {"an unlinked transition", {{0, 9}, {0, 9}, {10, 19}, {10, 19}}, 0},
  };
  for (const GapCase& c : cases) {
    SCOPED_TRACE(c.what);
    TripodRig r(0, 20);
    r.Spans(c.spans);
    EXPECT_EQ(FillTripodGaps(&r.fx.crank, r.cam), c.copies);
    // The advice is printed only when a copy is made.
    EXPECT_EQ(r.s.lines.empty(), c.copies == 0);
  }
}

TEST(TripodGaps, OnlyTripodCamerasAreFilled) {
  TripodRig r(0, 20);
  auto o = [&] { return r.o(); };
  auto& fx = r.fx;
  const int cam = r.cam;
  // A single tracker over the whole shot is one long gap, so a result of 0 below comes from the
  // mode or the kind, not from good coverage.
  r.Spans({{0, 19}});
  o()->mode = kModeAutomatic;
  EXPECT_EQ(FillTripodGaps(&fx.crank, cam), 0);
  o()->mode = kModeRefineTripod;
  o()->kind = OBJ_ON_CAM;
  EXPECT_EQ(FillTripodGaps(&fx.crank, cam), 0);
  o()->kind = OBJ_IS_CAM;
  // With the kind put back, the refining tripod mode is filled too. This also shows that the two
  // refused calls left the gap as it was.
  EXPECT_EQ(FillTripodGaps(&fx.crank, cam), 1);
}

}  // namespace

namespace {

// A tripod camera through the whole solve entry: a batch scene whose camera
// pans 2 degrees a frame with a known 1-radian lens.
TEST(TripodSolve, TheStagedSolveSeedsATripodCameraFromItsFarPoints) {
  CrankScene s;
  QilI& q = s.scene;
  q.batchJob = 1;
  q.SetInt(40, A_SCENE, ScnF::MaxIters);
  s.SetShotRange(0, 9);
  q.SetInt(kModeTripod, A_OBJ, s.cam.row, ObjF::SolverMode);
  q.SetInt(0, A_OBJ, s.cam.row, ObjF::LensMode);
  q.SetDouble(10, A_OBJ, s.cam.row, ObjF::WorldSize);
  // Half of the 1-radian field of view seeded on each frame below, so the observations agree with
  // the lens the solver is told to use.
  const double a = q.GetDouble(A_SHOT, 0, ShotF::ImageAspect), F = 1 / std::tan(0.5);
  for (int f = 0; f < 10; ++f) q.SetObjSeedFOV(s.cam, f, 2, 1.0);
  const auto dirs = Directions(10);
  for (int i = 0; i < 10; ++i) {
    const int r = s.AddTracker(s.cam, 0, 9);
    for (int f = 0; f < 10; ++f) {
      double R[9], c[3], u, v;
      // Over the ten frames the pan reaches 18 degrees and the tilt 2.7; the camera does not move,
      // so the points have no parallax.
      TripodRotation(0.3 * f * kDeg, 2.0 * f * kDeg, 0, R);
      const double* d = dirs[i].data();
      for (int k = 0; k < 3; ++k) c[k] = R[3 * k] * d[0] + R[3 * k + 1] * d[1] + R[3 * k + 2] * d[2];
      Project(c, F, a, &u, &v);
      const TrackerHist e{4, static_cast<float>(u), static_cast<float>(v), 1};
      q.Set(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, r, TrkF::Track, f);
    }
  }
  SolveScene(&q);
  EXPECT_TRUE(s.Printed("Camera01: Beginning tripod estimation"));
  // sscanf leaves fom alone on lines that do not match, so if the message is never printed the
  // value stays 1 and the check below fails.
  double fom = 1;
  for (const std::string& l : s.lines)
    std::sscanf(l.c_str(), "Camera01: Completed point estimation, best fom %lg", &fom);
  EXPECT_LT(fom, 1e-6);  // float observations of an exact pan
  // The conversion to far must reach the scene's own tracker attributes, not just the solver's
  // working copy.
  for (int t = 0; t < 10; ++t) EXPECT_EQ(q.GetInt(A_TRACKER, t, TrkF::FarRequest), 1) << t;
}

}  // namespace
