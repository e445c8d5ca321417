// The Gamma, Expose and RotoMask drag modes of the camera view toolbar.
#include <gtest/gtest.h>

#include <memory>

#include "camview/cammode.h"
#include "camview/camview.h"
#include "camview/tests/camtest.h"
#include "platform/keys.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/qili.h"

namespace {

class CamModes : public CamTest {
protected:
  static void SetUpTestSuite() {
    CamTest::SetUpTestSuite();
    // No display here: cursor wrapping ("Enable cursor wrap") stays off.
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(0, 20);
    TheWFPStore->Accept("Camera mode test preference");
  }
  void SetUp() override {
    CamTest::SetUp();
    MakeView(1920, 1080, 960, 540);
  }
  void TearDown() override {
    SetHardwareModifierFlags(0);
    CamTest::TearDown();
  }
};

// Right or up raises the value by 0.002 a pixel; Shift 5x, Control 0.1x
// (Shift wins); the range holds.
TEST_F(CamModes, DragChangesTheValueWithinItsRange) {
  struct Case {
    int mode;  // 0 gamma, 1 exposure, 2 roto opacity
    double start;
    int dx, dy;
    uint32_t mods;
    double want;
  } cases[] = {
      {0, 1.0, 100, 0, 0, 1.2},          {0, 1.0, 100, 0, kModShift, 2.0},
      {0, 1.0, 100, 0, kModControl, 1.02}, {0, 1.0, 0, -100, 0, 1.2},
      {0, 1.0, 100, 0, kModShift | kModControl, 2.0},
      {0, 1.0, -10000, 0, 0, 0.01},      {0, 9.0, 0, -10000, 0, 10},
      {1, 0.0, -300, 0, 0, -0.6},        {1, 0.0, 50000, 0, 0, 10},
      {1, 0.0, -50000, 0, 0, -10},       {2, 0.5, 100, 100, 0, 0.5},
      {2, 0.5, 1000, 0, 0, 1},           {2, 0.5, -1000, 0, kModShift, 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CamMode> mode;
    if (c.mode == 0) mode = std::make_unique<CamGammaCMode>(view.get());
    if (c.mode == 1) mode = std::make_unique<CamExposeCMode>(view.get());
    if (c.mode == 2) mode = std::make_unique<CamRotoAlphaCMode>(view.get());
    double* value = c.mode == 0 ? &view->gamma : c.mode == 1 ? &view->exposure : &view->rotoAlpha;
    *value = c.start;
    SetHardwareModifierFlags(c.mods);
    ASSERT_EQ(mode->Press(40, 30, 0), 1);
    EXPECT_EQ(mode->HidesPointer(), 0);
    EXPECT_EQ(mode->Move(40 + c.dx, 30 + c.dy, 0), 2);
    EXPECT_NEAR(*value, c.want, 1e-12) << mode->GetName() << " " << c.dx << "," << c.dy;
    EXPECT_EQ(mode->Release(40 + c.dx, 30 + c.dy, 0), 1);
    EXPECT_NEAR(*value, c.want, 1e-12);
  }
}

TEST_F(CamModes, CancelRestoresTheValueFromBeforeTheDrag) {
  CamGammaCMode mode(view.get());
  view->gamma = 1.7;
  mode.Press(0, 0, 0);
  mode.Move(60, 0, 0);
  mode.Move(250, 0, 0);
  EXPECT_NEAR(view->gamma, 2.2, 1e-12);
  mode.Cancel();
  EXPECT_EQ(view->gamma, 1.7);
}

// A click on RotoMask shows the overlay at its opacity; a right click on a
// button outside a drag resets its value.
TEST_F(CamModes, RotoClickShowsAndResetHides) {
  CamRotoAlphaCMode mode(view.get());
  view->rotoMode = 0;
  view->rotoAlpha = 0.35;
  mode.Press(5, 5, 0);
  mode.Release(5, 5, 0);
  EXPECT_EQ(view->rotoMode, 1);
  EXPECT_EQ(view->rotoAlpha, 0.35);
  view->gamma = 3;
  view->exposure = -4;
  EXPECT_TRUE(ResetDisplayValue(view.get(), IDM_CAM_VIEWROTO));
  EXPECT_TRUE(ResetDisplayValue(view.get(), IDM_CAM_GAMMA));
  EXPECT_TRUE(ResetDisplayValue(view.get(), IDM_CAM_EXPOSE));
  EXPECT_FALSE(ResetDisplayValue(view.get(), 40000));
  EXPECT_EQ(view->rotoMode, 0);
  EXPECT_EQ(view->gamma, 1.0);
  EXPECT_EQ(view->exposure, 0.0);
  EXPECT_EQ(view->rotoAlpha, 0.35);
}

}  // namespace
