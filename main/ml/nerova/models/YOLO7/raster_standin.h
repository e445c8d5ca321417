// Stand-in for the plug-in's oval and polygon rasterisers until they are
// built: the records as they will be, and rasterisers that give no runs, so
// masks stay cleared. In this namespace, so that the real ones (global)
// take over by removing this file.
#pragma once

#include <cstdint>
#include <vector>

namespace YOLO7 {

struct ovalRecord {
  float centerX;
  float centerY;
  float a;      // semi-axis along the oval's own x axis
  float b;      // semi-axis along its own y axis
  float angle;  // radians, rotation of its own x axis
};

// One run of mask pixels: row y, columns [x0, x1), the coverage of each.
struct pixelRun {
  int32_t y;
  int32_t x0;
  int32_t x1;
  float coverage;
};
using pixelRun2 = pixelRun;

inline std::vector<pixelRun> ovalListToRaster(const std::vector<ovalRecord>&, int, int) {
  return {};
}
inline std::vector<pixelRun2> polygonListToRaster(const std::vector<int>&,
                                                  const std::vector<float>&, int, int) {
  return {};
}

}  // namespace YOLO7
