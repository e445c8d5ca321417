// The snapshot of one render call of the detection model. Its constructor
// asks the host, once and in a fixed order, for everything the call needs:
// frame and rectangle, the three outputs, the parameters, which frames
// already have results in the host's cache, and the images of the frames
// whose results must still be computed. A prepare-only call is this and
// nothing more, so the host learns from it what a render will need.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ml/mlplugin.h"
#include "ml/nerova/modelinfo.h"
#include "ml/nerova/models/YOLO7/objecttype.h"
#include "ml/nerova/models/YOLO7/tracker.h"

namespace YOLO7 {

using ObjectTypeTable = std::unordered_map<std::string, std::shared_ptr<ObjectTypeBase>>;

class RenderState {
 public:
  // Host parameter ids.
  static constexpr int32_t kShapeScaleX = 500, kShapeScaleY = 501, kTrackingMode = 502,
                           kTrackingStartFrame = 503, kSmoothingLevel = 504;
  static constexpr float kMinSmoothingLevel = 0.25f, kMaxSmoothingLevel = 2.5f;
  // A render (not a prepare) that must track more frames than this fetches
  // each image at its step and drops it after, instead of holding them all.
  static constexpr size_t kMaxHeldTrackingImages = 32;

  // Throws on every refusal (host errors with the host's message, a
  // cancelled host result as ML::CancellationException); nothing is stored
  // anywhere. target is not used.
  RenderState(ML::Plugin::Host& host, MLCallContext* callContext, const ML::ModelInfo& modelInfo,
              ML::Plugin::Target target, const ObjectTypeTable& objectTypes, bool prepareOnly);
  RenderState(const RenderState&) = delete;
  RenderState& operator=(const RenderState&) = delete;

  // "nms_out_" / "objs_state_" + frame + "_" + model id + "_" + 16 hex
  // digits: the digest of what else the result depends on (rectangle and
  // tile shape; for states also start frame, mode and network names), so a
  // changed set-up never finds a stale entry.
  ML::StringPtr getNmsCacheKey(int frame) const;
  ML::StringPtr getObjStateCacheKey(int frame) const;

  // The image when present and covering rect; throws otherwise.
  static ML::Ptr<ML::Image> checkInputImage(ML::Ptr<ML::Image> image, ML::Image::Rect rect);

  // The frame's input image: the one fetched at construction, else (a long
  // tracking walk) fetched now and held until dropInputImage. Throws the
  // host's error, or std::out_of_range for a frame the call never needs.
  ML::Ptr<ML::Image> inputImage(int frame) const;
  // Lets go of an image fetched at its step; the current frame's image stays.
  void dropInputImage(int frame) const;
  bool fetchesImagesAtStep() const { return imagesAtStep; }
  // The model's "padding" (the colourised pass's tile overlap); missing or
  // not an integer fails naming it.
  int32_t getPadding() const;

  ML::Plugin::Host& host;
  MLCallContext* const callContext;
  std::pair<int32_t, int32_t> tileShape{0, 0};      // (height, width) of the model's tensors
  std::pair<int32_t, int32_t> detectorShape{0, 0};  // the size detector coordinates refer to
  std::shared_ptr<ObjectTypeBase> objectType;
  TrackerConfiguration trackerConfig;
  int32_t trackingStartFrame = 0;  // modes 2 and 3
  float smoothingLevel = 0;        // when read
  int32_t currentFrame = 0;
  ML::Ptr<ML::Buffer> jsonOutput;      // may be empty
  ML::Ptr<ML::Image> maskOutput;       // may be empty; single channel (R)
  ML::Ptr<ML::Image> colorizedOutput;  // may be empty; only with maskOutput
  ML::Image::Rect renderRect{0, 0, 0, 0};
  std::vector<int32_t> framesToDetect;  // detections not cached, in the order found
  std::vector<int32_t> framesToTrack;   // states not cached, current frame toward the start
  mutable std::unordered_map<int32_t, ML::Ptr<ML::Image>> inputImages;
  std::unordered_map<int32_t, ML::Ptr<ML::Buffer>> cachedDetections;
  std::unordered_map<int32_t, std::shared_ptr<TrackerState>> cachedTrackerStates;  // at most one
  const ML::ModelInfo* modelInfo;
  int32_t recordFloats = 0;   // 6 + 3 k
  size_t recordBytes = 0;     // 24 + 12 k
  size_t nmsBufferBytes = 0;  // 256 records
  float shapeScaleX = 0, shapeScaleY = 0;

  static constexpr int kNmsRecords = 256;

 private:
  void readTrackingConfig();
  void probeTracking();
  void probeSmoothing();
  void fetchImage(int32_t frame, int line) const;
  std::string digestText(bool state) const;

  bool imagesAtStep = false;
};

}  // namespace YOLO7
