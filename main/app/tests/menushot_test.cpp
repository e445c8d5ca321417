// The Shot menu commands: what each changes, the undo step it leaves and
// the services it calls.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/menu.h"
#include "app/menu_pvt.h"
#include "app/menushot.h"
#include "app/scenehooks.h"
#include "app/shotservices.h"
#include "camview/camhooks.h"
#include "camview/cammouse.h"
#include "camview/camview.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "image/fetchspec.h"
#include "platform/commdlg.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/macwindow.h"
#include "platform/tests/modaldrive.h"
#include "platform/tests/wintest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "roto/access/rotoaccess.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"
#include "scene/sceneupgrade.h"
#include "scene/shots/shotimages.h"
#include "scene/shots/shotopen.h"
#include "testing/testutil.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/toolbar.h"
#include "ui/analytics.h"

namespace {

// Shot menu commands are run by id on a scene with one camera, and object counts, undo steps,
// usage events and box texts are compared before and after. Hooks and services are plain function
// pointers, so their answers and what they saw pass through these variables, which SetUp resets.
// Message boxes take their answers from gAnswers, while dialogs built from templates are driven by
// a hook that a test installs and puts back. A cancelled command must leave the undo list as it
// was and `holding` at 0. A second fixture runs the program's own chooser for lens presets.
std::vector<std::string> gTexts;
std::vector<int> gAnswers;  // given in order; IDCANCEL once they run out
std::vector<int> gSent;
std::string gPresetName;
int gPresetAsked = 0;
std::string gNewImages;  // what the file choice answers with
LensGridResult gLens;

class ShotMenu : public WindowTest {
 protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    // Custom control classes must be registered before a dialog whose template uses them is
    // created.
    RegisterButt();
    RegisterChekr();
  }
  void SetUp() override {
    WindowTest::SetUp();
    UsePrivateUserFolder();
    // The store outlives a single test, so a test of a preference reads its present value instead
    // of assuming a default.
    if (!TheWFPrefs) WFPStore::Create();
    scene = std::make_unique<QilI>(1);
    cam = NewScene(scene.get());
    // Drops the steps that building the scene left, so that counts start from the test's own work.
    scene->FlushUndo();
    gTexts.clear();
    gAnswers.clear();
    gSent.clear();
    gPresetName.clear();
    gPresetAsked = 0;
    gLens = LensGridResult{true, 0.25, 0.01, -0.02, 1920, 1080};
    MenuEvents().clear();
    // Template id -1 marks a message box; other dialogs get kNoAnswer and go on to the drive hook.
    // Once the answers run out the box is cancelled, so an unexpected question ends the command
    // instead of waiting for a user.
    oldHook = SetDialogAnswerHook([](int templateId, const char*, const char* text) {
      if (templateId != -1) return kNoAnswer;
      gTexts.push_back(text ? text : "");
      if (gAnswers.empty()) return IDCANCEL;
      const int a = gAnswers.front();
      gAnswers.erase(gAnswers.begin());
      return a;
    });
    oldMenu = TheMenuServices();
    // A copy of the installed services with one member replaced; the rest keep working as before.
    MenuServices m = oldMenu;
    m.sendToMain = [](QilI*, unsigned, int id) { gSent.push_back(id); };
    InstallMenuServices(m);
    oldShot = TheShotMenuServices();
    // Starts from a default set rather than the installed one, so just the two services given here
    // are filled in.
    ShotMenuServices s;
    s.chooseLensPreset = [](QilI*, const char* name, Str* path) {
      ++gPresetAsked;
      gPresetName = name;
      path->Set("/tmp/lens.lni");
      return true;
    };
    s.analyzeLensGrid = [](QilI*, int, int, int, int, const char*) { return gLens; };
    InstallShotMenuServices(s);
    oldChoose = ChooseShotFileHook;
  }
  void TearDown() override {
    // What the start-up hooks of a test installed.
    InstallCamViewHooks(CamViewHooks{});
    InstallActiveObjectHook({});
    InstallSceneEdit({});
    InstallSceneUpgrade({});
    ChooseShotFileHook = oldChoose;
    InstallShotMenuServices(oldShot);
    InstallMenuServices(oldMenu);
    SetDialogAnswerHook(oldHook);
    // Released here because a member would otherwise live on until after the base class has taken
    // the windows down.
    scene.reset();
    WindowTest::TearDown();
  }
  template <class F>
  void Edit(F f) {
    // While the depth is above zero, f can write to the scene without its own Begin and Accept. It
    // is a counter, so the old depth comes back afterwards.
    scene->mondoDepth++;
    f();
    scene->mondoDepth--;
  }
  // Counts by asking for the label of step 0, 1, 2 and so on until there is none; step 0 is the
  // newest.
  int Steps() {
    Str label;
    int n = 0;
    while (scene->DescribeUndo(&label, n)) ++n;
    return n;
  }
  std::string LastStep() {
    Str label;
    return scene->DescribeUndo(&label, 0) ? label.Text() : "";
  }
  void Run(int id) { OnMenuCommand(scene.get(), id, kCommandFromMenu); }
  // What start-up installs for the active object's windows, and tracker
  // settings as the tracker panel gives them.
  void InstallProgramHooks() {
    InstallSceneHooks();
    CamViewHooks hooks;
    hooks.trackerPanelSettings = [](QilI*, NewTrackerSettings* out) {
      *out = NewTrackerSettings{};
      return true;
    };
    InstallCamViewHooks(hooks);
  }
  // A click in the view in tracker creation mode; the new tracker or -1.
  int ClickCreate(CamView* view) {
    // The press and release fall on one point, so this is a click and not a drag. A new tracker
    // takes the row after the last, which is the count from before; any other change in the count
    // gives -1.
    scene->ui.createTrkMode = 1;
    const int before = scene->GetCount(A_TRACKER);
    view->HandleMessage(nullptr, WM_LBUTTONDOWN, 0, PackMousePoint(40, 60));
    view->HandleMessage(nullptr, WM_LBUTTONUP, 0, PackMousePoint(40, 60));
    scene->ui.createTrkMode = 0;
    return scene->GetCount(A_TRACKER) == before + 1 ? before : -1;
  }
  // A gray image made in the test folder that the file choice answers with,
  // opened as at start-up; false when it could not be made.
  bool ChooseNewImages(const char* name) {
    InstallShotImages(kShotImagesOfShots);
    scene->ResyncShots();
    gNewImages = TestFolder() + "/" + name;
    // Needs the ImageMagick `convert` command. The image is 64 by 36, an aspect of 16:9, and a
    // nonzero exit status makes this return false.
    if (std::system(("convert -size 64x36 xc:gray " + gNewImages + " 2>/dev/null").c_str()) != 0) return false;
    ChooseShotFileHook = [](HWND, Str* path) {
      path->Set(gNewImages.c_str());
      return true;
    };
    return true;
  }

  std::unique_ptr<QilI> scene;
  ObjRef cam;
  DialogAnswerHook oldHook = nullptr;
  MenuServices oldMenu;
  ShotMenuServices oldShot;
  bool (*oldChoose)(HWND, Str*) = nullptr;
};

TEST_F(ShotMenu, AddShotInAFreshEmptySceneActsAsFileNew) {
  const int objects = scene->GetSafeCount(A_OBJ);
  Run(IDM_SHOT_ADDSHOT);
  // With no images set, the command hands File New to the main window and does nothing else: no
  // object is added and no usage event is recorded.
  EXPECT_EQ(gSent, std::vector<int>{IDM_FILE_NEW});
  EXPECT_EQ(scene->GetSafeCount(A_OBJ), objects);
  EXPECT_TRUE(MenuEvents().empty());
}

TEST_F(ShotMenu, ACancelledImageChoiceLeavesNoNewCamera) {
  // An image name makes the scene count as in use; without it the command would act as File New.
  Edit([&] { scene->SetString("/footage/plate.0001.png", A_SHOT, 0, ShotF::Name); });
  ChooseShotFileHook = [](HWND, Str*) { return false; };
  const int objects = scene->GetSafeCount(A_OBJ), shots = scene->GetSafeCount(A_SHOT), steps = Steps();
  Run(IDM_SHOT_ADDSHOT);
  EXPECT_TRUE(gSent.empty());
  // The event is recorded before the file choice, so it stays even when that is cancelled.
  EXPECT_EQ(MenuEvents(), std::vector<std::string>{"AddAdditionalShot"});
  EXPECT_EQ(scene->GetSafeCount(A_OBJ), objects);
  EXPECT_EQ(scene->GetSafeCount(A_SHOT), shots);
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(scene->holding, 0);
}

TEST_F(ShotMenu, ACancelledEditShotLeavesNoStep) {
  Edit([&] { scene->SetInt(5, A_SHOT, 0, ShotF::Stop); });
  auto oldDrive = SetDialogDriveHook([](HWND dlg, int) { SendMessage(dlg, WM_COMMAND, IDCANCEL, 0); });
  // More answers than may be needed; SetUp empties what is left before the next test.
  gAnswers = {IDOK, IDOK, IDOK};
  const int steps = Steps();
  Run(IDM_SHOT_EDIT);
  SetDialogDriveHook(oldDrive);
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(scene->holding, 0);
  EXPECT_EQ(scene->GetInt(A_SHOT, 0, ShotF::Stop), 5);
}

TEST_F(ShotMenu, CancellingTheImageStepTakesTheLensAdjustmentBackToo) {
  // Values unlike those the workflow choices would set, so that a missed rollback shows in the
  // checks at the end.
  Edit([&] {
    scene->SetInt(5, A_SHOT, 0, ShotF::Stop);
    scene->SetInt(640, A_SHOT, 0, ShotF::OutHRes);
    scene->SetInt(0, A_SHOT, 0, ShotF::Apply);
  });
  const struct {
    int choice;  // 0: the workflow dialog is cancelled
    bool workflowAsked;
  } kCases[] = {{1898, true}, {1897, true}, {1899, true}, {0, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.choice);
    static int choice;
    static bool asked;
    // The statics keep their values between rows, so both are set again for each one.
    choice = c.choice;
    asked = false;
    auto oldDrive = SetDialogDriveHook([](HWND dlg, int id) {
      if (id == 202) {
        asked = true;
        if (choice) {
          // CheckDlgButton changes a single button and does not clear the others of its group, so
          // 1899 is cleared first. When the choice is 1899 itself, the next line sets it again.
          CheckDlgButton(dlg, 1899, BST_UNCHECKED);
          CheckDlgButton(dlg, choice, BST_CHECKED);
        }
        SendMessage(dlg, WM_COMMAND, choice ? IDOK : IDCANCEL, 0);
        return;
      }
      // Dialog 202 asks for the workflow; what follows it is cancelled, so the adjustment already
      // made has to be undone.
      SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);  // the shot settings
    });
    gAnswers = {IDOK, IDOK, IDOK};
    const int steps = Steps();
    Run(IDM_SHOT_CHGIMG);
    SetDialogDriveHook(oldDrive);
    EXPECT_EQ(asked, c.workflowAsked);
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(scene->holding, 0);
    EXPECT_EQ(scene->GetInt(A_SHOT, 0, ShotF::OutHRes), 640);
    EXPECT_EQ(scene->GetInt(A_SHOT, 0, ShotF::Apply), 0);
  }
}

// "Re-distort CGI" puts the shot in apply mode with the padded aspect as its
// output, so the image aspect changes and the roto splines follow it; the
// shot settings then open on that state.
TEST_F(ShotMenu, RedistortCgiRescalesTheSplinesToTheApplyModeAspect) {
  ASSERT_TRUE(ChooseNewImages("cgi.png"));
  // Going from 16/9 to 2 scales horizontal positions by 1.125: a corner at u = 0.8 would move to
  // 0.9.
  const double before = 16.0 / 9.0, padded = 2.0;
  static int sp;
  Edit([&] {
    scene->SetDouble(before, A_SHOT, 0, ShotF::ImageAspect);
    scene->SetDouble(padded, A_SHOT, 0, ShotF::PaddedAspect);
    scene->SetInt(0, A_SHOT, 0, ShotF::Apply);
    sp = scene->CreateSpline(0, SplineShape::Box(0, -0.5, 1, 0.5));
  });
  static QilI* q;
  // The hook's lambda captures nothing, so it reaches the scene through this static pointer.
  q = scene.get();
  static double u0, seen[3];
  auto corner = [] {
    double u, v;
    q->GetSplineVertexUV(sp, 3, 0, false, &u, &v);
    return u;
  };
  u0 = corner();
  static bool settingsShown;
  settingsShown = false;
  auto oldDrive = SetDialogDriveHook([](HWND dlg, int id) {
    if (id == 202) {
      CheckDlgButton(dlg, 1899, BST_UNCHECKED);
      CheckDlgButton(dlg, 1898, BST_CHECKED);
      SendMessage(dlg, WM_COMMAND, IDOK, 0);
      return;
    }
    // The shot settings: what the choice left, then Cancel.
    settingsShown = true;
    // Read while the settings dialog is still open, because the Cancel sent below takes these
    // changes back.
    double u, v;
    q->GetSplineVertexUV(sp, 3, 0, false, &u, &v);
    seen[0] = q->GetInt(A_SHOT, 0, ShotF::Apply);
    seen[1] = q->GetDouble(A_SHOT, 0, ShotF::ImageAspect);
    seen[2] = u;
    SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  });
  gAnswers = {IDOK, IDOK, IDOK};
  Run(IDM_SHOT_CHGIMG);
  SetDialogDriveHook(oldDrive);
  // Without the dialog, `seen` was never filled and the next checks would compare stale values.
  ASSERT_TRUE(settingsShown);
  EXPECT_EQ(seen[0], 1);
  EXPECT_DOUBLE_EQ(seen[1], padded);
  EXPECT_NEAR(seen[2], u0 * padded / before, 1e-5);
  // Cancel takes the adjustment back, splines included.
  EXPECT_EQ(scene->holding, 0);
  EXPECT_NEAR(corner(), u0, 1e-12);
}

// Confirmed new images: the active object's cached shot name, which the
// main title shows, is read again.
TEST_F(ShotMenu, ChangedImagesAreTheActiveShotsName) {
  ASSERT_TRUE(ChooseNewImages("changed.png"));
  // Accepts each dialog as it opens, so the workflow keeps its preselected choice.
  auto oldDrive = SetDialogDriveHook([](HWND dlg, int) { SendMessage(dlg, WM_COMMAND, IDOK, 0); });
  gAnswers = {IDOK, IDOK, IDOK};
  Run(IDM_SHOT_CHGIMG);
  SetDialogDriveHook(oldDrive);
  EXPECT_EQ(LastStep(), "Change Shot Images");
  EXPECT_EQ(std::string(scene->activeShotName.Text()), gNewImages);
}

TEST_F(ShotMenu, AddSurveyShotMakesASurveyCameraOrNothingWhenCancelled) {
  Edit([&] { scene->SetString("/footage/plate.0001.png", A_SHOT, 0, ShotF::Name); });
  static std::string list;
  list = TestFolder() + "/survey.ifl";
  const struct {
    bool choose;   // the list's file is chosen
    int editor;    // the list editor's answer
    // The first row stops at the file choice: no event and no file. The second gets as far as the
    // editor, so the event and the empty file remain but no camera does. The third adds the
    // camera.
    const char* event;
  } kCases[] = {{false, 0, nullptr}, {true, IDCANCEL, "AddSurveyShot"}, {true, IDOK, "AddSurveyShot"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.choose) + " " + std::to_string(c.editor));
    // Removes the file of the row before, so that its presence at the end tells about this row.
    std::remove(list.c_str());
    static bool choose;
    static int editor;
    choose = c.choose;
    editor = c.editor;
    ShotMenuServices sv = TheShotMenuServices();
    sv.chooseSurveyList = [](QilI*, Str* path) {
      // The path is filled in even when the choice is refused, so the command must go by the
      // returned value and not by the path.
      path->Set(list.c_str());
      return choose;
    };
    InstallShotMenuServices(sv);
    auto oldDrive = SetDialogDriveHook([](HWND dlg, int) { SendMessage(dlg, WM_COMMAND, editor, 0); });
    gAnswers = {IDOK, IDOK, IDOK, IDOK};
    MenuEvents().clear();
    const int objects = scene->GetSafeCount(A_OBJ), steps = Steps();
    Run(IDM_FILE_ADDSURVEY);
    SetDialogDriveHook(oldDrive);
    EXPECT_EQ(scene->holding, 0);
    if (c.editor == IDOK) {
      // The list is taken as the new survey camera's images, as one step.
      ASSERT_EQ(scene->GetSafeCount(A_OBJ), objects + 1);
      EXPECT_EQ(Steps(), steps + 1);
      EXPECT_EQ(LastStep(), "Add Shot");
      // The new object's row is the old count; its shot is found through its own field, since
      // object and shot rows need not agree.
      const int shot = scene->GetInt(A_OBJ, objects, ObjF::Shot);
      EXPECT_EQ(scene->GetInt(A_SHOT, shot, ShotF::IsSurvey), 1);
      EXPECT_EQ(scene->GetInt(A_OBJ, objects, ObjF::LensMode), 2);
      EXPECT_EQ(scene->activeObject.row, objects);
      Str name;
      scene->GetString(&name, A_SHOT, shot, ShotF::Name);
      EXPECT_EQ(std::string(name.Text()), list);
    } else {
      EXPECT_EQ(scene->GetSafeCount(A_OBJ), objects);
      EXPECT_EQ(Steps(), steps);
    }
    EXPECT_EQ(MenuEvents().empty(), c.event == nullptr);
    // Opening for reading does not create a file, so this tests for its presence.
    FILE* f = std::fopen(list.c_str(), "r");
    EXPECT_EQ(f != nullptr, c.choose);  // made empty once the name is chosen
    if (f) std::fclose(f);
  }
}

TEST_F(ShotMenu, AStereoPairTakesTheNumberAfterTheHighestOfEitherEye) {
  const struct {
    std::vector<const char*> names;
    // The highest number of either eye plus one, in at least two digits: 03 and 07 give 08; 7 and
    // 12 give 13, where Object99 does not count for lack of an eye letter. A name without digits
    // and one with a small first letter are passed over, which leaves 01.
    const char* number;
  } kCases[] = {{{}, "01"},
                {{"LObject03", "RObject07"}, "08"},
                {{"RObject7", "LObject12", "Object99"}, "13"},
                {{"LObjectX", "lobject05"}, "01"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.number);
    // A scene of its own for each row; names from an earlier row would raise the number.
    auto fresh = std::make_unique<QilI>(1);
    NewScene(fresh.get());
    // Raised by hand because Edit works on the fixture's scene, not on this one.
    fresh->mondoDepth++;
    for (const char* name : c.names) fresh->SetObjName(fresh->NewObject(1), name);
    fresh->mondoDepth--;
    Str number;
    NextStereoObjectNumber(fresh.get(), &number);
    EXPECT_STREQ(number.Text(), c.number);
  }
}

TEST_F(ShotMenu, AddMovingObjectOnAStereoCameraAsksAndNumbersThePair) {
  ObjRef right;
  Edit([&] {
    right = scene->NewCamera();
    for (int shot = 0; shot < 2; ++shot) {
      scene->SetInt(0, A_SHOT, shot, ShotF::Start);
      scene->SetInt(9, A_SHOT, shot, ShotF::Stop);
    }
    // Types 1 and 2 make shots 0 and 1 the two eyes of a pair. The objects below hang on one
    // camera each through their Host field and carry different numbers, so the result shows that
    // both eyes are searched.
    scene->SetInt(1, A_SHOT, 0, ShotF::StereoType);
    scene->SetInt(2, A_SHOT, 1, ShotF::StereoType);
    ObjRef l = scene->NewObject(0);
    scene->SetInt(cam.row, A_OBJ, l.row, ObjF::Host);
    scene->SetObjName(l, "LObject03");
    ObjRef r = scene->NewObject(0);
    scene->SetInt(right.row, A_OBJ, r.row, ObjF::Host);
    scene->SetInt(1, A_OBJ, r.row, ObjF::Shot);
    scene->SetObjName(r, "RObject07");
    SetActiveObject(scene.get(), &right, 0);
  });
  // Checks the pairing itself first; the question depends on the active camera having a partner.
  ASSERT_TRUE(scene->GetStereoPartnerObj(right).Ok());
  const struct {
    int answer;
    int added;
    // Cancel adds nothing, No adds a plain object, and Yes adds two objects that still count as
    // one undo step.
    const char* step;
  } kCases[] = {{IDCANCEL, 0, nullptr}, {IDNO, 1, "Add Object"}, {IDYES, 2, "Add Stereo Object"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.answer);
    gTexts.clear();
    gAnswers = {c.answer};
    // A row that adds an object also makes it active, so the right camera is chosen again before
    // the next one.
    Edit([&] { SetActiveObject(scene.get(), &right, 0); });
    const int before = scene->GetSafeCount(A_OBJ), steps = Steps();
    Run(IDM_SHOT_ADDOBJ);
    EXPECT_EQ(gTexts, std::vector<std::string>{"Create a Stereo Moving Object?"});
    EXPECT_EQ(scene->GetSafeCount(A_OBJ), before + c.added);
    EXPECT_EQ(Steps(), steps + (c.added ? 1 : 0));
    if (c.step) {
      EXPECT_EQ(LastStep(), c.step);
    }
    if (c.added != 2) continue;
    // The left object is added first, so it takes the old count as its row and the right one the
    // next.
    const int l = before, r = before + 1;
    Str ln, rn;
    scene->GetString(&ln, A_OBJ, l, ObjF::Name);
    scene->GetString(&rn, A_OBJ, r, ObjF::Name);
    // 07 was the highest number, so both get 08; the plain object added by the No row does not
    // affect it.
    EXPECT_STREQ(ln.Text(), "LObject08");
    EXPECT_STREQ(rn.Text(), "RObject08");
    EXPECT_EQ(scene->GetInt(A_OBJ, l, ObjF::Host), cam.row);
    EXPECT_EQ(scene->GetInt(A_OBJ, r, ObjF::Host), right.row);
    // The partner links must point both ways, so that either object leads to the other.
    EXPECT_EQ(scene->GetInt(A_OBJ, l, ObjF::StereoPartner), r);
    EXPECT_EQ(scene->GetInt(A_OBJ, r, ObjF::StereoPartner), l);
    EXPECT_EQ(scene->GetInt(A_OBJ, l, ObjF::SolverMode), kStereoObjectKind);
    EXPECT_EQ(scene->activeObject.row, r);  // the active camera's side
  }
}

TEST_F(ShotMenu, AddMovingObjectOnAMonoCameraAddsOneActiveObject) {
  const int objects = scene->GetSafeCount(A_OBJ);
  Run(IDM_SHOT_ADDOBJ);
  ASSERT_EQ(scene->GetSafeCount(A_OBJ), objects + 1);
  EXPECT_TRUE(gTexts.empty());  // no stereo question
  EXPECT_EQ(LastStep(), "Add Object");
  EXPECT_EQ(scene->activeObject.row, objects);
  EXPECT_EQ(scene->GetInt(A_OBJ, objects, ObjF::Host), cam.row);
  EXPECT_EQ(MenuEvents(), std::vector<std::string>{"AddMovingObject"});
  // The usage recorder got it as a menu event.
  ASSERT_FALSE(TheAnalytics.records.empty());
  // The newest record is last, and the whole field list is compared, so an extra field would fail
  // as well.
  const Analytics::Record& r = TheAnalytics.records.back();
  EXPECT_EQ(r.name, "Event");
  EXPECT_EQ(r.type, "Menu");
  AnalyticsFields expected;
  expected.AddText("Operation", "AddMovingObject");
  EXPECT_TRUE(r.fields == expected);
}

// The camera view of the camera turns to the new moving object, so a
// tracker made by a click there goes onto the moving object (the click
// makes the view's object active).
TEST_F(ShotMenu, AfterAddMovingObjectAClickedTrackerGoesOntoIt) {
  InstallProgramHooks();
  CamView view(scene.get(), nullptr, 0);
  // The view has no window to take a size from, so it is given one here and the image is placed in
  // it; the click at 40, 60 relies on that.
  view.clientW = view.clientH = 100;
  view.UpdateImageGeometry(100, 100);
  ASSERT_EQ(view.objRow, cam.row);
  Run(IDM_SHOT_ADDOBJ);
  const int moving = scene->activeObject.row;
  // If the active object were still the camera, the checks after this would pass without showing
  // anything.
  ASSERT_NE(moving, cam.row);
  EXPECT_EQ(view.objRow, moving);
  const int t = ClickCreate(&view);
  ASSERT_GE(t, 0);
  EXPECT_EQ(scene->GetInt(A_TRACKER, t, TrkF::Owner), moving);
  EXPECT_EQ(scene->activeObject.row, moving);
}

// A tracker made in a view of an object that is not active makes it active:
// the main window's title and the toolbar's object list name it.
TEST_F(ShotMenu, AnObjectMadeActiveByAClickIsNamedInTheTitleAndToolbar) {
  InstallProgramHooks();
  RegisterBoxer();
  scene->mainWindow = Top(0, 0, 800, 200);
  int moving = -1;
  Edit([&] {
    moving = scene->NewObject(0).row;
    scene->SetInt(cam.row, A_OBJ, moving, ObjF::Host);
  });
  HWND bar = CreateDialogParam(AppInstance, IDD_TOOLBAR, scene->mainWindow, ToolbarDlgProc,
                               reinterpret_cast<LPARAM>(scene.get()));
  ASSERT_NE(bar, nullptr);
  CamView view(scene.get(), nullptr, 0);
  // The view shows the moving object while the camera stays active, which is the state the click
  // has to change.
  view.SetObject(&moving);
  view.clientW = view.clientH = 100;
  view.UpdateImageGeometry(100, 100);
  ASSERT_GE(ClickCreate(&view), 0);
  ASSERT_EQ(scene->activeObject.row, moving);
  Str name;
  scene->GetString(&name, A_OBJ, moving, ObjF::Name);
  char text[512] = {};
  GetWindowText(scene->mainWindow, text, sizeof text);
  // The separators on both sides make the name match as a whole part of the title and not inside a
  // longer word.
  EXPECT_NE(std::string(text).find(std::string(" - ") + name.Text() + " - "), std::string::npos) << text;
  HWND box = GetDlgItem(bar, IDC_TB_ACTOBJ);
  // CB_GETCURSEL gives -1 when nothing is selected, and that must not be passed on as an index.
  const LRESULT at = SendMessage(box, CB_GETCURSEL, 0, 0);
  ASSERT_GE(at, 0);
  char item[256] = {};
  SendMessage(box, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(item));
  EXPECT_STREQ(item, name.Text());
  DestroyWindow(bar);
}

TEST_F(ShotMenu, RemovingTheOnlyCameraIsRefusedWithoutAStep) {
  const int steps = Steps();
  // Answers the box that refuses the removal; even with OK the camera stays.
  gAnswers = {IDOK};
  Run(IDM_SHOT_REMOBJ);
  EXPECT_EQ(scene->GetSafeCount(A_OBJ), 1);
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(scene->holding, 0);
}

TEST_F(ShotMenu, ActivateOtherEyeOnAMonoObjectOnlyRefreshes) {
  const int steps = Steps();
  Run(IDM_STEREO_OTHEREYE);
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(scene->activeObject.row, cam.row);
}

TEST_F(ShotMenu, TheReadingSwitchesFlipTheirPreferenceAndTheFetchers) {
  const int read1f = PrefInt(kPrefRead1f);
  Run(IDM_SHOT_READ1F);
  EXPECT_EQ(PrefInt(kPrefRead1f), !read1f);
  // The frame fetchers read a copy of the preference, so the command has to change both.
  EXPECT_EQ(TheFramePrefs.read1f.load(), !read1f);
  const int raw = TheFramePrefs.rawcache.load();
  Run(IDM_SHOT_RAWCACHE);
  EXPECT_EQ(TheFramePrefs.rawcache.load(), !raw);
  EXPECT_EQ(PrefInt(kPrefRawCache), !raw);
  Run(IDM_SHOT_RAWCACHE);
  EXPECT_EQ(TheFramePrefs.rawcache.load(), raw);
  const unsigned flags = scene->viewFlags;
  Run(IDM_SHOT_ENAPREFETCH);
  // The exclusive or expects this one bit to flip and the other view flags to stay as they were;
  // the second run brings the first value back.
  EXPECT_EQ(scene->viewFlags, flags ^ kViewPrefetch);
  Run(IDM_SHOT_ENAPREFETCH);
  EXPECT_EQ(scene->viewFlags, flags);
}

TEST_F(ShotMenu, ProcessLensGridAsksForAPresetOnlyWithHigherOrderFitting) {
  Edit([&] { scene->SetString("/footage/grid_shot.0001.exr", A_SHOT, 0, ShotF::Name); });
  const struct {
    std::vector<int> answers;
    int presetAsked;
    // The answers go to the workflow, higher-order fitting, lens center and then the report. A yes
    // to the second asks for the preset, and a cancel there ends the command before anything is
    // changed.
    bool processed;
  } kCases[] = {{{IDYES, IDNO, IDYES, IDOK}, 0, true},
                {{IDNO, IDYES, IDNO, IDOK}, 1, true},
                {{IDYES, IDCANCEL}, 0, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.answers.size());
    gAnswers = c.answers;
    gTexts.clear();
    gPresetAsked = 0;
    const int steps = Steps();
    Run(IDM_SHOT_LENSGRID);
    EXPECT_EQ(gPresetAsked, c.presetAsked);
    EXPECT_EQ(Steps(), steps + (c.processed ? 1 : 0));
    if (c.processed) {
      EXPECT_EQ(LastStep(), "Process Lens Grid");
      // Three questions and the report; choosing the preset is a service call and adds no text.
      ASSERT_EQ(gTexts.size(), 4u);
      EXPECT_EQ(gTexts[3],
                "Remaining prediction error 0.250 hpix, lens center in source at U: 0.01, V: -0.02, image 1920x1080");
    }
  }
  // Set by the second row, the one that asks. The proposed name is the image's file name without
  // its folder and last extension.
  EXPECT_EQ(gPresetName, "grid_shot.0001");
}

TEST_F(ShotMenu, TheLensGridRecordNamesTheAnswers) {
  const struct {
    std::vector<int> answers;
    // Yes to the first question is recorded as workflow 2 and no as 1, while yes to higher-order
    // fitting gives order 4 instead of 3. PresetType is present just when a preset was chosen.
    std::vector<std::pair<std::string, std::string>> fields;
  } kCases[] = {
      {{IDYES, IDNO, IDYES, IDOK}, {{"Operation", "LensGrid"}, {"Workflow", "2"}, {"Order", "3"}, {"CalcCenter", "yes"}}},
      {{IDNO, IDYES, IDNO, IDOK},
       {{"Operation", "LensGrid"}, {"Workflow", "1"}, {"Order", "4"}, {"CalcCenter", "no"}, {"PresetType", "lni"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fields.size());
    gAnswers = c.answers;
    Run(IDM_SHOT_LENSGRID);
    ASSERT_FALSE(TheAnalytics.records.empty());
    const Analytics::Record& r = TheAnalytics.records.back();
    EXPECT_EQ(r.type, "Menu");
    EXPECT_EQ(r.fields.fields, c.fields);
  }
}

// A preset that could not be written does not undo a good grid: the run
// is one step and its report says why beside the results.
TEST_F(ShotMenu, APresetThatWasNotWrittenIsSaidBesideTheResults) {
  // The result stays ok with an error text beside it, which is how the analysis tells that the
  // grid succeeded and the file did not.
  gLens.presetError = "cannot write /tmp/lens.lni";
  gAnswers = {IDNO, IDYES, IDYES, IDOK};
  const int steps = Steps();
  Run(IDM_SHOT_LENSGRID);
  gLens.presetError.clear();
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(LastStep(), "Process Lens Grid");
  ASSERT_EQ(gTexts.size(), 4u);
  EXPECT_EQ(gTexts[3],
            "Remaining prediction error 0.250 hpix, lens center in source at U: 0.01, V: -0.02, "
            "image 1920x1080\n\n"
            "The lens preset was not written: cannot write /tmp/lens.lni");
}

TEST_F(ShotMenu, AFailedLensGridAnalysisLeavesNoStep) {
  gLens.ok = false;
  // Three answers for three questions; a report would appear as a fourth text.
  gAnswers = {IDYES, IDNO, IDYES};
  const int steps = Steps();
  Run(IDM_SHOT_LENSGRID);
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(scene->holding, 0);
  EXPECT_EQ(gTexts.size(), 3u);  // no report
}

}  // namespace

namespace {

// The program's chooser of the higher-order fit's preset file: the name
// dialog, then the save dialog over scripts/LensGrid of the user folder.
class LensPresetChoice : public ModalDialogTest {
 protected:
  void SetUp() override {
    ModalDialogTest::SetUp();
    user = UsePrivateUserFolder();
    oldUser = UserFolder;
    // Points into `user`, a member, so that the string lives until TearDown has put the old
    // pointer back.
    UserFolder = const_cast<char*>(user.c_str());
    scene = std::make_unique<QilI>(1);
    NewScene(scene.get());
  }
  void TearDown() override {
    scene.reset();
    UserFolder = oldUser;
    ModalDialogTest::TearDown();
  }
  std::string user;
  char* oldUser = nullptr;
  std::unique_ptr<QilI> scene;
};

TEST_F(LensPresetChoice, TheNamedPresetGoesToTheLensGridFolder) {
  // Takes the program's own services directly, without installing them, so the real chooser is
  // tested and not the fixture's replacement.
  const ShotMenuServices services = ProgramShotMenuServices();
  ASSERT_NE(services.chooseLensPreset, nullptr) << "start-up must install the chooser";
  std::string title, folder, name;
  // Both dialogs come through this one driver: the name dialog first, then the save dialog, told
  // apart by its id.
  ModalDriver() = [&](HWND dlg, int id) {
    if (id == kSaveFileDialogId) {
      const FileDialogState* st = OpenFileDialogState();
      title = st->title;
      folder = st->folder;
      name = st->name;
      // Accepts the folder and name the dialog proposes, so the returned path shows the chooser's
      // own defaults.
      const std::string chosen = folder + "/" + name;
      const char* paths[] = {chosen.c_str()};
      AcceptFileDialog(paths, 1);
      return;
    }
    // Typed over the proposed "plate", so the file name must come from the field and not from the
    // argument.
    SetDlgItemText(dlg, 1354, "wide");
    SendMessage(dlg, WM_COMMAND, IDOK, 0);
  };
  Str path;
  ASSERT_TRUE(services.chooseLensPreset(scene.get(), "plate", &path));
  EXPECT_EQ(title, "Save Lens Preset File");
  EXPECT_EQ(name, "wide.lni");
  EXPECT_EQ(std::string(path.Text()), user + "/scripts/LensGrid/wide.lni");
  struct stat st {};
  // The private user folder is a new one, so the chooser has to see to it that the subfolder
  // exists.
  EXPECT_EQ(stat((user + "/scripts/LensGrid").c_str(), &st), 0);

  ModalDriver() = [&](HWND dlg, int) { SendMessage(dlg, WM_COMMAND, IDCANCEL, 0); };
  EXPECT_FALSE(services.chooseLensPreset(scene.get(), "plate", &path)) << "a cancelled name ends it";
}

}  // namespace
