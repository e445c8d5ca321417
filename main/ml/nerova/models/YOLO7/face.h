// The face object type: a detection (a box with five keypoints) becomes an
// oval centred on the box, sized from it by the shape scales and tilted
// along the eyes; the ovals of a frame go to the JSON result and the mask.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ml/nerova/models/YOLO7/objecttype.h"
#include "ml/nerova/models/YOLO7/shapes.h"

namespace YOLO7 {

class Face : public ObjectTypeBase {
 public:
  inline static const std::string name = "face";
  static constexpr int32_t numKeypoints = 5;
  static constexpr float minConfidence = 0.25f;

  struct FaceDetection : Detection {
    // A detection without five keypoints throws.
    FaceDetection(const Detection& detection, float shapeScaleX, float shapeScaleY);
    Keypoint points[5];
    ovalRecord oval;
    float shapeScaleX, shapeScaleY;
  };

  Face() : ObjectTypeBase(name, numKeypoints, minConfidence) {}

  void process(const RenderState& state, const std::vector<Detection>& detections) override;
  void process(const RenderState& state,
               const std::vector<std::shared_ptr<TrackedObject>>& objects) override;
  void process(const RenderState& state,
               const std::vector<std::vector<Detection>>& chains) override;
  // The oval as position, radii and angle; no embedding yet.
  TrackedObjectReading getTrackerReading(const RenderState& state,
                                         const Detection& detection) override;

  // The Gaussian-weighted oval of one filled chain; its length must be the
  // kernel's.
  static ovalRecord get_smoothed_oval(const std::vector<float>& kernel,
                                      std::vector<FaceDetection> detections);
  // {"objects": [...]}: ids empty (every id -1) or parallel to the ovals.
  static nlohmann::json convertOvalsToJSON(const std::vector<ovalRecord>& ovals,
                                           std::vector<int> ids);
  static void writeOvalsToJson(ML::Ptr<ML::Buffer> buffer, const std::vector<ovalRecord>& ovals,
                               std::vector<int> ids);
  // Clears the view and fills the ovals (frame coordinates) into it.
  static void drawOvals(ML::Ptr<ML::Image> view, const std::vector<ovalRecord>& ovals);

 private:
  static void writeOutputs(const RenderState& state, const std::vector<ovalRecord>& ovals,
                           const std::vector<int>& ids);
};

// {"id", "oval": {"angle", "center", "radius"}, "type", "x-spline"}.
nlohmann::json getOvalJSON(const ovalRecord& oval, int id, std::string type);
// The closed X-spline of the oval: eight control points of the octagon
// circumscribing it, each x, y and the shape value 1.0.
nlohmann::json getOvalShapeJSON(const ovalRecord& oval);
float getDistance(float x0, float y0, float x1, float y1);
float getDistanceBetweenKeypoints(const Keypoint& a, const Keypoint& b);

}  // namespace YOLO7
