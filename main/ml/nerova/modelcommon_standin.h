// Stand-in for the state that all model objects of one model context share
// (its caches come with the first models that use them): it holds only the
// model context.
#pragma once

#include <memory>

namespace ML {

class ModelContext;

struct ModelCommon {
  explicit ModelCommon(std::shared_ptr<ModelContext> modelContext)
      : modelContext(std::move(modelContext)) {}
  const std::shared_ptr<ModelContext> modelContext;
};

}  // namespace ML
