// Rotation solving for a camera that only turns: the journeys "Setup"
// builds, the hop fits, the error, the path and the far points, and a lens
// recovered from a pan.
#include "tools/stellar.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "lens/lensmodel.h"
#include "scene/objaxs.h"
#include "solver/tests/testpools.h"
#include "tools/tests/stellarscene.h"

namespace {

std::vector<std::pair<int, int>> Hops(const StellarJourney& j) {
  std::vector<std::pair<int, int>> out;
  for (const StellarHop* h : j.hops) out.push_back({h->from, h->to});
  return out;
}

using HopList = std::vector<std::pair<int, int>>;

TEST(StellarSetup, JourneysFollowTheTrackersTheFramesShare) {
  struct Case {
    const char* what;
    int frames;
    double rolloff;
    int maxalternate;
    std::vector<std::vector<int>> sets;  // count, from, to
    HopList main;
    size_t journeys;
  } cases[] = {
      {"every frame shares every tracker", 10, 0.8, 15, {{6, 0, 9}}, {{0, 9}}, 15},
      {"one frame", 1, 0.8, 15, {{6, 0, 0}}, {{0, 0}}, 15},
      {"no alternates at 0", 10, 0.8, 0, {{6, 0, 9}}, {{0, 9}}, 1},
      {"no alternates at 1", 10, 0.8, 1, {{6, 0, 9}}, {{0, 9}}, 1},
      {"none when negative", 10, 0.8, -1, {{6, 0, 9}}, {{0, 9}}, 1},
      {"three at 6", 10, 0.8, 6, {{6, 0, 9}}, {{0, 9}}, 7},
      // Ten trackers end at 7, ten start at 5: the last two hops meet at
      // their middle, 4, and alternates that would move it out of the shot
      // are not built.
      {"balanced last hops", 10, 0.4, 15, {{10, 0, 7}, {10, 5, 9}}, {{0, 4}, {4, 9}}, 10},
      // A hop ends where the share falls below the rolloff, or one frame on
      // when the next frame already falls short.
      {"short hops", 10, 0.8, -1, {{10, 0, 5}, {10, 4, 9}}, {{0, 5}, {5, 6}, {6, 9}}, 1},
  };
  for (const Case& c : cases) {
    HandShot shot(c.frames);
    for (const auto& set : c.sets) shot.Trackers(set[0], set[1], set[2]);
    Stellar* s = shot.Make();
    s->rolloff = c.rolloff;
    s->maxalternate = c.maxalternate;
    EXPECT_EQ(std::string(s->Setup().Text()), "") << c.what;
    ASSERT_EQ(s->journeys.size(), c.journeys) << c.what;
    EXPECT_EQ(Hops(*s->journeys[0]), c.main) << c.what;
    std::set<const StellarHop*> distinct;
    size_t count = 0;
    for (const StellarJourney* j : s->journeys) {
      count += j->hops.size();
      ASSERT_EQ(j->hops.size(), c.main.size()) << c.what;
      EXPECT_EQ(j->hops.front()->from, 0) << c.what;
      EXPECT_EQ(j->hops.back()->to, c.frames - 1) << c.what;
      for (const StellarHop* h : j->hops) {
        distinct.insert(h);
        EXPECT_TRUE(h->from >= 0 && h->from < c.frames && h->to >= 0 && h->to < c.frames) << c.what;
      }
    }
    EXPECT_EQ(s->hops.size(), count) << c.what;
    EXPECT_EQ(distinct.size(), count) << c.what;
    // A second Setup builds the same journeys, not a second set beside them.
    s->Setup();
    EXPECT_EQ(s->journeys.size(), c.journeys) << c.what;
    EXPECT_EQ(s->hops.size(), count) << c.what;
    s->Release();
  }
}

TEST(StellarHop, AHopNeedsThreeCommonTrackers) {
  HandShot shot(2);
  Stellar* none = shot.Make();
  StellarWork& w = *none->works[0];
  double R[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9}, count = -1;
  EXPECT_EQ(none->HopMatch(w, 0, 1, R, 0, &count), 4.0);
  none->Release();
  for (int common = 1; common <= 3; ++common) {
    shot.Trackers(1, 0, 1);
    Stellar* s = shot.Make();
    count = -1;
    const double e = s->HopMatch(*s->works[0], 0, 1, R, 0, &count);
    if (common < 3) {
      EXPECT_EQ(e, 4.0) << common;
      EXPECT_EQ(count, -1) << common;
      EXPECT_EQ(R[0], 9) << common;
    } else {
      // Unmoving trackers: the identity, exactly fitted.
      EXPECT_NEAR(e, 0.0, 1e-20);
      EXPECT_EQ(count, 3);
      for (int i = 0; i < 9; ++i) EXPECT_NEAR(R[i], i % 4 == 0 ? 1 : 0, 1e-12) << i;
    }
    s->Release();
  }
}

TEST(StellarPan, NoiseFreeHopsAreTheRotationOfTheirRays) {
  // Without distortion the lens maps both ways exactly, so the rays are
  // exactly turned.
  PanShot pan(12, 1.5, 80, 0.0, false, 4);
  auto* s = new Stellar(&pan.scene, pan.cam);
  s->imageAspect = pan.truth.imageAspect, s->invImageAspect = pan.truth.invImageAspect;
  s->doLens = 0;
  s->lensfov = pan.truth.lensfov;
  s->quadratic = pan.truth.quadratic;
  s->SetLensType(1, kLensRadial);
  // The scene keeps positions in single precision: the exact ones here.
  ASSERT_EQ(pan.pointOf.size(), s->tracks.size());
  for (StellarTrack* t : s->tracks)
    for (int f = 0; f < pan.nf; ++f)
      if (t->ValidAt(f)) pan.See(pan.pointOf[t->row], f, &t->pos[2 * f], &t->pos[2 * f + 1]);
  for (auto [a, b] : std::vector<std::pair<int, int>>{{0, 1}, {0, 7}, {3, 11}}) {
    double R[9], count = 0;
    const double e = s->HopMatch(*s->works[0], a, b, R, 0, &count);
    std::vector<const StellarTrack*> both;
    for (const StellarTrack* t : s->tracks)
      if (t->ValidAt(a) && t->ValidAt(b)) both.push_back(t);
    ASSERT_GE(both.size(), 10u);
    EXPECT_EQ(count, static_cast<double>(both.size()));
    EXPECT_LT(e, 1e-20);
    Eigen::Matrix3Xd X(3, both.size()), Y(3, both.size());
    for (size_t k = 0; k < both.size(); ++k) {
      double x[3], y[3];
      s->Ray(*both[k], a, x);
      s->Ray(*both[k], b, y);
      X.col(k) << x[0], x[1], x[2];
      Y.col(k) << y[0], y[1], y[2];
    }
    const Eigen::Matrix4d T = Eigen::umeyama(X, Y, false);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(R[3 * i + j], T(i, j), 1e-9) << a << "-" << b;
  }
  s->Release();
}

TEST(StellarError, WithoutAnyMatchTheErrorIsInfinite) {
  HandShot shot(3);
  for (int f = 0; f < 3; ++f) shot.Trackers(4, f, f);
  Stellar* s = shot.Make();
  // Alternates would hold hops from a frame to itself.
  s->maxalternate = -1;
  s->Setup();
  ASSERT_FALSE(s->hops.empty());
  EXPECT_TRUE(std::isinf(s->RMSPixels()));
  s->Release();
}

TEST(StellarError, NothingBuiltMeansNoError) {
  HandShot shot(4);
  shot.Trackers(5, 0, 3);
  Stellar* s = shot.Make();
  EXPECT_EQ(s->RMSPixels(), 0.0);
  s->Setup();
  s->SetLensType(0, 0);
  EXPECT_EQ(s->RMSPixels(), 0.0);
  s->Release();
}

TEST(StellarSetup, AFullTurnWithoutBlipsNeedsThem) {
  HandShot shot(20);
  shot.Trackers(8, 0, 19);
  Stellar* s = shot.Make();
  s->goes360 = 1;
  EXPECT_EQ(std::string(s->Setup().Text()), "Blips are required!");
  EXPECT_TRUE(s->journeys.empty());
  s->Release();
}

TEST(StellarSave, FarPointsNeedAPathFirst) {
  HandShot shot(5);
  shot.Trackers(6, 0, 4);
  Stellar* s = shot.Make();
  s->Setup();
  s->SaveTrk();
  for (int t = 0; t < 6; ++t) EXPECT_EQ(shot.scene.GetInt(A_TRACKER, t, TrkF::SolveState), 0) << t;
  s->SavePath();
  s->SaveTrk();
  for (int t = 0; t < 6; ++t) {
    EXPECT_EQ(shot.scene.GetInt(A_TRACKER, t, TrkF::SolveState), 1) << t;
    EXPECT_EQ(shot.scene.GetInt(A_TRACKER, t, TrkF::FarRequest), 1) << t;
    EXPECT_EQ(shot.scene.GetInt(A_TRACKER, t, TrkF::IsFar), 1) << t;
  }
  s->Release();
}

TEST(StellarPan, APanRecoversTheLensAndThePath) {
  PanShot pan(60, 0.6, 160, -0.05, false, 3);
  auto make = [&] {
    auto* s = new Stellar(&pan.scene, pan.cam);
    s->doLens = 0;
    s->lensfov = pan.truth.lensfov;
    s->SetLensType(1, kLensRadial | kLensOptQuadratic);
    s->maxalternate = 5;
    EXPECT_EQ(std::string(s->Setup().Text()), "");
    return s;
  };
  Stellar* s = make();
  // The same lens gives the same error every time, with or without the pool.
  const double first = s->RMSPixels();
  EXPECT_GT(first, 0.5);
  EXPECT_EQ(s->RMSPixels(), first);
  {
    UsePool on(4);
    Stellar* pooled = make();
    ASSERT_EQ(pooled->works.size(), 4u);
    EXPECT_EQ(pooled->RMSPixels(), first);
    pooled->Release();
  }
  s->UpdateLens();
  EXPECT_NEAR(s->quadratic, -0.05, 1e-3);
  EXPECT_LT(s->RMSPixels(), 0.05);
  s->SavePath();
  for (int f = 0; f < pan.nf; ++f) {
    if (!s->oriented[f]) continue;
    EXPECT_LT(pan.TurnError(f, s->frameXforms[f]), 1e-4) << f;
    HexKey key;
    EXPECT_EQ(pan.scene.GetObjPathKey(ObjRef{pan.cam}, f, &key, kPathSolved), 2) << f;
    // The key is the frame's turn followed by the fixed turn of the axes.
    OldTransformKey pose;
    pan.scene.GetObjPose(ObjRef{pan.cam}, f, &pose, kPathSolved);
    Transform expect;
    XformMul(&expect, &s->frameXforms[f], &s->fixedAxes);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(pose.xform.m[i], expect.m[i], 1e-9) << f << " " << i;
  }
  EXPECT_EQ(s->oriented[pan.nf - 1], 1);
  s->Release();
}

}  // namespace

namespace {

TEST(StellarClosure, AJourneyThatDoesNotCloseIsChargedItsAngles) {
  HandShot shot(10);
  shot.Trackers(4, 0, 9);
  Stellar* s = shot.Make();
  s->goes360 = 1;
  s->targetframe = 9;
  StellarJourney j;
  auto* h = new StellarHop;
  h->from = 0, h->to = 9;
  const double c = std::cos(0.1), sn = std::sin(0.1);
  const double turn[9] = {1, 0, 0, 0, c, -sn, 0, sn, c};
  std::copy(turn, turn + 9, h->rotation);
  j.hops.push_back(h);
  for (double weight : {1.0, 2.5}) {
    s->weight360 = weight;
    s->JourneyError(j, 0);
    // The trackers stand still, so the closing turn is the identity and the
    // journey's turn of 0.1 radians about x is left over.
    EXPECT_NEAR(j.errorSum, weight * 0.01, 1e-12) << weight;
    EXPECT_EQ(j.countSum, 5.0) << weight;
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(j.closing[i], i % 4 == 0 ? 1 : 0, 1e-12) << i;
  }
  s->Release();
}

TEST(StellarRolling, RollingShutterMovesOnlyTheTracks) {
  HandShot shot(3);
  const int t = shot.Tracker({0, 1, 2}, 0.1, 0.5);
  shot.scene.SetPos2D(t, 1, 7, 0.2, 0.5, true, 1);
  shot.scene.SetPos2D(t, 2, 7, 0.3, 0.5, true, 1);
  Stellar* s = shot.Make();
  s->RemoveRolling(0.5);
  // Below the centre the velocity looks forward: 0.1 a frame in u, moved
  // back by k v r = 0.25 * 0.5 * 0.1.
  EXPECT_NEAR(s->tracks[0]->U(1), 0.2 - 0.0125, 1e-6);
  EXPECT_NEAR(s->tracks[0]->V(1), 0.5, 1e-6);
  double u = 0, v = 0;
  shot.scene.GetPos2D(t, 1, &u, &v);
  EXPECT_NEAR(u, 0.2, 1e-6);
  s->Release();
}

}  // namespace
