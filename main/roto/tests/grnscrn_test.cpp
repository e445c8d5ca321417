// The screen keying dialog: the menu command sets a shot up for keying in
// one step and toggles the dialog; the check box, spinners, swatch, Auto
// and Reset each make one named step (an aborted drag none); the overlay
// opacity is not undoable.
#include "roto/dialogs/grnscrn.h"

#include <gtest/gtest.h>

#include <functional>

#include "panels/swatch.h"
#include "platform/dialog.h"
#include "roto/greenkey.h"
#include "scene/types/fields.h"
#include "tracker/panels/dlgctl.h"
#include "tracker/tests/cleanupdlgtest.h"

namespace {

class GreenScreenDialogTest : public ToolDialogTest {
 protected:
  static void SetUpTestSuite() {
    ToolDialogTest::SetUpTestSuite();
    RegisterSwatch();
  }
  void SetUp() override {
    ToolDialogTest::SetUp();
    scene.activeShot = 0;
    scene.ResetShotGreenScreen(0);
    Recording();
  }
  void TearDown() override {
    if (HWND open = TheGreenScreenState().dialog) DestroyWindow(open);
    dialog = nullptr;
    ToolDialogTest::TearDown();
  }
  void Open() {
    OpenGreenScreenDialog(&scene);
    dialog = TheGreenScreenState().dialog;
    ASSERT_NE(dialog, nullptr);
  }
  int Steps() const { return scene.undoable.Count(); }
  double Shot(int field) { return scene.GetDouble(A_SHOT, 0, field); }
};

TEST_F(GreenScreenDialogTest, TheCommandSetsTheShotUpOnceAndToggles) {
  Open();
  EXPECT_EQ(WindowText(dialog), "Screen Keying Control");
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(LastUndo(), "Setup for green-screen");
  EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::BgEnable), 1);
  EXPECT_EQ(scene.GetInt(A_OBJ, scene.activeObject.row, ObjF::AutoTrackConfig), 0x63636632);
  EXPECT_TRUE(DlgBoxChecked(dialog, IDC_GS_ENABLE));
  GreenScreenKey key;
  SetupGreenScreenKey(&key, &scene, 0, 256);
  EXPECT_EQ(GetSwatchColor(GetDlgItem(dialog, IDC_GS_SWATCH)), key.SwatchColor());
  // Again: the dialog closes and the shot stays as it is.
  OpenGreenScreenDialog(&scene);
  EXPECT_EQ(TheGreenScreenState().dialog, nullptr);
  EXPECT_EQ(Steps(), 1);
  // Keying already on: the dialog opens without a step.
  Open();
  EXPECT_EQ(Steps(), 1);
}

TEST_F(GreenScreenDialogTest, EachEditIsOneNamedStep) {
  Open();
  Recording();
  struct Step {
    const char* undo;
    std::function<void()> act;
  };
  const Step steps[] = {
      {"Green-screen enable", [&] { CheckDlgBox(dialog, IDC_GS_ENABLE, false), Click(IDC_GS_ENABLE); }},
      {"Green-screen enable", [&] { CheckDlgBox(dialog, IDC_GS_ENABLE, true), Click(IDC_GS_ENABLE); }},
      {"Greenscreen hue", [&] { Spin(IDC_GS_HUE, -120, SPN_DRAGBEGIN | SPN_CHANGED | SPN_DRAGEND); }},
      {"Greenscreen coverage", [&] {
         Spin(IDC_GS_COVERAGE, 50, SPN_DRAGBEGIN | SPN_CHANGED);
         Spin(IDC_GS_COVERAGE, 60, SPN_CHANGED);
         Spin(IDC_GS_COVERAGE, 60, SPN_DRAGEND);
       }},
      {"Set color from swatch", [&] {
         SetSwatchColor(GetDlgItem(dialog, IDC_GS_SWATCH), 0x00FF00);
         Click(IDC_GS_SWATCH);
       }},
      {"Set greenscreen to defaults", [&] { Click(IDC_GS_RESET); }},
  };
  int expected = 0;
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(Steps(), ++expected) << s.undo;
    EXPECT_EQ(LastUndo(), s.undo);
    if (expected == 2) { EXPECT_EQ(scene.GetInt(A_SHOT, 0, ShotF::BgEnable), 1); }
    if (expected == 3) { EXPECT_EQ(Shot(ShotF::BgHue), -120); }
    if (expected == 4) { EXPECT_EQ(Shot(ShotF::BgCoverage), 60); }
    if (expected == 5) { EXPECT_NEAR(Shot(ShotF::BgChroma), 0.8856, 1e-4); }
  }
  EXPECT_EQ(Shot(ShotF::BgHue), -135);  // the defaults again
  EXPECT_EQ(Shot(ShotF::BgCoverage), 75);
}

TEST_F(GreenScreenDialogTest, AnAbortedDragAndTheOverlayLeaveNoStep) {
  Open();
  Recording();
  const double luma = Shot(ShotF::BgLuma);
  Spin(IDC_GS_LUMA, 0.9, SPN_DRAGBEGIN | SPN_CHANGED);
  EXPECT_EQ(Shot(ShotF::BgLuma), 0.9);
  Spin(IDC_GS_LUMA, 0.9, SPN_DRAGCANCEL);
  EXPECT_EQ(Shot(ShotF::BgLuma), luma);
  Spin(IDC_GS_OVERLAY, 30, SPN_DRAGBEGIN | SPN_CHANGED | SPN_DRAGEND);
  EXPECT_DOUBLE_EQ(scene.greenScreenOverlayAlpha, 0.3);
  EXPECT_EQ(Steps(), 0);
  EXPECT_EQ(scene.holding, 0);
  // The toggles are run-time flags, cleared with the dialog.
  Click(IDC_GS_MASK);
  Click(IDC_GS_EYEDROPPER);
  EXPECT_EQ(TheGreenScreenState().showMask, 1);
  EXPECT_EQ(TheGreenScreenState().eyedropper, 1);
  EXPECT_EQ(Steps(), 0);
  SendMessage(dialog, WM_CLOSE, 0, 0);
  EXPECT_EQ(TheGreenScreenState().showMask, 0);
  EXPECT_EQ(TheGreenScreenState().eyedropper, 0);
}

// The eyedropper takes one click on the image, in one step, then goes off.
TEST_F(GreenScreenDialogTest, TheEyedropperSetsTheKeyFromOneClick) {
  Open();
  scene.Begin(QM_BEGIN_TAG);
  scene.SetDouble(0.5, A_SHOT, 0, ShotF::BgLuma);
  scene.Accept("test luma");
  Recording();
  EXPECT_FALSE(PickKeyColor(&scene, 0, 0, 0));  // not on
  Click(IDC_GS_EYEDROPPER);
  EXPECT_FALSE(PickKeyColor(&scene, 0, 1.5, 0));  // off the image
  EXPECT_EQ(Steps(), 0);
  ASSERT_TRUE(PickKeyColor(&scene, 0, 0.2, -0.3));
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(LastUndo(), "Set screen matte color");
  EXPECT_EQ(TheGreenScreenState().eyedropper, 0);
  // The shot without a file shows a flat grey frame: no hue, no chroma.
  EXPECT_NE(Shot(ShotF::BgLuma), 0.5);
  EXPECT_EQ(Shot(ShotF::BgHue), 0);
  EXPECT_EQ(Shot(ShotF::BgChroma), 0);
  EXPECT_FALSE(PickKeyColor(&scene, 0, 0.2, -0.3));
}

}  // namespace
