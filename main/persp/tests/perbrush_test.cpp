// The shared brush: parameter drags keep their limits and speeds and a
// cancel restores exactly; the toolbar texts follow the settings only
// while a shown bar holds the radius button; the weight profiles.
#include "persp/perbrush.h"

#include <gtest/gtest.h>

#include <cmath>

#include "persp/tests/viewfixture.h"
#include "platform/keys.h"
#include "scene/viewstate.h"
#include "ui/oglmovable.h"

namespace {

// Fixture for drags of one brush setting at a time. The settings are a global, so each test starts
// from the fixed values of ResetSettings and hands back the ones it found.
class BrushParamTest : public PerspViewTest {
 protected:
  void SetUp() override {
    const double loc[12] = {1, 0, 0, 0, 0, 1, 0, -1, 0, 0, -10, 0};
    MakeView(loc, 1.0, 640, 480);
    // Copied before ResetSettings overwrites the global; the other way round TearDown would put
    // back the test's values.
    saved = TheToolSettings;
    ResetSettings();
  }
  static void ResetSettings() {
    TheToolSettings.fuzRad = 40;
    TheToolSettings.fuzStr = 100;
    TheToolSettings.fuzFlow = 1;
    TheToolSettings.softenRange = 10;
    TheToolSettings.relaxKernel = 1;
  }
  void TearDown() override {
    SetHardwareModifierFlags(0);
    TheToolSettings = saved;
    PerspViewTest::TearDown();
  }
  // Press at (300, 300), drag by (dx, dy) with the modifiers held, release.
  void DragButton(int which, int dx, int dy, uint32_t mods) {
    // A new mode for each drag, so nothing held from an earlier press reaches this one. The
    // modifiers go on only after the press: the drag itself has to read them. They come off again
    // before the release.
    JeoPaintParamPMode m(which);
    ASSERT_EQ(m.ButtonDown(view.get(), 300, 300, 0), 1);
    SetHardwareModifierFlags(mods);
    EXPECT_EQ(m.Drag(view.get(), 300 + dx, 300 + dy, 0), 2);
    SetHardwareModifierFlags(0);
    EXPECT_EQ(m.ButtonUp(view.get(), 300 + dx, 300 + dy, 0), 1);
    // The release must take away any outline the press put into the view.
    EXPECT_TRUE(view->lassoPoints.empty());
  }
  ToolSettings saved;
};

TEST_F(BrushParamTest, DragsKeepTheirLimitsAndSpeeds) {
  const struct {
    int which, dx, dy;
    uint32_t mods;
    // A pointer to member lets one table cover all the double settings; the kernel is compared as
    // a whole number in its own test.
    double ToolSettings::*member;
    double expected;
  } kCases[] = {
      {kCmdBrushRadius, -5000, 0, 0, &ToolSettings::fuzRad, 1},
      {kCmdBrushRadius, 9000, 0, 0, &ToolSettings::fuzRad, 1000},
      {kCmdBrushRadius, 40, 0, 0, &ToolSettings::fuzRad, 45},             // f = 20
      {kCmdBrushRadius, 0, -40, 0, &ToolSettings::fuzRad, 45},            // up counts as right
      {kCmdBrushRadius, 40, 0, kModShift, &ToolSettings::fuzRad, 65},     // five times
      {kCmdBrushRadius, 40, 0, kModControl, &ToolSettings::fuzRad, 40.5}, // a tenth
      {kCmdBrushStrength, 1000, 0, 0, &ToolSettings::fuzStr, 100},
      {kCmdBrushStrength, -1000, 0, 0, &ToolSettings::fuzStr, 0},
      {kCmdBrushFlow, 100, 0, 0, &ToolSettings::fuzFlow, 1.25},
      {kCmdBrushFlow, 10000, 0, 0, &ToolSettings::fuzFlow, 2},
      {kCmdBrushRange, 200, 0, 0, &ToolSettings::softenRange, 10 * std::exp(0.5)},
      {kCmdBrushRange, 200000, 0, 0, &ToolSettings::softenRange, 1e8},
      {kCmdBrushRange, -200000, 0, 0, &ToolSettings::softenRange, 1e-8},
  };
  for (const auto& c : kCases) {
    // Without this the cases would add up: after the 9000 pixel drag the radius stands at 1000,
    // and the next case would stay there instead of reaching 45.
    ResetSettings();
    DragButton(c.which, c.dx, c.dy, c.mods);
    // The tolerance is relative above 1 and absolute below: 0.1 for the limit 1e8, but 1e-9 for
    // the limit 1e-8.
    EXPECT_NEAR(TheToolSettings.*c.member, c.expected, 1e-9 * std::max(1.0, c.expected))
        << c.which << " " << c.dx << " " << c.dy << " " << c.mods;
  }
}

TEST_F(BrushParamTest, TheKernelKeepsWholeNumbersWithinItsLimits) {
  // Two pixels count as one step, so 552 pixels give f = 276. The 7.9 is cut to 7, not rounded to
  // 8; 1000 pixels left would give 1 - 12.5, held at 1.
  const struct {
    int dx, expected;
  } kCases[] = {{2 * 276, 7}, {-1000, 1}, {100000, 50}};  // 1 + 0.025 * 276 = 7.9
  for (const auto& c : kCases) {
    TheToolSettings.relaxKernel = 1;
    DragButton(kCmdBrushKernel, c.dx, 0, 0);
    EXPECT_EQ(TheToolSettings.relaxKernel, c.expected) << c.dx;
  }
}

TEST_F(BrushParamTest, CancelPutsBackTheValueOfThePressExactly) {
  TheToolSettings.softenRange = 0.1;  // not exact in binary: a round trip through exp would drift
  for (int which : {kCmdBrushRadius, kCmdBrushStrength, kCmdBrushFlow, kCmdBrushRange, kCmdBrushKernel}) {
    // Taken anew for each button. All five settings are compared afterwards, without tolerance, so
    // a drag must not disturb its neighbours either.
    const ToolSettings before = TheToolSettings;
    JeoPaintParamPMode m(which);
    m.ButtonDown(view.get(), 100, 100, 0);
    m.Drag(view.get(), 173, 91, 0);
    m.Cancel(view.get());
    EXPECT_EQ(TheToolSettings.fuzRad, before.fuzRad) << which;
    EXPECT_EQ(TheToolSettings.fuzStr, before.fuzStr) << which;
    EXPECT_EQ(TheToolSettings.fuzFlow, before.fuzFlow) << which;
    EXPECT_EQ(TheToolSettings.softenRange, before.softenRange) << which;
    EXPECT_EQ(TheToolSettings.relaxKernel, before.relaxKernel) << which;
  }
  EXPECT_TRUE(view->lassoPoints.empty());
}

TEST_F(BrushParamTest, TheRadiusButtonShowsTheBrushAtTheViewCentre) {
  JeoPaintParamPMode m(kCmdBrushRadius);
  m.ButtonDown(view.get(), 10, 10, 0);
  // The outline is a flat list of x, y pairs: 72 numbers are 36 points, the first straight right
  // of the centre. The press at (10, 10) is far from (320, 240), so a circle around the cursor
  // would fail. The assert guards the indexing below.
  ASSERT_EQ(m.outline.size(), 72u);
  EXPECT_NEAR(m.outline[0], 320 + 40, 1e-9);
  EXPECT_NEAR(m.outline[1], 240, 1e-9);
  EXPECT_EQ(view->lassoPoints.size(), 72u);
  m.Drag(view.get(), 50, 10, 0);  // f = 20: radius 45
  EXPECT_NEAR(m.outline[0], 320 + 45, 1e-9);
  m.Cancel(view.get());
  EXPECT_TRUE(view->lassoPoints.empty());
}

// Adds a toolbar holding the nine brush buttons to the view. Each button starts with the text
// "old", so a test can tell an updated text from an untouched one.
class BrushTextsTest : public BrushParamTest {
 protected:
  void SetUp() override {
    BrushParamTest::SetUp();
    bars = std::make_unique<OGLMovableBars>();
    brush = bars->NewBar("Brush", nullptr, nullptr, 32, "Per");
    for (int id : {kCmdBrushRadius, kCmdBrushStrength, kCmdBrushFlow, kCmdBrushRange, kCmdBrushKernel,
                   kCmdBrushUpdating, kCmdBrushThru, kCmdBrushSoftly, kCmdBrushLockEdge})
      OGLMovableBar::AddButton(brush, id, "0", "old", "", "");
    view->toolbars = bars.get();
  }
  // The view only borrows the bars, which the fixture owns, so the pointer is cleared before the
  // base class takes the view down.
  void TearDown() override {
    view->toolbars = nullptr;
    BrushParamTest::TearDown();
  }
  // A missing button gives an empty text, which matches neither "old" nor an expected label, so
  // the comparison fails instead of crashing.
  const char* Text(int id) {
    for (int k = 0; k < brush->buttons.Count(); ++k)
      if (brush->buttons[k]->id == id) return brush->buttons[k]->name.Text();
    return "";
  }
  std::unique_ptr<OGLMovableBars> bars;
  OGLMovableBar* brush = nullptr;
};

TEST_F(BrushTextsTest, ButtonsShowTheSettings) {
  // The values show the rounding: 40.4 becomes 40 and 55.5 becomes 56, while the flow is padded to
  // three decimals. The switches alternate between 1 and 0, so both kinds of wording occur.
  TheToolSettings.fuzRad = 40.4;
  TheToolSettings.fuzStr = 55.5;
  TheToolSettings.fuzFlow = 1.25;
  TheToolSettings.softenRange = 0.001;
  TheToolSettings.relaxKernel = 7;
  TheToolSettings.airbrushUpdating = 1;
  TheToolSettings.airbrushThru = 0;
  TheToolSettings.smudgeSoftly = 1;
  TheToolSettings.lockRelaxBoundary = 0;
  UpdateBrushToolbarTexts(view.get());
  EXPECT_STREQ(Text(kCmdBrushRadius), "Brush: 40 px");
  EXPECT_STREQ(Text(kCmdBrushStrength), "Strength: 56%");
  EXPECT_STREQ(Text(kCmdBrushFlow), "Flow: 1.250");
  EXPECT_STREQ(Text(kCmdBrushRange), "Range:  0.001");
  EXPECT_STREQ(Text(kCmdBrushKernel), "Kernel: 7");
  EXPECT_STREQ(Text(kCmdBrushUpdating), "Updating: On");
  EXPECT_STREQ(Text(kCmdBrushThru), "Brush: Surface");
  EXPECT_STREQ(Text(kCmdBrushSoftly), "Softly: Yes");
  EXPECT_STREQ(Text(kCmdBrushLockEdge), "Lock Edge: No");
}

TEST_F(BrushTextsTest, AHiddenBrushBarChangesNoText) {
  // Hiding the bar leaves its radius button in place, so it is the bar's visibility that must stop
  // the update, for the other bar's strength button too.
  brush->visible = 0;
  // A shown bar without the radius button does not count either.
  OGLMovableBar* other = bars->NewBar("Other", nullptr, nullptr, 32, "Per");
  OGLMovableBar::AddButton(other, kCmdBrushStrength, "0", "old", "", "");
  UpdateBrushToolbarTexts(view.get());
  EXPECT_STREQ(Text(kCmdBrushRadius), "old");
  EXPECT_STREQ(other->buttons[0]->name.Text(), "old");
}

TEST(BrushProfiles, PaintAirbrushFalloffAndBlur) {
  // Paint: S/100 at the centre, 0.75 S/100 at half the radius, 0 at the rim.
  EXPECT_DOUBLE_EQ(PaintProfile(0, 40, 100), 1.0);
  // At half the radius the profile is 1 - 0.5 * 0.5 = 0.75, and strength 60 scales it to 0.45.
  EXPECT_DOUBLE_EQ(PaintProfile(20, 40, 60), 0.75 * 0.6);
  EXPECT_DOUBLE_EQ(PaintProfile(40, 40, 100), 0.0);
  // Beyond the rim the same parabola would be negative, about -4.06 at distance 90, so the result
  // has to be held at 0.
  EXPECT_DOUBLE_EQ(PaintProfile(90, 40, 100), 0.0);
  // Airbrush: about 0.1 a second at flow 1, 1.0 at flow 2, 0.01 at flow 0.
  const struct {
    double flow, perSecond;
  } kFlows[] = {{1, 0.1}, {2, 1.0}, {0, 0.01}};
  // One second at full strength: each unit of flow multiplies the amount by ten, as 10^(flow - 2).
  for (const auto& c : kFlows) EXPECT_NEAR(AirbrushAmount(1.0, 100, c.flow), c.perSecond, 1e-12) << c.flow;
  EXPECT_DOUBLE_EQ(AirbrushFalloff(0, 10), 1.0);
  EXPECT_NEAR(AirbrushFalloff(10, 10), 0.0, 1e-15);
  // Falloff: raised cosine, scaled by strength.
  EXPECT_DOUBLE_EQ(BrushFalloff(0, 30, 80), 0.8);
  // Half way out the cosine term is cos(pi / 2), which is not exactly 0 in floating point, hence
  // the tolerance: (1 + 0) / 2 = 0.5.
  EXPECT_NEAR(BrushFalloff(15, 30, 100), 0.5, 1e-15);
  EXPECT_NEAR(BrushFalloff(30, 30, 100), 0.0, 1e-15);
  // Here the first argument runs the other way from a distance: 1 gives the full strength and 0
  // gives nothing.
  EXPECT_DOUBLE_EQ(BrushFalloffSoftly(1, 100), 1.0);
  EXPECT_NEAR(BrushFalloffSoftly(0, 100), 0.0, 1e-15);
  // Blur: 99 % after 10^(2 - flow) seconds.
  EXPECT_NEAR(WeightBlurBlend(10, 1), 0.99, 1e-12);
  EXPECT_NEAR(WeightBlurBlend(1, 2), 0.99, 1e-12);
  EXPECT_NEAR(WeightBlurBlend(100, 0), 0.99, 1e-12);
  EXPECT_DOUBLE_EQ(WeightBlurBlend(0, 1), 0.0);
}

TEST(BrushClock, TheSeamDrivesTheClock) {
  // Static, so that the lambda can read it without a capture and still convert to a plain function
  // pointer.
  static double now = 12.5;
  SetBrushClockForTest([] { return now; });
  EXPECT_EQ(BrushClockSeconds(), 12.5);
  now = 13;
  EXPECT_EQ(BrushClockSeconds(), 13.0);
  // Null brings back the real clock; otherwise later tests in this process would read the frozen
  // 13.
  SetBrushClockForTest(nullptr);
  const double a = BrushClockSeconds(), b = BrushClockSeconds();
  // Two quick readings may be equal, so only a step backwards fails.
  EXPECT_LE(a, b);
}

}  // namespace
