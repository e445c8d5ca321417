#include "ml/nerova/modelcontext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "ml/backendprobe.h"
#include "ml/nerova/mllog.h"
#include "ml/nerova/outputscan.h"
#include "ml/nerova/pluginlogger.h"
#include "ml/nerova/valuescan.h"

namespace ML {
namespace {

[[noreturn]] void fail(int line, const std::string& why) {
  throw std::runtime_error(Util::getFileLinePrefix(__FILE__, line) + why);
}

}  // namespace

BackendModule openBackendModule(const std::string& name, const std::string& folder) {
  return BackendModule(Util::trustedBackendLibraryPath(name, folder));
}

ModelContext::ModelContext(const std::string& backendName, int32_t deviceId,
                           const std::string& modelsDir, const std::string& cacheDir,
                           const std::string& backendsDir)
    : ModelContext(backendName, deviceId, modelsDir, cacheDir,
                   openBackendModule(backendName, backendsDir)) {}

ModelContext::ModelContext(const std::string& backendName, int32_t deviceId,
                           const std::string& modelsDir, const std::string& cacheDir,
                           BackendModule m)
    : backendName(backendName), deviceId(deviceId), module(std::move(m)) {
  g_logInfo("Loading backend: " + backendName + ", device id: " + std::to_string(deviceId));
  Backend::InitCall init(deviceId, makeString(cacheDir), makeString(modelsDir));
  init.logger = g_pluginLogger.load();
  Backend::send(module, init);
  context = init.context;
}

std::shared_ptr<BackendModel> ModelContext::loadModel(const std::string& path,
                                                      const nlohmann::json& options) {
  // Compact, and non-ASCII characters kept as they are.
  return loadModel(path, options.dump(-1, ' ', false));
}

std::shared_ptr<BackendModel> ModelContext::loadModel(const std::string& path,
                                                      const std::string& options) {
  Backend::LoadModelCall call(context, makeString(path), makeString(options));
  Backend::send(module, call);
  return std::make_shared<BackendModel>(call.model, path);
}

std::shared_ptr<BackendTensor> ModelContext::createTensor(const std::vector<int64_t>& shape,
                                                          DataType dataType) {
  auto array = make<ArrayTImp<DataType::Size64>>();
  array->resize(shape.size());
  for (size_t i = 0; i < shape.size(); ++i) *(*array)[static_cast<int>(i)] = shape[i];
  Backend::CreateTensorCall call(context, Backend::ShapePtr(array), dataType);
  Backend::send(module, call);
  return std::make_shared<BackendTensor>(call.tensor, shape, dataType);
}

BackendModel::BackendModel(Ptr<Backend::Model> m, std::string p)
    : model(std::move(m)), path(std::move(p)) {
  if (!model) fail(__LINE__, "Model is nullptr!");
  ioBinding = Util::getResultOrThrow(model->makeIoBinding(), __FILE__, __LINE__);
}

int32_t BackendModel::registerRefitWeights(const std::string& weights) {
  return Util::getResultOrThrow(model->registerRefitWeights(make<StringTImp<char>>(weights)),
                                __FILE__, __LINE__);
}

namespace {

std::string countOf(size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

// A network of another shape would fail at a binding, far from its file; it
// is said as the load failure it is, naming the model and its file.
void BackendModel::requireShape(size_t inputCount, size_t outputCount) {
  const int32_t takes = numInputs();
  const int32_t gives = Util::getResultOrThrow(model->numOutputs(), __FILE__, __LINE__);
  if (takes == static_cast<int64_t>(inputCount) && gives == static_cast<int64_t>(outputCount))
    return;
  throw std::runtime_error("Error loading model: " + path + " : " + file() +
                           " takes " + countOf(static_cast<size_t>(std::max(takes, 0)), "input") +
                           " and gives " +
                           countOf(static_cast<size_t>(std::max(gives, 0)), "output") + ", not " +
                           countOf(inputCount, "input") + " and " + countOf(outputCount, "output"));
}

std::string BackendModel::file() const {
  const std::string read = text(model->modelFile());
  return read.empty() ? path : read;
}

std::string BackendModel::runFailure() const {
  const std::string read = text(model->modelFile());
  return "Error running model " + path + (read.empty() ? "" : " : " + read);
}

namespace {

// The first of output's `count` elements that is refused, or count: a NaN
// or an infinity, and in F32 also a finite value beyond kLargestOutput.
size_t firstRefused(const void* data, size_t count, DataType type) {
  if (type == DataType::F16) return Util::firstHalfNotFinite(data, count);
  return firstOutOfRange(static_cast<const float*>(data), count);
}

// Why output `index` is refused for its element `at`.
std::string outputFault(size_t index, const void* data, size_t at, DataType type) {
  const std::string output = "output " + std::to_string(index);
  if (type == DataType::F16) return output + " is not finite";  // F16 reaches no farther
  const float value = static_cast<const float*>(data)[at];
  if (!std::isfinite(value)) return output + " is not finite";
  // The fewest digits that read back as the value: six would show a value
  // just past the limit as the limit itself.
  char text[32];
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) break;
  }
  return output + " is out of range (" + text + ", beyond " + kLargestOutputText + ")";
}

}  // namespace

// The back end scans the results it copies while it copies them; what it
// did not scan (a result written in place or converted, another back end)
// is read where the back end keeps it. A copy of the largest propagation output (53.5 MB)
// took 36 ms a call, half a propagation; reading it again from memory
// after the back end's copy, 6 %.
void BackendModel::checkFinite(const std::vector<std::shared_ptr<BackendTensor>>& outputs) const {
  std::vector<uint8_t> copied;  // only for a back end that keeps its tensors elsewhere
  for (size_t i = 0; i < outputs.size(); ++i) {
    const DataType type = outputs[i]->dataType();
    if (type != DataType::F32 && type != DataType::F16) continue;
    size_t count = 1;
    for (int64_t d : outputs[i]->shape()) count *= static_cast<size_t>(std::max<int64_t>(d, 0));
    const int64_t scanned = ioBinding->resultScan(i);
    if (scanned >= 0 && static_cast<size_t>(scanned) >= count) continue;
    const void* data = outputs[i]->backendTensor()->hostData();
    if (!data) {
      copied.resize(count * Util::dataTypeSizeMap.at(type));
      outputs[i]->get(copied.data());
      data = copied.data();
    }
    const size_t at = scanned >= 0 ? static_cast<size_t>(scanned) : firstRefused(data, count, type);
    if (at < count) throw std::runtime_error(runFailure() + " : " + outputFault(i, data, at, type));
  }
}

int32_t BackendModel::numInputs() {
  return Util::getResultOrThrow(model->numInputs(), __FILE__, __LINE__);
}

void BackendModel::run(const std::vector<std::shared_ptr<BackendTensor>>& inputs,
                       const std::vector<std::shared_ptr<BackendTensor>>& outputs,
                       int32_t refitWeightsId) {
  std::lock_guard<std::mutex> hold(mutex);
  requireShape(inputs.size(), outputs.size());
  for (size_t i = 0; i < inputs.size(); ++i)
    Util::throwIfError(ioBinding->bindInput(i, inputs[i]->backendTensor()), __FILE__, __LINE__);
  for (size_t i = 0; i < outputs.size(); ++i)
    Util::throwIfError(ioBinding->bindOutput(i, outputs[i]->backendTensor()), __FILE__, __LINE__);
  if (refitWeightsId != -1)
    Util::throwIfError(ioBinding->bindRefitWeights(refitWeightsId), __FILE__, __LINE__);
  Util::throwIfError(ioBinding->scanResults(finiteOutputs ? kLargestOutput : 0), __FILE__, __LINE__);
  Util::throwIfError(model->runModelWithIoBinding(ioBinding), runFailure(), __FILE__, __LINE__);
  if (finiteOutputs) checkFinite(outputs);
}

BackendTensor::BackendTensor(Ptr<Backend::Tensor> t, std::vector<int64_t> shape, DataType dataType)
    : tensor(std::move(t)), dims(std::move(shape)), type(dataType) {
  if (!tensor) fail(__LINE__, "Tensor is nullptr!");
}

void BackendTensor::set(const void* data) {
  Util::throwIfError(tensor->set(data), __FILE__, __LINE__);
}

void BackendTensor::get(void* data) { Util::throwIfError(tensor->get(data), __FILE__, __LINE__); }

void BackendTensor::copyTo(const std::shared_ptr<BackendTensor>& destination) {
  Util::throwIfError(tensor->copyTo(destination->backendTensor()), __FILE__, __LINE__);
}

}  // namespace ML
