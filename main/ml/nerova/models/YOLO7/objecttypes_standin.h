// Stand-ins for the face and licence-plate object types until their shapes
// are built: the registry's names, keypoint counts and confidences; every
// process writes {"objects":[]} and clears the mask; a face reading is its
// box's centre and half sizes, rotation 0.
#pragma once

#include <string>

#include "ml/nerova/models/YOLO7/objecttype.h"

namespace YOLO7 {

class StandInObjectType : public ObjectTypeBase {
 public:
  using ObjectTypeBase::ObjectTypeBase;
  void process(const RenderState& state, const std::vector<Detection>&) override;
  void process(const RenderState& state,
               const std::vector<std::shared_ptr<TrackedObject>>&) override;
  void process(const RenderState& state, const std::vector<std::vector<Detection>>&) override;
  TrackedObjectReading getTrackerReading(const RenderState& state,
                                         const Detection& detection) override;
};

class Face : public StandInObjectType {
 public:
  inline static const std::string name = "face";
  static constexpr int32_t numKeypoints = 5;
  static constexpr float minConfidence = 0.25f;
  Face() : StandInObjectType(name, numKeypoints, minConfidence) {}
};

class LicensePlate : public StandInObjectType {
 public:
  inline static const std::string name = "lp";
  static constexpr int32_t numKeypoints = 4;
  static constexpr float minConfidence = 0.2f;
  LicensePlate() : StandInObjectType(name, numKeypoints, minConfidence) {}
};

}  // namespace YOLO7
