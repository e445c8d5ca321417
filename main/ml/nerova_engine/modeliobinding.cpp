#include "ml/nerova_engine/modeliobinding.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ML::Backend {

namespace {

std::string at(int line) { return Util::getFileLinePrefix(__FILE__, line); }

Result<Void> bindSlot(std::vector<Ptr<Tensor>>& slots, uint64_t index, const Ptr<Tensor>& tensor,
                      const char* what, int line) {
  if (index >= slots.size())
    return failure<Void>(at(line) + "Set " + what + " binding out of range: " + std::to_string(index));
  slots[index] = tensor;  // Ptr takes the new reference before it drops the old one
  return {};
}

Ptr<Tensor> boundSlot(const std::vector<Ptr<Tensor>>& slots, int32_t index, const char* what,
                      const char* capital, int line) {
  if (index < 0 || static_cast<size_t>(index) >= slots.size())
    throw std::runtime_error(at(line) + "Get " + what + " binding out of range: " + std::to_string(index));
  if (!slots[index]) throw std::runtime_error(at(line) + capital + " binding not set: " + std::to_string(index));
  return slots[index];
}

}  // namespace

ModelIoBindingImp::ModelIoBindingImp(int32_t numInputs, int32_t numOutputs, int32_t canRefit)
    : refittable(canRefit != 0),
      inputs(static_cast<size_t>(std::max(numInputs, 0))),
      outputs(static_cast<size_t>(std::max(numOutputs, 0))),
      scans(outputs.size(), -1) {}

ModelIoBindingImp::~ModelIoBindingImp() {
  while (!outputs.empty()) outputs.pop_back();
  while (!inputs.empty()) inputs.pop_back();
}

Result<Void> ModelIoBindingImp::bindRefitWeights(int32_t index) {
  if (!refittable) return failure<Void>(at(__LINE__) + "Binding refit weights for model than cannot be refit");
  refitWeightIndex = index;
  return {};
}

Result<Void> ModelIoBindingImp::bindInput(uint64_t index, const Ptr<Tensor>& tensor) {
  return bindSlot(inputs, index, tensor, "input", __LINE__);
}

Result<Void> ModelIoBindingImp::bindOutput(uint64_t index, const Ptr<Tensor>& tensor) {
  return bindSlot(outputs, index, tensor, "output", __LINE__);
}

Result<Void> ModelIoBindingImp::scanResults(float limit) {
  if (!(limit >= 0)) return failure<Void>(at(__LINE__) + "Scan limit must be 0 or more: " + std::to_string(limit));
  largest = limit;
  return {};
}

int64_t ModelIoBindingImp::resultScan(uint64_t index) const {
  return index < scans.size() ? scans[index] : -1;
}

void ModelIoBindingImp::forgetResultScans() { std::fill(scans.begin(), scans.end(), -1); }

void ModelIoBindingImp::setResultScan(size_t index, int64_t found) {
  if (index < scans.size()) scans[index] = found;
}

Ptr<Tensor> ModelIoBindingImp::getBoundInput(int32_t index) const {
  return boundSlot(inputs, index, "input", "Input", __LINE__);
}

Ptr<Tensor> ModelIoBindingImp::getBoundOutput(int32_t index) const {
  return boundSlot(outputs, index, "output", "Output", __LINE__);
}

}  // namespace ML::Backend
