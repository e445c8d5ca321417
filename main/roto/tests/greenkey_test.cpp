// The screen key: which pixels are screen at the default and at exact
// thresholds, the swatch of the settings, the settings from one colour and
// found from a frame.
#include "roto/greenkey.h"

#include <gtest/gtest.h>

#include "camview/camcreate.h"
#include "camview/camhooks.h"
#include "roto/tests/keytest.h"
#include "scene/types/fields.h"

namespace {

class GreenKeyTest : public KeyTest {
 protected:
  void SetUp() override {
    KeyTest::SetUp();
    scene.ResetShotGreenScreen(0);
  }
  void ExpectSettings(double hue, double luma, double chroma, double within) {
    EXPECT_NEAR(scene.GetDouble(A_SHOT, 0, ShotF::BgHue), hue, within);
    EXPECT_NEAR(scene.GetDouble(A_SHOT, 0, ShotF::BgLuma), luma, within);
    EXPECT_NEAR(scene.GetDouble(A_SHOT, 0, ShotF::BgChroma), chroma, within);
  }
};

TEST_F(GreenKeyTest, DefaultsKeySaturatedGreenOnly) {
  GreenScreenKey key;
  SetupGreenScreenKey(&key, &scene, 0, 256);
  const struct {
    float r, g, b;
    bool screen;
  } cases[] = {
      {0, 255, 0, true},     {0, 200, 0, true},    {0, 190, 0, false},  // luma 0.39 and 0.37
      {128, 128, 128, false}, {0, 0, 255, false},  {255, 0, 0, false},
      {60, 200, 60, true},   {20, 200, 120, false},  // off the hue
  };
  for (const auto& c : cases) EXPECT_EQ(key.IsScreen(c.r, c.g, c.b), c.screen) << c.r << "," << c.g << "," << c.b;
  // The swatch of the defaults: green clamped from 260.
  EXPECT_EQ(key.SwatchColor(), 91u | 255u << 8 | 91u << 16);
  // 16-bit values on their own scale key the same.
  SetupGreenScreenKey(&key, &scene, 0, 65536);
  EXPECT_TRUE(key.IsScreen(0, 200 * 256, 0));
  EXPECT_FALSE(key.IsScreen(0, 190 * 256, 0));
}

// (0, 200, 0) has luma exactly 0.390625: a minimum luma equal to it keys
// the pixel, one just above does not.
TEST_F(GreenKeyTest, AValueOnAThresholdIsScreen) {
  const struct {
    double luma;
    bool screen;
  } cases[] = {{0.390625, true}, {0.3906251, false}, {0.3906249, true}};
  for (const auto& c : cases) {
    scene.SetDouble(c.luma, A_SHOT, 0, ShotF::BgLuma);
    GreenScreenKey key;
    SetupGreenScreenKey(&key, &scene, 0, 256);
    EXPECT_EQ(key.IsScreen(0, 200, 0), c.screen) << c.luma;
  }
}

TEST_F(GreenKeyTest, NonFiniteSettingsKeyAsTheDefaults) {
  GreenScreenKey plain, odd;
  SetupGreenScreenKey(&plain, &scene, 0, 256);
  for (int f : {ShotF::BgLuma, ShotF::BgChroma, ShotF::BgHue, ShotF::BgHueTolerance})
    scene.SetDouble(std::nan(""), A_SHOT, 0, f);
  SetupGreenScreenKey(&odd, &scene, 0, 256);
  EXPECT_EQ(odd.lumaMin, plain.lumaMin);
  EXPECT_EQ(odd.acrossMax, plain.acrossMax);
  EXPECT_EQ(odd.SwatchColor(), plain.SwatchColor());
  GreenScreenKey none;
  SetupGreenScreenKey(&none, &scene, 99, 256);  // no such shot
  EXPECT_EQ(none.SwatchColor(), plain.SwatchColor());
}

TEST_F(GreenKeyTest, SettingsFromOneColourGiveItBackAsTheSwatch) {
  const struct {
    uint32_t colour;
    double hue, luma, chroma;
  } cases[] = {
      {0x00FF00, -135, 0, 0.8856},        // Y 0.5: 2Y - 1 = 0 is not negative; m 0.9428
      {0x006400, -135, 0.0980, 0.1848},   // darker than half: Y / 2, m / 2
      {0x808080, 0, 0.0039, 0},           // grey: no hue
  };
  for (const auto& c : cases) {
    SetKeyFromColor(&scene, 0, c.colour);
    SCOPED_TRACE(c.colour);
    ExpectSettings(c.hue, c.luma, c.chroma, 1e-4);
  }
  // A bright saturated colour comes back as the swatch.
  SetKeyFromColor(&scene, 0, 0x40E040);
  GreenScreenKey key;
  SetupGreenScreenKey(&key, &scene, 0, 256);
  EXPECT_NEAR(key.swatchRed, 0x40, 1);
  EXPECT_NEAR(key.swatchGreen, 0xE0, 1);
  EXPECT_NEAR(key.swatchBlue, 0x40, 1);
  SetKeyFromColor(&scene, 7, 0x00FF00);  // no such shot: nothing
}

TEST_F(GreenKeyTest, CameraViewPickSetsTheKeyFromTheColourAndUndoes) {
  // Bright and saturated: the key's swatch gives the colour back.
  const uint8_t green[3] = {0x40, 0xE0, 0x40};
  UseFrame(Picture(64, 64, green, {}));
  CamViewHooks hooks;
  hooks.setKeyFromColor = SetKeyFromColor;
  InstallCamViewHooks(hooks);
  MakeView(64, 64, 64, 64);
  scene.activeShot = 0;
  const double hue = scene.GetDouble(A_SHOT, 0, ShotF::BgHue), luma = scene.GetDouble(A_SHOT, 0, ShotF::BgLuma);
  scene.mondoDepth--;  // the pick's hold records a step
  scene.camDrag.mattePickPending = 1;
  ASSERT_TRUE(CamScreenMattePick(view.get(), POINT{32, 32}));
  EXPECT_EQ(scene.camDrag.mattePickPending, 0);
  GreenScreenKey key;
  SetupGreenScreenKey(&key, &scene, 0, 256);
  EXPECT_NEAR(key.swatchRed, green[0], 1);
  EXPECT_NEAR(key.swatchGreen, green[1], 1);
  EXPECT_NEAR(key.swatchBlue, green[2], 1);
  scene.Undo(0);
  EXPECT_EQ(scene.GetDouble(A_SHOT, 0, ShotF::BgHue), hue);
  EXPECT_EQ(scene.GetDouble(A_SHOT, 0, ShotF::BgLuma), luma);
  scene.mondoDepth++;
  InstallCamViewHooks(CamViewHooks{});
}

TEST_F(GreenKeyTest, AutoKeyFindsTheScreenOfAFrame) {
  const uint8_t green[3] = {40, 180, 60}, grey[3] = {90, 90, 90}, red[3] = {200, 40, 40};
  const struct {
    const char* what;
    const uint8_t* bg;
    std::vector<KeyPatch> patches;
    int w, h;
    double hue, luma, chroma;
  } cases[] = {
      {"flat screen", green, {}, 96, 64, -144, 0.2255, 0.2431},
      // An actor over a quarter: the screen's cells decide.
      {"screen and actor", green, {{0, 0, 48, 32, 200, 150, 120}}, 96, 64, -144, 0.2255, 0.2431},
      // No coloured cell: hue 0, and luma and chroma from the cells within
      // 15 degrees of it, grey ones too.
      {"grey", grey, {}, 96, 64, 0, 0.17647, 0},
      // 100 wide: cells of 3 pixels, columns 34 to 47 empty, which join in
      // with zero colour.
      {"grey, empty cells", grey, {}, 100, 64, 0, 0.12500, 0},
      // Red cells skip the histogram, and lie 18 degrees off hue 0.
      {"red", red, {}, 96, 64, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UseFrame(Picture(c.w, c.h, c.bg, c.patches));
    scene.ResetShotGreenScreen(0);
    GreenScreenKey key;
    SetupGreenScreenKey(&key, &scene, 0, 256);
    AutoSetKeyColor(key, 0);
    ExpectSettings(c.hue, c.luma, c.chroma, 5e-4);
    // Tolerance, radius and coverage stay.
    EXPECT_EQ(scene.GetDouble(A_SHOT, 0, ShotF::BgHueTolerance), 10);
    EXPECT_EQ(scene.GetDouble(A_SHOT, 0, ShotF::BgCoverage), 75);
  }
}

}  // namespace
