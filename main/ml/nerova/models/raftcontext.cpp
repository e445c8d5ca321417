/*
 * Runs the flow network on a pair of frames and writes the flow, its colour picture or both to the
 * host's outputs. A RenderState first settles and checks the images, then the networks and the
 * shared tensors are used under the model context's mutex. The flow tensor links the two stages:
 * it is the first network's output and the visualisation network's input.
 */
#include "ml/nerova/models/raftcontext.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "ml/nerova/modelcommon.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/modelerror.h"
#include "ml/nerova/models/raftrenderstate.h"
#include "ml/nerova/models/rafttempstate.h"

namespace ML::RAFT {
namespace {

const char* const kFile = "src/Plugin/Models/RAFT/Context";

}  // namespace

Context::Context(std::shared_ptr<ModelContext> context, std::shared_ptr<ModelCommon> common)
    : ModelBase(std::move(context), std::move(common)) {
  raftModels.max_load_factor(1.0f);
  flowVizModels.max_load_factor(1.0f);
}

std::string Context::networkKey(const ModelInfo& info, bool refit) {
  if (!refit) return info.modelId;
  if (!info.params.is_object() || !info.params.contains("archId"))
    Util::failAt(kFile, __LINE__,
                 "model " + info.modelId + " refits weights but its params have no \"archId\"");
  // The size comes height first but is written width first: 520 high and 960 wide ends the key in
  // "_960x520". The flow_viz key below has the height first.
  const auto [execH, execW] = info.getSingleTileSize();
  return info.params.at("archId").get<std::string>() + "_" + std::to_string(execW) + "x" +
         std::to_string(execH);
}

std::pair<std::shared_ptr<BackendModel>, int32_t> Context::getRAFT_model(const ModelInfo& info) {
  const bool refit = modelContext->context->supportsWeightRefitting();
  // The reference points into the map, so assigning the model stores it. A load that throws leaves
  // a null entry, and the next call tries again.
  std::shared_ptr<BackendModel>& model = raftModels[networkKey(info, refit)];
  if (!model)
    model = modelContext->loadModel(info.modelId, nlohmann::json{{"enable_refit", refit}});
  // -1 stands for running without refit weights.
  const int32_t refitId = refit ? model->registerRefitWeights(info.modelId) : -1;
  return {model, refitId};
}

std::shared_ptr<BackendModel> Context::getFlowViz_model(int width, int height) {
  const std::string key = std::to_string(height) + "x" + std::to_string(width);
  std::shared_ptr<BackendModel>& model = flowVizModels[key];
  if (!model) model = modelContext->loadModel("flow_viz-" + key, "");
  return model;
}

void Context::render(Plugin::Host& host, MLCallContext* c, bool prepareOnly, const ModelInfo& info,
                     Plugin::Target target) {
  const RenderState state(host, c, info, target);
  if (prepareOnly) return;
  // The temp state is shared through ModelCommon, so the lock must last from loading the frames
  // until the last tensorToImage has read the results. The host's images were fetched before it
  // was taken.
  std::lock_guard<std::mutex> hold(modelContext->mutex);
  const auto [model, refitId] = getRAFT_model(info);
  const std::shared_ptr<TempState> ts =
      modelCommon->get_RAFT_tempState(DataType::F32, state.execH, state.execW);
  ts->loadFrames(*modelCommon, state.inputs[0], state.inputs[1], state.outputRect);
  // Needed even when only the picture is wanted, since the picture is made from t_flow.
  model->run({ts->t_frame1, ts->t_frame2, ts->t_scale}, {ts->t_flow}, refitId);
  if (state.flowOutput) modelCommon->tensorToImage(ts->rgTensorImage, ts->t_flow, state.flowOutput);
  if (state.vizOutput) {
    getFlowViz_model(state.execW, state.execH)->run({ts->t_flow}, {ts->t_flowViz}, -1);
    modelCommon->tensorToImage(ts->rgbTensorImage, ts->t_flowViz, state.vizOutput);
  }
}

}  // namespace ML::RAFT
