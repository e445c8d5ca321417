// What one kind of object (faces, licence plates) does with detections:
// writes the frame's shapes as JSON and into the mask, in each processing
// mode, and turns a detection into a tracker reading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ml/nerova/models/YOLO7/detection.h"
#include "ml/nerova/models/YOLO7/reading.h"

namespace YOLO7 {

class RenderState;
struct TrackedObject;

class ObjectTypeBase {
 public:
  ObjectTypeBase(std::string name, int32_t numKeypoints, float minConfidence)
      : name(std::move(name)), numKeypoints(numKeypoints), minConfidence(minConfidence) {}
  // Virtual, although every instance is made as a shared object of its own
  // type: deleting one through this base must never be undefined.
  virtual ~ObjectTypeBase() = default;

  // Mode 0: the frame's detections.
  virtual void process(const RenderState& state, const std::vector<Detection>& detections) = 0;
  // Modes 2 and 3: the tracker's active objects.
  virtual void process(const RenderState& state,
                       const std::vector<std::shared_ptr<TrackedObject>>& objects) = 0;
  // Mode 1: chains of detections over the smoothing window.
  virtual void process(const RenderState& state,
                       const std::vector<std::vector<Detection>>& chains) = 0;
  virtual TrackedObjectReading getTrackerReading(const RenderState& state,
                                                 const Detection& detection) = 0;

  const std::string name;
  const int32_t numKeypoints;  // keypoints per detection record
  const float minConfidence;   // a detection is kept only strictly above it
};

}  // namespace YOLO7
