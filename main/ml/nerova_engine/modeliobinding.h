// The back end's I/O binding: one slot per model input and output, each
// holding a counted reference to one of this back end's tensors. It has no
// lock: the caller binds only while no run uses the binding.
#pragma once

#include <cstdint>
#include <vector>

#include "ml/mlbackend.h"

namespace ML::Backend {

class ModelIoBindingImp : public ReferenceImp, public ModelIoBinding {
public:
  // No binding of this back end can be refit: canRefit is always 0 here.
  ModelIoBindingImp(int32_t numInputs, int32_t numOutputs, int32_t canRefit);
  ~ModelIoBindingImp() override;

  Result<Void> bindRefitWeights(int32_t index) override;
  Result<Void> bindInput(uint64_t index, const Ptr<Tensor>& tensor) override;
  Result<Void> bindOutput(uint64_t index, const Ptr<Tensor>& tensor) override;
  // Refused for a negative or NaN limit.
  Result<Void> scanResults(float largest) override;
  int64_t resultScan(uint64_t index) const override;

  // Throw "Get input binding out of range: " / "Input binding not set: "
  // with the index (and the output twins).
  Ptr<Tensor> getBoundInput(int32_t index) const;
  Ptr<Tensor> getBoundOutput(int32_t index) const;

  // The runs' side of the scans: the limit (0 when off), what the last run
  // found in each output (-1 until a run scans it).
  float scanLimit() const { return largest; }
  void forgetResultScans();
  void setResultScan(size_t index, int64_t found);

private:
  const bool refittable;
  int32_t refitWeightIndex = -1;
  std::vector<Ptr<Tensor>> inputs;
  std::vector<Ptr<Tensor>> outputs;
  float largest = 0;
  std::vector<int64_t> scans;
};

}  // namespace ML::Backend
