// The back end's model: a Core ML model (run first on the CPU, or the CPU
// and GPU, and switched to an all-units version that a background thread
// loads), a TorchScript file (its Core ML fallback too), or a generated
// resize model. Loading and runs go through the context's work thread.
#pragma once

#include <torch/script.h>

#include <memory>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ml/mlbackend.h"
#include "ml/nerova_engine/coremlmodel.h"
#include "ml/nerova_engine/modeliobinding.h"
#include "ml/nerova_engine/runmemory.h"

namespace ML::Engine {

class NerovaEngineContext;

class ModelImp : public ReferenceImp, public Backend::Model {
public:
  // The context must be one this library made. Throws the reason when the
  // model cannot be had; nothing is kept then.
  ModelImp(Ptr<Backend::Context> context, const std::string& modelPath, const std::string& optionsJson);
  // Waits for a background load in progress.
  ~ModelImp() override;

  Result<bool> canRefit() override { return {0, nullptr, false}; }
  Result<int32_t> registerRefitWeights(StringPtr weightsPath) override;
  Result<Void> bindRefitWeights(int32_t index) override;
  Result<Void> runModel() override;
  Result<Void> runModelWithIoBinding(const Ptr<Backend::ModelIoBinding>& binding) override;
  Result<Ptr<Backend::ModelIoBinding>> makeIoBinding() override;
  Result<int32_t> numInputs() override { return {0, nullptr, inputCount}; }
  Result<int32_t> numOutputs() override { return {0, nullptr, outputCount}; }
  Result<DataType> inputType(int32_t index) override;
  Result<DataType> outputType(int32_t index) override;
  Result<Void> bindInput(uint64_t index, const Ptr<Backend::Tensor>& tensor) override;
  Result<Void> bindOutput(uint64_t index, const Ptr<Backend::Tensor>& tensor) override;
  StringPtr modelFile() const override { return makeString(file); }

  Result<Void> runCoreml(Backend::ModelIoBindingImp* binding);
  Result<Void> runTorch(Backend::ModelIoBindingImp* binding);

  bool isCoremlModel() const { return isCoreml; }
  const std::string& name() const { return modelName; }

private:
  struct AllUnitsLoad {
    std::string compiledPath;
    bool dynamicOutputShape;
  };
  std::optional<AllUnitsLoad> loadCoreml(std::string& workingPath);
  void loadTorch(bool resize, const std::string& optionsJson, const std::string& givenPath,
                 const std::string& workingPath);
  void loadAllUnits(std::string compiledPath, bool dynamicOutputShape);
  // Inside a handler: the network's own words, with libtorch's trace on the
  // lines after them the first time only.
  std::string failedRunText();
  NerovaEngineContext& engine() const;

  Ptr<Backend::Context> context;
  bool isCoreml = false;
  std::mutex coremlMutex;
  bool aneReady = false;
  CoreML::Model coremlModel;
  CoreML::Model coremlModelAll;
  std::thread aneLoader;
  RunMemory runMemory;  // the TorchScript runs' large blocks; outlives the module and what it holds
  torch::jit::Module torchModule;
  std::shared_ptr<torch::jit::CompilationUnit> resizeUnit;
  int32_t inputCount = 0;
  int32_t outputCount = 0;
  bool takesOut = false;  // a TorchScript forward ending in "out" (directoutput.h)
  std::vector<DataType> inputTypes;
  std::vector<DataType> outputTypes;
  Ptr<Backend::ModelIoBinding> defaultBinding;
  std::string modelName;
  std::string file;  // what was read: the model file, or the TorchScript file standing in for it
  // A network that fails at every frame would repeat its trace in the log
  // each time: it goes with the first failure only.
  std::atomic<bool> traceSaid{false};
};

// A forward's result placed into the output views: one output takes a
// tensor; any other count takes a tuple of at least that many tensors
// (extra elements ignored). Throws the reason otherwise. With a scan limit
// above 0, each result is scanned as it is copied (copyAndScanResult):
// what each scan found, -1 for a result not scanned.
std::vector<int64_t> placeTorchResults(const c10::IValue& result, const std::vector<at::Tensor>& outputs,
                                       float scanLimit = 0);

// A metadata flag: present and not 0. A value without a leading decimal
// number, or beyond 32 bits, throws.
bool metadataFlag(const std::unordered_map<std::string, std::string>& metadata, const std::string& key);

}  // namespace ML::Engine
