// Stereo estimation on its own: the checks before the search, the seeding
// frame, and on a generated rig seen on one frame the secondary camera's
// pose and the field of view for every dominance, alike with and without a
// pool; a stopped search seeds nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/assert.h"
#include "phase/leafphase.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"
#include "solver/dualseed.h"
#include "solver/tests/crankfixture.h"
#include "solver/tests/crankscene.h"
#include "solver/tests/testpools.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;

class FrameView : public LeafPhase {
 public:
  using LeafPhase::LeafPhase;
  int GetSolveBeginAuto(const ObjRef*) override { return beginAuto; }
  int GetSolveEndAuto(const ObjRef*) override { return endAuto; }
  int GetSolveBegin(const ObjRef*) override { return begin; }
  int GetSolveEnd(const ObjRef*) override { return end; }
  void SetSolveBegin(const ObjRef*, int f) override { setBegin = f; }
  void SetSolveEnd(const ObjRef*, int f) override { setEnd = f; }
  int GetSlowSure(const ObjRef*) override { return 0; }
  int beginAuto = 0, endAuto = 0, begin = 0, end = 0, setBegin = -1, setEnd = -1;
};

// Rotation about y, camera to world.
CrankXform Turned(double angle, const double* centre) {
  const double c = std::cos(angle), s = std::sin(angle);
  CrankXform x{{c, 0, s, 0, 1, 0, -s, 0, c}, {centre[0], centre[1], centre[2]}};
  return x;
}

// A stereo rig over nframe frames: the left camera at the origin looking
// down -z, the right one about a unit to its right and turned in a little;
// points 6 to 12 in front, each seen by both, the secondary's trackers
// linked to the dominant's.
struct Rig {
  Rig(int dominance, int nframe = 1, int points = 30) {
    left = fx.AddCamera(nframe, 50);
    right = fx.AddCamera(nframe, 50);
    fx.crank.phase = &view;
    CrankObject* l = L();
    CrankObject* r = R();
    l->stereo = l->lensTrack->stereo = CRSTEREO_LEFT;
    r->stereo = r->lensTrack->stereo = CRSTEREO_RIGHT;
    l->stereoPartner = right;
    r->stereoPartner = left;
    l->lensTrack->partner = 1;
    r->lensTrack->partner = 0;
    l->lensTrack->dominance = dominance;
    const double o[3] = {0, 0, 0};
    for (int j = 0; j < nframe; ++j) {
      fx.SetWorldPose(left, j, Turned(0, o));
      fx.SetWorldPose(right, j, Turned(kRightTurn, kRightCentre));
    }
    for (int i = 0; i < points; ++i) {
      const double p[3] = {0.5 + 1.5 * std::sin(1.7 * i + 0.3), std::cos(2.3 * i + 0.1),
                           -9 + 3 * std::sin(0.9 * i + 1.1)};
      fx.AddTracker(left, p);
      fx.AddTracker(right, p);
    }
    fx.ProjectAll();
    for (CrankObject* ob : {L(), R()})
      for (const CrankTracker* t : ob->trk) QM_ASSERT(t->validCount == nframe);
    const bool leftDominant = dominance == 0 || dominance == 2;
    for (int i = 0; i < points; ++i) {
      CrankTracker* a = L()->trk[i];
      CrankTracker* b = R()->trk[i];
      CrankTracker* from = leftDominant ? b : a;
      CrankTracker* to = leftDominant ? a : b;
      from->link = to;
      from->linkObj = leftDominant ? left : right;
      ++to->linkCount;
    }
    // Nothing solved yet.
    for (CrankObject* ob : {l, r}) {
      for (int j = 0; j < nframe; ++j) ob->camValid[j] = 0;
      ob->nActFrm = 0;
      for (CrankTracker* t : ob->trk) t->solved = 0;
    }
  }
  ~Rig() { fx.crank.phase = nullptr; }
  CrankObject* L() { return fx.crank.objTracks[left]; }
  CrankObject* R() { return fx.crank.objTracks[right]; }
  void UnknownLens(CrankCamera* cam) {
    for (int j = 0; j < cam->nframe; ++j) cam->lensValid[j] = 0;
    cam->nLensValid = 0;
    cam->focal = 1;
  }
  // The right camera's centre (unit length) and rotation in the left
  // camera's frame at solve frame j.
  void Relative(int j, double* centre, double* rot) {
    CrankXform a, b;
    L()->GetWorldXform(&a, j);
    R()->GetWorldXform(&b, j);
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = b.pos[k] - a.pos[k];
    for (int k = 0; k < 3; ++k) centre[k] = a.rot[k] * d[0] + a.rot[3 + k] * d[1] + a.rot[6 + k] * d[2];
    const double n = std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]);
    for (int k = 0; k < 3; ++k) centre[k] /= n;
    for (int r = 0; r < 3; ++r)
      for (int q = 0; q < 3; ++q)
        rot[3 * r + q] = a.rot[r] * b.rot[q] + a.rot[3 + r] * b.rot[3 + q] + a.rot[6 + r] * b.rot[6 + q];
  }
  int Lines(const std::string& text) const {
    int n = 0;
    for (const std::string& l : s.lines) n += l.find(text) != std::string::npos;
    return n;
  }

  static constexpr double kRightTurn = 0.02;
  static constexpr double kRightCentre[3] = {1, 0.03, -0.02};
  CrankFixture fx;
  CrankScene s;
  FrameView view{&s.scene};
  int left = 0, right = 1;
};

TEST(DualSeed, AspectsMustAgreeWithinFiveTenThousandths) {
  const struct { double a, b; bool refused; } cases[] = {
      {1.7778, 1.7780, false}, {1.777, 1.778, true}, {1.7780, 1.7778, false}};
  for (const auto& c : cases) {
    Rig rig(0);
    for (CrankTracker* t : rig.R()->trk) t->link = nullptr;  // stop before the search
    rig.L()->lensTrack->aspect = c.a;
    rig.R()->lensTrack->aspect = c.b;
    EXPECT_EQ(DualSeed(&rig.fx.crank, rig.left), 0);
    EXPECT_EQ(rig.Lines("Camera1: Aspect ratios must match"), c.refused ? 1 : 0) << c.a;
    EXPECT_EQ(rig.Lines("Using frames 0 and 0 for starters"), c.refused ? 0 : 1) << c.a;
  }
}

TEST(DualSeed, LensesMustBeBothFixedOrBothZooming) {
  const struct { int left, right; bool refused; } cases[] = {
      {2, 1, true}, {1, 2, true}, {3, 2, true}, {2, 2, false}, {1, 1, false}, {0, 2, false}};
  for (const auto& c : cases) {
    Rig rig(0);
    for (CrankTracker* t : rig.R()->trk) t->link = nullptr;
    rig.L()->lensTrack->lensMode = c.left;
    rig.R()->lensTrack->lensMode = c.right;
    EXPECT_EQ(DualSeed(&rig.fx.crank, rig.left), 0);
    EXPECT_EQ(rig.Lines("both lenses must be either fixed or zooming."), c.refused ? 1 : 0)
        << c.left << " " << c.right;
  }
}

TEST(DualSeed, OnlyALeftSideWithARightPartnerIsSeeded) {
  Rig rig(0);
  EXPECT_EQ(DualSeed(&rig.fx.crank, rig.right), 0);
  EXPECT_TRUE(rig.s.lines.empty());
}

// With both frames automatic the frame with the most crosslinked pairs
// seeds, and becomes the solve's begin and end.
TEST(DualSeed, TheSeedingFrameHasTheMostCrosslinkedPairs) {
  Rig rig(0, 5);
  rig.view.beginAuto = rig.view.endAuto = 1;
  for (int i = 0; i < 30; ++i)
    for (int j : {0, 1, 2, 4})
      if (i % 3 != 0) rig.fx.Observe(rig.right, i, j, 0, 0, 0);
  ASSERT_EQ(DualSeed(&rig.fx.crank, rig.left), 1);
  EXPECT_EQ(rig.view.setBegin, 3);
  EXPECT_EQ(rig.view.setEnd, 3);
  EXPECT_EQ(rig.Lines("Using frames 3 and 3 for starters"), 1);
  EXPECT_TRUE(rig.L()->camValid[3]);
  EXPECT_TRUE(rig.R()->camValid[3]);
  EXPECT_EQ(rig.L()->startSpan, 1);
}

TEST(DualSeed, NoFrameWithCrosslinkedPairsCannotStart) {
  Rig rig(0, 3);
  rig.view.beginAuto = rig.view.endAuto = 1;
  for (CrankTracker* t : rig.R()->trk) t->link = nullptr;
  EXPECT_EQ(DualSeed(&rig.fx.crank, rig.left), 0);
  EXPECT_EQ(rig.Lines("Camera1: Can't locate satisfactory initial frames"), 1);
}

// The secondary camera comes back where the rig put it, for each
// dominance (Center-Right: the left camera is the secondary and its
// baseline direction is offset by half the vergence). With a world size of
// 1 the farthest half of the 30 pairs is not kept (they lie beyond 4).
// The fit stops within about 0.3 degrees in the valley between baseline
// direction and vergence.
TEST(DualSeed, TheRigIsRecoveredForEveryDominance) {
  const struct { int dominance; bool unknown; int threads; double world; int solved; } cases[] = {
      {0, false, 0, 20, 30}, {1, false, 0, 20, 30}, {2, false, 4, 20, 30},
      {3, false, 0, 20, 30}, {0, false, 0, 1, 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "dominance " << c.dominance << " unknown " << c.unknown);
    UsePool pool(c.threads);
    Rig rig(c.dominance);
    if (c.unknown) {
      rig.UnknownLens(rig.L()->lensTrack);
      rig.UnknownLens(rig.R()->lensTrack);
    }
    rig.L()->posScale = rig.R()->posScale = c.world;
    ASSERT_EQ(DualSeed(&rig.fx.crank, rig.left), 1);
    double centre[3], rot[9];
    rig.Relative(0, centre, rot);
    const double* want = Rig::kRightCentre;
    const double n = std::sqrt(want[0] * want[0] + want[1] * want[1] + want[2] * want[2]);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(centre[k], want[k] / n, 5e-3) << k;
    const CrankXform truth = Turned(Rig::kRightTurn, want);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(rot[k], truth.rot[k], 5e-3) << k;
    const double f50 = 1 / std::tan(25 * kDeg);
    EXPECT_NEAR(rig.L()->lensTrack->focal, f50, 0.01 * f50);
    EXPECT_NEAR(rig.R()->lensTrack->focal, f50, 0.01 * f50);
    int solved = 0;
    for (int i = 0; i < 30; ++i) {
      const CrankTracker* a = rig.L()->trk[i];
      const CrankTracker* b = rig.R()->trk[i];
      solved += a->solved;
      EXPECT_EQ(a->solved, b->solved);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(a->pos[k], b->pos[k]);
    }
    EXPECT_EQ(solved, c.solved);
    EXPECT_TRUE(rig.L()->lensTrack->lensValid[0]);
  }
}

// A far pair is seeded along its mean ray at the world size exactly: the
// mean of two unit rays is shorter than one and is normalised first.
TEST(DualSeed, FarPairsLieAtTheWorldSize) {
  Rig rig(0);
  rig.L()->posScale = rig.R()->posScale = 20;
  for (int i = 0; i < 4; ++i) rig.L()->trk[i]->isFar = rig.R()->trk[i]->isFar = 1;
  ASSERT_EQ(DualSeed(&rig.fx.crank, rig.left), 1);
  for (int i = 0; i < 4; ++i) {
    const CrankTracker* t = rig.L()->trk[i];
    ASSERT_TRUE(t->solved) << i;
    EXPECT_NEAR(std::sqrt(t->pos[0] * t->pos[0] + t->pos[1] * t->pos[1] + t->pos[2] * t->pos[2]), 20, 1e-9) << i;
  }
}

// Neither lens known: every field of view of the list is tried with a free
// ratio, and the best configuration explains the observations. (A nearly
// parallel rig does not fix the focal length from one frame, so the value
// found is not checked.)
TEST(DualSeed, UnknownLensesSearchTheListWithAFreeRatio) {
  for (int threads : {0, 4}) {
    UsePool pool(threads);
    Rig rig(0);
    rig.L()->posScale = rig.R()->posScale = 20;
    rig.UnknownLens(rig.L()->lensTrack);
    rig.UnknownLens(rig.R()->lensTrack);
    ASSERT_EQ(DualSeed(&rig.fx.crank, rig.left), 1);
    double fom = -1;
    for (const std::string& l : rig.s.lines)
      std::sscanf(l.c_str(), "Camera1: Completed point estimation, best fom %lf", &fom);
    EXPECT_GE(fom, 0);
    EXPECT_LT(fom, 1e-4);
    const double ratio = rig.R()->lensTrack->focal / rig.L()->lensTrack->focal;
    EXPECT_GE(ratio, 0.85);
    EXPECT_LE(ratio, 1.15);
  }
}

// Identical FOV with only the right lens known: the left takes its field
// of view and the ratio stays 1.
TEST(DualSeed, IdenticalFieldOfViewTakesTheKnownSide) {
  Rig rig(0);
  rig.UnknownLens(rig.L()->lensTrack);
  rig.L()->lensTrack->identiFOVActive = 1;
  ASSERT_EQ(DualSeed(&rig.fx.crank, rig.left), 1);
  EXPECT_DOUBLE_EQ(rig.L()->lensTrack->focal, rig.R()->lensTrack->focal);
  EXPECT_DOUBLE_EQ(rig.R()->lensTrack->focal, 1 / std::tan(25 * kDeg));
}

// A Known vergence holds the rig's vergence at its value (here 0, while the
// rig that made the tracks is turned in); a Varying one does only on a
// frame flagged for vergence, and is fitted otherwise.
TEST(DualSeed, AKnownVergenceIsHeldAndAVaryingOneOnlyWhereFlagged) {
  const struct { int mode; bool flagged, held; } cases[] = {
      {1, false, true}, {3, true, true}, {3, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " flagged " << c.flagged);
    Rig rig(0);
    rig.L()->posScale = rig.R()->posScale = 20;
    CrankCamera* lc = rig.L()->lensTrack;
    lc->stState[3] = c.mode;
    lc->stAxisVal[3] = CrankAlloc<double>(1);  // 0 degrees
    lc->stereoLockFrm = CrankAlloc<uint16_t>(1);
    lc->stereoLockFrm[0] = c.flagged ? 1 << 3 : 0;
    ASSERT_EQ(DualSeed(&rig.fx.crank, rig.left), 1);
    double centre[3], rot[9];
    rig.Relative(0, centre, rot);
    // Ry(vergence)·Rx(tilt)·Rz(roll): its (0, 2) element is sin(vergence)·cos(tilt).
    if (c.held)
      EXPECT_NEAR(rot[2], 0, 1e-12);
    else
      EXPECT_NEAR(rot[2], std::sin(Rig::kRightTurn), 2e-3);
  }
}

// A stop during the search seeds nothing: no tracker, pose or lens takes
// a value from a configuration that was not fitted.
TEST(DualSeed, AStoppedSearchSeedsNothing) {
  for (int threads : {0, 4}) {
    UsePool pool(threads);
    Rig rig(0);
    const double focal = rig.L()->lensTrack->focal;
    rig.fx.stop = 2;
    EXPECT_EQ(DualSeed(&rig.fx.crank, rig.left), 0);
    EXPECT_EQ(rig.Lines("Camera1: Aborted estimation"), 1);
    EXPECT_EQ(rig.Lines("Completed point estimation"), 0);
    for (CrankObject* o : {rig.L(), rig.R()}) {
      EXPECT_FALSE(o->camValid[0]);
      for (const CrankTracker* t : o->trk) EXPECT_FALSE(t->solved);
    }
    EXPECT_EQ(rig.L()->lensTrack->focal, focal);
  }
}

// The configuration error vanishes at the rig that made the observations.
TEST(DualSeed, TheErrorVanishesAtTheTrueRig) {
  Rig rig(0);
  DualSeedContext c;
  c.crank = &rig.fx.crank;
  c.aspect = rig.L()->lensTrack->aspect;
  c.dominance = 0;
  for (int i = 0; i < 30; ++i) {
    const float* a = rig.L()->trk[i]->obs;
    const float* b = rig.R()->trk[i]->obs;
    c.obs.push_back({{a[0], a[1]}, {b[0], b[1]}, 0});
  }
  const double* S = Rig::kRightCentre;
  const double B = std::sqrt(S[0] * S[0] + S[1] * S[1] + S[2] * S[2]);
  DualSeedConfig k;
  k.v[1] = B;
  k.v[2] = std::atan2(-S[2], S[0]);
  k.v[3] = std::asin(S[1] / B);
  k.v[4] = Rig::kRightTurn;
  k.v[7] = rig.L()->lensTrack->focal;
  EXPECT_LT(DualConfigError(c, k), 1e-6);
  k.v[4] += 0.01;
  EXPECT_GT(DualConfigError(c, k), 1e-4);
}

}  // namespace
