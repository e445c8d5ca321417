// The object-detection model of the plug-in (model type "y7"): finds faces
// or licence plates in a shot's frames with a detector and a suppression
// network, follows faces over frames with the tracker, and hands the
// frame's objects to their object type, which writes the JSON result and
// the mask. Per-frame detections and tracker states persist between renders
// only in the host's cache; the context's own caches (networks, tensors)
// only grow.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ml/nerova/modelbase.h"
#include "ml/nerova/models/YOLO7/detection.h"
#include "ml/nerova/models/YOLO7/hosttiles.h"
#include "ml/nerova/models/YOLO7/kalmanfilter.h"
#include "ml/nerova/models/YOLO7/objecttype.h"
#include "ml/nerova/models/YOLO7/reid.h"
#include "ml/nerova/models/YOLO7/renderstate.h"
#include "ml/nerova/models/YOLO7/tempstate.h"
#include "ml/nerova/models/YOLO7/tracker.h"
#include "ml/nerova/tiledexecution.h"

namespace YOLO7 {

class Context : public ML::ModelBase {
 public:
  Context(std::shared_ptr<ML::ModelContext> modelContext,
          std::shared_ptr<ML::ModelCommon> modelCommon);

  // One call: builds the render state (every host request), and unless
  // prepareOnly finds the frame's objects by the processing mode and hands
  // them to the object type. Holds the render lock for the whole call and
  // the model context's lock while networks may run. Failures throw.
  void render(ML::Plugin::Host& host, MLCallContext* callContext, bool prepareOnly,
              const ML::ModelInfo& modelInfo, ML::Plugin::Target target) override;

  // One tracking step: the frame's readings update a successor of previous
  // (may be null), which is stored in the host's cache and returned.
  std::shared_ptr<TrackerState> getNextTrackerState(const RenderState& state, int frame,
                                                    std::shared_ptr<TrackerState> previous);

  // The frame's detections, computed at most once per model through the
  // host's cache.
  std::vector<Detection> getDetections(const RenderState& state, int frame);
  // Decodes one suppression output: records above the object type's
  // confidence, mapped from detector pixels to the render rectangle.
  std::vector<Detection> getDetections(const RenderState& state, ML::Ptr<ML::Buffer> nmsOutput);
  // Runs both networks on the frame into out (zeros when the detector
  // reports fewer than one candidate).
  void getDetectionsNMS(ML::Ptr<ML::Buffer> out, const RenderState& state, int frame);
  // The host cache's compute operation; callData is a NmsCall.
  static ML::Result<ML::Void> getDetectionsNMS_static(MLCallContext* callContext, void* callData,
                                                      const ML::Ptr<ML::Buffer>& buffer);
  struct NmsCall {
    Context* context;
    const RenderState* state;
    int frame;
  };

  std::shared_ptr<TempState> getTempState(const RenderState& state);
  std::shared_ptr<ML::BackendModel> getModelMain(const ML::ModelInfo& info);
  std::shared_ptr<ML::BackendModel> getModelNMS(const ML::ModelInfo& info);
  // Made on first use from the render's kalman_name; the same ever after.
  std::shared_ptr<KalmanFilterBackendResources> getKalmanBackend(const RenderState& state);

  // The host cache's compute operation for a stored state: callData is a
  // StoredState; never lets an exception out (status 2 and its text).
  static ML::Result<ML::Void> copyStateToCache(MLCallContext* callContext, void* callData,
                                               const ML::Ptr<ML::Buffer>& buffer);
  using StoredState = std::pair<const uint8_t*, size_t>;

  // Made on first use from the render's network name and sizes.
  std::shared_ptr<ReIdBackendResources> getReIdBackend(const RenderState& state);

  // The colourised output: within the render rectangle, the frame blurred
  // inside the mask, tile by tile through the mask-blur network; nothing
  // outside the rectangle is touched. Cancellation is checked before every
  // tile.
  void drawColorizedOutput(const RenderState& state);
  // Host tile memory per pair of view formats (which include the rectangle).
  std::shared_ptr<TempState_Host> getHostTmp(ML::Ptr<ML::Image> inputView,
                                             ML::Ptr<ML::Image> maskView,
                                             std::pair<int, int> tileShape);
  std::shared_ptr<ML::BackendModel> getMaskBlurModel();

  ML::DataType tensorDataType() const { return tensorType; }
  const ObjectTypeTable& getObjectTypes() const { return objectTypes; }

 private:
  template <class T>
  void registerObjectType() {
    objectTypes[T::name] = std::make_shared<T>();
  }
  std::shared_ptr<TrackerState> trackToCurrentFrame(const RenderState& state);
  // Mode 1: the chains of detections to show, over the window around the
  // current frame.
  std::vector<std::vector<Detection>> getSmoothingChains(const RenderState& state);
  // Mode 3: an appearance embedding for every reading of the frame.
  void addReIdEmbeddings(const RenderState& state, int frame, ML::Ptr<ML::Image> image,
                         const std::vector<Detection>& detections,
                         std::vector<TrackedObjectReading>& readings);

  ObjectTypeTable objectTypes;
  std::unique_ptr<ML::TiledExecution::ExecutionPlanMap> blurPlans;
  ML::DataType tensorType;
  std::unordered_map<std::string, std::shared_ptr<TempState>> tempStates;
  std::unordered_map<std::string, std::shared_ptr<TempState_Host>> hostTemps;
  std::unordered_map<std::string, std::shared_ptr<ML::BackendModel>> detectorModels;
  std::unordered_map<std::string, std::shared_ptr<ML::BackendModel>> nmsModels;
  std::shared_ptr<ML::BackendModel> maskBlurModel;
  std::mutex renderMutex;
  std::shared_ptr<KalmanFilterBackendResources> kalmanResources;
  std::shared_ptr<ReIdBackendResources> reIdResources;
};

}  // namespace YOLO7
