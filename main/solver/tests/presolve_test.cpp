// The nail analysis and the pre-solve checks: nail codes from locks, links
// and path locks, link targets, stereo pairs, tripod origin locks, the lens
// settings and the question boxes with their batch-mode rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phase/leafphase.h"
#include "platform/dlghook.h"
#include "solver/crank.h"
#include "solver/nail.h"
#include "solver/tests/crankfixture.h"
#include "solver/tests/crankscene.h"

namespace {

// ---------------------------------------------------------------------------
// Nail codes on a Crank filled directly.

struct NailCase {
  const char* what;
  int lockedTrackers;  // fully locked near trackers at distinct positions
  int pathAngleFrames; // frames with pan, tilt and roll locked
  bool distanceLink;
  bool rotOnly;
  int code;
};

class NailTest : public ::testing::TestWithParam<NailCase> {};

TEST_P(NailTest, CodeFromTheConstraints) {
  const NailCase& c = GetParam();
  CrankFixture fx;
  fx.crank.seedConstrain = 1;
  const int cam = fx.AddCamera(4);
  CrankObject* o = fx.crank.objTracks[cam];
  o->rotOnly = c.rotOnly;
  for (int i = 0; i < 3; ++i) {
    const double p[3] = {1.0 * i, 2.0 - i, 0.5 * i * i};
    fx.AddTracker(cam, p);
  }
  for (int i = 0; i < c.lockedTrackers; ++i) {
    CrankTracker* t = o->trk[i];
    t->lockBits = t->pegBits = 7;
    for (int k = 0; k < 3; ++k) t->lockPos[k] = t->pos[k];
  }
  if (c.distanceLink) {
    o->trk[1]->link = o->trk[2];
    o->trk[1]->linkObj = cam;
    o->trk[1]->linkDist = 3;
  }
  if (c.pathAngleFrames) {
    o->lockBits = new uint8_t[4]();
    for (int j = 0; j < c.pathAngleFrames; ++j) o->lockBits[j] = 8 | 16 | 32;
  }
  uint8_t partial = 0xFF;
  EXPECT_EQ(fx.crank.NailCode(cam, -1, -1, &partial), c.code) << c.what;
  if (o->lockBits) {
    delete[] o->lockBits;
    o->lockBits = nullptr;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Constraints, NailTest,
    ::testing::Values(NailCase{"nothing", 0, 0, false, false, 7},
                      NailCase{"one locked tracker", 1, 0, false, false, 3},
                      NailCase{"one locked tracker, three angles on two frames", 1, 2, false,
                               false, 1},
                      NailCase{"two locked trackers", 2, 0, false, false, 2},
                      NailCase{"three locked trackers", 3, 0, false, false, 0},
                      NailCase{"distance link", 0, 0, true, false, 6},
                      NailCase{"tripod: position left free, scale fixed", 0, 0, false, true, 6}));

// Points pegged on every axis are held exactly by the solve even with the
// constrain switch off (no constraint locks): they fix the gauge just as
// locks do, so the hard-wired constraints must not hold it a second time.
// A pegged point tied to another object's tracker follows that tracker and
// fixes nothing of its own.
TEST(NailAnalysis, PointsPeggedWithTheSwitchOffFixTheGauge) {
  const struct {
    int pegged;
    bool linked;
    int code;
  } cases[] = {{0, false, 7}, {1, false, 3}, {2, false, 2}, {3, false, 0}, {3, true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pegged << " pegged, linked " << c.linked);
    CrankFixture fx;
    fx.crank.seedConstrain = 0;
    const int cam = fx.AddCamera(4);
    CrankObject* o = fx.crank.objTracks[cam];
    for (int i = 0; i < 3; ++i) {
      const double p[3] = {1.0 * i, 2.0 - i, 0.5 * i * i};
      fx.AddTracker(cam, p);
    }
    for (int i = 0; i < c.pegged; ++i) {
      CrankTracker* t = o->trk[i];
      t->pegBits = 7;
      for (int k = 0; k < 3; ++k) t->lockPos[k] = t->pos[k];
    }
    if (c.linked) o->trk[2]->linkObj = cam + 1;
    EXPECT_EQ(fx.crank.NailCode(cam, -1, -1, nullptr), c.code);
  }
}

// A camera with one tracker at (1, 2, 3), constraints applied while seeding.
CrankTracker* OneTrackerCamera(CrankFixture* fx, int* cam) {
  fx->crank.seedConstrain = 1;
  *cam = fx->AddCamera(4);
  const double p[3] = {1, 2, 3};
  fx->AddTracker(*cam, p);
  return fx->crank.objTracks[*cam]->trk[0];
}

TEST(NailAnalysis, InactiveTrackersDoNotCountForWhatTheSolveHasActive) {
  CrankFixture fx;
  int cam;
  CrankTracker* t = OneTrackerCamera(&fx, &cam);
  t->lockBits = 7;
  t->active = 0;
  EXPECT_EQ(fx.crank.NailCode(cam, -1, -1, nullptr), 3);
  EXPECT_EQ(fx.crank.NailCode(cam, -2, -1, nullptr), 7);
  t->active = 1;
  EXPECT_EQ(fx.crank.NailCode(cam, -2, -1, nullptr), 3);
}

TEST(NailAnalysis, ZeroLockFlagPlacesTheLockedCoordinatesAtTheOrigin) {
  // One tracker locked on all axes and one on x only, with the orientation
  // nailed by path locks: at their lock coordinates the x values differ
  // (spread, scale nailed); with bit 8 both sit at x = 0 and the scale
  // stays free.
  for (int zeroBit : {0, 8}) {
    CrankFixture fx;
    fx.crank.seedConstrain = 1;
    const int cam = fx.AddCamera(4);
    const uint8_t axes[2] = {7, 1};
    for (int i = 0; i < 2; ++i) {
      const double p[3] = {1.0 + i, 0, 0};
      fx.AddTracker(cam, p);
      CrankTracker* t = fx.crank.objTracks[cam]->trk[i];
      t->lockBits = static_cast<uint8_t>(axes[i] | zeroBit);
      t->lockPos[0] = 3.0 * (i + 1);
    }
    CrankObject* o = fx.crank.objTracks[cam];
    o->lockBits = new uint8_t[4]();
    o->lockBits[0] = o->lockBits[1] = 8 | 16 | 32;
    EXPECT_EQ(fx.crank.NailCode(cam, -1, -1, nullptr), zeroBit ? 1 : 0) << zeroBit;
    delete[] o->lockBits;
    o->lockBits = nullptr;
  }
}

TEST(NailAnalysis, TheLeadingSideOfAStereoPairCountsBothSidesLocks) {
  struct Case {
    int dominance, stereoLockState;
    bool lockRight;
    int leftCode, rightCode;
  } cases[] = {
      {0, 0, true, 2, 3},   // left leads: two locked trackers between the pair
      {1, 0, true, 3, 2},   // right leads
      {0, 0, false, 3, 7},  // one locked tracker on the leading side
      {0, 1, false, 2, 7},  // and a stereo lock nails the scale
  };
  for (const Case& c : cases) {
    CrankFixture fx;
    fx.crank.seedConstrain = 1;
    const int left = fx.AddCamera(4), right = fx.AddCamera(4);
    CrankObject* L = fx.crank.objTracks[left];
    CrankObject* R = fx.crank.objTracks[right];
    L->stereo = CRSTEREO_LEFT;
    R->stereo = CRSTEREO_RIGHT;
    L->stereoPartner = right;
    R->stereoPartner = left;
    L->lensTrack->dominance = c.dominance;
    L->lensTrack->stState[0] = c.stereoLockState;
    for (int obj : {left, right}) {
      const double p[3] = {1.0 + obj, 2, 3};
      if (obj == right && !c.lockRight) continue;
      fx.AddTracker(obj, p);
      CrankTracker* t = fx.crank.objTracks[obj]->trk[0];
      t->lockBits = 7;
      for (int k = 0; k < 3; ++k) t->lockPos[k] = p[k];
    }
    EXPECT_EQ(fx.crank.NailCode(left, -1, -1, nullptr), c.leftCode) << c.dominance;
    EXPECT_EQ(fx.crank.NailCode(right, -1, -1, nullptr), c.rightCode) << c.dominance;
  }
}

TEST(NailAnalysis, PartialAxisWarnings) {
  CrankFixture fx;
  int cam;
  OneTrackerCamera(&fx, &cam)->lockBits = 3;  // x and y only
  uint8_t partial = 0;
  EXPECT_EQ(fx.crank.NailCode(cam, -1, -1, &partial), 7);
  EXPECT_EQ(partial, kNailPartialTrans);
  // Without the seeding-constraints switch the locks do not count.
  fx.crank.seedConstrain = 0;
  EXPECT_EQ(fx.crank.NailCode(cam, -1, -1, &partial), 7);
  EXPECT_EQ(partial, 0);
}

// ---------------------------------------------------------------------------
// The checks over a set-up Crank of two cameras with three trackers each.

int answerGiven = kNoAnswer;
std::vector<std::string> boxTexts;
int AnswerBox(int templateId, const char*, const char* text) {
  if (templateId != -1) return kNoAnswer;
  boxTexts.push_back(text ? text : "");
  return answerGiven;
}

class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.SetShotRange(0, 9);
    const ObjRef other = s.scene.NewObject(0);
    s.scene.SetInt(other.row, A_OBJ, other.row, ObjF::Host);
    s.scene.SetInt(0, A_OBJ, other.row, ObjF::Shot);
    for (int i = 0; i < 3; ++i) s.AddTracker(s.cam, 0, 9);
    for (int i = 0; i < 3; ++i) s.AddTracker(other, 0, 9);
    crank.Setup(&leaf, &stop);
    ASSERT_EQ(crank.objTracks.Count(), 2);
    previous = SetDialogAnswerHook(AnswerBox);
    boxTexts.clear();
    answerGiven = IDOK;
  }
  void TearDown() override { SetDialogAnswerHook(previous); }
  CrankObject* Obj(int i) { return crank.objTracks[i]; }
  bool Printed(const std::string& part) const { return s.Printed(part); }
  void Link(int fromObj, int count) {
    for (int i = 0; i < count; ++i) {
      CrankTracker* t = Obj(fromObj)->trk[i];
      t->link = Obj(1 - fromObj)->trk[i];
      t->linkObj = 1 - fromObj;
    }
  }

  CrankScene s;
  LeafPhase leaf{&s.scene};
  Crank crank;
  int stop = 0;
  DialogAnswerHook previous = nullptr;
};

TEST_F(CheckTest, ObjectsLinkingToEachOtherBothStopWithTheChainText) {
  Link(0, 1);
  Link(1, 1);
  EXPECT_EQ(crank.LinkTarget(0), -3);
  EXPECT_EQ(crank.LinkTarget(1), -3);
  EXPECT_EQ(crank.CheckObjects(), 0);
  EXPECT_EQ(stop, 1);
  EXPECT_TRUE(Printed("Camera01: *** Tracker target links on one object must go to an object that "
                      "does not itself link to yet a third object."));
}

TEST_F(CheckTest, UnconstrainedObjectWarnsAndPasses) {
  EXPECT_EQ(crank.CheckObject(0), 1);
  EXPECT_EQ(stop, 0);
  EXPECT_EQ(Obj(0)->nailCode, 7);
  EXPECT_TRUE(Printed(": Please set up a position (origin) constraint. "));
  EXPECT_TRUE(Printed(": Please set up an orientation constraint. "));
  EXPECT_TRUE(Printed(": Please set up a size (scale) constraint. "));
}

TEST_F(CheckTest, TripodOriginLocks) {
  for (int locks : {1, 2}) {
    CrankObject* o = Obj(0);
    o->mode = kModeTripod;
    o->rotOnly = 1;
    for (int i = 0; i < 3; ++i) {
      CrankTracker* t = o->trk[i];
      t->pegBits = i < locks ? 7 : 0;
      t->lockPos[0] = t->lockPos[1] = t->lockPos[2] = 0;
    }
    stop = 0;
    s.lines.clear();
    EXPECT_EQ(crank.CheckObject(0), locks == 1 ? 1 : 0) << locks;
    EXPECT_EQ(Printed("There are 2 origin locks on a tripod solve"), locks == 2) << locks;
    EXPECT_EQ(stop, locks == 1 ? 0 : 1);
  }
}

TEST_F(CheckTest, QuestionBoxesAndBatchMode) {
  struct Case {
    int mode;
    int batch;
    int answer;
    int passes;
    size_t boxes;
  } cases[] = {
      {kModeSeedPoints, 0, IDOK, 1, 1},     {kModeSeedPoints, 0, IDCANCEL, 0, 1},
      {kModeSeedPoints, 1, IDCANCEL, 1, 0}, {kModeIndirectly, 0, IDOK, 0, 1},
      {kModeIndirectly, 1, IDOK, 0, 0},
  };
  for (const Case& c : cases) {
    Obj(0)->mode = c.mode;
    s.scene.batchJob = c.batch;
    answerGiven = c.answer;
    boxTexts.clear();
    stop = 0;
    EXPECT_EQ(crank.CheckObject(0), c.passes) << c.mode << " " << c.batch;
    EXPECT_EQ(stop, c.passes ? 0 : 1);
    ASSERT_EQ(boxTexts.size(), c.boxes) << c.mode << " " << c.batch;
    if (c.boxes) {
      EXPECT_EQ(boxTexts[0].rfind("Camera01 is ", 0), 0u) << boxTexts[0];
    }
  }
  s.scene.batchJob = 0;
}

TEST_F(CheckTest, SecondaryStereoCameraNeedsItsCrosslinks) {
  CrankObject* l = Obj(0);
  CrankObject* r = Obj(1);
  l->stereo = CRSTEREO_LEFT;
  r->stereo = CRSTEREO_RIGHT;
  l->stereoPartner = 1;
  r->stereoPartner = 0;
  l->lensTrack->dominance = 0;
  EXPECT_EQ(crank.DominantSide(0), 1);
  EXPECT_EQ(crank.DominantSide(1), -1);
  r->mode = kModeIndirectly;
  for (int links : {2, 3}) {
    Link(1, links);
    s.lines.clear();
    EXPECT_EQ(crank.CheckStereoPair(1), links == 3 ? 1 : 0) << links;
    EXPECT_EQ(Printed("must add crosslinks to trackers on the dominant camera!"), links == 2);
  }
  // The dominant side may not be solved indirectly nor carry crosslinks.
  Link(0, 1);
  l->mode = kModeIndirectly;
  s.lines.clear();
  EXPECT_EQ(crank.CheckStereoPair(0), 0);
  EXPECT_TRUE(Printed("dominant camera/object should NOT be in Indirect mode"));
  EXPECT_TRUE(Printed("remove the crosslinks on dominant-camera trackers"));
  // Dominance 1 (or 3) makes the right side lead.
  l->lensTrack->dominance = 3;
  EXPECT_EQ(crank.DominantSide(0), -1);
  EXPECT_EQ(crank.DominantSide(1), 1);
}

TEST_F(CheckTest, CubicWithPossiblyNegativeEccentricityStops) {
  CrankCamera* cam = Obj(0)->lensTrack;
  ASSERT_EQ(cam->lensModel, 1);
  cam->lens.cubic = 0.1;
  cam->lens.eccen = -0.04;
  EXPECT_EQ(crank.CheckObject(0), 0);
  EXPECT_TRUE(Printed("Can't have cubic distortion with negative"));
  cam->lens.eccen = 0.04;
  stop = 0;
  EXPECT_EQ(crank.CheckObject(0), 1);
  cam->solveTerm[4] = 1;  // eccentricity solved: possibly negative
  EXPECT_EQ(crank.CheckObject(0), 0);
}

TEST_F(CheckTest, FisheyeNeedsAKnownFieldOfView) {
  CrankCamera* cam = Obj(0)->lensTrack;
  cam->lensModel = 9;
  cam->lensMode = 1;
  EXPECT_EQ(crank.CheckObject(0), 0);
  EXPECT_TRUE(Printed("fisheye lenses must have a KNOWN lens field of view"));
}

}  // namespace
