/*
 * Keeps a pair of tensors whose roles change by flipping an index, so no data moves between steps;
 * setUp must have completed before the getters or swap can be used.
 */
#include "ml/nerova/alternatingtensors.h"

#include <stdexcept>

#include "ml/nerova/modelcontext.h"

namespace ML {

void AlternatingTensors::setUp(const std::vector<int64_t>& shape, DataType type) {
  // Cleared first, so that a createTensor that throws leaves a pair assertInitialized refuses, not
  // one new tensor beside an old one.
  initialized = false;
  tensors[0] = modelContext->createTensor(shape, type);
  tensors[1] = modelContext->createTensor(shape, type);
  index = 0;
  initialized = true;
}

void AlternatingTensors::assertInitialized() const {
  if (!initialized)
    throw std::runtime_error(Util::getFileLinePrefix(__FILE__, __LINE__) +
                             "Must initialize AlternatingTensors before using!");
}

std::shared_ptr<BackendTensor> AlternatingTensors::getCurrent() const {
  assertInitialized();
  return tensors[index != 0 ? 1 : 0];
}

std::shared_ptr<BackendTensor> AlternatingTensors::getOther() const {
  assertInitialized();
  return tensors[index != 0 ? 0 : 1];
}

void AlternatingTensors::swap() {
  assertInitialized();
  index = index == 0 ? 1 : 0;
}

}  // namespace ML
