// The licence-plate object type: a detection (a box with its four corners
// as keypoints, in ring order) becomes a quadrilateral, enlarged about its
// centre by the shape scales; per-frame detection only.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ml/nerova/models/YOLO7/objecttype.h"
#include "ml/nerova/models/YOLO7/shapes.h"

namespace YOLO7 {

struct LicensePlateDetection : Detection {
  // A detection without four keypoints throws. The corners as a 2 x 2
  // grid: keypoints 0, 1, 3, 2; each pair of opposite edges grows by
  // (scale - 1) times their mean on both sides.
  LicensePlateDetection(const Detection& detection, float shapeScaleX, float shapeScaleY);
  Keypoint topLeft, topRight, bottomLeft, bottomRight;
  float shapeScaleX, shapeScaleY;
};

class LicensePlate : public ObjectTypeBase {
 public:
  inline static const std::string name = "lp";
  static constexpr int32_t numKeypoints = 4;
  static constexpr float minConfidence = 0.2f;

  LicensePlate() : ObjectTypeBase(name, numKeypoints, minConfidence) {}

  void process(const RenderState& state, const std::vector<Detection>& detections) override;
  // Plates are never tracked or smoothed: these throw.
  void process(const RenderState& state,
               const std::vector<std::shared_ptr<TrackedObject>>& objects) override;
  void process(const RenderState& state,
               const std::vector<std::vector<Detection>>& chains) override;
  TrackedObjectReading getTrackerReading(const RenderState& state,
                                         const Detection& detection) override;

  // Each plate {"id": -1, "polygon": [[x, y] x 4], "type": "lp"}, the
  // corners in drawing order: top left, top right, bottom right, bottom
  // left.
  static nlohmann::json convertLpDetectionsToJSON(const std::vector<LicensePlateDetection>& plates);
  static void writeLpDetectionsToJson(ML::Ptr<ML::Buffer> buffer,
                                      const std::vector<LicensePlateDetection>& plates);
  // Fills the plates (frame coordinates) into the cleared view.
  static void drawLpDetections(ML::Ptr<ML::Image> view,
                               const std::vector<LicensePlateDetection>& plates);
};

}  // namespace YOLO7
