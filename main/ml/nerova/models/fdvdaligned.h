// The flow-aligned video denoiser (model type "fdvd_aligned"): the current
// frame denoised from a window of numFrames frames around it, with the
// optical flows of every two consecutive frames of the window, which the
// network uses to align the neighbours. Flows are cached by the host per
// pair of frames and output rectangle, so neighbouring frames share them.
// One object serves every model id of the type; renders may run at once on
// several threads, each part behind its own mutex (never two held
// together) and the work on pools of two workers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ml/nerova/modelbase.h"
#include "ml/nerova/tiledexecution.h"

namespace ML {

class BackendModel;
class ComputeFlowPipeline;
class ComputeMainPipeline;

// What one pair's flow computation needs; lives on the render's stack.
struct ComputeFlowCallContext {
  Plugin::Host* host;
  std::vector<Ptr<Image>> images;  // earlier frame first
  const TiledExecution::ExecutionPlan* plan;
};

class FdvdAligned_Context : public ModelBase {
public:
  struct Network {
    std::shared_ptr<BackendModel> model;
    int32_t refitId = -1;
    DataType computeType = DataType::F32;
  };

  FdvdAligned_Context(std::shared_ptr<ModelContext> modelContext,
                      std::shared_ptr<ModelCommon> modelCommon);
  ~FdvdAligned_Context() override;

  // prepareOnly: ask for the output and the window's images and stop. A
  // "numFrames" missing or below 1, a tile not above twice the overlap and
  // window images that do not cover the output are refused before any work.
  void render(Plugin::Host& host, MLCallContext* callContext, bool prepareOnly,
              const ModelInfo& info, Plugin::Target target) override;

  void initExecutionPlanMap(const ModelInfo& info);
  // Loads the denoising network once per key (the host told of the load,
  // also of its end when it fails); registers the weights on every call
  // when the back end refits them.
  Network getFdvdAligned_model(Plugin::Host& host, MLCallContext* callContext, int numFrames,
                               int width, int height, const ModelInfo& info);
  // "spynet", loaded once per tile size without telling the host.
  Network getFlowModel(int width, int height);

  // The flows of the window's numFrames - 1 pairs, from the host's cache or
  // computed into it; an entry of another size is refused.
  std::vector<Ptr<Buffer>> requestFlows(Plugin::Host& host, MLCallContext* callContext,
                                        const std::vector<Ptr<Image>>& window, int32_t firstFrame,
                                        const TiledExecution::ExecutionPlan& plan,
                                        DataType computeType);
  static Result<Void> computeFlow_static(MLCallContext* callContext, void* callData,
                                         const Ptr<Buffer>& buffer);
  // Never throws: 1 for a cancellation, 2 with the message otherwise.
  Result<Void> computeFlow(MLCallContext* callContext, const ComputeFlowCallContext& call,
                           const Ptr<Buffer>& buffer);

  ComputeFlowPipeline* getComputeFlowPipeline(DataType type, int width, int height,
                                              const Ptr<Image>& first);
  ComputeMainPipeline* getComputeMainPipeline(DataType type, int numFrames, int width, int height,
                                              const Ptr<Image>& first);

  static std::string networkKey(int width, int height, bool refit, const std::string& modelId);
  static std::string flowNetworkKey(int width, int height);  // "spy_ WxH"
  static std::string flowKey(int32_t a, int32_t b, Image::Rect rect);
  static std::string flowPipelineKey(DataType type, int width, int height, const Ptr<Image>& first);
  static std::string mainPipelineKey(DataType type, int numFrames, int width, int height,
                                     const Ptr<Image>& first);

  static constexpr int32_t kOverlap = 32;

private:
  void runMainPass(Plugin::Host& host, MLCallContext* callContext,
                   const std::vector<Ptr<Image>>& window, const std::vector<Ptr<Buffer>>& flows,
                   const Network& network, const TiledExecution::ExecutionPlan& plan,
                   const Ptr<Image>& output);

  std::mutex planMapMutex;
  std::unique_ptr<TiledExecution::ExecutionPlanMap> executionPlanMap;
  std::mutex modelMutex;
  std::unordered_map<std::string, std::shared_ptr<BackendModel>> models;
  std::mutex pipelineMutex;
  std::map<std::string, std::shared_ptr<ComputeFlowPipeline>> flowPipelines;
  std::map<std::string, std::shared_ptr<ComputeMainPipeline>> mainPipelines;
};

}  // namespace ML
