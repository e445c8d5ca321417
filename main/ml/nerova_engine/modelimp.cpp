/*
 * Loads a model and runs it on bound tensors, through Core ML, a TorchScript module or a generated
 * resize module. The constructor chooses the kind, falling back from Core ML to TorchScript when
 * it must, and learns the input and output counts that bindings are made with. Model work is sent
 * to the context's work thread. A Core ML model may start on a first form while a loader thread
 * prepares the one for every unit; coremlMutex and aneReady govern the switch between them. Failed
 * runs come back as results instead of exceptions.
 */
#include "ml/nerova_engine/modelimp.h"

#include <nlohmann/json.hpp>
#include <torch/csrc/jit/passes/freeze_module.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "core/base/threadstart.h"
#include "ml/nerova/mllog.h"
#include "ml/nerova/mljson.h"
#include "ml/nerova/mlparallel.h"
#include "ml/nerova_engine/cryptoutil.h"
#include "ml/nerova_engine/directoutput.h"
#include "ml/nerova_engine/enginecontext.h"
#include "ml/nerova_engine/engineconfig.h"
#include "ml/nerova_engine/modelpath.h"
#include "ml/nerova_engine/resizemodel.h"
#include "ml/nerova_engine/tensorimp.h"
#include "ml/nerova_engine/torcherror.h"

namespace ML::Engine {

namespace fs = std::filesystem;

namespace {

std::string at(int line) { return Util::getFileLinePrefix(__FILE__, line); }

[[noreturn]] void fail(int line, const std::string& why) { throw std::runtime_error(at(line) + why); }

// What a runner raised, as a result behind the runner's own place.
Result<Void> failedRun(int line) {
  // Rethrows the exception being handled in order to sort it by type, so this may only be called
  // from inside a catch block. A cancellation gives code 1 with no message; anything else becomes
  // a failure with its text.
  try {
    throw;
  } catch (const CancellationException&) {
    return {1, nullptr};
  } catch (...) {
    return failure<Void>(at(line) + currentErrorText());
  }
}

TensorImp& ownTensor(const Ptr<Backend::Tensor>& tensor) {
  // The cast also gives null for an empty pointer, so a tensor that was never bound ends in the
  // same error.
  auto* own = dynamic_cast<TensorImp*>(tensor.get());
  if (!own) fail(__LINE__, "a bound tensor was not made by this back end");
  return *own;
}

// `line` is the caller's, so the message points to inputType or outputType and not to this helper.
Result<DataType> typeAt(bool isCoreml, const std::vector<DataType>& types, int32_t index, const char* capital,
                        const char* what, int line) {
  if (!isCoreml)
    return failure<DataType>(at(line) + capital + " types not known ahead of time for torchscript models");
  if (index < 0 || static_cast<size_t>(index) >= types.size())
    return failure<DataType>(at(line) + "Get " + what + " type out of range: " + std::to_string(index));
  return {0, nullptr, types[index]};
}

}  // namespace

// A missing key counts as off, as does "0"; "1" or any other nonzero number is on. Text that does
// not start with a number makes std::stoi throw.
bool metadataFlag(const std::unordered_map<std::string, std::string>& metadata, const std::string& key) {
  const auto found = metadata.find(key);
  return found != metadata.end() && std::stoi(found->second) != 0;
}

std::vector<int64_t> placeTorchResults(const c10::IValue& result, const std::vector<at::Tensor>& outputs,
                                       float scanLimit) {
  std::vector<int64_t> scans;
  if (outputs.size() == 1) {
    // slice(0) is a view over the whole output, so the copy lands in the bound tensor's own
    // memory.
    scans.push_back(copyAndScanResult(outputs[0].slice(0), result.toTensor(), scanLimit));
    return scans;
  }
  const auto& elements = result.toTupleRef().elements();
  // Surplus results are ignored; too few would make the loop read past the tuple's end.
  if (elements.size() < outputs.size())
    fail(__LINE__, "the model returned " + std::to_string(elements.size()) + " results for " +
                       std::to_string(outputs.size()) + " outputs");
  for (size_t i = 0; i < outputs.size(); ++i)
    scans.push_back(copyAndScanResult(outputs[i].slice(0), elements[i].toTensor(), scanLimit));
  return scans;
}

ModelImp::ModelImp(Ptr<Backend::Context> owner, const std::string& modelPath, const std::string& optionsJson)
    : context(std::move(owner)) {
  engine();  // a foreign context is refused before anything is read
  std::string workingPath = modelPath;
  if (!optionsJson.empty()) {
    const nlohmann::json options = Util::parseJson(optionsJson);  // read only by the resize generator
    (void)options;
  }
  // Tested ahead of the extension, so a resize path never goes to Core ML.
  const bool resize = isResizeModelPath(modelPath);
  const std::string extension = fs::path(modelPath).extension().string();
  std::optional<AllUnitsLoad> allUnits;
  if (!resize && (extension == ".mlmodel" || extension == ".mlpackage")) {
    isCoreml = true;
    allUnits = loadCoreml(workingPath);
  }
  // Tests isCoreml afresh, because loadCoreml clears it when it falls back; workingPath then
  // already names the TorchScript file.
  if (!isCoreml)
    engine().workThread->runInThread([&] { loadTorch(resize, optionsJson, modelPath, workingPath); });
  file = workingPath;
  // The counts are known only after loading, so the default binding cannot be made earlier.
  defaultBinding = make<Backend::ModelIoBindingImp>(inputCount, outputCount, 0);
  // Last: nothing may throw once the thread runs. Refused, the model runs
  // without the form for every unit.
  if (allUnits)
    StartThread(
        "loading a model for every unit",
        [this, path = allUnits->compiledPath, dynamic = allUnits->dynamicOutputShape] {
          loadAllUnits(path, dynamic);
        },
        &aneLoader);
}

NerovaEngineContext& ModelImp::engine() const {
  auto* own = dynamic_cast<NerovaEngineContext*>(context.get());
  if (!own) fail(__LINE__, "the model's context was not made by this back end");
  return *own;
}

// Falls back to the TorchScript file (isCoreml cleared, the path replaced)
// when the model cannot be compiled or wants a newer system.
std::optional<ModelImp::AllUnitsLoad> ModelImp::loadCoreml(std::string& workingPath) {
  NerovaEngineContext& own = engine();
  CoreML::CompiledModel compiled;
  try {
    // On the work thread, as all of the context's model work.
    own.workThread->runInThread(
        [&] { compiled = CoreML::compileModel(workingPath, text(own.cacheFolder), own.osVersion); });
  } catch (...) {
    // Changes the constructor's own path, and the reason for the fallback goes along with the
    // request for it.
    workingPath = getTorchscriptFallbackPath(workingPath, Util::getCurrentErrorMessage());
    isCoreml = false;
    return std::nullopt;
  }
  const auto minimum = compiled.metadata.find("vrl_coreml_min_macos");
  if (minimum != compiled.metadata.end()) {
    const int32_t needed = std::stoi(minimum->second);
    // Only the major version counts: with "12", a system at 11 falls back and one at 12 goes on.
    if (own.osMajorVersion < needed) {
      workingPath = getTorchscriptFallbackPath(workingPath, "min macos is " + std::to_string(needed) + " for this model");
      isCoreml = false;
      return std::nullopt;
    }
  }
  const bool disableAne = metadataFlag(compiled.metadata, "vrl_coreml_disable_ane");
  const bool dynamicOutputShape = metadataFlag(compiled.metadata, "vrl_coreml_dynamic_output_shape");
  // The flag has no effect on Apple silicon.
  const bool cpuOnly = metadataFlag(compiled.metadata, "vrl_coreml_cpu_only_on_x86_64") && !own.isAppleSilicon;
  // Outside the try above: a model that compiled but does not load raises out of the constructor
  // instead of falling back.
  coremlModel = cpuOnly ? CoreML::loadModel_cpu(compiled.modelcPath, dynamicOutputShape)
                        : CoreML::loadModel_cpuGpu(compiled.modelcPath, dynamicOutputShape);
  inputTypes = coremlModel.inputTypes;
  outputTypes = coremlModel.outputTypes;
  inputCount = static_cast<int32_t>(inputTypes.size());
  outputCount = static_cast<int32_t>(coremlModel.outputNames.size());
  g_logInfo(std::string("loaded model (") + (cpuOnly ? "cpu only" : "cpu+gpu") + "): " + compiled.modelcPath);
  modelName = compiled.modelcPath;
  // None here still means a loaded Core ML model, as isCoreml stays set; there is just no second
  // form to load.
  if (cpuOnly || disableAne) return std::nullopt;
  return AllUnitsLoad{compiled.modelcPath, dynamicOutputShape};
}

void ModelImp::loadAllUnits(std::string compiledPath, bool dynamicOutputShape) {
  try {
    // Loaded before the lock is taken, so runs can go on with the first form during a slow load.
    coremlModelAll = CoreML::loadModel_all(compiledPath, dynamicOutputShape);
    // The flag and the release change under one lock, which a run holds from choosing its model
    // until it is done. Without it a run could be using coremlModel while it is released. If the
    // load throws, aneReady stays false and the first form remains in use.
    std::lock_guard<std::mutex> hold(coremlMutex);
    aneReady = true;
    CoreML::releaseModel(coremlModel);
    g_logInfo("loaded model (cpu+gpu+ane): " + compiledPath);
  } catch (...) {
    g_logWarning("Error loading cpu+gpu+ane version of CoreML model " + compiledPath +
                 " . only cpu+gpu version will be used");
  }
}

// On the work thread, gradients off for the load and restored after it.
void ModelImp::loadTorch(bool resize, const std::string& optionsJson, const std::string& givenPath,
                         const std::string& workingPath) {
  torch::NoGradGuard noGrad;
  if (resize) {
    resizeUnit = makeResizeModel(optionsJson);
    inputCount = outputCount = 1;
    modelName = fs::path(givenPath).stem().string();
    g_logInfo("loaded model: " + modelName);
    return;
  }
  std::error_code ec;
  // Noted before reading, and used only to word the error if loading fails. symlink_status looks
  // at the link itself, so a link whose target is gone still counts as the plain file being there.
  const bool enciphered = !fs::exists(fs::symlink_status(workingPath, ec));
  std::istringstream bytes(CryptoUtil::readBinaryFileFallbackEncrypted(workingPath));
  torch::jit::Module loaded;
  try {
    loaded = torch::jit::load(bytes, torch::kCPU);
  } catch (const c10::Error&) {
    // ECB with no check deciphers anything: a wrong key shows only here.
    if (enciphered)
      fail(__LINE__, CryptoUtil::getEncryptedPath(workingPath) + ": the model key does not decrypt this file");
    fail(__LINE__, workingPath + " is not a TorchScript file (" + currentErrorText() + ")");
  }
  // Freezing requires a module in evaluation mode.
  loaded.eval();
  torchModule = readEngineConfig(engineConfigFile()).torchOptimizeForInference
                    ? torch::jit::optimize_for_inference(loaded)
                    : torch::jit::freeze(loaded);
  const auto& graph = torchModule.get_method("forward").graph();
  // The graph's first input is the module itself: forward(self, a, b) has three inputs and gives
  // 2.
  inputCount = static_cast<int32_t>(graph->inputs().size()) - 1;
  const c10::TypePtr first = graph->outputs().empty() ? nullptr : graph->outputs()[0]->type();
  const auto tuple = first ? first->cast<c10::TupleType>() : nullptr;
  // A tuple counts by its elements, anything else as one output.
  outputCount = tuple ? static_cast<int32_t>(tuple->elements().size()) : 1;
  // An optional last parameter for the target is not an input to bind. For forward(self, a,
  // out=None) the count starts at 2, the check is made with 1, and the line below leaves 1.
  takesOut = !tuple && inputCount >= 1 && forwardTakesOut(torchModule, static_cast<size_t>(inputCount - 1));
  if (takesOut) --inputCount;
  g_logInfo("loaded model: " + workingPath);
  modelName = workingPath;
}

ModelImp::~ModelImp() {
  // The loader uses this object's members, so it has to end before anything is released.
  if (aneLoader.joinable()) aneLoader.join();
  defaultBinding.reset();
  CoreML::releaseModel(coremlModelAll);
  CoreML::releaseModel(coremlModel);
}

Result<int32_t> ModelImp::registerRefitWeights(StringPtr) {
  Result<int32_t> refused = failure<int32_t>(at(__LINE__) + "CoreML backend does not support weight refitting");
  refused.value = 0;
  return refused;
}

Result<Void> ModelImp::bindRefitWeights(int32_t) {
  return failure<Void>(at(__LINE__) + "CoreML backend does not support weight refitting");
}

Result<DataType> ModelImp::inputType(int32_t index) {
  return typeAt(isCoreml, inputTypes, index, "Input", "input", __LINE__);
}

Result<DataType> ModelImp::outputType(int32_t index) {
  return typeAt(isCoreml, outputTypes, index, "Output", "output", __LINE__);
}

Result<Void> ModelImp::bindInput(uint64_t index, const Ptr<Backend::Tensor>& tensor) {
  return defaultBinding->bindInput(index, tensor);
}

Result<Void> ModelImp::bindOutput(uint64_t index, const Ptr<Backend::Tensor>& tensor) {
  return defaultBinding->bindOutput(index, tensor);
}

Result<Void> ModelImp::runModel() {
  // A second reference, which keeps the binding alive throughout the run.
  const Ptr<Backend::ModelIoBinding> own = defaultBinding;
  return runModelWithIoBinding(own);
}

Result<Void> ModelImp::runModelWithIoBinding(const Ptr<Backend::ModelIoBinding>& binding) {
  auto* own = dynamic_cast<Backend::ModelIoBindingImp*>(binding.get());
  // A null binding also casts to null and is refused here.
  if (!own) return failure<Void>(at(__LINE__) + "the binding is empty or was not made by this back end");
  return isCoreml ? runCoreml(own) : runTorch(own);
}

Result<Ptr<Backend::ModelIoBinding>> ModelImp::makeIoBinding() {
  return {0, nullptr, Ptr<Backend::ModelIoBinding>(make<Backend::ModelIoBindingImp>(inputCount, outputCount, 0))};
}

std::string ModelImp::failedRunText() {
  const RunErrorText why = currentRunErrorText();
  // The trace is added to the first failure that has one and left out of later ones. The order of
  // the test matters: a failure without a trace must not use up the one chance.
  const bool withTrace = !why.trace.empty() && !traceSaid.exchange(true);
  return why.words + (withTrace ? "\n" + why.trace : "");
}

Result<Void> ModelImp::runCoreml(Backend::ModelIoBindingImp* binding) {
  binding->forgetResultScans();  // Core ML writes the outputs itself
  try {
    std::vector<void*> inputs, outputs;
    for (int32_t i = 0; i < inputCount; ++i) {
      // Handles are gathered before the work thread is involved, so an unbound or foreign tensor
      // ends in the outer handler and nothing runs.
      void* handle = ownTensor(binding->getBoundInput(i)).coreMLHandle();
      if (!handle) fail(__LINE__, "CoreML input tensor not initialized, cannot pass to model to run");
      inputs.push_back(handle);
    }
    for (int32_t i = 0; i < outputCount; ++i) {
      void* handle = ownTensor(binding->getBoundOutput(i)).coreMLHandle();
      if (!handle) fail(__LINE__, "CoreML output tensor not initialized, cannot pass to model to run");
      outputs.push_back(handle);
    }
    Result<Void> result;
    engine().workThread->runInThread([&] {
      try {
        const RunMemory::Run kept(runMemory);  // the layers' libtorch tensors
        std::lock_guard<std::mutex> hold(coremlMutex);
        // With aneReady set and the lock held here, the loader has left its locked section and
        // needs the mutex no more, so the join cannot deadlock.
        if (aneReady && aneLoader.joinable()) aneLoader.join();
        CoreML::runModel(aneReady ? coremlModelAll : coremlModel, inputs, outputs);
      } catch (...) {
        // Caught inside the job and handed over through `result`, which is read once runInThread
        // returns.
        result = failure<Void>(at(__LINE__) + "Error running model " + modelName + " : " + failedRunText());
      }
    });
    return result;
  } catch (...) {
    return failedRun(__LINE__);
  }
}

Result<Void> ModelImp::runTorch(Backend::ModelIoBindingImp* binding) {
  binding->forgetResultScans();
  Result<Void> result;
  try {
    engine().workThread->runInThread([&] {
      try {
        const RunMemory::Run kept(runMemory);  // outlives every tensor of the run
        torch::NoGradGuard noGrad;
        std::vector<c10::IValue> arguments;
        // Order matters: forward receives its arguments by position.
        for (int32_t i = 0; i < inputCount; ++i) arguments.emplace_back(ownTensor(binding->getBoundInput(i)).torchView());
        std::vector<at::Tensor> outputs;
        for (int32_t i = 0; i < outputCount; ++i) outputs.push_back(ownTensor(binding->getBoundOutput(i)).torchView());
        if (takesOut) {
          // takesOut implies a single output, so outputs[0] exists. If it shares memory with an
          // input, None is passed instead and the module makes its own tensor, since writing the
          // result early could overwrite input still to be read.
          bool apart = true;
          for (const c10::IValue& in : arguments) apart = apart && !tensorsOverlap(in.toTensor(), outputs[0]);
          arguments.emplace_back(apart ? c10::IValue(outputs[0]) : c10::IValue());
        }
        const c10::IValue made = resizeUnit ? resizeUnit->get_function("forward")({arguments.at(0)})
                                            : torchModule.forward(arguments);
        // Scans are stored only after every result is in place; with the old ones forgotten at the
        // start, a run that fails before this leaves none behind.
        const std::vector<int64_t> scans = placeTorchResults(made, outputs, binding->scanLimit());
        for (size_t i = 0; i < scans.size(); ++i) binding->setResultScan(i, scans[i]);
        result = {};
      } catch (...) {
        result = failure<Void>(at(__LINE__) + failedRunText());
      }
    });
  } catch (...) {
    return failedRun(__LINE__);
  }
  return result;
}

}  // namespace ML::Engine
