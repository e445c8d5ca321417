// One detection of the model: a box, its confidence and its keypoints in
// the host's image pixels, decoded from one record of the suppression
// network's output.
#pragma once

#include <vector>

namespace YOLO7 {

struct Keypoint {
  float x = 0, y = 0, confidence = 0;
};

// A record is 6 + 3 k floats in detector-input pixels: box corners (x0, y0,
// x1, y1), confidence, class value, then k keypoints (x, y, confidence).
inline constexpr int recordFloatsFor(int numKeypoints) { return 6 + 3 * numKeypoints; }

struct Detection {
  Detection() = default;
  // record: recordFloatsFor(numKeypoints) floats, read unaligned. Every
  // coordinate becomes record * scale + offset on its axis.
  Detection(int numKeypoints, const void* record, int offsetX, int offsetY, float scaleX,
            float scaleY);

  // (b - a) t + a for the box, confidence and every keypoint; the class
  // value is a's. Keypoint lists of different lengths throw.
  static Detection lerp(const Detection& a, const Detection& b, float t);

  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float confidence = 0;
  float classValue = 0;  // carried along, never interpreted
  std::vector<Keypoint> keypoints;
};

}  // namespace YOLO7
