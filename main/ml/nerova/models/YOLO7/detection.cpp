#include "ml/nerova/models/YOLO7/detection.h"

#include <cstring>

namespace YOLO7 {

Detection::Detection(int numKeypoints, const void* record, int offsetX, int offsetY, float scaleX,
                     float scaleY) {
  std::vector<float> r(recordFloatsFor(numKeypoints));
  std::memcpy(r.data(), record, r.size() * sizeof(float));  // cached bytes need no alignment
  const float ox = static_cast<float>(offsetX), oy = static_cast<float>(offsetY);
  x0 = r[0] * scaleX + ox;
  y0 = r[1] * scaleY + oy;
  x1 = r[2] * scaleX + ox;
  y1 = r[3] * scaleY + oy;
  confidence = r[4];
  classValue = r[5];
  keypoints.resize(numKeypoints);
  for (int i = 0; i < numKeypoints; ++i)
    keypoints[i] = {r[6 + 3 * i] * scaleX + ox, r[7 + 3 * i] * scaleY + oy, r[8 + 3 * i]};
}

}  // namespace YOLO7
