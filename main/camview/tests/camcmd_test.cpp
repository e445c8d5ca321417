// The camera view's own commands: zoom presets, panning, display channel,
// the tracker toggles with their common state, the checkline types and the
// object list ids.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "camview/camcmd.h"
#include "camview/camhooks.h"
#include "camview/tests/camtest.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "tracker/access/trackeraxs.h"
#include "camview/tests/campanelcalls.h"
#include "ui/actions.h"
#include "ui/shortcut.h"

namespace {

class CamCmd : public CamTest {
protected:
  void SetUp() override {
    CamTest::SetUp();
    scene.activeObject.row = cam.row;
    InstallCamRoomChange([](QilI*, int panel, int flag) { RecordedCamPanelCalls().push_back({3, panel, flag}); });
  }
  void TearDown() override {
    InstallCamRoomChange(nullptr);
    CamTest::TearDown();
  }
  int Tracker(bool selected) {
    const int t = scene.CreateTracker(cam.row);
    scene.SetSelected(t, selected ? 1 : 0);
    return t;
  }
};

TEST_F(CamCmd, FillPresetsSetOneImagePixelPerClientPixels) {
  struct Case {
    int w, h, cw, ch, id;
    double want;
  } cases[] = {
      {1920, 1080, 960, 540, IDM_CAM_FILL100, 2.0},   // fitted by width
      {1920, 1080, 960, 540, IDM_CAM_FILL200, 4.0},
      {1920, 1080, 960, 540, IDM_CAM_FILL50, 1.0},
      {1920, 1080, 2000, 540, IDM_CAM_FILL100, 2.0},  // fitted by height: 1080 / 540
      {1920, 1080, 960, 540, IDM_CAM_RESETZOOM, 1.0},
  };
  for (const Case& c : cases) {
    MakeView(c.w, c.h, c.cw, c.ch);
    view->zoom = 1.5;
    view->OnCommand(c.id, 0);
    EXPECT_DOUBLE_EQ(view->zoom, c.want) << c.id << " in " << c.cw << "x" << c.ch;
  }
}

// A fill keeps the image point at the centre; a second Fill 50% at an
// unchanged zoom below 1 puts the image back at the origin.
TEST_F(CamCmd, FillKeepsTheCentreUnlessRepeatedBelowOne) {
  MakeView(1920, 1080, 960, 540);
  view->OnCommand(IDM_CAM_FILL100, 0);
  const double ex = (480 - view->panX) / view->scaleX, ey = (270 - view->panY) / view->scaleY;
  EXPECT_NEAR(ex, 960, 1e-9);
  EXPECT_NEAR(ey, 540, 1e-9);
  MakeView(1920, 1080, 1920, 1080);
  view->OnCommand(IDM_CAM_FILL50, 0);
  EXPECT_DOUBLE_EQ(view->zoom, 0.5);
  EXPECT_NE(view->panX, 0);
  view->OnCommand(IDM_CAM_FILL50, 0);
  EXPECT_EQ(view->panX, 0);
  EXPECT_EQ(view->panY, 0);
}

TEST_F(CamCmd, PanCommandsMoveByFifteenPercent) {
  struct Case {
    int id;
    double dx, dy;
  } cases[] = {{IDM_CAM_PANLEFT, 120, 0}, {IDM_CAM_PANRIGHT, -120, 0},
               {IDM_CAM_PANUP, 0, 60}, {IDM_CAM_PANDOWN, 0, -60}};
  for (const Case& c : cases) {
    MakeView(1920, 1080, 800, 400);
    view->OnCommand(c.id, 0);
    EXPECT_DOUBLE_EQ(view->panX, c.dx) << c.id;
    EXPECT_DOUBLE_EQ(view->panY, c.dy) << c.id;
  }
}

// Each channel command sets its code or, when already set, all channels;
// the gamma, exposure and roto buttons reset only on a right click (code 1).
TEST_F(CamCmd, ChannelCommandsToggleAndResetsNeedTheRightClick) {
  MakeView(100, 100, 100, 100);
  struct Step {
    int id, code, channel;
  } steps[] = {{40654, 0, 2}, {40655, 0, 3}, {40655, 0, 0}, {40657, 0, 5},
               {40656, 0, 4}, {40656, 0, 0}, {40654, 0, 2}, {IDM_CAM_VIEWRGB, 0, 0}};
  for (const Step& s : steps) {
    view->OnCommand(s.id, s.code);
    EXPECT_EQ(view->channel, s.channel) << s.id;
  }
  view->gamma = 2;
  view->OnCommand(40652, 0);
  EXPECT_EQ(view->gamma, 2);
  view->OnCommand(40652, 1);
  EXPECT_EQ(view->gamma, 1);
}

TEST_F(CamCmd, CommonStateIsMixedNoneOrOneValue) {
  MakeView(100, 100, 100, 100);
  EXPECT_EQ(SelectedTrackersAttribute(&scene, cam.row, kAttrSeed, 1), -2);  // nothing selected
  const int a = Tracker(true), b = Tracker(true), c = Tracker(true);
  scene.SetEnable(a, 5, true);
  scene.SetEnable(b, 5, true);
  scene.SetEnable(c, 5, false);
  EXPECT_EQ(SelectedTrackersAttribute(&scene, cam.row, kAttrEnabled, 5), -1);
  // A locked tracker is left out of the tracking attributes only.
  scene.SetInt(1, A_TRACKER, c, TrkF::IsDone);
  EXPECT_EQ(SelectedTrackersAttribute(&scene, cam.row, kAttrEnabled, 5), 1);
  EXPECT_EQ(SelectedTrackersAttribute(&scene, cam.row, kAttrLocked, 5), -1);
  // A view of another object sees nothing selected.
  EXPECT_EQ(SelectedTrackersAttribute(&scene, cam.row + 1, kAttrEnabled, 5), -2);
}

// Seed on an all-seed selection clears it on all; on a mixed one sets it
// on all. Pegged keeps the other lock bits.
TEST_F(CamCmd, TogglesFollowTheCommonState) {
  MakeView(100, 100, 100, 100);
  const int a = Tracker(true), b = Tracker(true), other = Tracker(false);
  scene.SetInt(1, A_TRACKER, a, TrkF::IsSeed);
  view->OnCommand(IDM_TRK_SEED, 0);
  EXPECT_EQ(scene.GetInt(A_TRACKER, a, TrkF::IsSeed), 1);
  EXPECT_EQ(scene.GetInt(A_TRACKER, b, TrkF::IsSeed), 1);
  view->OnCommand(IDM_TRK_SEED, 0);
  EXPECT_EQ(scene.GetInt(A_TRACKER, a, TrkF::IsSeed), 0);
  EXPECT_EQ(scene.GetInt(A_TRACKER, b, TrkF::IsSeed), 0);
  EXPECT_EQ(scene.GetInt(A_TRACKER, other, TrkF::IsSeed), 0);
  scene.SetInt(5, A_TRACKER, a, TrkF::AxisLocks);
  view->OnCommand(IDM_TRK_PEGGED, 0);
  EXPECT_EQ(scene.GetInt(A_TRACKER, a, TrkF::AxisLocks), 5 | 16);
  EXPECT_EQ(scene.GetInt(A_TRACKER, b, TrkF::AxisLocks), 16);
  view->OnCommand(IDM_TRK_PEGGED, 0);
  EXPECT_EQ(scene.GetInt(A_TRACKER, a, TrkF::AxisLocks), 5);
}

TEST_F(CamCmd, AxisLockCommandsSetOrClearTheLowBits) {
  MakeView(100, 100, 100, 100);
  const int t = Tracker(true);
  struct Step {
    int id, before, after;
  } steps[] = {{40205, 16, 16 | 15}, {40205, 15, 0}, {40206, 3, 12},  {40207, 0, 14},
               {40208, 0, 13},       {40209, 0, 11}, {40213, 16, 23}, {40213, 7, 0},
               {40204, 9, 0},        {40210, 16, 17}, {40211, 1, 3},  {40212, 7, 3}};
  for (const Step& s : steps) {
    scene.SetInt(s.before, A_TRACKER, t, TrkF::AxisLocks);
    view->OnCommand(s.id, 0);
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::AxisLocks), s.after) << s.id << " from " << s.before;
  }
}

// Y and Z trade places in a scene whose axis mode is not 0; the on/with
// length bits stay.
TEST_F(CamCmd, CheckLineTypeFollowsTheAxisMode) {
  MakeView(100, 100, 100, 100);
  const int line = scene.AddCheckLine(cam);
  ChecklineThing item(&scene, cam.row * 262144 + line * 4);
  SelectThing(&scene, &item);
  struct Case {
    int id, axisMode, want;
  } cases[] = {{40229, 0, 770}, {40229, 1, 771}, {40230, 2, 770}, {40222, 1, 257},
               {40226, 1, 3},   {40221, 1, 0},   {40227, 0, 3}};
  for (const Case& c : cases) {
    scene.SetInt(c.axisMode, A_SCENE, ScnF::AxisMode);
    view->OnCommand(c.id, 0);
    EXPECT_EQ(scene.GetInt(A_OBJ, cam.row, ObjF::CheckWords, line), c.want)
        << c.id << " axis mode " << c.axisMode;
  }
}

TEST_F(CamCmd, ObjectIdsBeyondTheObjectsDoNothing) {
  MakeView(100, 100, 100, 100);
  ObjRef moving = scene.NewObject(1);
  view->OnCommand(kObjectMenuFirst + moving.row, 0);
  EXPECT_EQ(view->objRow, moving.row);
  view->OnCommand(kObjectMenuFirst + scene.GetCount(A_OBJ), 0);
  EXPECT_EQ(view->objRow, moving.row);
}

int gAlerts = 0;

// Pan to Selected centres the mean position of the selected trackers with
// a position; a view of another object only beeps.
TEST_F(CamCmd, PanToSelectedCentresTheSelectionOrBeeps) {
  SetAspect(1.0);
  MakeView(1000, 1000, 800, 600);
  for (double u : {-0.5, 0.1}) {
    const int t = Tracker(true);
    scene.SetEnable(t, 0, true);
    scene.SetPos2D(t, 0, 15, u, 0.2, false, 1);
  }
  Tracker(true);  // no position: left out of the mean
  TheAlertSound = [] { ++gAlerts; };
  view->OnCommand(30023, 0);
  const double mean[2] = {-0.2, 0.2};
  double x, y;
  view->NDCToClient(mean, &x, &y);
  EXPECT_NEAR(x, 400, 1e-6);
  EXPECT_NEAR(y, 300, 1e-6);
  EXPECT_EQ(gAlerts, 0);
  ObjRef other = scene.NewObject(1);
  view->SetObject(&other.row);
  const double panX = view->panX;
  view->OnCommand(30023, 0);
  EXPECT_EQ(gAlerts, 1);
  EXPECT_EQ(view->panX, panX);
  TheAlertSound = nullptr;
}

TEST_F(CamCmd, TypeCliffhangerAndBurnInCommands) {
  MakeView(100, 100, 100, 100);
  const int a = Tracker(true), b = Tracker(true), c = Tracker(false);
  struct Case {
    int id, type;
  } types[] = {{40194, 0}, {40196, 1}, {40195, 2}, {40197, 3}, {40519, 4}, {40503, 5}};
  for (const Case& k : types) {
    view->OnCommand(k.id, 0);
    EXPECT_EQ(scene.GetInt(A_TRACKER, a, TrkF::Kind), k.type) << k.id;
    EXPECT_EQ(scene.GetInt(A_TRACKER, b, TrkF::Kind), k.type) << k.id;
  }
  EXPECT_EQ(scene.GetInt(A_TRACKER, c, TrkF::Kind), PrefInt(422));
  scene.SetInt(1, A_TRACKER, a, TrkF::Cliffhanger);  // mixed: all on
  view->OnCommand(40544, 0);
  EXPECT_EQ(scene.GetInt(A_TRACKER, b, TrkF::Cliffhanger), 1);
  view->OnCommand(40544, 0);  // all on: all off
  EXPECT_EQ(scene.GetInt(A_TRACKER, a, TrkF::Cliffhanger), 0);
  EXPECT_EQ(scene.GetInt(A_TRACKER, b, TrkF::Cliffhanger), 0);
  scene.burnWhere = 0;
  view->OnCommand(40716, 0);
  EXPECT_EQ(scene.burnWhat, 3);
  EXPECT_EQ(scene.burnWhere, 4);
  view->OnCommand(40718, 0);
  EXPECT_EQ(scene.burnWhere, 0);
}

// From a view of an inactive object the command makes it active and turns
// Create mode on; from the active one it toggles.
TEST_F(CamCmd, CreateTrackersActivatesTheViewsObject) {
  MakeView(100, 100, 100, 100);
  ObjRef other = scene.NewObject(1);
  view->SetObject(&other.row);
  scene.ui.createTrkMode = 1;
  scene.mondoDepth--;
  RecordedCamPanelCalls().clear();
  view->OnCommand(40185, 0);
  scene.mondoDepth++;
  Str step;
  ASSERT_TRUE(scene.DescribeUndo(&step, 0));
  EXPECT_STREQ(step.Text(), "Change active object");
  EXPECT_EQ(scene.activeObject.row, other.row);
  EXPECT_EQ(scene.ui.createTrkMode, 1);
  ASSERT_FALSE(RecordedCamPanelCalls().empty());
  EXPECT_EQ(RecordedCamPanelCalls()[0].kind, 3);  // the tracker panel's room
  view->OnCommand(40185, 0);
  EXPECT_EQ(scene.ui.createTrkMode, 0);
}

// Finalize keeps what the dialog did when it ends with OK and undoes its
// previews otherwise; without the dialog the command only beeps.
int gFinalizeAnswer = 0;
TEST_F(CamCmd, FinalizeKeepsTheDialogsWorkOnlyOnOk) {
  MakeView(100, 100, 100, 100);
  const int t = Tracker(true);
  scene.mondoDepth--;
  const struct Case {
    bool dialog;
    int answer;
    const char* step;
    int locked, alerts;
  } cases[] = {{true, 1, "Finalize Trackers", 1, 0}, {true, 2, "", 0, 0}, {false, 0, "", 0, 1}};
  for (const Case& c : cases) {
    CamViewHooks hooks;
    if (c.dialog)
      hooks.finalizeTrackers = [](QilI* s) {
        s->Begin(QM_BEGIN_TAG);
        for (int k = 0; k < s->SelectedCount(); ++k) s->SetInt(1, A_TRACKER, s->GetSelected(k), TrkF::IsDone);
        return gFinalizeAnswer;
      };
    InstallCamViewHooks(hooks);
    gFinalizeAnswer = c.answer;
    gAlerts = 0;
    TheAlertSound = [] { ++gAlerts; };
    scene.Begin(QM_BEGIN_TAG);
    scene.SetInt(0, A_TRACKER, t, TrkF::IsDone);
    scene.Accept("Unlock");
    scene.FlushUndo();
    view->OnCommand(40187, 0);
    Str step;
    EXPECT_EQ(scene.DescribeUndo(&step, 0) ? step.Text() : "", std::string(c.step)) << c.answer;
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::IsDone), c.locked) << c.answer;
    EXPECT_EQ(scene.holding, 0);
    EXPECT_EQ(gAlerts, c.alerts);
  }
  TheAlertSound = nullptr;
  InstallCamViewHooks(CamViewHooks{});
  scene.mondoDepth++;
}

// A line given a distance while another line has one asks first: Yes takes
// the distance off the other line, No leaves both, Cancel changes nothing.
int gDistanceAnswer = 0;
std::string gQuestion;
TEST_F(CamCmd, ASecondDistanceLineAsksWhichToKeep) {
  MakeView(100, 100, 100, 100);
  scene.SetInt(0, A_SCENE, ScnF::AxisMode);
  const int first = scene.AddCheckLine(cam), second = scene.AddCheckLine(cam);
  scene.mondoDepth--;
  const struct Case {
    int answer, first, second;
    bool recorded;
  } cases[] = {{IDYES, 257, 769, true}, {IDNO, 769, 769, true}, {IDCANCEL, 769, 0, false}};
  for (const Case& c : cases) {
    scene.Begin(QM_BEGIN_TAG);
    scene.SetInt(769, A_OBJ, cam.row, ObjF::CheckWords, first);  // on X, with length
    scene.SetInt(0, A_OBJ, cam.row, ObjF::CheckWords, second);
    ChecklineThing item(&scene, cam.row * 262144 + second * 4);
    SelectThing(&scene, &item);
    scene.Accept("Lines");
    scene.FlushUndo();
    gDistanceAnswer = c.answer;
    gQuestion.clear();
    DialogAnswerHook previous = SetDialogAnswerHook([](int id, const char* caption, const char* text) {
      if (id != -1) return kNoAnswer;
      gQuestion = std::string(caption) + ": " + text;
      return gDistanceAnswer;
    });
    view->OnCommand(40228, 0);  // on X axis, with length
    SetDialogAnswerHook(previous);
    EXPECT_EQ(gQuestion.rfind("Quillmere: There are already other lines with distances.", 0), 0u) << gQuestion;
    EXPECT_EQ(scene.GetInt(A_OBJ, cam.row, ObjF::CheckWords, first), c.first) << c.answer;
    EXPECT_EQ(scene.GetInt(A_OBJ, cam.row, ObjF::CheckWords, second), c.second) << c.answer;
    Str step;
    EXPECT_EQ(scene.DescribeUndo(&step, 0), c.recorded) << c.answer;
    if (c.recorded) { EXPECT_STREQ(step.Text(), "Set checkline type"); }
    EXPECT_EQ(scene.holding, 0);
  }
  scene.mondoDepth++;
}

// The tracker items that are keyboard actions run those actions; Backwards
// and ZWT say the check button has not flipped yet.
std::vector<std::pair<int, int>> gActions;
TEST_F(CamCmd, TrackerItemsRunTheirKeyboardActions) {
  MakeView(100, 100, 100, 100);
  const TrackerActionFn previous = TheTrackerActions;
  TheTrackerActions = [](QilI*, int id, int fromKey) {
    gActions.push_back({id, fromKey});
    return true;
  };
  const struct {
    int item, action, fromKey;
  } cases[] = {{40188, 1054, 0}, {40189, 1049, 0}, {40190, 30050, 0}, {40191, 30052, 0}, {40192, 1420, 0},
               {40193, 1050, 1}, {40198, 1418, 1}, {40203, 30051, 0}, {40605, 2264, 0}};
  for (const auto& c : cases) {
    gActions.clear();
    view->OnCommand(c.item, 0);
    ASSERT_EQ(gActions.size(), 1u) << c.item;
    EXPECT_EQ(gActions[0], std::make_pair(c.action, c.fromKey)) << c.item;
  }
  TheTrackerActions = previous;
}

}  // namespace
