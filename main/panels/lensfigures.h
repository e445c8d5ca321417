// The Lens panel's figures, apart from its window: the lens model chooser's
// order, the alignment line orientation codes, the focal length and field of
// view of a back plate, and the sensor read-outs of a shot.
#pragma once

#include "core/base/str.h"

// The lens model of a chooser entry (the chooser lists the models in display
// order); 1 (Classic) for an index outside 0..11.
int LensTypeOfChooserIndex(int index);
// The chooser entry of a lens model; 0 (Classic) for a model outside 2..12.
int ChooserIndexOfLensType(int type);
// The radio button (1669 known, 1670 fixed, 1672 zooming, 1671 fixed with an
// estimate) of a lens mode 0..3; 0, no button, for any other mode.
int LensModeRadio(int mode);

// The orientation chooser's ten entries: axis in bits 0-1, 0x100 on the
// axis, 0x200 with a known length.
int LineCodeOfChooserIndex(int index);  // 0 outside 0..9
// The entry showing a code (-1 when none does); under the other up-axis
// convention (axisMode != 0) the stored Y and Z axes trade places.
int ChooserIndexOfLineCode(int code, int axisMode);
int SwapLineAxis(int code, int axisMode);

// Fisheye models 9..12: the focal length stands for the "Scale" parameter,
// FL = W * k / Scale with k 0.25 (stereographic, equisolid) or 0.5
// (equidistant, orthographic); 0 for the other models.
double FisheyeFactor(int type);
// Focal length (mm) from the field of view (radians) and the effective back
// plate width W (mm), and back; a fisheye's through its scale.
double FocalOfFov(double backPlate, double fov);
double FovOfFocal(double backPlate, double focal);
double FisheyeFocalOfScale(int type, double backPlate, double scale);
double FisheyeScaleOfFocal(int type, double backPlate, double focal);

// What the sensor button and its tooltip say about a shot.
struct SensorFigures {
  double rawPlateWidth;   // raw back-plate width, millimetres
  double unitScale;       // 1 for millimetres, 25.4 for inches
  double aspectRef;       // aspect of the raw image
  int rawWidth, rawHeight;
  double squeeze;
  int width, height;      // preprocessed image
  double aspect;          // preprocessed image aspect
  double plateWidth;      // effective back-plate width, millimetres
};
// "w x h mm" (or "in" for a unit scale above 10).
void SensorCaption(const SensorFigures& f, Str* out);
void SensorTooltip(const SensorFigures& f, Str* out);
