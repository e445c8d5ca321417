#include "ml/nerova/models/qtcontext.h"

#include "ml/nerova/mlparallel.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/qt_pvt.h"

namespace ML {

namespace {

std::string joined(std::initializer_list<int64_t> values) {
  std::string s;
  for (int64_t v : values) s += (s.empty() ? "" : "x") + std::to_string(v);
  return s;
}

}  // namespace

BackendModel& qtModel(QT_Context::ModelSet& models, const char* name) {
  const auto found = models.find(name);
  if (found == models.end() || !found->second)
    QT::fail(__LINE__, std::string("mask propagation sub-model \"") + name +
                           "\" missing from the model's submodelsInfo");
  return *found->second;
}

QT_Context::QT_Context(std::shared_ptr<ModelContext> context, std::shared_ptr<ModelCommon> common)
    : ModelBase(std::move(context), std::move(common)),
      dataType(static_cast<int32_t>(modelContext->backendName == "coreml" ? DataType::F32
                                                                          : DataType::F16)) {
  modelInfos.max_load_factor(1.0f);
  submodels.max_load_factor(1.0f);
  models.max_load_factor(1.0f);
  tmpStates.max_load_factor(1.0f);
}

QT_ModelInfo QT_Context::getQtModelInfo(const ModelInfo& info) {
  const auto found = modelInfos.find(info.modelId);
  if (found != modelInfos.end()) return found->second;
  // Read whole before anything is kept: a configuration that fails part-way
  // is read again on the next call instead of failing, or running, for good.
  std::map<std::string, nlohmann::json> submodelJson;
  QT_ModelInfo parsed = QT_ModelInfo::parse(info.modelId, info.params, submodelJson);
  std::unordered_map<std::string, QT_Submodel> fresh;
  for (const auto& [name, j] : submodelJson)
    if (!submodels.count(name)) fresh.emplace(name, QT_Submodel(modelContext, name, j));
  // A name defined before keeps its first configuration.
  for (auto& entry : fresh) submodels.emplace(entry.first, std::move(entry.second));
  return modelInfos.emplace(info.modelId, std::move(parsed)).first->second;
}

QT_Context::ModelsAndTmpState QT_Context::getModelsAndTmpState(Plugin::Host& host,
                                                               MLCallContext* ctx,
                                                               QT_RenderState& state,
                                                               const QT_ModelInfo& info, int outH,
                                                               int outW) {
  const QT_RenderConfig& config = *state.config;
  const std::string tmpKey = joined({config.execH, config.execW, config.tMax, config.nObjs});
  if (!tmpStates.count(tmpKey)) tmpStates.emplace(tmpKey, QT_TmpState(modelContext, config));
  QT_TmpState& tmp = tmpStates.at(tmpKey);

  const std::string hostKey = joined({outH, outW, config.nObjs});
  if (!tmpHostStates.contains(hostKey))
    tmpHostStates.put(hostKey, std::make_shared<QT_TmpHostState>(modelContext, config, outH, outW));
  std::shared_ptr<QT_TmpHostState> hostTmp = tmpHostStates.get(hostKey);

  // The model id is part of the key: learned sub-models differ per id.
  const std::string modelsKey = tmpKey + hostKey + "_" + info.modelId;
  auto set = models.find(modelsKey);
  if (set == models.end()) {
    host.setModelLoading(ctx, 1);
    ModelSet loaded;
    loaded.max_load_factor(1.0f);
    try {
      for (const std::string& name : info.submodelNames)
        loaded[name] = submodels.at(name).get(info.modelId, config, outH, outW);
    } catch (...) {
      host.setModelLoading(ctx, 0);
      QT::fail(1481, Util::getCurrentErrorMessage());
    }
    host.setModelLoading(ctx, 0);
    // Kept only once whole, so a failed load is tried again next time.
    set = models.emplace(modelsKey, std::move(loaded)).first;
  }
  // A working set made after the pass's memory was built (a new model
  // object over a state kept in the host's cache) never saw the first
  // keyframe, where the position encoding is made.
  if (!tmp.posEncReady && *state.memoryInitialised != 0) {
    qtModel(set->second, "get_pos_enc").run({tmp.t_readout}, {tmp.t_posEnc});
    tmp.posEncReady = true;
  }
  return {set->second, tmp, hostTmp};
}

}  // namespace ML
