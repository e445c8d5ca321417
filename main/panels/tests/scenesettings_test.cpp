// The scene settings dialog over a new scene: the starred preference items,
// what the size spinners show for automatic values, one undo step per drag,
// the three buttons against the preferences, and OK folding the dialog's
// changes into one step while Cancel takes them all back.
#include "panels/scenesettings.h"

#include <limits>
#include <string>

#include "panels/swatch.h"
#include "panels/tests/lensfixture.h"
#include "prefs/prefids.h"
#include "scene/prefids.h"

namespace {

// Passed with the notifications that bring no new value: deleting keys, ending a drag and
// cancelling one. Being NaN, it cannot be mistaken for a value a test really sets, 0 included.
constexpr double kKeepValue = std::numeric_limits<double>::quiet_NaN();

class SceneSettingsTest : public LensFixture {
 protected:
  // Gives the active object a world size of 40, from which the relative preferences and the
  // spinner steps are worked out. The flush at the end keeps this setup out of the undo counts.
  void SetUp() override {
    LensFixture::SetUp();
    RegisterSwatch();
    qi.mainWindow = parent;
    qi.activeObject = cam;
    Quiet([&] { qi.SetDouble(kWorld, A_OBJ, cam.row, ObjF::WorldSize); });
    qi.FlushUndo();
  }
  void Open() { OpenWith(kSceneSettingsDialog, SceneSettingsProc); }
  // Hides the fixture's Item, which returns the control's window, so calls to that one have to be
  // written LensFixture::Item.
  std::string Item(int list, int i) {
    char text[128] = "";
    SendMessage(LensFixture::Item(list), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    return text;
  }
  int Selection(int list) { return static_cast<int>(SendMessage(LensFixture::Item(list), CB_GETCURSEL, 0, 0)); }
  // CB_SETCURSEL does not notify the dialog, so the command is sent as well. An index of -1 clears
  // the selection.
  void Pick(int list, int i) {
    SendMessage(LensFixture::Item(list), CB_SETCURSEL, i, 0);
    Command(list, CBN_SELCHANGE);
  }
  double Field(int f) { return qi.GetDouble(A_SCENE, f); }
  // The write happens inside a store unit that ends with the function. Mind the order: here the
  // value comes first and the id second, in SetPrefDouble the other way round, and since both are
  // ints a swap would still compile.
  static void SetPrefInt(int value, int id) {
    WFPStoreUnit unit("test preference");
    TheWFPrefs->SetInt(value, id);
  }
  static void SetPrefDouble(int id, double value) {
    WFPStoreUnit unit("test preference");
    TheWFPrefs->SetDouble(id, value);
  }
  static constexpr double kWorld = 40;
};

TEST_F(SceneSettingsTest, TheListsStarThePreferenceItems) {
  // A de-dupe mode sits one row below its code, so -1 is row 0 and 2 is row 3. A unit's row is the
  // code itself: 6 is Meters and 0 is Inches.
  struct Case {
    int dedupe, units;
    int starredDeDupe;
    const char* deDupeText;
    const char* unitText;
  } cases[] = {{-1, 6, 0, "*From preferences", "*Meters"}, {2, 0, 3, "*Imports w/QBM", "*Inches"}};
  for (const Case& c : cases) {
    SetPrefInt(c.dedupe, kPrefMeshDeDupeMode);
    SetPrefInt(c.units, PrefId::Units);
    Open();
    EXPECT_EQ(Item(kSceneDeDupeList, c.starredDeDupe), c.deDupeText);
    EXPECT_EQ(Item(kSceneUnitsList, c.units), c.unitText);
    int starred = 0;
    // The axis and stereo lists are counted too, so a star in either would push the total past 2.
    for (int list : {kSceneDeDupeList, kSceneUnitsList, kSceneAxisList, kSceneStereoList})
      for (int i = 0; i < static_cast<int>(SendMessage(LensFixture::Item(list), CB_GETCOUNT, 0, 0)); ++i)
        starred += Item(list, i)[0] == '*';
    EXPECT_EQ(starred, 2) << "one star in each of the two lists";
    // The dialog is opened anew for each case to take up the new preferences, and panel is cleared
    // so that nothing goes on using the destroyed window.
    DestroyWindow(panel);
    panel = nullptr;
  }
}

TEST_F(SceneSettingsTest, AnAutomaticSizeShowsTheRelativePreferenceAndAClickSetsItBack) {
  // The relative preferences lie in the same order as the scene fields from PerspNear on, so a
  // field's distance from PerspNear, added to kPrefRelNearClip, gives its preference id.
  SetPrefDouble(kPrefRelNearClip + ScnF::PerspCameraSize - ScnF::PerspNear, 0.25);
  Quiet([&] { qi.SetDouble(3.5, A_SCENE, ScnF::PerspCameraSize); });
  Open();
  Spinner* sp = Spin(kSceneCameraSize);
  EXPECT_DOUBLE_EQ(sp->value, 3.5);
  EXPECT_EQ(sp->keyIndicator, 1) << "an explicit value";
  EXPECT_DOUBLE_EQ(sp->step, kWorld * 0.0005);
  const int steps = Undoable();
  // Deleting the keys stores 0, which means automatic. The spinner then shows the relative
  // preference times the world size, 0.25 * 40 = 10, without the key mark.
  Notify(kSceneCameraSize, kKeepValue, SPN_DELETEKEYS);
  EXPECT_EQ(Field(ScnF::PerspCameraSize), 0);
  EXPECT_DOUBLE_EQ(sp->value, 0.25 * kWorld);
  EXPECT_EQ(sp->keyIndicator, 0);
  EXPECT_EQ(Undoable(), steps + 1);
  EXPECT_EQ(LastUndo(), "Perspective Camera Size");
}

TEST_F(SceneSettingsTest, ADragIsOneStepHoldingItsLastValue) {
  Open();
  const int steps = Undoable();
  Notify(kSceneFarClip, 100, SPN_DRAGBEGIN);
  // Three changes between begin and end must add one undo step, not three, and the field keeps the
  // last value, 130.
  for (double v : {110.0, 120.0, 130.0}) Notify(kSceneFarClip, v, SPN_CHANGED);
  Notify(kSceneFarClip, kKeepValue, SPN_DRAGEND);
  EXPECT_EQ(Field(ScnF::PerspFar), 130);
  EXPECT_EQ(Undoable(), steps + 1);
  EXPECT_EQ(LastUndo(), "Perspective Far Plane");
  Notify(kSceneFarClip, 100, SPN_DRAGBEGIN);
  Notify(kSceneFarClip, 50, SPN_CHANGED);
  Notify(kSceneFarClip, kKeepValue, SPN_DRAGCANCEL);
  EXPECT_EQ(Field(ScnF::PerspFar), 130) << "an abandoned drag changes nothing";
  EXPECT_EQ(Undoable(), steps + 1);
  EXPECT_EQ(Spin(kSceneFarClip)->value, 130);
}

TEST_F(SceneSettingsTest, VertexSizesShowTheirDefaultsAndResetFromThePreferences) {
  // 7 and 2 differ from the built-in 5 and 1, so the values after a reset show which source was
  // used.
  SetPrefDouble(PrefId::BigVertexSize, 7);
  SetPrefDouble(PrefId::SmallVertexSize, 2);
  Quiet([&] {
    qi.SetDouble(0, A_SCENE, ScnF::PerspMeshVertexSize);
    qi.SetDouble(1, A_SCENE, ScnF::PerspSmallVertexSize);
    qi.SetDouble(9, A_SCENE, ScnF::PerspNear);
  });
  Open();
  EXPECT_EQ(Spin(kSceneBigVertexSize)->value, 5);
  EXPECT_EQ(Spin(kSceneBigVertexSize)->keyIndicator, 0);
  EXPECT_EQ(Spin(kSceneSmallVertexSize)->keyIndicator, 0) << "1 is the default too";
  Command(kSceneResetDefaults);
  EXPECT_EQ(Field(ScnF::PerspMeshVertexSize), 7) << "from the preferences, not 5";
  EXPECT_EQ(Field(ScnF::PerspSmallVertexSize), 2);
  EXPECT_EQ(Field(ScnF::PerspNear), 0);
  EXPECT_EQ(Field(ScnF::PerspInterOcular), 0.2);
  EXPECT_EQ(Field(ScnF::PerspVergeDistance), 10);
  EXPECT_EQ(LastUndo(), "Set scene back to defaults");
  EXPECT_EQ(Spin(kSceneBigVertexSize)->value, 7);
  // 7 now differs from the built-in 5, so the spinner marks it as an explicit value.
  EXPECT_EQ(Spin(kSceneBigVertexSize)->keyIndicator, 1);
}

TEST_F(SceneSettingsTest, SaveToPrefsAsksAndKeepsAutomaticValues) {
  SetPrefDouble(PrefId::NearClip, 3);
  Quiet([&] {
    qi.SetDouble(0, A_SCENE, ScnF::PerspNear);
    qi.SetDouble(0, A_SCENE, ScnF::PerspMeshVertexSize);
    qi.SetDouble(12, A_SCENE, ScnF::PerspFar);
  });
  Open();
  ModalDriver() = [](HWND, int) { EXPECT_TRUE(PressMessageBoxButton(IDCANCEL)); };
  Command(kSceneSaveToPrefs);
  EXPECT_EQ(PrefDouble(PrefId::NearClip), 3) << "cancelled: nothing stored";
  CountBoxes();
  Command(kSceneSaveToPrefs);
  EXPECT_EQ(boxes, 1);
  // The two automatic values are stored differently: the near plane's 0 goes over as 0 and stays
  // automatic, while the vertex size's 0 goes over as the 5 it stands for.
  EXPECT_EQ(PrefDouble(PrefId::NearClip), 0);
  EXPECT_EQ(PrefDouble(PrefId::NearClip + 1), 12);
  EXPECT_EQ(PrefDouble(PrefId::BigVertexSize), 5);
}

TEST_F(SceneSettingsTest, TheStereoListMapsCodesBothWays) {
  // Each of the 15 rows must come back from its code. A row past the end and a code that no row
  // has both give -1.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(StereoModeIndex(StereoModeCode(i)), i);
  EXPECT_EQ(StereoModeCode(15), -1);
  EXPECT_EQ(StereoModeIndex(7), -1);
  SetPrefInt(14, kPrefStereoMode);
  Open();
  // Rows and codes are not in the same order: code 14 is row 10, and row 0 is code 1024.
  EXPECT_EQ(Selection(kSceneStereoList), 10);
  EXPECT_EQ(Item(kSceneStereoList, 10), "L-Red, R-Cyan");
  Pick(kSceneStereoList, 0);
  EXPECT_EQ(PrefInt(kPrefStereoMode), 1024);
  Pick(kSceneStereoList, -1);
  EXPECT_EQ(PrefInt(kPrefStereoMode), 1024) << "no selection leaves the mode";
}

// Three changes: OK keeps them as one step, Cancel takes them back and
// leaves the preference change.
TEST_F(SceneSettingsTest, OkFoldsTheChangesIntoOneStepAndCancelLeavesNone) {
  SetPrefInt(1024, kPrefStereoMode);
  // Cancel goes first, then OK. Each pass puts the three fields back to 0 and flushes, so the undo
  // count belongs to that pass alone.
  for (int ok : {0, 1}) {
    Quiet([&] {
      qi.SetInt(0, A_SCENE, ScnF::AxisMode);
      qi.SetInt(0, A_SCENE, ScnF::ExportUnits);
      qi.SetDouble(0, A_SCENE, ScnF::PerspOrbit);
    });
    qi.FlushUndo();
    int opened = 0;
    ModalDriver() = [&](HWND dlg, int id) {
      EXPECT_EQ(id, kSceneSettingsDialog);
      ++opened;
      // Lends the running dialog to the fixture's helpers, which work on panel. It is taken back
      // before the closing command, because that command ends the dialog.
      panel = dlg;
      Pick(kSceneAxisList, 2);
      Pick(kSceneUnitsList, 6);
      Type(kSceneOrbit, 25);
      Pick(kSceneStereoList, 5);
      panel = nullptr;
      SendMessage(dlg, WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
    };
    // The result is the id of the button, 1 for OK and 2 for Cancel.
    EXPECT_EQ(SceneSettingsDialog(&qi, parent), ok ? 1 : 2);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(qi.GetInt(A_SCENE, ScnF::AxisMode), ok ? 2 : 0);
    EXPECT_EQ(qi.GetInt(A_SCENE, ScnF::ExportUnits), ok ? 6 : 0);
    EXPECT_EQ(Field(ScnF::PerspOrbit), ok ? 25 : 0);
    EXPECT_EQ(Undoable(), ok ? 1 : 0);
    if (ok) {
      EXPECT_EQ(LastUndo(), "Scene settings dialog");
    }
    EXPECT_EQ(PrefInt(kPrefStereoMode), 33) << "preferences are outside the scene's undo";
    // Put back so that the next pass has to change the mode to 33 again and cannot pass on the
    // value left by this one.
    SetPrefInt(1024, kPrefStereoMode);
  }
}

}  // namespace
