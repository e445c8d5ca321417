// The Edit and Track menu commands: what each changes and the undo step it
// leaves.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/menu.h"
#include "curves/access/flexthing.h"
#include "panels/finetunepan.h"
#include "panels/spinner.h"
#include "panels/scenesettings.h"
#include "platform/dlghook.h"
#include "platform/macwindow.h"
#include "platform/tests/wintest.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/meshcast.h"
#include "roto/access/rotoaccess.h"
#include "roto/rotopanids.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "script/scripthooks.h"
#include "testing/testutil.h"
#include "tracker/fruitful.h"
#include "tracker/hierview.h"
#include "tracker/panels/coalescedlg.h"

namespace {

// The dialog hooks below capture nothing, so what they record and what they answer passes through
// these globals. SetUp resets both, so no test sees the texts or the answer of the one before.
std::vector<std::string> gTexts;
// The button id the fixture's hook gives to a message box: 1 is OK, 2 Cancel, 7 No. A test that
// needs another answer sets it just before the command.
int gAnswer = 1;

// Gives each test a fresh scene with one camera, an empty undo history and message boxes that are
// answered without a user. Tests prepare the scene through Edit, run OnMenuCommand outside it,
// then look at the rows, the recorded texts and the undo labels.
class EditMenu : public WindowTest {
 protected:
  // The order matters: the private user folder is set before the preference store may be created,
  // and the undo history is flushed after the scene is built, so that building it does not show up
  // as a step in LastStep or Steps.
  void SetUp() override {
    WindowTest::SetUp();
    UsePrivateUserFolder();
    if (!TheWFPrefs) WFPStore::Create();
    scene = std::make_unique<QilI>(1);
    cam = NewScene(scene.get());
    scene->FlushUndo();
    gTexts.clear();
    gAnswer = 1;
    // Template id -1 marks a message box. Its text is recorded, a null one as an empty string, so
    // that the size of gTexts equals the number of boxes shown. Any other dialog gets kNoAnswer
    // and is not recorded.
    oldHook = SetDialogAnswerHook([](int templateId, const char*, const char* text) {
      if (templateId != -1) return kNoAnswer;
      gTexts.push_back(text ? text : "");
      return gAnswer;
    });
  }
  // Takes down in the reverse order of SetUp: the hook first, then the scene while the window
  // fixture is still up, and the base class last.
  void TearDown() override {
    SetDialogAnswerHook(oldHook);
    scene.reset();
    WindowTest::TearDown();
  }
  // Runs f with mondoDepth one higher and puts it back afterwards. The depth is counted, not set
  // to a fixed value, so an Edit within another leaves the outer one in force.
  template <class F>
  void Edit(F f) {
    scene->mondoDepth++;
    f();
    scene->mondoDepth--;
  }
  // Creates a tracker on the first camera and returns its row, which the tests use as the index
  // into A_TRACKER. The cache is synced between creating the row and setting its kind.
  int Tracker(int kind) {
    int t = -1;
    Edit([&] {
      t = scene->CreateTracker(cam.row);
      scene->SyncCache();
      scene->SetInt(kind, A_TRACKER, t, TrkF::Kind);
    });
    return t;
  }
  // Replaces the selection and does not add to it: whatever was selected before is dropped first,
  // so an empty list leaves nothing selected.
  void Select(std::initializer_list<int> ts) {
    Edit([&] {
      scene->DeselectAll();
      for (int t : ts) scene->SetSelected(t, 1);
    });
  }
  // Appends a mesh and enters its row at the end of the scene's MultiSelection list. Both counts
  // are read before the append they serve: starting empty, the first call makes mesh 0 and list
  // entry 0, the second mesh 1 and entry 1.
  void ListMesh() {
    Edit([&] {
      const int m = scene->GetSafeCount(A_MESH);
      scene->NewNodeTab(A_MESH, m);
      scene->SetInt(m, A_SCENE, ScnF::MultiSelection, scene->GetSafeCount(A_SCENE, ScnF::MultiSelection));
    });
  }
  // Preferences are changed between a Begin and an Accept of the preset store. That store has its
  // own undo list, apart from the scene's, which the reset test below counts.
  static void SetPref(int id, int value) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(value, id);
    TheWFPStore->Accept("Test preference");
  }
  // Index 0 is the newest step. With no step to describe the result is an empty string, which
  // matches none of the labels the tests expect.
  std::string LastStep() {
    Str label;
    return scene->DescribeUndo(&label, 0) ? label.Text() : "";
  }
  // Asks for step 0, 1, 2 and so on until there is none; the first index that fails is the count.
  // With two steps, indices 0 and 1 succeed, 2 fails and the result is 2.
  int Steps() {
    Str label;
    int n = 0;
    while (scene->DescribeUndo(&label, n)) ++n;
    return n;
  }
  std::unique_ptr<QilI> scene;
  ObjRef cam;
  DialogAnswerHook oldHook = nullptr;
};

// With nothing else to delete and the roto panel docked, Delete takes the
// selected spline; with another panel docked it leaves it.
TEST_F(EditMenu, DeleteTakesTheSelectedSplineOnlyUnderTheRotoPanel) {
  int spline = -1;
  Edit([&] {
    spline = scene->RotoAccess::CreateSpline(0, SplineShape::Box(0.2, 0.2, 0.4, 0.4));
    scene->RotoAccess::SetSelectedSpline(spline);
  });
  ASSERT_GE(spline, 0);
  const int splines = scene->GetSafeCount(A_SPLINE);
  // The same spline stays selected for both runs of the command. The docked panel is the one thing
  // that changes between them, so it alone decides the outcome.
  scene->currentPanel = 3;
  OnMenuCommand(scene.get(), 40035, 0);
  EXPECT_EQ(scene->GetSafeCount(A_SPLINE), splines);
  scene->currentPanel = kRotoPanelIndex;
  OnMenuCommand(scene.get(), 40035, 0);
  EXPECT_EQ(scene->GetSafeCount(A_SPLINE), splines - 1);
  // The selection has to be cleared with the row, or it would name a spline that is gone or
  // another that moved into its place.
  EXPECT_EQ(scene->RotoAccess::GetSelectedSpline(), -1);
  EXPECT_EQ(LastStep(), "Delete Spline");
}

// A deleted part of a curve or flex leaves its whole selected; a deleted
// whole leaves nothing selected.
TEST_F(EditMenu, DeletingAPartSelectsItsWhole) {
  int curve = -1, flex = -1;
  Edit([&] {
    curve = scene->NewCurve(-1);
    scene->InsertCurvePoint(curve, 0, 0);
    scene->InsertCurvePoint(curve, 0, 1);
    flex = scene->NewFlex();
    scene->InsertSeedPoint(flex, 0);
    scene->InsertSeedPoint(flex, 0);
  });
  // The cases run in order on one scene, each on what the last one left. The parts go first, while
  // their wholes still exist, and each whole goes after its own part.
  struct Case {
    int kind, row, part;  // what is selected and deleted
    int kindAfter, partAfter;  // the selection afterwards; kind -1 none
  } cases[] = {
      {KIND_CURVE, curve, 1, KIND_CURVE, kFlexWhole},
      {KIND_FLEX, flex, 0, KIND_FLEX, kFlexWhole},
      {KIND_FLEX, flex, kFlexWhole, -1, 0},
      {KIND_CURVE, curve, kFlexWhole, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    // FlexThingCode packs the row and the part into one index; GetIndex and GetPart on the
    // selected thing give them back separately, as checked at the end of the loop.
    std::unique_ptr<Thing> item(MakeCurveThing(scene.get(), c.kind, FlexThingCode(c.row, c.part)));
    ASSERT_NE(item, nullptr);
    Edit([&] { SelectThing(scene.get(), item.get()); });
    OnMenuCommand(scene.get(), 40035, 0);
    EXPECT_EQ(LastStep(), "Delete something");
    std::unique_ptr<Thing> after(GetSelectionThing(scene.get()));
    // A deleted whole must leave no selection thing at all, so this case ends here, before the
    // checks that read through the pointer.
    if (c.kindAfter < 0) {
      EXPECT_EQ(after, nullptr);
      continue;
    }
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->GetKind(), c.kindAfter);
    EXPECT_EQ(after->GetIndex(), c.row);
    EXPECT_EQ(after->GetPart(), c.partAfter);
  }
}

// In a stereo shot a selected tracker goes with its partner in the other
// eye; a plain target link outside a pair keeps the target.
TEST_F(EditMenu, DeleteInAStereoShotTakesThePartnersToo) {
  const int a = Tracker(0), target = Tracker(0);
  // The link runs one way, from a to target, and the shot is not stereo yet. Deleting a must
  // therefore leave target, one tracker out of two.
  Edit([&] { scene->SetInt(target, A_TRACKER, a, TrkF::Opposite); });
  Select({a});
  OnMenuCommand(scene.get(), 40035, 0);
  EXPECT_EQ(scene->GetSafeCount(A_TRACKER), 1) << "outside a pair only the selected tracker goes";

  ObjRef right;
  Edit([&] {
    right = scene->NewCamera();  // its shot spans the same frames as the first
    // The two shots get different stereo types, 1 and 2, to form a pair. The assertion below makes
    // sure the scene accepts them as one, as otherwise the rest would test the plain case again.
    scene->SetInt(1, A_SHOT, 0, ShotF::StereoType);
    scene->SetInt(2, A_SHOT, 1, ShotF::StereoType);
  });
  ASSERT_TRUE(scene->IsShotStereo(scene->activeShot));
  int l = -1, r = -1, other = -1;
  Edit([&] {
    l = scene->CreateTracker(cam.row);
    r = scene->CreateTracker(right.row);
    other = scene->CreateTracker(right.row);
    scene->SyncCache();
    // Here the link is set in both directions, l to r and r to l, unlike the one-way link above.
    scene->SetInt(r, A_TRACKER, l, TrkF::Opposite);
    scene->SetInt(l, A_TRACKER, r, TrkF::Opposite);
  });
  // This is 4: target from the first half, then l, r and other. Two must go, l and its partner r;
  // other, on the same camera as r but linked to nothing, shows that the rest of that eye is kept.
  const int before = scene->GetSafeCount(A_TRACKER);
  Select({l});
  OnMenuCommand(scene.get(), 40035, 0);
  EXPECT_EQ(scene->GetSafeCount(A_TRACKER), before - 2);
  EXPECT_EQ(LastStep(), "Delete Trackers");
  (void)other;
}

// Both kinds are selected at once, so the command has to choose. The first run takes the two
// meshes and leaves the trackers; the second finds the mesh list empty and goes on to the
// trackers, which are still selected. Each run takes one kind and leaves its own label.
TEST_F(EditMenu, DeleteTakesTheListedMeshesBeforeTheTrackers) {
  const int a = Tracker(0), b = Tracker(0);
  Select({a, b});
  ListMesh();
  ListMesh();
  const int trackers = scene->GetSafeCount(A_TRACKER);
  OnMenuCommand(scene.get(), 40035, 0);
  EXPECT_EQ(scene->GetSafeCount(A_MESH), 0);
  // The list holds mesh rows, so it must be emptied along with the meshes. An entry left behind
  // would also keep the second Delete from reaching the trackers.
  EXPECT_EQ(scene->GetSafeCount(A_SCENE, ScnF::MultiSelection), 0);
  EXPECT_EQ(scene->GetSafeCount(A_TRACKER), trackers);
  EXPECT_EQ(LastStep(), "Delete Meshes");
  OnMenuCommand(scene.get(), 40035, 0);
  EXPECT_EQ(scene->GetSafeCount(A_TRACKER), trackers - 2);
  EXPECT_EQ(LastStep(), "Delete Trackers");
}

TEST_F(EditMenu, InvertTakesTheMeshesWhileAnyIsSelected) {
  const int a = Tracker(0);
  Tracker(0);
  Select({a});
  ListMesh();  // meshes 0 and 1, 0 selected
  // This mesh is added without being listed. The scene then has meshes 0 and 1 with a list of {0},
  // which the command must turn into {1}.
  Edit([&] { scene->NewNodeTab(A_MESH, 1); });
  OnMenuCommand(scene.get(), 40044, 0);
  EXPECT_EQ(LastStep(), "Invert Mesh Selection");
  ASSERT_EQ(scene->GetSafeCount(A_SCENE, ScnF::MultiSelection), 1);
  EXPECT_EQ(scene->GetInt(A_SCENE, ScnF::MultiSelection, 0), 1);
  EXPECT_TRUE(scene->GetInt(A_TRACKER, a, TrkF::Selected));  // the trackers stay
  // Takes the last entry off the list but keeps both meshes. What sends the next Invert to the
  // trackers is thus an empty mesh selection, not a scene without meshes.
  Edit([&] { scene->Delete(1, A_SCENE, ScnF::MultiSelection, 0); });
  OnMenuCommand(scene.get(), 40044, 0);
  EXPECT_EQ(LastStep(), "Invert Selection");
  EXPECT_FALSE(scene->GetInt(A_TRACKER, a, TrkF::Selected));
}

// The Track menu's tools run their script tool by its title; without one
// of that title a message names the missing tool and nothing else happens.
std::vector<std::string> gToolsRun;
// Read by the hook, which captures nothing. When false the hook returns 0, its answer for a title
// it has no tool for; 1 means the tool was run.
bool gToolsInstalled = true;

TEST_F(EditMenu, TrackToolsRunTheirScriptOrSayWhichIsMissing) {
  ScriptToolHooks hooks;
  hooks.runToolByName = [](QilI*, const char* title) {
    if (!gToolsInstalled) return 0;
    gToolsRun.push_back(title);
    return 1;
  };
  InstallScriptToolHooks(hooks);
  const struct {
    int id;
    const char* tool;
    const char* event;  // with the tool installed
  } kTools[] = {{40616, "Find Erratic Trackers script", "FindErratic"},
                {40702, "AprilTags Detector Script", "AprilTags"},
                {40791, "Mask ML Script", "ObjectSegmentation"}};
  for (bool installed : {true, false}) {
    gToolsInstalled = installed;
    for (const auto& t : kTools) {
      SCOPED_TRACE(testing::Message() << t.id << (installed ? " installed" : " missing"));
      gToolsRun.clear();
      gTexts.clear();
      // The events pile up in one shared list, so it is cleared for each command; otherwise the
      // exact comparisons below would also see those of earlier rows.
      MenuEvents().clear();
      OnMenuCommand(scene.get(), t.id, 0);
      if (installed) {
        EXPECT_EQ(gToolsRun, std::vector<std::string>{t.tool});
        EXPECT_TRUE(gTexts.empty());
        EXPECT_EQ(MenuEvents(), std::vector<std::string>{t.event});
      } else {
        ASSERT_EQ(gTexts.size(), 1u);
        // Searching backwards from position 0 can match at the start only, so this is a prefix
        // test. The message may go on after these words without failing it.
        EXPECT_EQ(gTexts[0].rfind(std::string("No tool script named \"") + t.tool + "\" is installed", 0), 0u)
            << gTexts[0];
        // Mask ML's event is only for a tool that starts.
        EXPECT_EQ(MenuEvents().empty(), t.id == 40791);
      }
    }
  }
  // The hooks outlive the test, so they are put back to empty ones.
  InstallScriptToolHooks({});
}

TEST_F(EditMenu, MaskMLClosesItsOpenViewInsteadOfRunningTheTool) {
  ScriptToolHooks hooks;
  hooks.runToolByName = [](QilI*, const char* title) {
    gToolsRun.push_back(title);
    return 1;
  };
  InstallScriptToolHooks(hooks);
  gToolsRun.clear();
  // The second floating view has another title and comes first in the list, so closing the first
  // entry, or all of them, would fail the test.
  HWND other = Top(10, 10, 100, 100, WS_OVERLAPPEDWINDOW, "Floating Camera");
  HWND mask = Top(10, 10, 100, 100, WS_OVERLAPPEDWINDOW, "Mask ML");
  scene->floatingViewList.Add(other);
  scene->floatingViewList.Add(mask);
  OnMenuCommand(scene.get(), 40791, 0);
  EXPECT_FALSE(IsWindow(mask)) << "closed";
  EXPECT_TRUE(IsWindow(other));
  EXPECT_TRUE(gToolsRun.empty());
  // The list is built again with just the other view, so the handle of the closed window cannot
  // remain in it. A floating view with another title must not stop the tool from running.
  scene->floatingViewList.SetCount(0);
  scene->floatingViewList.Add(other);
  OnMenuCommand(scene.get(), 40791, 0);
  EXPECT_EQ(gToolsRun, std::vector<std::string>{"Mask ML Script"}) << "no Mask ML view open";
  // The list is emptied before the window is destroyed, so the scene does not keep a handle to a
  // window that is gone.
  scene->floatingViewList.SetCount(0);
  DestroyWindow(other);
  InstallScriptToolHooks({});
}

TEST_F(EditMenu, DropOntoMeshNeedsSelectedTrackersAndIsOneStep) {
  // Every ray meets a mesh at (1, 2, -5).
  InstallSceneMeshCaster([](QilI*, int, int, const Vector&, const Vector&, int, SceneMeshHit* out) {
    out->t = 5;
    out->point = Vector{1, 2, -5};
    return true;
  });
  const int t = Tracker(0);
  // Sets up what a ray through the tracker can be formed from: a camera pose with an identity
  // rotation, a solved field of view, and an enabled tracker with a valid 2D position.
  Edit([&] {
    OldTransformKey pose{{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}, 2, DefaultPathKeyTypes};
    scene->SetObjPose(cam, 0, &pose, kPathSeed);
    scene->SetObjSolvedFOV(cam, 0, 1, 1.0);
    const uint32_t on = kEnableOn;
    scene->Set(DT_ENABLE, &on, 4, A_TRACKER, t, TrkF::Enable, 0);
    scene->SetPos2D(t, 0, kTrkValid, 0.1, 0.2, true, 0);
  });
  scene->FlushUndo();
  const int steps = Steps();
  OnMenuCommand(scene.get(), 40343, 0);
  EXPECT_EQ(gTexts, std::vector<std::string>{"Select the trackers to be dropped"});
  EXPECT_EQ(Steps(), steps) << "nothing selected: no step";
  Select({t});
  gTexts.clear();
  OnMenuCommand(scene.get(), 40343, 0);
  EXPECT_TRUE(gTexts.empty());
  EXPECT_EQ(LastStep(), "Drop trackers onto mesh");
  EXPECT_FALSE(scene->holding);
  Vector p;
  scene->Get(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::LockPos);
  // The 2 is the y of the caster's fixed point (1, 2, -5), so the locked position came from the
  // hit and not from an earlier value.
  EXPECT_EQ(p.y, 2) << "the seed is where the ray met the mesh";
  EXPECT_EQ(scene->GetInt(A_TRACKER, t, TrkF::IsSeed), 1);
  // The caster is installed for the whole process; without this, later tests would still have
  // their rays meet the fixed point.
  InstallSceneMeshCaster(nullptr);
}

TEST_F(EditMenu, AFailedCombineSaysWhyAndLeavesNoStep) {
  // A far tracker and a normal one are of different classes.
  const int a = Tracker(0), b = Tracker(0);
  Edit([&] { scene->SetInt(1, A_TRACKER, b, TrkF::FarRequest); });
  const struct {
    std::vector<int> selected;
    const char* text;
  } cases[] = {{{a}, "Select several trackers to be combined"},
               {{a, b}, "Trackers must be of similar types to be combined"}};
  for (const auto& c : cases) {
    // Select takes an initializer list, which a vector cannot become, so its steps are repeated
    // here.
    Edit([&] {
      scene->DeselectAll();
      for (int t : c.selected) scene->SetSelected(t, 1);
    });
    gTexts.clear();
    // Counted after the selection is made, so that only what the command itself does can change
    // the number.
    const int steps = Steps();
    OnMenuCommand(scene.get(), 40165, 0);
    EXPECT_EQ(gTexts, std::vector<std::string>{c.text});
    EXPECT_EQ(Steps(), steps);
    EXPECT_FALSE(scene->holding);
  }
}

// Each menu id carries a pair of values: 40315, for example, sets factor 4 and filter 2. From the
// second row on, each pair differs from the one before it, so a command that did nothing would
// fail on its own row.
TEST_F(EditMenu, ResamplingItemsSetFactorAndFilterInOneStep) {
  const struct {
    int id, factor, filter;
  } cases[] = {{40311, 1, 0}, {40312, 4, 0}, {40313, 4, 1}, {40315, 4, 2}, {40391, 4, 3},
               {40317, 8, 0}, {40314, 8, 1}, {40316, 8, 2}, {40392, 8, 3}};
  for (auto c : cases) {
    OnMenuCommand(scene.get(), c.id, 0);
    EXPECT_EQ(scene->GetInt(A_SHOT, scene->activeShot, ShotF::HiRezFactor), c.factor) << c.id;
    EXPECT_EQ(scene->GetInt(A_SHOT, scene->activeShot, ShotF::TrackerFilterType), c.filter) << c.id;
    EXPECT_EQ(LastStep(), "Set rez and filter type");
  }
}

// Each item stands for one mode, 40246 for 1 and 40244 for 2. Choosing the mode already on turns
// it off, so 40246 takes 1 to 0; from the other mode it switches straight over, 2 to 1, without
// passing through off.
TEST_F(EditMenu, SpinalItemsSwitchBetweenModesAndOff) {
  const struct {
    int id, from, to;
  } cases[] = {{40246, 2, 1}, {40246, 1, 0}, {40244, 0, 2}, {40244, 2, 0}, {40244, 1, 2}};
  for (auto c : cases) {
    // The starting mode is set directly for each row, so no row depends on the result of the one
    // before.
    scene->ui.spinalMode = c.from;
    OnMenuCommand(scene.get(), c.id, 0);
    EXPECT_EQ(scene->ui.spinalMode, c.to) << c.id << " from " << c.from;
  }
}

TEST_F(EditMenu, HideUnselectedThenRevealAll) {
  const int a = Tracker(0), b = Tracker(0);
  // Both are shown explicitly at the start, so the 0 found on b later can come from the command
  // alone.
  Edit([&] {
    scene->SetInt(1, A_TRACKER, a, TrkF::Show);
    scene->SetInt(1, A_TRACKER, b, TrkF::Show);
  });
  Select({a});
  OnMenuCommand(scene.get(), 40235, 0);
  EXPECT_EQ(scene->GetInt(A_TRACKER, a, TrkF::Show), 1);
  EXPECT_EQ(scene->GetInt(A_TRACKER, b, TrkF::Show), 0);
  EXPECT_EQ(LastStep(), "Hide un-selected");
  OnMenuCommand(scene.get(), 40236, 0);
  EXPECT_EQ(scene->GetInt(A_TRACKER, b, TrkF::Show), 1);
  EXPECT_EQ(LastStep(), "Reveal All");
}

TEST_F(EditMenu, ASelectedCameraAnsweredNoOrAPlainMovingObjectStays) {
  ObjRef moving;
  Edit([&] { moving = scene->NewObject(1); });
  const int objects = scene->GetSafeCount(A_OBJ);
  SetPref(328, 0);  // moving objects not deletable here
  // Both objects stay, for different reasons: the camera because its question is answered No, the
  // moving object because the preference forbids it, in which case no question is asked. Neither
  // may leave a step or keep the scene held.
  for (int row : {cam.row, moving.row}) {
    Edit([&] {
      ObjThing item(scene.get(), row);
      SelectThing(scene.get(), &item);
    });
    gTexts.clear();
    gAnswer = 7;  // No
    const int steps = Steps();
    OnMenuCommand(scene.get(), 40035, 0);
    EXPECT_EQ(scene->GetSafeCount(A_OBJ), objects) << row;
    EXPECT_EQ(Steps(), steps);
    EXPECT_FALSE(scene->holding);
    EXPECT_EQ(gTexts.size(), row == cam.row ? 1u : 0u) << row;  // only the camera asks
  }
  // With the preference on, the moving object goes without a question.
  SetPref(328, 1);
  gTexts.clear();
  OnMenuCommand(scene.get(), 40035, 0);
  EXPECT_EQ(scene->GetSafeCount(A_OBJ), objects - 1);
  EXPECT_TRUE(gTexts.empty());
  EXPECT_EQ(LastStep(), "Delete GeoH object");
  // The active object must name a row that still exists once the moving object is gone, here the
  // camera.
  EXPECT_EQ(scene->activeObject.row, cam.row);
}

TEST_F(EditMenu, SelectSameColorNeedsOneColourAmongTheSelected) {
  const int a = Tracker(0), b = Tracker(0), c = Tracker(0);
  // Trackers a and b share a colour and c differs. Selecting a and c is therefore ambiguous and
  // must change nothing, while a alone must bring in b and leave c out. All three are shown, so
  // visibility plays no part.
  Edit([&] {
    for (int t : {a, b, c}) scene->SetInt(1, A_TRACKER, t, TrkF::Show);
    scene->SetInt(0x112233, A_TRACKER, a, TrkF::Color);
    scene->SetInt(0x112233, A_TRACKER, b, TrkF::Color);
    scene->SetInt(0x445566, A_TRACKER, c, TrkF::Color);
  });
  Select({a, c});
  OnMenuCommand(scene.get(), 40239, 0);
  EXPECT_EQ(gTexts, std::vector<std::string>{"Select one or more trackers with the same color first"});
  EXPECT_EQ(scene->GetInt(A_TRACKER, b, TrkF::Selected), 0);
  Select({a});
  gTexts.clear();
  OnMenuCommand(scene.get(), 40239, 0);
  EXPECT_TRUE(gTexts.empty());
  EXPECT_EQ(scene->GetInt(A_TRACKER, b, TrkF::Selected), 1);
  EXPECT_EQ(scene->GetInt(A_TRACKER, c, TrkF::Selected), 0);
  EXPECT_EQ(LastStep(), "Select same color");
}

// The commands that count their use: each records its event, dialogs
// answered with Cancel; toggles count only the opening.
TEST_F(EditMenu, CommandsRecordTheirUsageEvents) {
  // The window class has to exist before the hierarchy view command can create a window of it.
  RegisterHierViewClass();
  DialogAnswerHook boxes = SetDialogAnswerHook([](int templateId, const char*, const char* text) {
    if (templateId == -1) gTexts.push_back(text ? text : "");
    return 2;  // Cancel every dialog, answer every box
  });
  // The order of the rows matters for the fine-tune panel: the first launch opens it and is
  // counted, the second closes it and must record nothing, which is why the panel pointer is null
  // after the loop. The hierarchy view is counted both times.
  const struct {
    int id;
    std::vector<std::string> events;
  } kCases[] = {
      {IDM_EDIT_PREFS, {"EditPreferences"}},
      {kSceneSettingsCommand, {"EditSceneSettings"}},
      {40309, {"SetHandheld Mode=Not"}},
      {40037, {"SetHandheld Mode=Lazy"}},
      {40148, {"SetHandheld Mode=Predict"}},
      {40310, {"SetHandheld Mode=Same"}},
      {IDM_TRACK_MANYMORE, {"AddManyMore"}},
      {IDM_TRACK_COALESCE, {"CoalesceTrackers"}},
      {IDM_LAUNCH_FINETUNE, {"LaunchFineTune"}},
      {IDM_LAUNCH_FINETUNE, {}},  // the second closes it
      {IDM_LAUNCH_HIERVIEW, {"LaunchHierarchyView"}},
      {IDM_LAUNCH_HIERVIEW, {"LaunchHierarchyView"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.id);
    MenuEvents().clear();
    OnMenuCommand(scene.get(), c.id, kCommandFromMenu);
    EXPECT_EQ(MenuEvents(), c.events);
  }
  EXPECT_EQ(scene->fineTunePanel, nullptr);
  SetDialogAnswerHook(boxes);
}

TEST_F(EditMenu, EditPreferencesRunsThePreferencesDialog) {
  // A static local can be used in a lambda without a capture. It keeps its value if the test is
  // run again in the same process, so it is set to 0 separately.
  static int asked;
  asked = 0;
  DialogAnswerHook saved = SetDialogAnswerHook([](int templateId, const char*, const char*) {
    if (templateId != 113) return kNoAnswer;
    ++asked;
    return 2;  // Cancel
  });
  OnMenuCommand(scene.get(), IDM_EDIT_PREFS, kCommandFromMenu);
  SetDialogAnswerHook(saved);
  EXPECT_EQ(asked, 1);
}

// Reset Preferences asks first; OK puts every preference back to its
// factory value in one step of the preset store, which its Undo takes back.
TEST_F(EditMenu, ResetPreferencesIsOneUndoableStepOfThePresetStore) {
  const struct {
    int answer;
    bool reset;
  } kCases[] = {{IDOK, true}, {IDCANCEL, false}};
  for (const auto& c : kCases) {
    // Both preferences are moved off their factory values first, so a reset shows: 1 goes to 0 and
    // 60000 to 59300. After Cancel both must still read as set here.
    SetPref(kPrefAutosmooth, 1);  // its factory value is 0
    SetPref(kPrefMaxListenerPort, 60000);
    gTexts.clear();
    gAnswer = c.answer;
    // Read after the two SetPref calls, so the steps they leave are not taken for the command's.
    const int steps = TheWFPStore->undoable.Count();
    OnMenuCommand(scene.get(), IDM_RESET_PREFS, kCommandFromMenu);
    ASSERT_EQ(gTexts.size(), 1u) << c.answer;
    EXPECT_EQ(gTexts[0], "Reset preferences to factory defaults?");
    EXPECT_EQ(TheWFPrefs->GetInt(kPrefAutosmooth), c.reset ? 0 : 1) << c.answer;
    EXPECT_EQ(TheWFPrefs->GetInt(kPrefMaxListenerPort), c.reset ? 59300 : 60000) << c.answer;
    if (!c.reset) {
      EXPECT_EQ(TheWFPStore->undoable.Count(), steps) << "Cancel leaves no step";
      continue;
    }
    ASSERT_EQ(TheWFPStore->undoable.Count(), steps + 1);
    Str label;
    ASSERT_TRUE(TheWFPStore->DescribeUndo(&label, 0));
    EXPECT_STREQ(label, "Reset Preferences");
    // One Undo must bring back both values, which shows that the reset was stored as a single step
    // and not one per preference.
    TheWFPStore->Undo(0);
    EXPECT_EQ(TheWFPrefs->GetInt(kPrefAutosmooth), 1);
    EXPECT_EQ(TheWFPrefs->GetInt(kPrefMaxListenerPort), 60000);
  }
}

// Undo and redo, by the key or from the history, leave the keyboard where
// the user was: on the control, or on the spinner whose typing field was
// open (taking the focus enters it first).
TEST_F(EditMenu, UndoAndRedoLeaveTheKeyboardWhereItWas) {
  RegisterSpinner();
  HWND top = Top(100, 100, 300, 200);
  HWND before = CreateWindowEx(0, "BUTTON", "Before", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 80, 20, top,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(11)), nullptr, nullptr);
  HWND button = CreateWindowEx(0, "BUTTON", "Known", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 40, 80, 20, top,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(12)), nullptr, nullptr);
  HWND spinner = CreateWindowEx(0, "Spinner", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 70, 80, 20, top,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(13)), nullptr, nullptr);
  ShowWindow(top, SW_SHOW);
  // Undo and redo are each tried by their own command and from the history. In the history range,
  // base + 1 takes back one step and base + 51 redoes one.
  static const struct {
    int id;
    bool redo;
  } kCommands[] = {{40008, false}, {40009, true}, {kUndoHistoryBase + 1, false}, {kUndoHistoryBase + 51, true}};
  for (const auto& c : kCommands) {
    for (bool typing : {false, true}) {
      SCOPED_TRACE(std::to_string(c.id) + (typing ? " from a spinner's typing field" : " from a button"));
      // Leaves a real step for the command to act on. For redo it is undone at once, so that it is
      // waiting to be redone.
      scene->Begin(QM_BEGIN_TAG);
      scene->CreateTracker(cam.row);
      scene->Accept("Add tracker");
      if (c.redo) scene->Undo(0);
      HWND want = typing ? spinner : button;
      // Going through another control first makes the next SetFocus a real change of focus, even
      // if the wanted control had it from the pass before.
      SetFocus(before);
      SetFocus(want);
      // The typing field is a child of the spinner and holds the focus itself. After the command
      // the focus is expected on the spinner, not on that field.
      if (typing) {
        SendMessage(spinner, WM_KEYDOWN, '4', 0);
        ASSERT_EQ(GetParent(GetFocus()), spinner) << "a digit opens the field";
      }
      const int steps = Steps();
      OnMenuCommand(scene.get(), c.id, 0);
      EXPECT_EQ(Steps(), c.redo ? steps + 1 : steps - 1);
      EXPECT_EQ(GetFocus(), want);
    }
  }
}


// What a test command does to the window it runs in.
HWND gHidden = nullptr;
// A menu handler receives just the scene and a number, so the windows the test commands act on are
// handed over in these globals.
HWND gClosed = nullptr;
void HideThePanel(QilI*, int) { ShowWindow(gHidden, SW_HIDE); }
void CloseTheToolWindow(QilI*, int) { DestroyWindow(gClosed); }
void ReplaceThePanel(QilI*, int) {
  // As a room change does: the panel goes, the next one names its first
  // control while it is still hidden, then shows.
  HWND top = GetParent(gHidden);
  DestroyWindow(gHidden);
  // The new panel takes over gHidden, so the clean-up at the end of each case destroys this one;
  // the old handle is already gone. It is created without WS_VISIBLE, so its button gets the focus
  // while its parent is hidden.
  gHidden = CreateWindowEx(0, "DIALOG", "", WS_CHILD, 10, 40, 200, 100, top, nullptr, nullptr, nullptr);
  HWND first = CreateWindowEx(0, "BUTTON", "New", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 80, 20, gHidden,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(21)), nullptr, nullptr);
  SetFocus(first);
  ShowWindow(gHidden, SW_SHOW);
}

// A command that hides, closes or replaces what had the keyboard (a room
// changed, a tool window closed) leaves it on a control the user sees and
// GTK holds: the new panel's, else the one before, never nothing or a
// hidden control.
TEST_F(EditMenu, ACommandLeavesTheKeyboardOnAShownControl) {
  constexpr int kCommand = 40807;
  HWND top = Top(100, 100, 400, 300);
  HWND before = CreateWindowEx(0, "BUTTON", "Before", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 80, 20, top,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(11)), nullptr, nullptr);
  ShowWindow(top, SW_SHOW);
  // The test window stands in as the scene's main window while the commands run. The old one is
  // kept and put back at the end, as is the command's own handler.
  HWND main = std::exchange(scene->mainWindow, top);
  const MenuHandler kept = FindMenuHandler(kCommand);
  const struct {
    const char* what;
    MenuHandler command;
    bool inTool;  // the keyboard is in a tool window the command closes
    const char* lands;  // the text of the control the keyboard lands on
  } kCases[] = {
      {"the panel with the keyboard hidden", HideThePanel, false, "Before"},
      {"the panel with the keyboard replaced", ReplaceThePanel, false, "New"},
      {"the tool window with the keyboard closed", CloseTheToolWindow, true, "In panel"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    gHidden = CreateWindowEx(0, "DIALOG", "", WS_CHILD | WS_VISIBLE, 10, 40, 200, 100, top, nullptr, nullptr, nullptr);
    HWND inPanel = CreateWindowEx(0, "BUTTON", "In panel", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 80, 20, gHidden,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(12)), nullptr, nullptr);
    // The order of these calls builds the history to fall back on: Before, then the panel's
    // button, then the tool's if there is one. Hiding the panel leads back to Before; closing the
    // tool leads back to the panel's button.
    SetFocus(before);
    SetFocus(inPanel);
    if (c.inTool) {
      gClosed = CreateWindowEx(WS_EX_TOOLWINDOW, "DIALOG", "Tool", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 520, 100,
                               200, 100, top, nullptr, nullptr, nullptr);
      HWND tool = CreateWindowEx(0, "BUTTON", "Tool button", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 80, 20,
                                 gClosed, reinterpret_cast<HMENU>(static_cast<intptr_t>(13)), nullptr, nullptr);
      SetFocus(tool);
      ASSERT_EQ(GetFocus(), tool);
    }
    OverrideMenuHandler(kCommand, c.command);
    OnMenuCommand(scene.get(), kCommand, 0);
    HWND now = GetFocus();
    // Stops the test here if there is no focus, as the lines below read through the handle.
    ASSERT_NE(now, nullptr) << "nothing holds the keyboard";
    EXPECT_TRUE(IsShownWindow(now));
    char text[32] = "";
    GetWindowText(now, text, sizeof text);
    EXPECT_STREQ(text, c.lands);
    // Compares the focus the window layer reports with the one GTK keeps itself. GTK may hold the
    // control's own widget or one inside it, so both are accepted.
    GtkWidget* gtkFocus = gtk_window_get_focus(GTK_WINDOW(top->nsWindow));
    EXPECT_TRUE(gtkFocus && (gtkFocus == now->nsView || gtk_widget_is_ancestor(gtkFocus, now->nsView)))
        << "the keyboard is told on a control GTK does not hold";
    // Removes this case's panel, whichever one gHidden now names, so the next case starts with
    // Before alone in the window.
    DestroyWindow(gHidden);
  }
  OverrideMenuHandler(kCommand, kept);
  scene->mainWindow = main;
}

}  // namespace
