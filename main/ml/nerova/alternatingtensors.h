// Two tensors of one shape and type that a chain of model runs alternates
// between: each step reads the current one, writes the other and swaps.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ml/mlplugin.h"

namespace ML {

class ModelContext;
class BackendTensor;

class AlternatingTensors {
public:
  explicit AlternatingTensors(std::shared_ptr<ModelContext> modelContext)
      : modelContext(std::move(modelContext)) {}

  // A new pair, replacing any earlier one; the first is current.
  void setUp(const std::vector<int64_t>& shape, DataType type);
  void assertInitialized() const;
  // These three throw before setUp.
  std::shared_ptr<BackendTensor> getCurrent() const;
  std::shared_ptr<BackendTensor> getOther() const;
  void swap();

private:
  std::shared_ptr<ModelContext> modelContext;
  bool initialized = false;
  int32_t index = 0;
  std::shared_ptr<BackendTensor> tensors[2];
};

}  // namespace ML
