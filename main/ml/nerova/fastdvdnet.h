// The video denoiser: the current frame denoised from the five frames
// around it by a two-stage network, tile by tile. One object serves every
// model identifier of the type "fdvd"; it keeps the stage models it loaded,
// one pipeline per tile size, model type and host format, and the plans of
// the output rectangles, all for its lifetime.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "ml/nerova/fastdvdnetpipeline.h"
#include "ml/nerova/modelbase.h"
#include "ml/nerova/tiledexecution.h"

namespace ML {

class FastDVDNet_Context : public ModelBase {
public:
  struct StageModel {
    std::shared_ptr<BackendModel> model;
    int32_t refitWeightsId = -1;  // -1: none
    DataType dataType = DataType::F32;
  };

  FastDVDNet_Context(std::shared_ptr<ModelContext> modelContext,
                     std::shared_ptr<ModelCommon> modelCommon);

  // fetchOnly: ask the host for the output and the five inputs and stop.
  void render(Plugin::Host& host, MLCallContext* callContext, bool fetchOnly, const ModelInfo& info,
              Plugin::Target target) override;

  void initExecutionPlanMap(const ModelInfo& info);
  // Loads the stage model of that tile size once per key (the host told of
  // the load), registers its weights on every call when the back end
  // refits them.
  StageModel getFastDVDNetModel(Plugin::Host& host, MLCallContext* callContext, int tileWidth,
                                int tileHeight, const std::string& modelId, int stage);
  std::shared_ptr<FastDVDNet_Pipeline> getPipeline(DataType dataType, int tileWidth, int tileHeight,
                                                   const Ptr<Image>& image);

  // The stage model's file name: folder/model.pt for the "coreml" back end
  // on major version 11 or less, folder/folder_WxH above, the folder for
  // any other back end. A version without a leading number throws.
  static std::string stageModelPath(const std::string& backendName, const std::string& osVersion,
                                    const std::string& modelId, int stage, int tileWidth,
                                    int tileHeight);
  // WxHxstage, and x + modelId without refit.
  static std::string stageModelKey(int tileWidth, int tileHeight, int stage, bool refit,
                                   const std::string& modelId);
  // WxH-TYPE-layout-format-type of the host image.
  static std::string pipelineKey(DataType dataType, int tileWidth, int tileHeight,
                                 const Ptr<Image>& image);

  // The margin of context around every tile, in pixels.
  static constexpr int32_t kTileMargin = 48;

private:
  std::mutex modelsMutex;
  std::unordered_map<std::string, std::shared_ptr<BackendModel>> models;
  std::mutex pipelinesMutex;
  std::map<std::string, std::shared_ptr<FastDVDNet_Pipeline>> pipelines;
  std::mutex planMutex;
  std::unique_ptr<TiledExecution::ExecutionPlanMap> planMap;
};

}  // namespace ML
