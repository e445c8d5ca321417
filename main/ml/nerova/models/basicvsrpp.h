// Video up-resolution and restoration by networks that take a run of
// consecutive frames at once (model type "bvsrpp"). The timeline is cut
// into windows of numFrames - 2 output frames, each read with one extra
// frame on either side; a whole window is computed in one go into a buffer
// the host keeps in its compute cache, and each call copies its frame out
// of that buffer. One object serves every model id of the type.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ml/nerova/modelbase.h"
#include "ml/nerova/tiledexecution.h"

namespace ML {
class BackendModel;
class BackendTensor;
}  // namespace ML

namespace ML::BasicVSRPP {

class TempState;
class TempStateWorker;

// What one render call works on, read from the host in this order: the
// float parameter 200 (up-resolution target only), the current frame, the
// output image, the input images in frame order, the float parameter 4
// (models with a gamma only).
struct RenderState {
  // A "numFrames" missing or below 3, and a scale that is not positive
  // and finite on the up-resolution target, are refused before anything
  // is asked of the host beyond that parameter.
  RenderState(Plugin::Host& host, MLCallContext* callContext, const ModelInfo& info,
              Plugin::Target target);

  Plugin::Host& host;
  MLCallContext* callContext;
  ModelInfo info;
  bool upres = false;  // target 2
  float scale = 1.0f;
  int32_t frameCount = 0;  // frames the network takes at once
  int32_t currentFrame = 0;
  int32_t framesPerWindow = 0;  // frameCount - 2
  int32_t windowIndex = 0;      // rounded toward minus infinity
  int32_t firstInputFrame = 0;
  Ptr<Image> outputImage;
  Image::Rect rect{0, 0, 0, 0};         // the output image's, computed and cached
  std::vector<Ptr<Image>> inputImages;  // frameCount, from firstInputFrame on
  bool noGamma = true;
  float gamma = -1.0f;
  StringPtr cacheKey;  // bvsrpp_first:last_(x0,y0->x1,y1)
  uint64_t frameBytes = 0;
  uint64_t windowBytes = 0;
};

class Context : public ModelBase {
public:
  struct Network {
    std::shared_ptr<BackendModel> model;
    int32_t refitId = -1;
    DataType dataType = DataType::F32;
  };

  Context(std::shared_ptr<ModelContext> modelContext, std::shared_ptr<ModelCommon> modelCommon);
  ~Context() override;

  // flag: stop after the render state (the host's prepare call).
  void render(Plugin::Host& host, MLCallContext* callContext, bool flag, const ModelInfo& info,
              Plugin::Target target) override;

  // The host's compute function: callData is a pair {Context*, const
  // RenderState*}. Never throws: status 1 for a cancellation, 2 with the
  // message for any other failure.
  static Result<Void> computeSlice_static(MLCallContext* callContext, void* callData,
                                          const Ptr<Buffer>& buffer);
  // Fills the buffer with the window's frames, holding the model context's
  // mutex throughout.
  void computeSlice(const RenderState& state, const Ptr<Buffer>& buffer);

  // The members below are used under the model context's mutex.
  const TiledExecution::ExecutionPlan& getExecutionPlan(const RenderState& state);
  Network getBasicVSRPP_model(const RenderState& state, int tileWidth, int tileHeight);
  std::shared_ptr<TempState> getTempState(DataType type, int frameCount, int tileWidth,
                                          int tileHeight, const Ptr<Image>& firstInput);
  // One tile of every frame into the tensor; the staging frame is cleared
  // where the source rectangle does not cover the tile.
  void loadTileImagesToTensor(const std::shared_ptr<TempStateWorker>& worker,
                              const RenderState& state,
                              const TiledExecution::RuntimeExecutionPlan& tile,
                              const std::shared_ptr<BackendTensor>& tensor);

  static std::string networkKey(int frameCount, int tileWidth, int tileHeight, bool refit,
                                const std::string& modelId);
  static std::string tempStateKey(int frameCount, int tileWidth, int tileHeight,
                                  const Ptr<Image>& firstInput);

  static constexpr int32_t kTileMargin = 32;

private:
  void statisticsPass(const RenderState& state, TempState& temp, int worker,
                      const std::vector<std::pair<int, int>>& tiles,
                      const TiledExecution::ExecutionPlan& plan);
  void networkPass(const RenderState& state, TempState& temp, const Network& network, int worker,
                   const std::vector<std::pair<int, int>>& tiles,
                   const TiledExecution::ExecutionPlan& plan, const Ptr<Buffer>& buffer,
                   std::atomic<int>& done);

  std::unique_ptr<TiledExecution::ExecutionPlanMap> planMap;
  std::unordered_map<std::string, std::shared_ptr<BackendModel>> networks;
  std::map<std::string, std::shared_ptr<TempState>> tempStates;
};

}  // namespace ML::BasicVSRPP
