// The stereo terms of bundle adjustment on hand-built pairs: the Crank's
// pair geometry against the scene's, the derivative rows against central
// differences, the pass with and without a pool, held and tripod columns,
// a zero baseline, Fixed Unknown starts, the identical-FOV terms and the
// linked-object terms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/transform.h"
#include "scene/stereopair.h"
#include "solver/bundle.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"
#include "solver/netrms.h"
#include "solver/stereocns.h"
#include "solver/stereocns_pvt.h"
#include "solver/stereogeom.h"
#include "solver/bundlestep.h"
#include "solver/tests/crankfixture.h"
#include "solver/tests/debuglines.h"
#include "solver/tests/stereorig.h"
#include "solver/tests/testpools.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;

// A rig: the right camera is the left one moved by `offset` (left's axes)
// and turned by `yaw` (about its y, toward the left camera's axis for a
// positive yaw: toe-in), `pitch` (x) and `roll` (z).
struct Rig {
  double offset[3];
  double yaw, pitch, roll;
};

class PairRig {
 public:
  // Two cameras of nframe frames paired, with trackers seen by both on
  // every frame so that every frame has a block.
  void Build(int nframe, const Rig& rig, int dominance = 0, bool tripod = false) {
    left = fx.AddCamera(nframe);
    right = fx.AddCamera(nframe);
    L = fx.crank.objTracks[left];
    R = fx.crank.objTracks[right];
    CrankCamera* lc = L->lensTrack;
    CrankCamera* rc = R->lensTrack;
    L->stereo = lc->stereo = CRSTEREO_LEFT;
    R->stereo = rc->stereo = CRSTEREO_RIGHT;
    L->stereoPartner = right, R->stereoPartner = left;
    lc->partner = rc->camNum, rc->partner = lc->camNum;
    lc->dominance = dominance;
    L->rotOnly = R->rotOnly = tripod ? 1 : 0;
    L->posScale = R->posScale = 2;
    for (int j = 0; j < nframe; ++j) {
      const double eye[3] = {0.3 * j, -10, 1.5}, at[3] = {0.2 * j, 0, 1};
      fx.SetWorldPose(left, j, CrankFixture::LookAt(eye, at));
      Place(j, rig);
    }
    const double pts[4][3] = {{0, 0, 0}, {1, 1, 2}, {-1, 2, 1}, {2, -1, 0.5}};
    for (const double* p : pts) {
      fx.AddTracker(left, p);
      fx.AddTracker(right, p);
    }
    fx.ProjectAll();
  }
  void Place(int j, const Rig& rig) {
    double* lr = L->rot + 9 * j;
    double* rr = R->rot + 9 * j;
    for (int k = 0; k < 3; ++k)
      R->pos[3 * j + k] = L->pos[3 * j + k] + rig.offset[0] * lr[k] + rig.offset[1] * lr[3 + k] +
                          rig.offset[2] * lr[6 + k];
    // Turns about the left camera's own axes: rows in the left's frame.
    double local[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    TurnAxes(local, 1, -rig.yaw);
    TurnAxes(local, 0, rig.pitch);
    TurnAxes(local, 2, rig.roll);
    Mul3(rr, local, lr);
    if (!R->camValid[j]) ++R->nActFrm;
    R->camValid[j] = 1;
  }
  // Channel k in mode with a per-frame target (Known / Varying) of value.
  void Channel(int k, int mode, double value) {
    CrankCamera* c = L->lensTrack;
    c->stState[k] = mode;
    if (mode == 1 || mode == 3) {
      c->stAxisVal[k] = CrankAlloc<double>(L->nframe);
      for (int j = 0; j < L->nframe; ++j) c->stAxisVal[k][j] = value;
    }
  }
  void Layout() {
    fx.crank.PrepareWork();
    ASSERT_EQ(BuildLayout(&fx.crank), 1);
    ASSERT_EQ(L->stereoActive, 1);
  }
  // The normal equations of the stereo terms alone.
  std::vector<double> StereoSystem() {
    CrankWork& W = *fx.crank.work;
    for (int b = 0; b < W.nblk; ++b) {
      std::memset(W.blkA[b].data, 0, sizeof(double) * W.blkA[b].m * W.blkA[b].n);
      std::memset(W.blkR[b].data, 0, sizeof(double) * W.blkR[b].m);
      std::memset(W.blkL[b].data, 0, sizeof(double) * W.blkL[b].m * W.blkL[b].n);
    }
    // The D side: matD, or the parts the frames' form keeps instead.
    Matrix* side[] = {&W.matD, &W.dPt, &W.dPL, &W.dLL};
    for (Matrix* M : side)
      if (M->data) std::memset(M->data, 0, sizeof(double) * M->m * M->n);
    std::memset(W.rhsD.data, 0, sizeof(double) * W.rhsD.m);
    AddStereoConstraints(&fx.crank);
    std::vector<double> all;
    for (int b = 0; b < W.nblk; ++b)
      for (Matrix* M : {&W.blkA[b], &W.blkR[b], &W.blkL[b]}) all.insert(all.end(), M->data, M->data + M->m * M->n);
    for (Matrix* M : side)
      if (M->data) all.insert(all.end(), M->data, M->data + M->m * M->n);
    all.insert(all.end(), W.rhsD.data, W.rhsD.data + W.rhsD.m);
    return all;
  }

  CrankFixture fx;
  int left = -1, right = -1;
  CrankObject* L = nullptr;
  CrankObject* R = nullptr;
};

class StereoPairTest : public ::testing::Test, public PairRig {};

// The Crank measures what the scene measures from the same poses, for
// every dominance; a parallel rig is zeros but the distance.
TEST(StereoPair, TheCranksGeometryIsTheScenes) {
  const Rig rigs[] = {{{0.065, 0, 0}, 0, 0, 0},
                      {{0.065, 0.004, -0.01}, 1 * kDeg, 0.3 * kDeg, -0.2 * kDeg},
                      {{-0.5, 0.2, 0.3}, -20 * kDeg, 10 * kDeg, 30 * kDeg}};
  for (const Rig& rig : rigs)
    for (int dominance = 0; dominance < 4; ++dominance) {
      SCOPED_TRACE(::testing::Message() << "dominance " << dominance << " offset " << rig.offset[0]);
      PairRig r;
      r.Build(1, rig, dominance);
      double g[6];
      ASSERT_TRUE(CrankPairGeometry(r.L, r.R, 0, g));
      CrankXform wl, wr;
      r.L->GetWorldXform(&wl, 0);
      r.R->GetWorldXform(&wr, 0);
      const bool leftLeads = (dominance & ~2) == 0;
      const Transform tl = TransformOfXform(wl), tr = TransformOfXform(wr);
      StereoRelation s;
      StereoRelationOfPoses(leftLeads ? tl : tr, leftLeads ? tr : tl, dominance, &s);
      for (int k = 0; k < 6; ++k) EXPECT_NEAR(g[k], s.v[k], 1e-12) << "quantity " << k;
      if (rig.yaw == 0 && rig.offset[1] == 0) {
        EXPECT_NEAR(g[0], 0.065, 1e-12);
        for (int k = 1; k < 6; ++k) EXPECT_NEAR(g[k], 0, 1e-12) << "quantity " << k;
      }
    }
}

// Each member's rows against central differences of the measured values
// in the member's own parameters (exact turns of its axes, position steps
// of its world size), on parallel, near-parallel and far from parallel
// rigs, for the four dominances.
TEST(StereoPair, RowsMatchCentralDifferences) {
  const Rig rigs[] = {{{0.065, 0, 0}, 0, 0, 0},
                      {{0.07, 0.01, -0.02}, 1 * kDeg, -0.5 * kDeg, 0.3 * kDeg},
                      {{-0.4, 0.3, 0.2}, -25 * kDeg, 15 * kDeg, 35 * kDeg}};
  for (const Rig& rig : rigs)
    for (int dominance = 0; dominance < 4; ++dominance) {
      SCOPED_TRACE(::testing::Message() << "dominance " << dominance << " offset " << rig.offset[0]);
      PairRig r;
      r.Build(1, rig, dominance);
      StereoPairFrame pf;
      MeasureCrankPair(r.L, r.R, 0, &pf);
      double JD[36], JO[36];
      StereoPairRows(pf, JD, JO);
      for (CrankObject* m : {r.fx.crank.objTracks[pf.D->idx], r.fx.crank.objTracks[pf.O->idx]}) {
        const double* J = m == pf.D ? JD : JO;
        for (int c = 0; c < 6; ++c) {
          const double h = 1e-6;
          double g[2][6];
          for (int s = 0; s < 2; ++s) {
            const double step = s == 0 ? h : -h;
            std::vector<double> rot(m->rot, m->rot + 9), pos(m->pos, m->pos + 3);
            if (c < 3)
              TurnAxes(m->rot, c, step);
            else
              m->pos[c - 3] += step * m->posScale;
            CrankPairGeometry(r.L, r.R, 0, g[s]);
            std::memcpy(m->rot, rot.data(), 9 * sizeof(double));
            std::memcpy(m->pos, pos.data(), 3 * sizeof(double));
          }
          for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(J[k * 6 + c], (g[0][k] - g[1][k]) / (2 * h), 1e-6)
                << (m == pf.D ? "dominant" : "other") << " value " << k << " column " << c;
        }
      }
    }
}

// The pass gives the same normal equations on no pool and on pools of one
// and fifteen threads (the D side's sums are each worker's, added after).
TEST_F(StereoPairTest, PoolAndNoPoolAgree) {
  const Rig rig{{0.065, 0.003, -0.01}, 1 * kDeg, 0.2 * kDeg, -0.1 * kDeg};
  Build(40, rig, 2);
  Channel(0, 1, 0.07);
  Channel(1, 2, 0);
  Channel(3, 2, 0);
  Channel(4, 3, 0.001);
  CrankCamera* c = L->lensTrack;
  c->stereoLockFrm = CrankAlloc<uint16_t>(L->nframe);
  for (int j = 0; j < L->nframe; j += 3) c->stereoLockFrm[j] = 1 << 4;
  UsePool serial(0);
  Layout();
  const std::vector<double> base = StereoSystem();
  double sum = 0;
  for (double v : base) sum += std::fabs(v);
  ASSERT_GT(sum, 0);
  for (int threads : {1, 15}) {
    UsePool pool(threads);
    const std::vector<double> other = StereoSystem();
    ASSERT_EQ(other.size(), base.size());
    for (size_t i = 0; i < base.size(); ++i)
      ASSERT_NEAR(other[i], base[i], 1e-12 * (1 + std::fabs(base[i]))) << threads << " threads, entry " << i;
  }
}

// Held axes give zero columns; a tripod pair has only the vergence, tilt
// and roll terms over three columns per camera.
TEST(StereoPair, HeldAxesAndTripodsLeaveTheirColumnsOut) {
  for (bool tripod : {false, true}) {
    SCOPED_TRACE(tripod ? "tripod" : "free");
    PairRig r;
    r.fx.crank.constrain = 1;
    r.Build(2, Rig{{0.065, 0.01, 0}, 2 * kDeg, 1 * kDeg, 1 * kDeg}, 0, tripod);
    for (int k = 0; k < 6; ++k) r.Channel(k, 1, 0.5);
    // The right camera holds its x position and its second angle at frame 1.
    CrankObject* R = r.R;
    R->hardBits = CrankAlloc<uint8_t>(2);
    R->hardBits[1] = 1 | 0x10;
    R->seedPos = CrankAlloc<double>(6);
    R->seedAng = CrankAlloc<double>(6);
    r.Layout();
    r.StereoSystem();
    CrankWork& W = *r.fx.crank.work;
    const int n = tripod ? 3 : 6;
    for (int f = 0; f < 2; ++f) {
      const Matrix& A = W.blkA[r.L->oBlk[f]];
      const int o = R->oCol[f];
      ASSERT_EQ(o, n);
      for (int c = 0; c < 2 * n; ++c) {
        const bool held = f == 1 && (c == o + 1 || (!tripod && c == o + 3));
        double col = 0;
        for (int k = 0; k < 2 * n; ++k) col += std::fabs(A.data[k * A.n + c]);
        if (held)
          EXPECT_EQ(col, 0) << "frame " << f << " column " << c;
        else
          EXPECT_GT(col, 0) << "frame " << f << " column " << c;
      }
    }
    // A tripod pair's error sums count the three angles only.
    double err = 0, wt = 0;
    StereoGeometryResidual(&r.fx.crank, r.left, &err, &wt);
    EXPECT_EQ(wt, (tripod ? 3 : 6) * 2.0);
  }
}

// Two cameras at one place, exactly or within rounding: the distance and
// the baseline's two angles are left out (they divide by its length), the
// other terms stay, and the equations stay finite and of the size of the
// other terms.
TEST(StereoPair, AZeroBaselineSkipsTheBaselineTerms) {
  for (double gap : {0.0, 1e-14}) {
    SCOPED_TRACE(gap);
    PairRig r;
    r.Build(2, Rig{{gap, 0, 0}, 1 * kDeg, 0, 0});
    for (int k = 0; k < 6; ++k) r.Channel(k, 1, 0.065);
    r.Layout();
    for (double v : r.StereoSystem()) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 1e6) << v;
    double err = 0, wt = 0;
    StereoGeometryResidual(&r.fx.crank, r.left, &err, &wt);
    EXPECT_TRUE(std::isfinite(err));
    EXPECT_EQ(wt, 3 * 2.0);
    StereoPairFrame pf;
    MeasureCrankPair(r.L, r.R, 0, &pf);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(StereoValueUsable(pf, k, r.L->posScale), k > 2) << k;
  }
}

// Fixed Unknown: every frame pulls toward one solved value, which starts
// at the mean over the shared frames; the distance unknown's column is in
// units of S, which becomes the mean distance.
TEST_F(StereoPairTest, FixedUnknownStartsAtTheMeanAndPullsEveryFrame) {
  Build(3, Rig{{0.065, 0, 0}, 0, 0, 0});
  for (int j = 0; j < 3; ++j) Place(j, Rig{{0.06 + 0.01 * j, 0, 0}, 0.5 * j * kDeg, 0, 0});
  Channel(0, 2, 0);
  Channel(3, 2, 0);
  Layout();
  CrankCamera* c = L->lensTrack;
  EXPECT_NEAR(c->stereoVal[0], 0.07, 1e-12);
  EXPECT_NEAR(c->stereoVal[3], 0.5 * kDeg, 1e-12);
  EXPECT_NEAR(c->maxDist, 0.07, 1e-12);
  StereoSystem();
  CrankWork& W = *fx.crank.work;
  const int u = c->stAxisCol[0], v = c->stAxisCol[3];
  ASSERT_GE(u, W.colL);
  ASSERT_GE(v, W.colL);
  // Three frames of weight-1 terms with coefficients -S·(1/S) and -1.
  EXPECT_NEAR(W.matD.At(u, u), 3, 1e-12);
  EXPECT_NEAR(W.matD.At(v, v), 3, 1e-12);
  double g0 = 0, g3 = 0;
  for (int j = 0; j < 3; ++j) g0 += -(0.07 - (0.06 + 0.01 * j)) / 0.07, g3 += -(0.5 * kDeg - 0.5 * j * kDeg);
  EXPECT_NEAR(W.rhsD.data[u], g0, 1e-9);
  EXPECT_NEAR(W.rhsD.data[v], g3, 1e-9);
}

// Identical FOV: weights in decibels (60 gives 1, 80 gives 10); two fixed
// lenses are pulled toward each other by equal and opposite amounts, and
// equal ones not at all.
TEST_F(StereoPairTest, IdenticalFovPullsTwoFixedLensesTogether) {
  EXPECT_DOUBLE_EQ(DecibelWeight(60), 1);
  EXPECT_NEAR(DecibelWeight(80), 10, 1e-12);
  EXPECT_EQ(DecibelWeight(0), 0);
  Build(2, Rig{{0.065, 0, 0}, 0, 0, 0});
  CrankCamera* a = L->lensTrack;
  CrankCamera* b = R->lensTrack;
  a->identiWeight = DecibelWeight(80);
  for (double fb : {a->focal, a->focal * 1.1}) {
    b->focal = fb;
    Layout();
    a->identiFOVActive = 1;
    ASSERT_GE(a->focalCol, 0);
    ASSERT_GE(b->focalCol, 0);
    StereoSystem();
    CrankWork& W = *fx.crank.work;
    const int ia = a->lensBlkCol + a->focalCol, ib = b->lensBlkCol + b->focalCol;
    EXPECT_NEAR(W.matD.At(ia, ia), 100, 1e-9);
    EXPECT_NEAR(W.matD.At(ia, ib), -100, 1e-9);
    EXPECT_NEAR(W.rhsD.data[ia], 100 * (fb - a->focal), 1e-9);
    EXPECT_NEAR(W.rhsD.data[ib], -100 * (fb - a->focal), 1e-9);
    double err = 0, wt = 0;
    StereoFOVResidual(&fx.crank, &err, &wt);
    EXPECT_NEAR(err, 100 * (fb - a->focal) * (fb - a->focal), 1e-9);
    EXPECT_NEAR(wt, 100, 1e-12);
  }
}


// A generated shot as a rig (interocular 6.5, vergence 1°, vergence Fixed
// Unknown; the distance Known, or Fixed Unknown with the right eye started
// wider apart) started with the right eye turned off its pose: without
// noise the pass recovers the vergence and the distance, on no pool and on
// fifteen threads.
TEST(StereoRig, BundleAdjustmentRecoversTheRig) {
  for (int distanceMode : {1, 2})
    for (int threads : {0, 15}) {
      SCOPED_TRACE(::testing::Message() << "distance mode " << distanceMode << ", " << threads << " threads");
      UsePool pool(threads);
      SynthOptions o;
      o.frames = 20;
      o.points = 40;
      o.noise = 0;
      o.gap = 0;
      o.k1 = o.k2 = 0;
      auto fx = MakeStereoRig(o, 6.5, 1 * kDeg, distanceMode);
      ASSERT_TRUE(fx);
      DisturbStereoRig(fx.get(), 0.3 * kDeg, 0.5, distanceMode == 2 ? 0.4 : 0);
      Crank& c = fx->crank;
      ASSERT_EQ(BuildLayout(&c), 1);
      c.keepLayout = 1;
      CrankCamera* lc = c.objTracks[0]->lensTrack;
      ASSERT_GE(lc->stAxisCol[3], 0);
      EXPECT_NEAR(lc->stereoVal[3], 0.7 * kDeg, 1e-9);  // the mean of the disturbed start
      EXPECT_EQ(Optimize(&c), 1);
      EXPECT_EQ(fx->stop, 0);
      EXPECT_NEAR(lc->stereoVal[3], 1 * kDeg, 1e-6);
      if (distanceMode == 2) {
        EXPECT_NEAR(lc->stereoVal[0], 6.5, 1e-5);
      }
      EXPECT_LT(ParNetRMS(&c, 1), 1e-6);
    }
}


// Solves the n x n system A x = g (row stride `stride`) by elimination.
std::vector<double> Solve(const double* A, int stride, const double* g, int n) {
  std::vector<double> M(static_cast<size_t>(n) * (n + 1));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) M[i * (n + 1) + j] = A[i * stride + j];
    M[i * (n + 1) + n] = g[i];
  }
  for (int c = 0; c < n; ++c) {
    int piv = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(M[r * (n + 1) + c]) > std::fabs(M[piv * (n + 1) + c])) piv = r;
    for (int j = 0; j <= n; ++j) std::swap(M[c * (n + 1) + j], M[piv * (n + 1) + j]);
    for (int r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = M[r * (n + 1) + c] / M[c * (n + 1) + c];
      for (int j = c; j <= n; ++j) M[r * (n + 1) + j] -= f * M[c * (n + 1) + j];
    }
  }
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) x[i] = M[i * (n + 1) + n] / M[i * (n + 1) + i];
  return x;
}

// A moving object of the left shot and its partner of the right shot,
// apart in position and turn: one Gauss-Newton step on the linked-object
// terms alone, in the object's own parameters, brings it onto its partner
// (the residual falls by orders of magnitude), for objects kept relative
// to their cameras and objects kept in the world.
TEST(StereoObjects, OneStepOnTheLinkTermsJoinsTheObjectToItsPartner) {
  for (int kind : {OBJ_ON_CAM, OBJ_IN_WLD}) {
    SCOPED_TRACE(kind);
    PairRig r;
    r.Build(1, Rig{{0.065, 0, 0}, 1 * kDeg, 0, 0});
    CrankFixture& fx = r.fx;
    const int x = fx.AddObject(r.left, kind), p = fx.AddObject(r.right, kind);
    CrankObject* X = fx.crank.objTracks[x];
    CrankObject* P = fx.crank.objTracks[p];
    X->stereo = CRSTEREO_LEFT, P->stereo = CRSTEREO_RIGHT;
    X->stereoPartner = p, P->stereoPartner = x;
    const double eyeX[3] = {0.3, 1, 1.2}, eyeP[3] = {0.35, 1.02, 1.19}, at[3] = {4, 5, 0};
    CrankXform wx = CrankFixture::LookAt(eyeX, at), wp = CrankFixture::LookAt(eyeP, at);
    TurnAxes(wp.rot, 2, 0.02);
    fx.SetWorldPose(x, 0, wx);
    fx.SetWorldPose(p, 0, wp);
    const double pts[3][3] = {{0, 0, 0.1}, {0.2, 0.1, 0}, {-0.1, 0.2, 0.1}};
    for (const double* q : pts) fx.AddTracker(x, q), fx.AddTracker(p, q);
    fx.ProjectAll();
    r.Layout();
    ASSERT_EQ(X->stereoActive, 1);
    ASSERT_EQ(X->oBlk[0], P->oBlk[0]);
    double before = 0, wt = 0;
    StereoObjectResidual(&fx.crank, x, &before, &wt);
    EXPECT_EQ(wt, 12);
    ASSERT_GT(before, 1e-5);
    r.StereoSystem();
    const CrankWork& W = *fx.crank.work;
    const Matrix& A = W.blkA[X->oBlk[0]];
    const int o = X->oCol[0];
    const std::vector<double> step = Solve(A.data + o * A.n + o, static_cast<int>(A.n), W.blkR[X->oBlk[0]].data + o, 6);
    for (int k = 0; k < 3; ++k) TurnAxes(X->rot, k, step[k]);
    for (int k = 0; k < 3; ++k) X->pos[k] += X->posScale * step[3 + k];
    double after = 0;
    wt = 0;
    StereoObjectResidual(&fx.crank, x, &after, &wt);
    EXPECT_LT(after, 1e-4 * before);
  }
}


// Which terms a frame gets, counted by the error sums' weights (S = 1 and
// weight 1, so each term weighs 1): Varying only at keyed frames, Known at
// every frame, a distance hold run beside a Known distance twice, and no
// baseline terms on a tripod pair.
TEST(StereoPair, EachModeAddsItsTermsOnItsFrames) {
  struct Case {
    int mode;
    bool keyFrame1, hold, tripod;
    double terms;
  } cases[] = {{0, false, false, false, 0}, {1, false, false, false, 2}, {2, false, false, false, 2},
               {3, false, false, false, 0}, {3, true, false, false, 1}, {1, false, true, false, 4},
               {1, false, false, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " key " << c.keyFrame1 << " hold "
                                      << c.hold << " tripod " << c.tripod);
    PairRig r;
    r.Build(2, Rig{{0.065, 0, 0}, 0, 0, 0}, 0, c.tripod);
    r.Channel(0, c.mode, 0.07);
    CrankCamera* lc = r.L->lensTrack;
    lc->stereoLockFrm = CrankAlloc<uint16_t>(2);
    if (c.keyFrame1) lc->stereoLockFrm[1] = 1;
    if (c.hold) {
      for (int j = 0; j < 2; ++j) lc->stereoLockFrm[j] |= 0x40;
      lc->distSpanOf = lc->MakeFlagSpans(0x40, &lc->distHold);
    }
    r.Layout();
    lc->maxDist = 1;
    double err = 0, wt = 0;
    StereoGeometryResidual(&r.fx.crank, r.left, &err, &wt);
    EXPECT_EQ(wt, c.terms);
  }
}


// The network RMS adds the pair's error sums after the distance
// constraints' and traces the totals.
TEST(StereoRig, TheNetRmsAddsAndTracesTheStereoSums) {
  UsePool pool(15);
  SynthOptions o;
  o.frames = 10;
  o.points = 30;
  o.noise = 0;
  auto fx = MakeStereoRig(o, 6.5, 1 * kDeg);
  ASSERT_TRUE(fx);
  DisturbStereoRig(fx.get(), 0.3 * kDeg, 0, 0.5);
  Crank& c = fx->crank;
  ASSERT_EQ(BuildLayout(&c), 1);
  double err = 0, wt = 0;
  StereoFOVResidual(&c, &err, &wt);
  StereoGeometryResidual(&c, 0, &err, &wt);
  ASSERT_GT(err, 0);
  DebugLines log;
  ParNetRMS(&c, 1);
  const std::vector<std::string> before = log.Matching("ParNetRMS post-distcns ");
  const std::vector<std::string> after = log.Matching("ParNetRMS post-stereo ");
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(after.size(), 1u);
  double e0, w0, e1, w1;
  ASSERT_EQ(std::sscanf(before[0].c_str(), "ParNetRMS post-distcns %lg, %lg", &e0, &w0), 2);
  ASSERT_EQ(std::sscanf(after[0].c_str(), "ParNetRMS post-stereo %lg, %lg", &e1, &w1), 2);
  EXPECT_NEAR(e1 - e0, err, 1e-7 * e1);
  EXPECT_NEAR(w1 - w0, wt, 1e-7 * w1);
}

}  // namespace
