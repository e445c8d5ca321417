// Pre-alignment on Cranks filled directly: the closed-form starts and their
// counts, the fit against Eigen's least-squares similarity, polarity hints,
// the missing-constraint lines and the plain rescale, what ApplyAlign keeps,
// stereo pairs, and the independence of the result from the thread count.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "solver/bundle.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"
#include "solver/prealign.h"
#include "solver/prealign_pvt.h"
#include "solver/tests/crankfixture.h"
#include "solver/tests/testpools.h"

namespace {

std::vector<std::string>* gLines = nullptr;
void Collect(const char* line) {
  if (gLines) gLines->push_back(line);
}

class PreAlignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLines = &lines;
    SetCoreLogSink(Collect);
    fx.crank.seedConstrain = 1;
    cam = fx.AddCamera(3);
    for (int j = 0; j < 3; ++j) {
      const double eye[3] = {1.0 * j, -8, 1}, at[3] = {0, 0, 0};
      fx.SetWorldPose(cam, j, CrankFixture::LookAt(eye, at));
    }
  }
  void TearDown() override {
    SetCoreLogSink(nullptr);
    gLines = nullptr;
  }
  bool Printed(const std::string& text) const {
    for (const std::string& l : lines)
      if (l == text) return true;
    return false;
  }
  CrankObject* Obj(int i) { return fx.crank.objTracks[i]; }
  // A tracker at the solved position p, locked (lockBits) to target q.
  CrankTracker* Locked(int obj, const double* p, const double* q, int bits = 7) {
    CrankTracker* t = Obj(obj)->trk[fx.AddTracker(obj, p)];
    std::memcpy(t->lockPos, q, sizeof t->lockPos);
    t->lockBits = static_cast<uint8_t>(bits);
    return t;
  }
  AlignProblem Collected(int obj) {
    AlignProblem pb;
    pb.crank = &fx.crank;
    pb.W = Obj(obj)->posScale;
    pb.invW = 1 / pb.W;
    CollectAlignConstraints(&pb, obj, -1);
    return pb;
  }
  int StartCount(int obj, int flags = 0) {
    AlignProblem pb = Collected(obj);
    std::vector<double> starts;
    double R0[9], s;
    AlignStarts(&pb, flags, &starts, R0, &s);
    return static_cast<int>(starts.size() / 3);
  }

  CrankFixture fx;
  std::vector<std::string> lines;
  int cam = 0;
};

// The solved points as a turned, scaled and moved copy of their targets.
struct Similarity {
  Eigen::Matrix3d R;
  double s;
  Eigen::Vector3d T;
  Eigen::Vector3d Of(const double* p) const { return s * (R * Eigen::Vector3d(p[0], p[1], p[2])) + T; }
};

Similarity Scrambled() {
  Similarity x;
  x.R = Eigen::AngleAxisd(2.1, Eigen::Vector3d(0.3, -0.5, 0.8).normalized()).toRotationMatrix();
  x.s = 0.37;
  x.T = Eigen::Vector3d(4, -2, 7);
  return x;
}

TEST_F(PreAlignTest, ThreeLockedPointsTakeOneStartAndMatchTheLeastSquaresSimilarity) {
  const double targets[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const Similarity scr = Scrambled();
  Eigen::Matrix3d A, B;
  for (int i = 0; i < 3; ++i) {
    const Eigen::Vector3d p = scr.Of(targets[i]);
    Locked(cam, p.data(), targets[i]);
    A.col(i) = p;
    B.col(i) = Eigen::Vector3d(targets[i][0], targets[i][1], targets[i][2]);
  }
  EXPECT_EQ(StartCount(cam), 1);
  // The camera's world pose after alignment against Eigen's answer.
  const Eigen::Matrix4d U = Eigen::umeyama(A, B, true);
  CrankXform before;
  Obj(cam)->GetWorldXform(&before, 1);
  ASSERT_TRUE(PreAlign(&fx.crank, cam));
  EXPECT_LT(fx.crank.alignError, 1e-9);
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(Obj(cam)->trk[i]->pos[k], targets[i][k], 1e-9);
  const Eigen::Vector3d c = (U * Eigen::Vector4d(before.pos[0], before.pos[1], before.pos[2], 1)).head<3>();
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(Obj(cam)->pos[3 + k], c[k], 1e-9);
  // The camera's axes (its rotation's rows) turn with the similarity's rotation.
  const double s = std::cbrt(U.topLeftCorner<3, 3>().determinant());
  for (int r = 0; r < 3; ++r) {
    const Eigen::Vector3d axis(before.rot[r], before.rot[3 + r], before.rot[6 + r]);
    const Eigen::Vector3d turned = U.topLeftCorner<3, 3>() * axis / s;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(Obj(cam)->rot[9 + 3 * r + k], turned[k], 1e-9);
  }
  bool reported = false;
  for (const std::string& l : lines) reported |= l.rfind("Camera1: Pre-alignment error ", 0) == 0;
  EXPECT_TRUE(reported);
}

// The start set follows the fully locked points: one closed form with three,
// 72 turns about the segment with two, the full grid otherwise; an
// orientation that is not fitted takes the closed form's start alone.
TEST_F(PreAlignTest, StartCountsFollowTheFullyLockedPoints) {
  const double p[4][3] = {{1, 2, 3}, {2, 2, 3}, {1, 4, 3}, {5, 5, 5}};
  struct Case {
    int locked, bits, flags, starts;
  } cases[] = {{0, 7, 0, 1320}, {1, 7, 0, 1320}, {1, 3, 0, 1320}, {2, 7, 0, 72},
               {2, 3, 0, 1320}, {3, 7, 0, 1},    {2, 7, 2, 1}};
  for (const Case& c : cases) {
    CrankFixture f;
    const int o = f.AddCamera(2);
    for (int i = 0; i < c.locked; ++i) {
      CrankTracker* t = f.crank.objTracks[o]->trk[f.AddTracker(o, p[i])];
      std::memcpy(t->lockPos, p[3 - i], sizeof t->lockPos);
      t->lockBits = static_cast<uint8_t>(c.bits);
    }
    f.crank.seedConstrain = 1;
    AlignProblem pb;
    pb.crank = &f.crank;
    CollectAlignConstraints(&pb, o, -1);
    std::vector<double> starts;
    double R0[9], s;
    AlignStarts(&pb, c.flags, &starts, R0, &s);
    EXPECT_EQ(static_cast<int>(starts.size() / 3), c.starts) << c.locked << " " << c.bits;
  }
  // Two locked points that coincide in the solution fall back to the grid.
  const double same[3] = {1, 1, 1};
  Locked(cam, same, p[0]);
  Locked(cam, same, p[1]);
  EXPECT_EQ(StartCount(cam), 1320);
}

// Two fully locked points leave the turn about their segment to two z
// locks, which have a local best with the solution upright and a better one
// turned half-way round (+Z down). Without hints the upright one is kept.
TEST_F(PreAlignTest, WithoutHintsTheSearchKeepsPlusZUp) {
  const Eigen::Matrix3d turn = Eigen::AngleAxisd(0.7, Eigen::Vector3d::UnitZ()).toRotationMatrix();
  auto solved = [&](double x, double y, double z) {
    const Eigen::Vector3d p = 2.0 * (turn * Eigen::Vector3d(x, y, z)) + Eigen::Vector3d(2, 3, 0);
    return p;
  };
  const double t0[3] = {0, 0, 0}, t1[3] = {2, 0, 0}, z0[3] = {0, 0, 0}, zm[3] = {0, 0, -0.45};
  Locked(cam, solved(0, 0, 0).data(), t0, 7);
  Locked(cam, solved(2, 0, 0).data(), t1, 7);
  Locked(cam, solved(0.5, 1, 0).data(), z0, 4);
  Locked(cam, solved(0.5, 0, 0.5).data(), zm, 4);
  Locked(cam, solved(0, 0, 5).data(), t0, 0);
  EXPECT_EQ(StartCount(cam), 72);
  ASSERT_TRUE(PreAlign(&fx.crank, cam));
  EXPECT_GT(fx.crank.alignError, 0.1);  // the upright fit, not the better mirror image
  EXPECT_GT(Obj(cam)->trk[4]->pos[2], 0);  // the mirror image puts it near -5
}

TEST_F(PreAlignTest, AConflictingPolarityHintFailsAndChangesNothing) {
  const double a[3] = {1, 0, 0}, b[3] = {-1, 0, 0}, z[3] = {0, 0, 0};
  const double ta[3] = {-2, 0, 0}, tb[3] = {2, 0, 0};
  Locked(cam, a, ta);
  Locked(cam, b, tb);
  const double side[3] = {0.5, 0, 0};
  CrankTracker* h = Obj(cam)->trk[fx.AddTracker(cam, side)];
  h->polarity = 1;  // "X>0", while the locks put it at x = -1
  (void)z;
  std::vector<double> before(Obj(cam)->pos, Obj(cam)->pos + 9);
  EXPECT_FALSE(PreAlign(&fx.crank, cam));
  EXPECT_TRUE(Printed("Camera1: *** Alignment failed, polarity hints probably conflict!"));
  EXPECT_EQ(std::vector<double>(Obj(cam)->pos, Obj(cam)->pos + 9), before);
  EXPECT_EQ(h->pos[0], 0.5);
  EXPECT_EQ(fx.crank.alignError, 0);
}

// No constraints: the three lines, and a rescale by setting ÷ working size
// about the origin only when the two differ by more than 10 %.
TEST_F(PreAlignTest, NoConstraintsSayWhatIsMissingAndRescaleOnlyBeyondTenPercent) {
  const double p[3] = {2, 4, 6};
  fx.AddTracker(cam, p);
  struct Case {
    double working, scale;
  } cases[] = {{1.05, 1}, {0.95, 1}, {2, 0.5}, {0.5, 2}};
  for (const Case& c : cases) {
    lines.clear();
    CrankObject* o = Obj(cam);
    o->savedPosScale = 1;
    o->posScale = c.working;
    std::memcpy(o->trk[0]->pos, p, sizeof p);
    ASSERT_TRUE(PreAlign(&fx.crank, cam));
    EXPECT_TRUE(Printed("Camera1: Please set up position (origin) constraints. Camera position used temporarily."));
    EXPECT_TRUE(Printed("Camera1: Please set up orientation constraints. Camera orientation used temporarily."));
    EXPECT_TRUE(Printed("Camera1: Please set up a size (scale) constraint. Using a semi-arbitrary size."));
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(o->trk[0]->pos[k], p[k] * c.scale) << c.working;
    EXPECT_DOUBLE_EQ(o->posScale, c.scale == 1 ? c.working : 1) << c.working;
  }
}

// What ApplyAlign keeps: a hard-locked tracker ends on its lock whatever
// the fit left, a far tracker at the world size, a tripod camera only turns
// (its positions only scale).
TEST_F(PreAlignTest, ApplyKeepsLocksFarTrackersAndTripodPositions) {
  const double p[3] = {1, 2, 3}, dir[3] = {0, 0, 1}, lock[3] = {9, 9, 9};
  CrankObject* o = Obj(cam);
  CrankTracker* pegged = o->trk[fx.AddTracker(cam, p)];
  std::memcpy(pegged->lockPos, lock, sizeof lock);
  pegged->pegBits = 5;
  CrankTracker* far = o->trk[fx.AddTracker(cam, dir, true)];
  o->posScale = 3;
  CrankXform x{};
  AlignRotation(x.rot, 0.4, -0.2, 1.0);
  x.pos[0] = 10;
  const std::vector<double> pos0(o->pos, o->pos + 9), rot0(o->rot, o->rot + 27);
  for (int tripod : {0, 1}) {
    std::memcpy(o->pos, pos0.data(), 9 * sizeof(double));
    std::memcpy(o->rot, rot0.data(), 27 * sizeof(double));
    std::memcpy(pegged->pos, p, sizeof p);
    o->rotOnly = tripod;
    ApplyAlign(o, x, 2);
    EXPECT_EQ(pegged->pos[0], 9);
    EXPECT_EQ(pegged->pos[2], 9);
    EXPECT_NE(pegged->pos[1], 9);
    const double n = std::sqrt(far->pos[0] * far->pos[0] + far->pos[1] * far->pos[1] +
                               far->pos[2] * far->pos[2]);
    EXPECT_NEAR(n, 3, 1e-12);
    if (tripod)
      for (int k = 0; k < 9; ++k) EXPECT_EQ(o->pos[k], 2 * pos0[k]);
    else
      EXPECT_NE(o->pos[0], 2 * pos0[0]);
  }
}

// Asked for the other eye, the dominant one is aligned and both move alike.
TEST_F(PreAlignTest, TheOtherEyesRequestMovesBothEyesAlike) {
  const int right = fx.AddCamera(3);
  for (int j = 0; j < 3; ++j) {
    const double eye[3] = {1.0 * j + 0.5, -8, 1}, at[3] = {0, 0, 0};
    fx.SetWorldPose(right, j, CrankFixture::LookAt(eye, at));
  }
  CrankObject* L = Obj(cam);
  CrankObject* R = Obj(right);
  L->stereo = CRSTEREO_LEFT, R->stereo = CRSTEREO_RIGHT;
  L->stereoPartner = right, R->stereoPartner = cam;
  L->lensTrack->stereo = CRSTEREO_LEFT, R->lensTrack->stereo = CRSTEREO_RIGHT;
  L->lensTrack->dominance = 0;  // the left eye dominates
  const double targets[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const Similarity scr = Scrambled();
  for (const auto& q : targets) Locked(cam, scr.Of(q).data(), q);
  CrankXform l0, r0;
  L->GetWorldXform(&l0, 2);
  R->GetWorldXform(&r0, 2);
  ASSERT_TRUE(PreAlign(&fx.crank, right));
  CrankXform l1, r1;
  L->GetWorldXform(&l1, 2);
  R->GetWorldXform(&r1, 2);
  // The baseline in each eye's own axes is kept up to the size factor.
  double b0[3], b1[3];
  for (int k = 0; k < 3; ++k) b0[k] = r0.pos[k] - l0.pos[k], b1[k] = r1.pos[k] - l1.pos[k];
  for (int a = 0; a < 3; ++a) {
    const double in0 = b0[0] * l0.rot[a] + b0[1] * l0.rot[3 + a] + b0[2] * l0.rot[6 + a];
    const double in1 = b1[0] * l1.rot[a] + b1[1] * l1.rot[3 + a] + b1[2] * l1.rot[6 + a];
    EXPECT_NEAR(in1, scr.s == 0 ? 0 : in0 / scr.s, 1e-9);
  }
  for (int e = 0; e < 9; ++e) {
    // The relative rotation of the two eyes is kept.
    double m0 = 0, m1 = 0;
    const int r = e / 3, c = e % 3;
    for (int k = 0; k < 3; ++k) {
      m0 += l0.rot[3 * k + r] * r0.rot[3 * k + c];
      m1 += l1.rot[3 * k + r] * r1.rot[3 * k + c];
    }
    EXPECT_NEAR(m1, m0, 1e-9);
  }
}

// One solved locked tracker and two locked ones not solved yet: the nail
// analysis counts all three, while the fit sees only the first, whose
// residual does not depend on the rotation at all. Every start ties
// exactly, and the result must still be the same transform for no pool,
// one thread and fifteen, run after run.
TEST_F(PreAlignTest, TheResultDoesNotDependOnTheThreadCount) {
  auto run = [](int threads) {
    UsePool pool(threads);
    CrankFixture f;
    f.crank.seedConstrain = 1;
    const int o = f.AddCamera(2);
    for (int j = 0; j < 2; ++j) {
      const double eye[3] = {1.0 * j, -8, 1}, at[3] = {0, 0, 0};
      f.SetWorldPose(o, j, CrankFixture::LookAt(eye, at));
    }
    const double p[3][3] = {{1, 2, 3}, {1, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 3; ++i) {
      CrankTracker* t = f.crank.objTracks[o]->trk[f.AddTracker(o, p[i])];
      std::memcpy(t->lockPos, p[i], sizeof t->lockPos);
      t->pegBits = 7;
      t->solved = i == 0;
    }
    EXPECT_TRUE(PreAlign(&f.crank, o));
    return std::vector<double>(f.crank.objTracks[o]->rot, f.crank.objTracks[o]->rot + 18);
  };
  const std::vector<double> serial = run(0);
  for (int round = 0; round < 20; ++round)
    for (int threads : {1, 15}) ASSERT_EQ(run(threads), serial) << threads << " threads";
}


// A pair whose interocular is Known: the distances between the two eyes'
// positions take part and set the size; one whose interocular is Fixed
// Unknown has its solved distance scaled with the rescale.
TEST_F(PreAlignTest, StereoInterocularsSetOrFollowTheSize) {
  const int right = fx.AddCamera(3);
  CrankObject* L = Obj(cam);
  CrankObject* R = Obj(right);
  for (int j = 0; j < 3; ++j) {
    CrankXform w;
    L->GetWorldXform(&w, j);
    for (int k = 0; k < 3; ++k) w.pos[k] += 0.13 * w.rot[3 * k];  // along the left eye's x
    fx.SetWorldPose(right, j, w);
  }
  L->stereo = L->lensTrack->stereo = CRSTEREO_LEFT;
  R->stereo = R->lensTrack->stereo = CRSTEREO_RIGHT;
  L->stereoPartner = right, R->stereoPartner = cam;
  CrankCamera* lc = L->lensTrack;
  lc->stState[0] = 1;
  lc->stAxisVal[0] = CrankAlloc<double>(3);
  for (int j = 0; j < 3; ++j) lc->stAxisVal[0][j] = 0.065;
  const double p[3] = {1, 2, 3}, target[3] = {0, 0, 0};
  Locked(cam, p, target);
  ASSERT_TRUE(PreAlign(&fx.crank, cam));
  EXPECT_LT(fx.crank.alignError, 1e-9);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(L->trk[0]->pos[k], 0, 1e-9);
  for (int j = 0; j < 3; ++j) {
    double d = 0;
    for (int k = 0; k < 3; ++k) d += std::pow(R->pos[3 * j + k] - L->pos[3 * j + k], 2);
    EXPECT_NEAR(std::sqrt(d), 0.065, 1e-9) << j;
  }

  // Fixed Unknown, no constraints and a working size twice the setting.
  lc->stState[0] = 2;
  lc->stereoVal[0] = 0.065;
  L->trk[0]->lockBits = 0;
  L->posScale = R->posScale = 2;
  L->savedPosScale = R->savedPosScale = 1;
  ASSERT_TRUE(PreAlign(&fx.crank, cam));
  EXPECT_DOUBLE_EQ(lc->stereoVal[0], 0.0325);
  EXPECT_DOUBLE_EQ(L->posScale, 1);
  EXPECT_DOUBLE_EQ(R->posScale, 1);
}


// Camera path locks: positions locked at three frames act as three fully
// locked points (one start, an exact fit); angles locked at a frame turn
// the solution until the camera's angles there are the locked ones.
TEST_F(PreAlignTest, PathLocksPlaceAndTurnTheCameraPath) {
  CrankObject* o = Obj(cam);
  o->lockBits = CrankAlloc<uint8_t>(3);
  o->seedPos = CrankAlloc<double>(9);
  const Similarity scr = Scrambled();
  for (int j = 0; j < 3; ++j) {
    // The solved path is the scrambled copy of the locked one.
    const Eigen::Vector3d lockedPos(2.0 * j, j * j - 1.0, 0.5 * j);
    const Eigen::Vector3d solved = scr.Of(lockedPos.data());
    for (int k = 0; k < 3; ++k) o->pos[3 * j + k] = solved[k], o->seedPos[3 * j + k] = lockedPos[k];
    o->lockBits[j] = 7;
  }
  EXPECT_EQ(StartCount(cam), 1);
  ASSERT_TRUE(PreAlign(&fx.crank, cam));
  EXPECT_LT(fx.crank.alignError, 1e-9);
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(o->pos[3 * j + k], o->seedPos[3 * j + k], 1e-9);

  // Now one fully locked tracker, a distance and all three angles at frame
  // 1: the grid's starts, and the camera ends on the locked angles.
  CrankFixture f;
  f.crank.seedConstrain = 1;
  const int c = f.AddCamera(3);
  CrankObject* q = f.crank.objTracks[c];
  for (int j = 0; j < 3; ++j) {
    const double eye[3] = {1.0 * j, -8, 1}, at[3] = {0, 0, 0};
    f.SetWorldPose(c, j, CrankFixture::LookAt(eye, at));
  }
  const double a[3] = {1, 2, 3}, b[3] = {2, 2, 3}, origin[3] = {0, 0, 0};
  CrankTracker* ta = q->trk[f.AddTracker(c, a)];
  CrankTracker* tb = q->trk[f.AddTracker(c, b)];
  std::memcpy(ta->lockPos, origin, sizeof origin);
  ta->lockBits = 7;
  tb->link = ta;
  tb->linkObj = c;
  tb->linkDist = 3;
  q->lockBits = CrankAlloc<uint8_t>(3);
  q->seedAng = CrankAlloc<double>(9);
  q->lockBits[1] = 0x38;
  const double target[3] = {0.2, -0.4, 0.1};
  std::memcpy(q->seedAng + 3, target, sizeof target);
  AlignProblem pb;
  pb.crank = &f.crank;
  CollectAlignConstraints(&pb, c, -1);
  std::vector<double> starts;
  double R0[9], sEst;
  AlignStarts(&pb, 0, &starts, R0, &sEst);
  EXPECT_EQ(starts.size(), 3u * 1320);
  EXPECT_NEAR(sEst, 3, 1e-12);  // from the distance
  ASSERT_TRUE(PreAlign(&f.crank, c));
  EXPECT_LT(f.crank.alignError, 1e-6);
  double ang[3];
  AnglesFromRotation(ang, q->rot + 9, 0);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(ang[k], target[k], 1e-6) << k;
  double d = 0;
  for (int k = 0; k < 3; ++k) d += std::pow(tb->pos[k] - ta->pos[k], 2);
  EXPECT_NEAR(std::sqrt(d), 3, 1e-6);
}


// Axis locks held exactly by the solve (without the constraint flag) are
// aligned onto with Constrain on: the camera moves with the similarity that
// takes the solved points onto their locks. When none of the locked
// trackers is solved yet, nothing gives a residual and nothing moves.
TEST_F(PreAlignTest, HardLocksAreAlignedOntoAndUnsolvedOnesMoveNothing) {
  const double targets[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (bool solved : {true, false}) {
    SCOPED_TRACE(solved);
    CrankFixture f;
    f.crank.seedConstrain = 1;
    const int c = f.AddCamera(2);
    const double eye[3] = {0, -8, 1}, at[3] = {0, 0, 0};
    f.SetWorldPose(c, 0, CrankFixture::LookAt(eye, at));
    f.SetWorldPose(c, 1, CrankFixture::LookAt(at, eye));
    const Similarity scr = Scrambled();
    Eigen::Matrix3d A, B;
    for (int i = 0; i < 3; ++i) {
      const Eigen::Vector3d p = scr.Of(targets[i]);
      CrankTracker* t = f.crank.objTracks[c]->trk[f.AddTracker(c, p.data())];
      std::memcpy(t->lockPos, targets[i], sizeof t->lockPos);
      t->pegBits = 7;
      t->solved = solved;
      A.col(i) = p;
      B.col(i) = Eigen::Vector3d(targets[i][0], targets[i][1], targets[i][2]);
    }
    CrankObject* o = f.crank.objTracks[c];
    const Eigen::Vector3d before(o->pos[0], o->pos[1], o->pos[2]);
    ASSERT_TRUE(PreAlign(&f.crank, c));
    const Eigen::Matrix4d U = Eigen::umeyama(A, B, true);
    const Eigen::Vector3d expect = solved ? (U * before.homogeneous()).head<3>() : before;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(o->pos[k], expect[k], 1e-9);
  }
}

}  // namespace
