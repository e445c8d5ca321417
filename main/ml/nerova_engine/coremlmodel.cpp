#include "ml/nerova_engine/coremlmodel.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "ml/nerova/buildid.h"
#include "ml/nerova/mlfiles.h"
#include "ml/nerova/mllog.h"
#include "ml/nerova_engine/compilecache.h"
#include "ml/nerova_engine/cryptoutil.h"

namespace CoreML {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(int line, const std::string& why) {
  throw std::runtime_error(ML::Util::getFileLinePrefix(__FILE__, line) + why);
}

constexpr const char* kSourceRecord = "source.json";

// What the entry was made from: the model file's path, size and time.
std::string sourceRecordOf(const std::string& modelPath) {
  const fs::path file = fs::is_directory(modelPath) ? fs::path(modelPath) / "model.mlmodel" : fs::path(modelPath);
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  const auto time = fs::last_write_time(file, ec);
  return nlohmann::json{{"path", fs::absolute(modelPath).lexically_normal().string()},
                        {"size", ec ? 0 : size},
                        {"mtime", static_cast<int64_t>(time.time_since_epoch().count())}}
      .dump();
}

std::string recordedSource(const std::string& entry) {
  try {
    return ML::Util::readTextFile(fs::path(entry) / kSourceRecord);
  } catch (const std::exception&) {
    return std::string();
  }
}

Model loadModel(const std::string& modelcPath, MLComputeUnits units, bool dynamicOutputShape) {
  std::string error;
  Model record;
  record.model = MLModel::modelWithContentsOfURL(modelcPath, units, &error);
  if (!record.model) fail(__LINE__, error);
  record.dynamicOutputShape = dynamicOutputShape;
  auto sorted = [](std::vector<GraphFeature> features) {
    std::sort(features.begin(), features.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return features;
  };
  std::vector<std::string> inputNames;
  for (const GraphFeature& f : sorted(record.model->inputDescriptions())) {
    if (!f.multiArray) fail(__LINE__, "Unexpected: Model input '" + f.name + "' not MLFeatureTypeMultiArray");
    if (!f.dataType) fail(__LINE__, "Unexpected: Model input '" + f.name + "' does not have multiArrayConstraint");
    record.inputTypes.push_back(getMLDataType(*f.dataType));
    inputNames.push_back(f.name);
  }
  for (const GraphFeature& f : sorted(record.model->outputDescriptions())) {
    if (!f.multiArray) fail(__LINE__, "Unexpected: Model output '" + f.name + "' not MLFeatureTypeMultiArray");
    if (!f.dataType) fail(__LINE__, "Unexpected: Model output '" + f.name + "' does not have multiArrayConstraint");
    record.outputNames.push_back(f.name);
    record.outputTypes.push_back(getMLDataType(*f.dataType));
  }
  record.featureProvider = std::make_shared<MultiArrayFeatureProvider>(inputNames);
  return record;
}

}  // namespace

CompiledModel compileModel(const std::string& modelPath, const std::string& cacheDir, const std::string& osVersion) {
  const std::string entry = cacheEntryPath(modelPath, cacheDir, ML::kBuildId, osVersion);
  const std::string source = sourceRecordOf(modelPath);
  std::string compiled;
  const bool present = ML::CryptoUtil::entryExists(entry);
  if (present && recordedSource(entry) == source) {
    g_logInfo("using cached modelc file: " + entry + " for model " + modelPath);
    compiled = entry;
  } else {
    g_logInfo((present ? "modelc file " + entry + " was made from another version of the model, recompiling from: "
                       : "modelc file not found: " + entry + " creating from: ") +
              modelPath);
    std::string error;
    const std::string made = compileModelAtURL(modelPath, cacheDir, &error);
    if (made.empty()) fail(__LINE__, error);
    ML::Util::writeTextFile(fs::path(made) / kSourceRecord, source);
    std::error_code ec;
    // A stale entry goes first; the rename does not replace a folder.
    if (present) fs::remove_all(entry, ec);
    if (!ec) fs::rename(made, entry, ec);
    if (ec) {
      g_logWarning("compiled coreml model could not be moved from temp directory " + made +
                   " to designated cache directory " + entry + ". reason: " + ec.message() +
                   ". cached model will not persist across invocations");
      compiled = made;
    } else {
      compiled = entry;
    }
  }
  std::string error;
  const auto model = MLModel::modelWithContentsOfURL(compiled, MLComputeUnitsCPUOnly, &error);
  if (!model) fail(__LINE__, error);
  CompiledModel result{compiled, {}};
  for (const auto& [key, value] : model->creatorDefinedMetadata()) result.metadata[key] = value;
  return result;
}

Model loadModel_cpu(const std::string& p, bool dynamic) { return loadModel(p, MLComputeUnitsCPUOnly, dynamic); }
Model loadModel_cpuGpu(const std::string& p, bool dynamic) { return loadModel(p, MLComputeUnitsCPUAndGPU, dynamic); }
Model loadModel_all(const std::string& p, bool dynamic) { return loadModel(p, MLComputeUnitsAll, dynamic); }

void releaseModel(Model& model) { model = Model(); }

std::string getArrStr(const std::vector<int32_t>* numbers) {
  std::string text = "(";
  if (numbers)
    for (size_t i = 0; i < numbers->size(); ++i) text += (i ? "," : "") + std::to_string((*numbers)[i]);
  return text + ")";
}

bool arrsMatch(const std::vector<int32_t>* a, const std::vector<int32_t>* b) {
  const size_t na = a ? a->size() : 0, nb = b ? b->size() : 0;
  if (na != nb) return false;
  for (size_t i = 0; i < na; ++i)
    if ((*a)[i] != (*b)[i]) return false;
  return true;
}

void runModel(Model model, std::vector<void*>& inputs, std::vector<void*>& outputs) {
  if (!model.model || !model.featureProvider) fail(__LINE__, "ERROR running model: the model is not loaded");
  if (outputs.size() != model.outputNames.size())
    fail(__LINE__, "ERROR running model: " + std::to_string(outputs.size()) + " output arrays for " +
                       std::to_string(model.outputNames.size()) + " outputs");
  model.featureProvider->setTensors(inputs);
  std::string error;
  if (!model.dynamicOutputShape) {
    MLModel::Arrays backings;
    for (size_t i = 0; i < outputs.size(); ++i)
      backings[model.outputNames[i]] = ML::Ptr<MLMultiArray>(arrayOf(outputs[i]));
    if (!model.model->predictionFromFeatures(*model.featureProvider, &backings, &error))
      fail(__LINE__, "ERROR running model: " + error);
    return;
  }
  const auto produced = model.model->predictionFromFeatures(*model.featureProvider, nullptr, &error);
  if (!produced) fail(__LINE__, "ERROR running model: " + error);
  for (size_t i = 0; i < outputs.size(); ++i) {
    const MLMultiArray* host = arrayOf(outputs[i]);
    const auto it = produced->find(model.outputNames[i]);
    const MLMultiArray* made = it == produced->end() ? nullptr : it->second.get();
    const std::vector<int32_t>* hostShape = host ? &host->shape() : nullptr;
    const std::vector<int32_t>* madeShape = made ? &made->shape() : nullptr;
    if (!host || !made || !arrsMatch(hostShape, madeShape))
      fail(__LINE__, "host binding & coreml output tensor shapes dont match: " + getArrStr(hostShape) + " vs. " +
                         getArrStr(madeShape));
    for (size_t k = 0; k < host->strides().size(); ++k)
      if (k >= made->strides().size() || host->strides()[k] != made->strides()[k])
        fail(__LINE__, "Error: CoreML output tensor not contiguous in memory: strides " + getArrStr(&host->strides()) +
                           " vs. " + getArrStr(&made->strides()));
    if (host->dataType() != made->dataType()) fail(__LINE__, "Error: CoreML output tensor doesnt match expected datatype");
    std::memcpy(host->dataPointer(), made->dataPointer(),
                static_cast<size_t>(made->count()) * getSizeCoreMLType(made->dataType()));
  }
}

}  // namespace CoreML
