/*
 * Turns one render request into a run of the two-stage network. The output rectangle decides the
 * tile plan, the plan decides how much of the five input frames is asked for, and the stage models
 * and a pipeline matching tile size and host format then do the work. Models, pipelines and the
 * plan map are kept in the object and shared by concurrent renders, each behind its own mutex, and
 * none of these three mutexes is held while the pipeline runs.
 */
#include "ml/nerova/fastdvdnet.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "ml/nerova/mlformats.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/modelloading.h"

namespace ML {

namespace {

// The line is a parameter so that the message names the place that failed, not this helper.
[[noreturn]] void fail(int line, const char* why) {
  throw std::runtime_error(Util::getFileLinePrefix(__FILE__, line) + why);
}

}  // namespace

FastDVDNet_Context::FastDVDNet_Context(std::shared_ptr<ModelContext> context,
                                       std::shared_ptr<ModelCommon> common)
    : ModelBase(std::move(context), std::move(common)) {
  models.max_load_factor(1.0f);
}

void FastDVDNet_Context::render(Plugin::Host& host, MLCallContext* c, bool fetchOnly,
                                const ModelInfo& info, Plugin::Target) {
  const int32_t frame = host.getCurrentFrame(c);
  const float hostGamma = host.getParamFloat(c, 4);
  const Ptr<Image> out =
      Util::getResultOrThrow(host.getOutputImage(c, frame, {0, -1}), __FILE__, __LINE__);
  if (!out)
    fail(__LINE__,
         "No output image returned by getOutputImage() (host should return error result instead!)");
  initExecutionPlanMap(info);
  const TiledExecution::ExecutionPlan& plan = planMap->get(out->getRect(), kTileMargin);
  std::vector<Ptr<Image>> inputs;
  // For frame 10 this asks for 8, 9, 10, 11 and 12, in that order; the pipeline relies on it. At
  // the start of a shot the numbers go below the first frame, and what to return there is left to
  // the host.
  for (int32_t f = frame - 2; f <= frame + 2; ++f) {
    Ptr<Image> in = Util::getResultOrThrow(host.getInputImage(c, f, plan.paddedRect, {0, -1}),
                                           __FILE__, __LINE__);
    if (!in)
      fail(__LINE__,
           "No input image returned by getInputImage() (host should return error result instead!)");
    inputs.push_back(std::move(in));
  }
  // The stop comes after the last image request and before the first model load, so a fetching
  // pass asks for the same images as a full one but never loads a model.
  if (fetchOnly) return;
  const int tileWidth = plan.xSpec.tileSize, tileHeight = plan.ySpec.tileSize;
  const StageModel stage1 = getFastDVDNetModel(host, c, tileWidth, tileHeight, info.modelId, 1);
  const StageModel stage2 = getFastDVDNetModel(host, c, tileWidth, tileHeight, info.modelId, 2);
  // The first stage's data type stands for both, since each takes it from the same supportsFp16
  // answer.
  const auto pipeline = getPipeline(stage1.dataType, tileWidth, tileHeight, inputs[0]);
  pipeline->run(host, c, stage1.model, stage1.refitWeightsId, stage2.model, stage2.refitWeightsId,
                stage1.dataType, plan, frame, info.inGamma, hostGamma, inputs, out);
}

void FastDVDNet_Context::initExecutionPlanMap(const ModelInfo& info) {
  std::lock_guard<std::mutex> hold(planMutex);
  // Made once, from the tile sizes of the first model info to arrive; later calls keep that map.
  if (!planMap)
    planMap = std::make_unique<TiledExecution::ExecutionPlanMap>(info.availableTileSizes);
}

std::string FastDVDNet_Context::stageModelPath(const std::string& backendName,
                                               const std::string& osVersion,
                                               const std::string& modelId, int stage, int tileWidth,
                                               int tileHeight) {
  const std::string folder = modelId + "_stage" + std::to_string(stage);
  if (backendName != "coreml") return folder;
  // "12.6.1" gives 12; without a dot, find returns npos and substr takes the whole text, so "14"
  // gives 14.
  const int major = std::stoi(osVersion.substr(0, osVersion.find('.')));
  if (major <= 11) return folder + "/model.pt";
  return folder + "/" + folder + "_" + std::to_string(tileWidth) + "x" + std::to_string(tileHeight);
}

std::string FastDVDNet_Context::stageModelKey(int tileWidth, int tileHeight, int stage, bool refit,
                                              const std::string& modelId) {
  std::string key =
      std::to_string(tileWidth) + "x" + std::to_string(tileHeight) + "x" + std::to_string(stage);
  // With refitting the id is left out, so one loaded network serves several model ids and the
  // weights id tells them apart: "512x288x1" against "512x288x1xm" for a model "m".
  if (!refit) key += "x" + modelId;
  return key;
}

FastDVDNet_Context::StageModel FastDVDNet_Context::getFastDVDNetModel(Plugin::Host& host,
                                                                      MLCallContext* c,
                                                                      int tileWidth, int tileHeight,
                                                                      const std::string& modelId,
                                                                      int stage) {
  const bool refit = modelContext->context->supportsWeightRefitting();
  const std::string key = stageModelKey(tileWidth, tileHeight, stage, refit, modelId);
  const std::string path =
      stageModelPath(modelContext->backendName, text(modelContext->context->osVersionString()),
                     modelId, stage, tileWidth, tileHeight);
  // Held through the load too: a second caller wanting the same key waits and finds the model
  // instead of loading it again.
  std::lock_guard<std::mutex> hold(modelsMutex);
  auto it = models.find(key);
  if (it == models.end()) {
    ModelLoadingNotice loading(host, c);
    const nlohmann::json options = {
        {"enable_refit", refit},
        {"free_dim_overrides", {{"height", tileHeight}, {"width", tileWidth}}}};
    // The entry is made only after loadModel has returned, so a load that throws leaves no empty
    // entry and the next call tries again.
    it = models.emplace(key, modelContext->loadModel(path, options)).first;
  }
  StageModel result{it->second, -1,
                    modelContext->context->supportsFp16() ? DataType::F16 : DataType::F32};
  // Outside the load branch on purpose: the model found may have been loaded for another id, whose
  // path gave it other weights.
  if (refit) result.refitWeightsId = it->second->registerRefitWeights(path);
  return result;
}

std::string FastDVDNet_Context::pipelineKey(DataType dataType, int tileWidth, int tileHeight,
                                            const Ptr<Image>& image) {
  // The host image's layout, channel format and type belong in the key because a pipeline's
  // converters and tile buffers are set up for exactly these.
  return std::to_string(tileWidth) + "x" + std::to_string(tileHeight) + "-" +
         Util::pixelTypeFormatString(static_cast<int32_t>(dataType)) + "-" +
         std::to_string(image->getMemoryLayout()) + "-" +
         std::to_string(image->getChannelFormat()) + "-" + std::to_string(image->getDataType());
}

std::shared_ptr<FastDVDNet_Pipeline> FastDVDNet_Context::getPipeline(DataType dataType,
                                                                     int tileWidth, int tileHeight,
                                                                     const Ptr<Image>& image) {
  const std::string key = pipelineKey(dataType, tileWidth, tileHeight, image);
  std::lock_guard<std::mutex> hold(pipelinesMutex);
  auto it = pipelines.find(key);
  if (it == pipelines.end())
    it = pipelines
             .emplace(key, std::make_shared<FastDVDNet_Pipeline>(dataType, tileWidth, tileHeight,
                                                                 modelContext, image))
             .first;
  return it->second;
}

}  // namespace ML
