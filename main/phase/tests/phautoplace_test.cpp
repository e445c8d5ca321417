// The autoplace and zero-weighted-tracker kinds over a real scene.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "phase/phasegraph.h"
#include "platform/dlghook.h"
#include "phase/phkinds.h"
#include "phase/tests/solvephase.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/tests/crankscene.h"
#include "solver/tests/testpools.h"

namespace {

enum Kind { kAutoplace = 11, kRunZwt = 23 };
constexpr int kFeed = 21;  // the feeding solve takes the place of a kind not used here

// A feed that reports every tracker zero-weighted and notes which it was
// asked about.
std::set<int>* gAsked = nullptr;
std::vector<std::string>* gShown = nullptr;
class ZwtFeed : public TestSolvePhase {
 public:
  using TestSolvePhase::TestSolvePhase;
  int IsZWT(const int* t) override {
    if (gAsked) gAsked->insert(*t);
    return 1;
  }
};
Phase* MakeZwtFeed(QilScene* s, int r) { return new ZwtFeed(s, r); }

class AutoplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPhaseMakerForTest(kFeed, MakeZwtFeed);
    s.SetShotRange(0, 9);
    q().activeObject = s.cam;
    moving = q().NewObject(1);
    q().SetInt(s.cam.row, A_OBJ, moving.row, ObjF::Host);
    q().SetInt(0, A_OBJ, moving.row, ObjF::Shot);
    camTrk = s.AddTracker(s.cam, 0, 9);
    objTrk = s.AddTracker(moving, 0, 9);
    feed = NewPhase(&q(), kFeed);
  }
  void TearDown() override {
    SetPhaseMakerForTest(kFeed, nullptr);
    gAsked = nullptr;
  }
  QilI& q() { return s.scene; }
  std::unique_ptr<Phase> Fed(int kind) {
    const int r = NewPhase(&q(), kind);
    ConnectPhaseInput(&q(), r, 0, GetPhaseUniqueID(&q(), feed));
    return std::unique_ptr<Phase>(GetPhaseObject(&q(), r));
  }

  CrankScene s;
  ObjRef moving{-1};
  int camTrk = -1, objTrk = -1, feed = -1;
};

// The kind hands its target, the main window and its "selected only"
// setting to the assignment, whose refusals show in message boxes there.
TEST_F(AutoplaceTest, AutoplaceRunsTheAssignmentOnItsTarget) {
  auto p = Fed(kAutoplace);
  EXPECT_EQ(p->GetTargetObject().row, s.cam.row);
  q().mainWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(1));
  gShown = new std::vector<std::string>;
  const DialogAnswerHook saved = SetDialogAnswerHook([](int, const char*, const char* text) {
    gShown->push_back(text ? text : "");
    return IDOK;
  });
  EXPECT_EQ(p->Compute(), 0) << "two trackers are too few on the camera";
  p->SetTargetObject(&moving);
  EXPECT_EQ(p->Compute(), 0);
  SetDialogAnswerHook(saved);
  q().mainWindow = nullptr;
  EXPECT_EQ(*gShown, (std::vector<std::string>{"No solved non-far trackers", "Only permitted for cameras"}));
  delete gShown;
  gShown = nullptr;
}

// The camera's update covers its moving object's trackers; a second camera
// is left alone unless every object is asked for; alike with and without
// pool threads.
TEST_F(AutoplaceTest, RunZwtOnACameraCoversItsMovingObjects) {
  const ObjRef second = q().NewObject(0);
  q().SetInt(second.row, A_OBJ, second.row, ObjF::Host);
  const int far = s.AddTracker(second, 0, 9);
  for (int threads : {0, 15}) {
    SCOPED_TRACE(threads);
    UsePool pool(threads);
    for (int all : {0, 1}) {
      std::set<int> asked;
      gAsked = &asked;
      auto p = Fed(kRunZwt);
      p->SetParamInt(0, all);
      EXPECT_EQ(p->Compute(), 1);
      EXPECT_EQ(asked.count(camTrk), 1u);
      EXPECT_EQ(asked.count(objTrk), 1u);
      EXPECT_EQ(asked.count(far), static_cast<size_t>(all));
      gAsked = nullptr;
    }
  }
  auto none = Fed(kRunZwt);
  const ObjRef nobody{-1};
  none->SetTargetObject(&nobody);
  EXPECT_EQ(none->Compute(), 1);
}

}  // namespace
