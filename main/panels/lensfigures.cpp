/*
 * Translates between chooser rows and lens type or line codes, converts between focal length,
 * field of view and fisheye scale, and formats sensor sizes as text. The functions keep no state
 * and write nothing but the string they are given. Divisors that may be zero go through Ratio,
 * which then answers 0.
 */
#include "panels/lensfigures.h"

#include <cmath>

namespace {

const int kTypeOfIndex[] = {1, 4, 2, 6, 3, 5, 7, 8, 9, 10, 11, 12};
const int kLineCodes[] = {0, 1, 2, 3, 257, 258, 259, 769, 770, 771};

const char* Unit(double unitScale) { return unitScale > 10 ? "in" : "mm"; }

// A ratio that a zero (an empty shot) does not turn into inf or nan.
double Ratio(double a, double b) { return b != 0 ? a / b : 0; }

}  // namespace

int LensTypeOfChooserIndex(int index) { return index >= 0 && index < 12 ? kTypeOfIndex[index] : 1; }

int ChooserIndexOfLensType(int type) {
  // The search starts at 1 because row 0 is also the answer for an unknown type.
  for (int i = 1; i < 12; ++i) {
    if (kTypeOfIndex[i] == type) return i;
  }
  return 0;
}

int LensModeRadio(int mode) {
  static const int kRadios[] = {1669, 1670, 1672, 1671};
  return mode >= 0 && mode < 4 ? kRadios[mode] : 0;
}

int LineCodeOfChooserIndex(int index) { return index >= 0 && index < 10 ? kLineCodes[index] : 0; }

// The low two bits hold the axis and the rest passes through unchanged. With axisMode set, 258
// (256 + 2) becomes 259 and 259 becomes 258, so a second call undoes the first.
int SwapLineAxis(int code, int axisMode) {
  const int axis = code & 3;
  if (!axisMode || axis < 2) return code;
  return (code & ~3) | (axis == 2 ? 3 : 2);
}

int ChooserIndexOfLineCode(int code, int axisMode) {
  const int shown = SwapLineAxis(code, axisMode);
  for (int i = 0; i < 10; ++i) {
    if (kLineCodes[i] == shown) return i;
  }
  return -1;
}

double FisheyeFactor(int type) {
  switch (type) {
    case 9:
    case 11:
      return 0.25;
    case 10:
    case 12:
      return 0.5;
    default:
      return 0;
  }
}

// The angle is in radians: a plate of 36 and a view of pi/2 give 18 / tan(pi/4) = 18.
double FocalOfFov(double backPlate, double fov) { return Ratio(backPlate / 2, std::tan(fov / 2)); }

double FovOfFocal(double backPlate, double focal) { return 2 * std::atan(Ratio(backPlate / 2, focal)); }

double FisheyeFocalOfScale(int type, double backPlate, double scale) {
  return Ratio(backPlate * FisheyeFactor(type), scale);
}

// The same formula serves both directions. For type 9 and a plate of 36, focal 18 gives 9 / 18 =
// 0.5, and scale 0.5 gives 18 back; types without a factor give 0.
double FisheyeScaleOfFocal(int type, double backPlate, double focal) {
  return Ratio(backPlate * FisheyeFactor(type), focal);
}

void SensorCaption(const SensorFigures& f, Str* out) {
  const double w = Ratio(f.rawPlateWidth, f.unitScale);
  out->Printf("%.3lf x %.3lf %s", w, Ratio(w, f.aspectRef), Unit(f.unitScale));
}

void SensorTooltip(const SensorFigures& f, Str* out) {
  const char* unit = Unit(f.unitScale);
  const double w = Ratio(f.rawPlateWidth, f.unitScale);
  out->Printf("Sensor size: %.3lf x %.3lf %s, aspect %.3lg\r", w, Ratio(w, f.aspectRef), unit, f.aspectRef);
  out->AppendPrintf("Raw image: %d x %d, pixel aspect %.3lg\r", f.rawWidth, f.rawHeight,
                    Ratio(f.aspectRef * f.rawHeight, f.rawWidth));
  if (std::fabs(f.squeeze - 1) > 0.001) {
    out->AppendPrintf("Anamorphic squeeze: %.3lf\r", f.squeeze);
  } else {
    out->Append("Anamorphic squeeze: none\r");
  }
  out->AppendPrintf("Preprocessed image: %d x %d, pixel aspect %.3lg\r", f.width, f.height,
                    Ratio(f.aspect * f.height, f.width));
  const double e = Ratio(f.plateWidth, f.unitScale);
  out->AppendPrintf("Effective size: %.3lf x %.3lf %s, aspect %.3lg\r", e, Ratio(e, f.aspect), unit, f.aspect);
  out->Append("Click this button to open the 'Shot/Edit Shot' settings.");
}
