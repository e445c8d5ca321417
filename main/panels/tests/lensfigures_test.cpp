// The Lens panel's figures: chooser orders, line codes, focal lengths and the
// sensor read-outs.
#include "panels/lensfigures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "scene/lens/advlens.h"

namespace {

// Index, stored type and name are checked at the same position, so a model added to or moved in
// just one of the mappings fails here.
TEST(LensFigures, TheChooserListsTheModelsInItsOwnOrder) {
  // The names in the order the chooser adds them; it shows them sorted.
  static const char* const kAdded[] = {"Classic",
                                       "Radial+Squash",
                                       "Radial 4th-order",
                                       "Std. Radial 4th-order",
                                       "Anamorphic 6th-order",
                                       "Anamorphic, Merged 6th-order",
                                       "Std. Anamorphic 6th-order",
                                       "Std. Anamorphic, Merged 6th-order",
                                       "Fisheye, Stereographic",
                                       "Fisheye, Equidistant",
                                       "Fisheye, Equisolid",
                                       "Fisheye, Orthographic"};
  // Stored type by chooser position. The early entries are out of numeric order, position 1
  // holding type 4 and position 3 type 6; from position 6 on the type is the position plus one.
  static const int kTypes[] = {1, 4, 2, 6, 3, 5, 7, 8, 9, 10, 11, 12};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(LensTypeOfChooserIndex(i), kTypes[i]) << i;
    EXPECT_EQ(ChooserIndexOfLensType(kTypes[i]), i) << kTypes[i];
    EXPECT_STREQ(AdvLensTypeName(kTypes[i]), kAdded[i]) << i;
  }
  // A stored type the program never writes shows Classic.
  for (int odd : {-1, 0, 13, 1000}) EXPECT_EQ(ChooserIndexOfLensType(odd), 0) << odd;
  // A position outside 0 to 11 falls back to type 1. That covers -1, which a combo box reports
  // when nothing is selected.
  for (int odd : {-1, 12, 99}) EXPECT_EQ(LensTypeOfChooserIndex(odd), 1) << odd;
}

TEST(LensFigures, LensModesCheckTheirRadioAndOddModesNone) {
  // Radio ids don't simply follow the mode: modes 2 and 3 are crossed, giving 1672 and 1671. An
  // unknown mode gives 0, which is none of the four ids.
  static const struct {
    int mode, radio;
  } kCases[] = {{0, 1669}, {1, 1670}, {2, 1672}, {3, 1671}, {-1, 0}, {4, 0}};
  for (const auto& k : kCases) EXPECT_EQ(LensModeRadio(k.mode), k.radio) << k.mode;
}

TEST(LensFigures, LineCodesSwapYAndZUnderTheOtherAxisMode) {
  // The low byte is the axis and the higher bits are flags: 258 is 256 + 2 and 769 is 0x301. A
  // nonzero axis mode exchanges 2 and 3 and keeps the flags, so 258 under mode 2 is looked up as
  // 259, index 6. Codes 0 and 1 are unaffected, while 4 and 513 have no entry.
  static const struct {
    int code, axisMode, index;
  } kCases[] = {
      {0, 0, 0},   {1, 0, 1},   {2, 0, 2},   {3, 0, 3},   {257, 0, 4}, {258, 0, 5}, {259, 0, 6},
      {769, 0, 7}, {770, 0, 8}, {771, 0, 9}, {0, 1, 0},   {1, 1, 1},   {2, 1, 3},   {3, 1, 2},
      {258, 2, 6}, {259, 1, 5}, {770, 1, 9}, {771, 1, 8}, {4, 0, -1},  {513, 0, -1},
  };
  for (const auto& k : kCases) {
    EXPECT_EQ(ChooserIndexOfLineCode(k.code, k.axisMode), k.index) << k.code << " mode " << k.axisMode;
    // The exchange is its own inverse: a chosen entry stores what it shows.
    if (k.index >= 0) {
      // Entry 6 stands for 259, which mode 2 turns back into the stored 258.
      EXPECT_EQ(SwapLineAxis(LineCodeOfChooserIndex(k.index), k.axisMode), k.code) << k.code;
    }
  }
}

TEST(LensFigures, FocalLengthFollowsThePlateAndAFisheyesScale) {
  const double w = 36;
  // Angles are in radians across the full plate width: half of 36 divided by tan(fov / 2) = 0.5
  // gives 36.
  EXPECT_NEAR(FocalOfFov(w, 2 * std::atan(0.5)), 36, 1e-12);
  EXPECT_NEAR(FovOfFocal(w, 18), M_PI / 2, 1e-12);
  EXPECT_NEAR(FovOfFocal(w, FocalOfFov(w, 0.7)), 0.7, 1e-12);
  // Focal length times scale equals plate width times this factor, so both conversions are the
  // same division. For type 10, 36 * 0.5 / 12 gives a scale of 1.5. Types 1 and 8 have factor 0
  // and so yield 0 both ways.
  static const struct {
    int type;
    double k;
  } kCases[] = {{9, 0.25}, {10, 0.5}, {11, 0.25}, {12, 0.5}, {1, 0}, {8, 0}};
  for (const auto& c : kCases) {
    EXPECT_DOUBLE_EQ(FisheyeFactor(c.type), c.k) << c.type;
    EXPECT_DOUBLE_EQ(FisheyeFocalOfScale(c.type, w, 0.9), w * c.k / 0.9) << c.type;
    EXPECT_DOUBLE_EQ(FisheyeScaleOfFocal(c.type, w, 12), w * c.k / 12) << c.type;
  }
  // A zero scale or focal length gives 0, never inf.
  EXPECT_EQ(FisheyeFocalOfScale(10, w, 0), 0);
  EXPECT_EQ(FisheyeScaleOfFocal(10, w, 0), 0);
}

// The initialiser is positional and must keep the order of the struct's fields. The last value
// follows the squeeze so that the figures agree with each other.
SensorFigures Shot(double squeeze, double unitScale) {
  return SensorFigures{36, unitScale, 1.5, 1920, 1280, squeeze, 960, 640, 1.5, 36 * squeeze};
}

TEST(LensFigures, TheSensorTooltipNamesASqueezeOnlyWhenItMatters) {
  // The rows lie on both sides of the tolerance: 0.0005 off 1 still counts as none, 0.002 does
  // not. The trailing \r makes the match reach the end of the line.
  static const struct {
    double squeeze;
    const char* line;
  } kCases[] = {{1.0, "Anamorphic squeeze: none\r"},
                {1.0005, "Anamorphic squeeze: none\r"},
                {0.9995, "Anamorphic squeeze: none\r"},
                {1.002, "Anamorphic squeeze: 1.002\r"},
                {2.0, "Anamorphic squeeze: 2.000\r"}};
  for (const auto& k : kCases) {
    Str text;
    SensorTooltip(Shot(k.squeeze, 1), &text);
    EXPECT_NE(std::string(text).find(k.line), std::string::npos) << k.squeeze << ": " << text.Text();
  }
  Str text;
  SensorTooltip(Shot(1, 1), &text);
  // The height is derived as 36 / 1.5 = 24, and the pixel aspect as 1.5 / (1920 / 1280) = 1.
  EXPECT_STREQ(text,
               "Sensor size: 36.000 x 24.000 mm, aspect 1.5\r"
               "Raw image: 1920 x 1280, pixel aspect 1\r"
               "Anamorphic squeeze: none\r"
               "Preprocessed image: 960 x 640, pixel aspect 1\r"
               "Effective size: 36.000 x 24.000 mm, aspect 1.5\r"
               "Click this button to open the 'Shot/Edit Shot' settings.");
}

TEST(LensFigures, SensorSizesAreInInchesAboveAScaleOfTen) {
  // The size is divided by the unit scale, and the scale also picks the unit: 36 / 10 = 3.6 stays
  // in mm, 36 / 25.4 = 1.417 is labelled in.
  static const struct {
    double unitScale;
    const char* caption;
  } kCases[] = {{1, "36.000 x 24.000 mm"}, {10, "3.600 x 2.400 mm"}, {25.4, "1.417 x 0.945 in"}};
  for (const auto& k : kCases) {
    Str caption;
    SensorCaption(Shot(1, k.unitScale), &caption);
    EXPECT_STREQ(caption, k.caption) << k.unitScale;
  }
  // An empty shot reads as zeros, not inf or nan.
  Str empty;
  SensorTooltip(SensorFigures{}, &empty);
  // A bad division would be printed as one of these words, so searching the whole text catches it
  // in whichever figure it occurs.
  EXPECT_EQ(std::string(empty).find("inf"), std::string::npos) << empty.Text();
  EXPECT_EQ(std::string(empty).find("nan"), std::string::npos) << empty.Text();
}

}  // namespace
