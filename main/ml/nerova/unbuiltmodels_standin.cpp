/*
 * Supplies factories for model types that can be created but not run. Creating the object succeeds
 * and passes context and common on to ModelBase; the exception naming the type comes only from
 * render.
 */
#include "ml/nerova/unbuiltmodels_standin.h"

#include <stdexcept>

namespace ML {
namespace {

class UnbuiltModel : public ModelBase {
public:
  UnbuiltModel(std::shared_ptr<ModelContext> context, std::shared_ptr<ModelCommon> common,
               std::string typeName)
      : ModelBase(std::move(context), std::move(common)), typeName(std::move(typeName)) {}
  void render(Plugin::Host&, MLCallContext*, bool, const ModelInfo&, Plugin::Target) override {
    throw std::runtime_error(Util::getFileLinePrefix(__FILE__, __LINE__) +
                             "model type not built yet: " + typeName);
  }

private:
  const std::string typeName;
};

}  // namespace

const char* const kUnbuiltModelTypes[2] = {"bvsrpp", "fdvd_aligned"};

PluginContext::Factory unbuiltModelFactory(const std::string& typeName) {
  // The name is captured by value, so the factory can outlive the string it was made from.
  return [typeName](const std::shared_ptr<ModelContext>& context,
                    const std::shared_ptr<ModelCommon>& common) {
    return std::make_shared<UnbuiltModel>(context, common, typeName);
  };
}

}  // namespace ML
