/*
 * Turns raw float records from the network into detections in image pixels and blends pairs of
 * detections into new ones. Neither step keeps state, and a bad keypoint count stops the blend
 * before it reads anything.
 */
#include "ml/nerova/models/YOLO7/detection.h"

#include <cstring>

#include "ml/nerova/models/YOLO7/util.h"

namespace YOLO7 {

Detection::Detection(int numKeypoints, const void* record, int offsetX, int offsetY, float scaleX,
                     float scaleY) {
  // Five keypoints need 6 + 15 = 21 floats, so 84 bytes are read; the record must hold that many,
  // as its length is not passed in.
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
  // Keypoint 1 sits in r[9] to r[11]. Its confidence is not a coordinate, so it stays unscaled.
  for (int i = 0; i < numKeypoints; ++i)
    keypoints[i] = {r[6 + 3 * i] * scaleX + ox, r[7 + 3 * i] * scaleY + oy, r[8 + 3 * i]};
}

namespace {
float mix(float a, float b, float t) { return (b - a) * t + a; }
}  // namespace

Detection Detection::lerp(const Detection& a, const Detection& b, float t) {
  // The loop below indexes b's keypoints by a's count, so unequal lists must stop here.
  if (a.keypoints.size() != b.keypoints.size())
    fail(kUtilSource, 491,
         "cannot linear interpolate 2 detections w/ different amounts of keypoits!");
  Detection d = a;  // keeps a's class value
  d.x0 = mix(a.x0, b.x0, t);
  d.y0 = mix(a.y0, b.y0, t);
  d.x1 = mix(a.x1, b.x1, t);
  d.y1 = mix(a.y1, b.y1, t);
  d.confidence = mix(a.confidence, b.confidence, t);
  for (size_t i = 0; i < d.keypoints.size(); ++i)
    d.keypoints[i] = {mix(a.keypoints[i].x, b.keypoints[i].x, t),
                      mix(a.keypoints[i].y, b.keypoints[i].y, t),
                      mix(a.keypoints[i].confidence, b.keypoints[i].confidence, t)};
  return d;
}

}  // namespace YOLO7
