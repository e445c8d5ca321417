// Cube LUT files written from a shot's colour settings, for other
// applications or to read back as a colour map.
//
// WritePrepCube samples the whole colour chain (levels, exposure, hue,
// saturation and the curves) at one frame; WriteZazideCurveCube samples
// the curves alone over their input range. Both write a temporary file
// beside the target, check every write and the close, and rename it over
// the target only when whole: false leaves the target as it was. Sizes
// below 2 have no grid and give false.
#pragma once

#include <cstdint>

#include "prep/zazide.h"

class FetchSpec;
class QilI;

// The colour chain of one frame, prepared once per file.
struct PrepCubeParams {
  double low = 0, mid = 0.5, high = 1;
  double saturation = 1, hue = 0, exposure = 0;  // hue in radians
  int32_t curveMask = 0;
  double range[4] = {0, 0, 1, 1};  // min input, min output, max input, max output
  ZazideCurve curves[kZazideChannels];
  double gain = 1, scale = 1, gamma = 1, cosHue = 1, sinHue = 0;
  bool clampLevels = false, hueSat = false;

  // From the spec's colour numbers (hue in degrees) and curves.
  void Setup(const FetchSpec& spec);
  void Map(const double in[3], double out[3]) const;
  // Whether the chain mixes channels, so that only a 3-D table holds it.
  bool NeedsGrid() const;
};

bool WritePrepCubeFile(const PrepCubeParams& params, int n, const char* path);
bool WriteCurveCubeFile(const PrepCubeParams& params, int n, const char* path);

// The table size the "Color Map Resolution" preference asks for, held to
// the 8 to 256 the preferences offer: a hand-edited preference file could
// otherwise ask for a grid of billions of lines.
int ColorMapSides();

// The shot's settings at the frame.
bool WritePrepCube(QilI* scene, int shot, int frame, int n, const char* path);

bool WriteZazideCurveCube(QilI* scene, int shot, int frame, int n, const char* path);
