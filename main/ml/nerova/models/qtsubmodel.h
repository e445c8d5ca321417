// One network of the mask-propagation chain as "submodelsInfo" configures
// it: which file it comes from, which tensor dimensions its variants depend
// on, and the variants loaded so far (kept for the object's life).
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "ml/nerova/models/qtrenderconfig.h"

namespace ML {

class BackendModel;
class ModelContext;

class QT_Submodel {
 public:
  // Reads "learned", "model_supports_dynamic_shapes", "override_dynamic_shapes"
  // (only when dynamic shapes are supported) and "shapes_depend_on"; loads
  // nothing. Missing keys are refused by name.
  QT_Submodel(std::shared_ptr<ModelContext> modelContext, const std::string& name,
              const nlohmann::json& j);

  // The file, cache key and load options of the variant that fits.
  struct Variant {
    std::string path;        // "qt/" + (learned ? model id : "qt") + "_" + name [+ "_" + dims]
    std::string key;         // [model id + "_" when learned] + name [+ "_" + dims]
    nlohmann::json options;  // null, or {"free_dim_overrides": [[dim, size], ...]}
  };
  Variant variant(const std::string& modelId, const QT_RenderConfig& config, int outH,
                  int outW) const;

  // The variant's model, loaded on its first request; a failed load stores
  // nothing, so the next request loads again.
  std::shared_ptr<BackendModel> get(std::string modelId, const QT_RenderConfig& config, int outH,
                                    int outW);

  std::shared_ptr<ModelContext> modelContext;
  std::string name;
  bool learned = false;
  bool supportsDynamicShapes = false;
  bool overrideDynamicShapes = false;
  std::vector<std::string> shapesDependOn;  // as given, recognised or not
  bool dependsOnOutH = false, dependsOnOutW = false, dependsOnH = false, dependsOnW = false,
       dependsOnObjects = false;
  std::unordered_map<std::string, std::shared_ptr<BackendModel>> loadedModels;
};

}  // namespace ML
