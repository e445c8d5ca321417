// "Add Stereo 2nd": the refusals (with the alert), the clone in the partner
// camera paired with the selected tracker and keyed where the press was,
// the drag's gains and aspect, a modifier change without a jump, and the
// drag's undo step or cancel.
#include "persp/permodepair.h"

#include <gtest/gtest.h>

#include <string>

#include "mesh/tests/meshfixture.h"
#include "persp/permodes.h"
#include "persp/perspect.h"
#include "platform/keys.h"
#include "platform/message.h"

namespace {

int alerts = 0;

// A stereo pair: the fixture's camera (left, active) and a right camera;
// the view looks through the right one, 1000 x 500, zoom 1.
class AddPairTest : public MeshTest {
 protected:
  static void SetUpTestSuite() {
    MeshTest::SetUpTestSuite();
    InitApplication(0);
  }
  void SetUp() override {
    MeshTest::SetUp();
    SetHardwareModifierFlags(0);
    alerts = 0;
    // The alert hook is global to the process; TearDown puts this one back, or later tests would
    // go on counting here.
    savedAlert = ThePerspPairAlert;
    ThePerspPairAlert = [] { ++alerts; };
    right = scene.NewCamera().row;
    rightShot = scene.GetInt(A_OBJ, right, ObjF::Shot);
    scene.SetInt(1, A_SHOT, 0, ShotF::StereoType);
    scene.SetInt(2, A_SHOT, rightShot, ShotF::StereoType);
    for (int s : {0, rightShot}) {
      scene.SetInt(100, A_SHOT, s, ShotF::FrameCount);
      scene.SetInt(0, A_SHOT, s, ShotF::Start);
      scene.SetInt(99, A_SHOT, s, ShotF::Stop);
      scene.SetInt(0, A_SHOT, s, ShotF::Dominance);
    }
    // Only the right shot gets 1.5, so the v values expected below show that the partner's aspect
    // is used.
    scene.SetDouble(1.5, A_SHOT, rightShot, ShotF::ImageAspect);
    scene.activeObject = ObjRef{cam.row};
    left = scene.CreateTracker(cam.row);
    scene.SetName(left, "Door");
    // Keys at 3 and 7 surround the current frame 5 but miss it, so a key copied from here can't be
    // mistaken for the one the press sets.
    scene.SetKey(left, 3, 0.1, 0.2, false);
    scene.SetKey(left, 7, 0.3, 0.4, false);
    scene.SetInt(1, A_TRACKER, left, TrkF::IsDone);
    scene.SyncCache();
    scene.RebuildObjectTrackerLists();
    scene.DeselectAll();
    scene.SetSelected(left, 1);
    scene.currentFrame = 5;
    view = new Perspect(nullptr, &scene, 13, nullptr);
    // The view looks through the right camera while the left one stays active. The mode needs the
    // two to differ; the first refused case makes them equal.
    view->lockObject = right;
    view->clientWidth = 1000, view->clientHeight = 500;
    view->zoom2D = 1;
    // Closes the setup as a step of its own, so an Undo in a test takes back only what the test
    // did.
    scene.Accept("setup");
  }
  void TearDown() override {
    delete view;
    ThePerspPairAlert = savedAlert;
    SetHardwareModifierFlags(0);
    MeshTest::TearDown();
  }
  PerspectMode* Mode() { return PerspectModeAt(kAddPairRow); }
  // The one key of t: frame, u, v.
  void KeyOf(int t, int* frame, double* u, double* v) {
    // Exactly one key means that the clone kept neither of the two keys of left, and that a drag
    // moves the key instead of adding more.
    ASSERT_EQ(scene.KeyCount(t), 1);
    scene.GetKey(t, 0, u, v, false, frame);
  }
  std::string Name(int t) {
    Str s;
    scene.GetString(&s, A_TRACKER, t, TrkF::Name);
    return s.Text();
  }
  std::string LastStep() {
    Str s;
    return scene.DescribeUndo(&s, 0) ? s.Text() : "";
  }

  void (*savedAlert)() = nullptr;

 public:
  using MeshTest::cam;
  using MeshTest::scene;
  // Public, like the names above, because the case lambdas sit in a class derived from this one
  // and go through a plain AddPairTest*, which protected access forbids.
  Perspect* view = nullptr;
  int right = -1, rightShot = -1, left = -1;
};

TEST_F(AddPairTest, RefusedPressesOnlySoundTheAlert) {
  struct Case {
    const char* what;
    void (*arrange)(AddPairTest* t);
  } cases[] = {
      {"view through the active camera", [](AddPairTest* t) { t->view->lockObject = t->cam.row; }},
      {"no tracker selected", [](AddPairTest* t) { t->scene.DeselectAll(); }},
      {"two selected",
       [](AddPairTest* t) { t->scene.SetSelected(t->scene.CreateTracker(t->cam.row), 1); }},
      {"already paired",
       [](AddPairTest* t) {
         const int x = t->scene.CreateTracker(t->right);
         t->scene.SyncCache();
         t->scene.RebuildObjectTrackerLists();
         t->scene.LinkStereoPair(x, 0);
         // Makes sure the link took; otherwise the press would not be tested against a paired
         // tracker at all.
         ASSERT_GE(t->scene.GetOpposite(t->left), 0);
       }},
      {"no stereo shot", [](AddPairTest* t) { t->scene.SetInt(0, A_SHOT, 0, ShotF::StereoType); }},
  };
  for (const Case& c : cases) {
    // Counted before the arrangement, because the first case changes only the view and may leave
    // no step to undo.
    const int steps = scene.undoable.Count();
    scene.Begin(QM_BEGIN_TAG);
    c.arrange(this);
    scene.SyncCache();
    scene.Accept("arrange");
    // Taken after the arrangement, since two of the cases create a tracker themselves.
    const int trackers = scene.GetSafeCount(A_TRACKER), before = alerts;
    const int taken = Mode()->ButtonDown(view, 500, 250, 0);
    EXPECT_EQ(taken, 0) << c.what;
    // A press taken by mistake is cancelled, so that its open drag can't spoil the cases that
    // follow.
    if (taken) Mode()->Cancel(view);
    EXPECT_EQ(alerts, before + 1) << c.what;
    EXPECT_EQ(scene.GetSafeCount(A_TRACKER), trackers) << c.what;
    EXPECT_FALSE(scene.holding) << c.what;
    // Without the count check, a case that added no step would undo the fixture's setup instead.
    if (scene.undoable.Count() > steps) scene.Undo(0);
    scene.SyncCache();
    // lockObject belongs to the view, not the scene, so Undo doesn't bring it back.
    view->lockObject = right;
  }
}

TEST_F(AddPairTest, ThePressClonesIntoThePartnerPairedAndKeyedAtThePoint) {
  ASSERT_EQ(Mode()->ButtonDown(view, 749, 374, 0), 2);
  EXPECT_EQ(alerts, 0);
  const int t = static_cast<AddPairMode*>(Mode())->newTracker;
  // left was the last tracker, so the clone takes the next row.
  ASSERT_EQ(t, left + 1);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Owner), right);
  // left is both selected and done; the clone takes over neither state.
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Selected), 0);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::IsDone), 0);
  EXPECT_EQ(scene.GetOpposite(t), left);  // the left eye dominates
  // Pairing renames both sides: "Door" gets an L, and the clone the same name with an R. Cancel
  // has to take the L off again.
  EXPECT_EQ(Name(left), "DoorL");
  EXPECT_EQ(Name(t), "DoorR");
  int frame = -1;
  double u = 0, v = 0;
  KeyOf(t, &frame, &u, &v);
  EXPECT_EQ(frame, 5);
  // u = (749.5 / 500 - 1), v = (374.5 / 250 - 1) * 1.5 / 2.
  EXPECT_NEAR(u, 0.499, 1e-7);
  // 0.75 is the shot's aspect 1.5 over the client's 1000 / 500 = 2, so v is 0.3735. A plain 0.498
  // would mean the aspect was ignored.
  EXPECT_NEAR(v, 0.498 * 0.75, 1e-7);
  EXPECT_TRUE(scene.IsEnabled(t, 5));
  EXPECT_FALSE(scene.IsEnabled(t, 3));
  EXPECT_EQ(Mode()->ButtonUp(view, 749, 374, 0), 1);
  EXPECT_EQ(LastStep(), "Add Stereo 2nd");
  EXPECT_EQ(scene.KeyCount(left), 2);
}

TEST_F(AddPairTest, DragGainsFollowTheModifiersAndTheShotAspect) {
  struct Case {
    uint32_t keys;
    int dx, dy;
    // 100 pixels are 100 / 500 = 0.2 in u, so 0.05 is a gain of 1/4, 0.4 a gain of 2 with Shift
    // and 0.004 a gain of 0.02 with Control, which wins when both are down. Vertically 100 / 250 *
    // 0.75 = 0.3, and a quarter of it is 0.075.
    double du, dv;
  } cases[] = {
      {0, 100, 0, 0.05, 0},
      {kModShift, 100, 0, 0.4, 0},
      {kModControl, 100, 0, 0.004, 0},
      {kModControl | kModShift, 100, 0, 0.004, 0},
      {0, 0, 100, 0, 0.075},
  };
  for (const Case& c : cases) {
    // Each press starts without modifiers, so the keys of the previous case don't carry over.
    SetHardwareModifierFlags(0);
    ASSERT_EQ(Mode()->ButtonDown(view, 500, 250, 0), 2);
    const int t = static_cast<AddPairMode*>(Mode())->newTracker;
    int frame;
    double u0, v0, u, v;
    KeyOf(t, &frame, &u0, &v0);
    // The first move after a modifier change goes on from where it is.
    SetHardwareModifierFlags(c.keys);
    Mode()->Drag(view, 500, 250, 0);
    EXPECT_EQ(Mode()->Drag(view, 500 + c.dx, 250 + c.dy, 0), 2);
    KeyOf(t, &frame, &u, &v);
    EXPECT_NEAR(u - u0, c.du, 1e-7) << c.keys << " " << c.dx;
    EXPECT_NEAR(v - v0, c.dv, 1e-7) << c.keys << " " << c.dy;
    // Cancel must take back the clone, the pairing and the new name, which also leaves left ready
    // for the next case.
    Mode()->Cancel(view);
    EXPECT_EQ(scene.GetSafeCount(A_TRACKER), left + 1);
    EXPECT_EQ(scene.GetOpposite(left), -1);
    EXPECT_EQ(Name(left), "Door");
  }
}

TEST_F(AddPairTest, AModifierChangeMidDragDoesNotJump) {
  ASSERT_EQ(Mode()->ButtonDown(view, 500, 250, 0), 2);
  const int t = static_cast<AddPairMode*>(Mode())->newTracker;
  int frame;
  double u0, v0, u, v;
  KeyOf(t, &frame, &u0, &v0);
  Mode()->Drag(view, 550, 250, 0);
  KeyOf(t, &frame, &u, &v);
  EXPECT_NEAR(u - u0, 0.025, 1e-7);
  SetHardwareModifierFlags(kModShift);
  // Same pixel, new gain: measuring from the press again would give 50 / 500 * 2 = 0.2 here
  // instead of 0.025.
  Mode()->Drag(view, 550, 250, 0);
  KeyOf(t, &frame, &u, &v);
  EXPECT_NEAR(u - u0, 0.025, 1e-7);
  Mode()->Drag(view, 600, 250, 0);
  KeyOf(t, &frame, &u, &v);
  EXPECT_NEAR(u - u0, 0.025 + 0.2, 1e-7);
  SetHardwareModifierFlags(0);
  Mode()->Drag(view, 600, 250, 0);
  Mode()->Drag(view, 700, 250, 0);
  KeyOf(t, &frame, &u, &v);
  // The plain gain is back for the last 100 pixels: 0.2 / 4 = 0.05 on top of the 0.225 reached so
  // far.
  EXPECT_NEAR(u - u0, 0.225 + 0.05, 1e-7);
  Mode()->ButtonUp(view, 700, 250, 0);
  // One Undo removes the clone too, so the press and all the moves are a single step.
  scene.Undo(0);
  EXPECT_EQ(scene.GetSafeCount(A_TRACKER), left + 1);
}

}  // namespace
