// The multiplex and the grab over a real scene. Their inputs are test
// phases that answer every query under test with a value marking which
// input they are, so each answer shows the input that gave it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "phase/basephase.h"
#include "phase/leafphase.h"
#include "phase/phasegraph.h"
#include "phase/phkinds.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/tests/crankscene.h"

namespace {

constexpr int kSource = 47;  // a kind not built yet, replaced by the test phase below
constexpr int kMultiplex = 26;
constexpr int kGrab = 35;

// The mark of each test phase, by row; its shot range is 100·mark + 10 to
// 100·mark + 20.
std::map<int, int> gMarks;

class SourcePhase : public BasePhase {
 public:
  using BasePhase::BasePhase;
  void GetTitle(Str* out) override { out->Set("Source"); }
  void GetDescription(Str* out) override { out->Set("test"); }
  int GetKind() override { return kSource; }
  int Mark() { return gMarks[row]; }

  int GetShotStart(int) override { return 100 * Mark() + 10; }
  int GetShotStop(int) override { return 100 * Mark() + 20; }
  double GetShotRate(int) override { return Mark(); }
  int GetLensMode(const ObjRef*) override { return 10 + Mark(); }
  int GetCalcBits(const ObjRef*) override { return 10 + Mark(); }
  double GetQuadratic(const ObjRef*) override { return Mark(); }
  Point GetLensCenter(const ObjRef*) override { return Point{static_cast<double>(Mark()), 0}; }
  double GetSolvedRolling(const ObjRef*) override { return Mark(); }
  double GetAdvLensParamAt(int i, const ObjRef*, int f) override { return Mark() + f; }
  int GetAdvLensParamKeyFrame(int i, const ObjRef*, int j) override { return Mark() * 100 + j; }
  int GetAnamorphicDistanceKeyFrame(const ObjRef*, int j) override { return Mark() * 100 + j; }
  bool HasSolvedFOV(const ObjRef*) override { return Mark() == 1; }
  // The frame and the mark in one value.
  int GetSolvedFOVKey(const ObjRef*, int f, double* fov) override {
    *fov = 1000 * Mark() + f;
    return 1;
  }
  int GetSeedFOVKey(const ObjRef*, int f, double* fov) override {
    *fov = -1000 * Mark() - f;
    return 1;
  }
  int GetSolvedFOVFlag(const ObjRef*, int f) override { return 1000 * Mark() + f; }
  int GetPathKey(const ObjRef*, int, HexKey* out, int) override {
    *out = HexKey{};
    out->x = Mark();
    return 2;
  }
  Vector GetSolvedPos3D(const int*) override { return Vector{static_cast<double>(Mark()), 0, 0}; }
  int IsSolved(const int*) override { return 1 + Mark(); }
  int SelectedCount() override { return Mark(); }
  void SampleChannel(double* out, const int*, int count, int, int, int, int) override {
    for (int k = 0; k < count; ++k) out[k] = Mark();
  }
};
Phase* MakeSource(QilScene* s, int r) { return new SourcePhase(s, r); }

class RouteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gMarks.clear();
    SetPhaseMakerForTest(kSource, MakeSource);
    s.SetShotRange(0, 99);
    q().activeObject = s.cam;
  }
  void TearDown() override { SetPhaseMakerForTest(kSource, nullptr); }
  QilI& q() { return s.scene; }
  std::unique_ptr<Phase> Obj(int row) { return std::unique_ptr<Phase>(GetPhaseObject(&q(), row)); }
  // A test phase with the mark, connected to input j of the row.
  void Source(int row, int j, int mark) {
    const int r = NewPhase(&q(), kSource);
    gMarks[r] = mark;
    ConnectPhaseInput(&q(), row, j, GetPhaseUniqueID(&q(), r));
  }
  CrankScene s;
};

// What the multiplex answers for the camera, a moving object of its shot
// and a tracker of each: the mark of the input that answered.
struct Answers {
  int shot, cam, camTracker, obj, objTracker;
};

Answers Ask(Phase* p, const ObjRef& cam, const ObjRef& obj, int camTrk, int objTrk) {
  HexKey path{};
  p->GetPathKey(&obj, 12, &path, 0);
  double fov = 0;
  p->GetSolvedFOVKey(&obj, 12, &fov);
  EXPECT_EQ(static_cast<int>(fov),
            1000 * static_cast<int>(path.x) + 12);  // path and lens from one input
  return Answers{static_cast<int>(p->GetShotRate(0)), p->GetLensMode(&cam) - 10,
                 static_cast<int>(p->GetSolvedPos3D(&camTrk).x), static_cast<int>(path.x),
                 p->IsSolved(&objTrk) - 1};
}

TEST_F(RouteTest, MultiplexAnswersEachObjectFromItsChosenInput) {
  const ObjRef obj = q().NewObject(1);
  const int camTrk = s.AddTracker(s.cam, 0, 99), objTrk = s.AddTracker(obj, 0, 99);
  struct Case {
    const char* name;
    ObjRef object1;
    int src1;
    ObjRef object2;
    int src2;
    Answers want;
  } const cases[] = {
      {"nothing chosen", {-1}, 0, {-1}, 0, {0, 0, 0, 0, 0}},
      {"the moving object from In1", obj, 1, {-1}, 0, {0, 0, 0, 1, 1}},
      {"the camera from In2, its shot with it", s.cam, 2, {-1}, 0, {2, 2, 2, 0, 0}},
      {"one object each", obj, 2, s.cam, 1, {1, 1, 1, 2, 2}},
      {"one object named twice: the first choice wins", obj, 2, obj, 1, {0, 0, 0, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gMarks.clear();
    const int mux = NewPhase(&q(), kMultiplex);
    for (int j = 0; j < 3; ++j) Source(mux, j, j);
    auto p = Obj(mux);
    p->SetParamObject(0, &c.object1);
    p->SetParamInt(1, c.src1);
    p->SetParamObject(2, &c.object2);
    p->SetParamInt(3, c.src2);
    const Answers got = Ask(p.get(), s.cam, obj, camTrk, objTrk);
    EXPECT_EQ(got.shot, c.want.shot);
    EXPECT_EQ(got.cam, c.want.cam);
    EXPECT_EQ(got.camTracker, c.want.camTracker);
    EXPECT_EQ(got.obj, c.want.obj);
    EXPECT_EQ(got.objTracker, c.want.objTracker);
    // Channels by their table; the selection always from the main input.
    double v = -1;
    const int f = 12;
    p->SampleChannel(&v, &f, 1, 0, A_OBJ, obj.row, 5);
    EXPECT_EQ(v, c.want.obj);
    p->SampleChannel(&v, &f, 1, 0, A_TRACKER, camTrk, 5);
    EXPECT_EQ(v, c.want.camTracker);
    p->SampleChannel(&v, &f, 1, 0, A_SHOT, 0, 5);
    EXPECT_EQ(v, c.want.shot);
    EXPECT_EQ(p->SelectedCount(), 0);
  }
}

// A choice of an input the row does not have reads the regular scene.
TEST_F(RouteTest, MultiplexChoiceOfAMissingInputReadsTheScene) {
  const int mux = NewPhase(&q(), kMultiplex);
  Source(mux, 0, 0);
  Source(mux, 1, 1);
  auto p = Obj(mux);
  p->SetParamObject(0, &s.cam);
  p->SetParamInt(1, 2);
  LeafPhase scene(&q());
  EXPECT_EQ(p->GetShotStart(0), scene.GetShotStart(0));
  EXPECT_EQ(p->GetLensMode(&s.cam), scene.GetLensMode(&s.cam));
  EXPECT_EQ(p->GetShotStart(0), 0);
}

TEST_F(RouteTest, MultiplexStartsWithThreeOpenInputsAndNoChoice) {
  auto p = Obj(NewPhase(&q(), kMultiplex));
  EXPECT_EQ(p->InputCount(), 3);
  EXPECT_EQ(p->GetParamObject(0).row, -1);
  EXPECT_EQ(p->GetParamObject(2).row, -1);
  EXPECT_EQ(p->GetParamInt(1), 0);
  EXPECT_EQ(p->GetParamInt(3), 0);
  EXPECT_EQ(p->Compute(), 1);
}

class GrabTest : public RouteTest {
 protected:
  // A grab of the camera over a main input (mark 1: frames 110-120) and an
  // FOV input (mark 2).
  std::unique_ptr<Phase> Grab(bool fov, bool distort) {
    const int g = NewPhase(&q(), kGrab);
    Source(g, 0, 1);
    Source(g, 1, 2);
    auto p = Obj(g);
    p->SetParamInt(0, fov);
    p->SetParamInt(1, distort);
    return p;
  }
};

TEST_F(GrabTest, FieldOfViewTakenAsKnownWithFramesClampedToTheMainRange) {
  auto p = Grab(true, false);
  EXPECT_EQ(p->GetLensMode(&s.cam), 0);
  EXPECT_TRUE(p->HasSolvedFOV(&s.cam));
  double composite = 0;
  p->GetFOV(&s.cam, 300, &composite);
  EXPECT_EQ(composite, 1120);
  const std::pair<int, int> frames[] = {{5, 110}, {110, 110}, {115, 115}, {120, 120}, {300, 120}};
  for (auto [f, want] : frames) {
    SCOPED_TRACE(f);
    double solved = 0, seed = 0;
    ASSERT_EQ(p->GetSolvedFOVKey(&s.cam, f, &solved), 1);
    ASSERT_EQ(p->GetSeedFOVKey(&s.cam, f, &seed), 1);
    EXPECT_EQ(solved, 1000 + want);
    EXPECT_EQ(seed, 1000 + want);
    EXPECT_EQ(p->GetSolvedFOVFlag(&s.cam, f), 1000 + want);
    EXPECT_EQ(p->GetSeedFOVFlag(&s.cam, f), 1000 + want);
  }
  // The distortion and the rest from the FOV input.
  EXPECT_EQ(p->GetCalcBits(&s.cam), 12);
  EXPECT_EQ(p->GetQuadratic(&s.cam), 2);
  EXPECT_EQ(p->GetShotStart(0), 210);
}

TEST_F(GrabTest, DistortionTakenWithNothingToCalculate) {
  auto p = Grab(false, true);
  EXPECT_EQ(p->GetCalcBits(&s.cam), 0);
  EXPECT_EQ(p->GetQuadratic(&s.cam), 1);
  EXPECT_EQ(p->GetLensCenter(&s.cam).x, 1);
  EXPECT_EQ(p->GetSolvedRolling(&s.cam), 1);
  EXPECT_EQ(p->GetAdvLensParamAt(0, &s.cam, 300), 301);  // frames not clamped here
  EXPECT_EQ(p->GetAdvLensParamKeyFrame(0, &s.cam, 3), 103);
  EXPECT_EQ(p->GetAnamorphicDistanceKeyFrame(&s.cam, 3), 103);
  EXPECT_EQ(p->GetLensMode(&s.cam), 12);
  double fov = 0;
  p->GetSeedFOVKey(&s.cam, 300, &fov);
  EXPECT_EQ(fov, -2300);
}

// Only the target itself is grabbed: not a moving object of its shot, not
// with both options off.
TEST_F(GrabTest, EverythingElseFlowsFromTheFovInput) {
  const ObjRef obj = q().NewObject(1);
  struct Case {
    const char* name;
    bool fov, distort;
    ObjRef who;
  } const cases[] = {{"options off", false, false, s.cam},
                     {"a moving object of the shot", true, true, obj}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = Grab(c.fov, c.distort);
    double fov = 0;
    p->GetSolvedFOVKey(&c.who, 300, &fov);
    EXPECT_EQ(fov, 2300);
    EXPECT_EQ(p->GetLensMode(&c.who), 12);
    EXPECT_EQ(p->GetCalcBits(&c.who), 12);
    EXPECT_EQ(p->GetQuadratic(&c.who), 2);
    EXPECT_FALSE(p->HasSolvedFOV(&c.who));
  }
}

// With one entry in its inputs list the grab's other answers come from the
// regular scene, not from input 0.
TEST_F(GrabTest, OneInputLeavesTheRestToTheScene) {
  const int g = NewPhase(&q(), kGrab);
  DisconnectPhaseInput(&q(), g, 1);
  Source(g, 0, 1);
  auto p = Obj(g);
  ASSERT_EQ(p->InputCount(), 1);
  EXPECT_EQ(p->GetLensMode(&s.cam), 0);  // grabbed
  EXPECT_EQ(p->GetShotStart(0), LeafPhase(&q()).GetShotStart(0));
  EXPECT_EQ(p->GetShotStart(0), 0);
}

}  // namespace
