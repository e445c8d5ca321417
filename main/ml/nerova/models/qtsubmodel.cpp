/*
 * Picks the model file that fits a pass's sizes and loads it once. The constructor records which
 * sizes the network's shapes depend on, variant() derives path, cache key and load options from
 * those flags, and get() loads only when loadedModels lacks the key. Whatever changes the loaded
 * model has to show in the key, or two passes would share one model.
 */
#include "ml/nerova/models/qtsubmodel.h"

#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/qtmodelinfo.h"

namespace ML {

QT_Submodel::QT_Submodel(std::shared_ptr<ModelContext> context, const std::string& name,
                         const nlohmann::json& j)
    : modelContext(std::move(context)), name(name) {
  loadedModels.max_load_factor(1.0f);
  const std::string what = "sub-model " + name;
  learned = qtRequired(j, "learned", what).get<bool>();
  supportsDynamicShapes = qtRequired(j, "model_supports_dynamic_shapes", what).get<bool>();
  if (supportsDynamicShapes)
    overrideDynamicShapes = qtRequired(j, "override_dynamic_shapes", what).get<bool>();
  for (const nlohmann::json& entry : qtRequired(j, "shapes_depend_on", what)) {
    const std::string dim = entry.get<std::string>();
    const QT_DimDependence on = qtDimDependence(dim);
    // The flags accumulate over the entries, so a later entry never clears what an earlier one
    // set.
    dependsOnH |= on.h;
    dependsOnW |= on.w;
    dependsOnOutH |= on.outH;
    dependsOnOutW |= on.outW;
    dependsOnObjects |= on.objects;
    shapesDependOn.push_back(dim);
  }
}

QT_Submodel::Variant QT_Submodel::variant(const std::string& modelId, const QT_RenderConfig& config,
                                          int outH, int outW) const {
  // The dimension values in a fixed order, whatever the order of
  // "shapes_depend_on".
  std::string dims;
  auto add = [&dims](bool on, int value) {
    if (on) dims += (dims.empty() ? "" : "x") + std::to_string(value);
  };
  // With only the two exec flags set, execH 480 and execW 864 give "480x864"; a flag that is off
  // leaves no gap.
  add(dependsOnOutH, outH);
  add(dependsOnOutW, outW);
  add(dependsOnH, config.execH);
  add(dependsOnW, config.execW);
  add(dependsOnObjects, config.nObjs);
  // A learned network's key carries its model id, so a second model id
  // never runs the first one's weights.
  Variant v{"qt/" + (learned ? modelId : std::string("qt")) + "_" + name,
            (learned ? modelId + "_" : "") + name, nullptr};
  // With overrides one file is loaded once per set of sizes, so only the key gets dims. With fixed
  // shapes each set has its own file, so path and key both get them. Dynamic shapes without
  // overrides leave both bare, and one model serves all sizes.
  if (supportsDynamicShapes && overrideDynamicShapes) {
    nlohmann::json overrides = nlohmann::json::array();
    for (const std::string& dim : shapesDependOn)
      overrides.push_back({dim, config.getDimSize(dim, outH, outW)});
    v.options = {{"free_dim_overrides", overrides}};
    v.key += "_" + dims;
  } else if (!supportsDynamicShapes) {
    v.path += "_" + dims;
    v.key += "_" + dims;
  }
  return v;
}

std::shared_ptr<BackendModel> QT_Submodel::get(std::string modelId, const QT_RenderConfig& config,
                                               int outH, int outW) {
  const Variant v = variant(modelId, config, outH, outW);
  auto found = loadedModels.find(v.key);
  if (found == loadedModels.end()) {
    // A NaN in any of them ends as an empty mask that replaces a good one.
    std::shared_ptr<BackendModel> model = modelContext->loadModel(v.path, v.options);
    model->requireFiniteOutputs();
    found = loadedModels.emplace(v.key, std::move(model)).first;
  }
  return found->second;
}

}  // namespace ML
