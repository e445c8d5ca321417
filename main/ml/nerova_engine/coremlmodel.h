// Core ML models for the back end: compiled once into the cache folder,
// loaded with checked input and output types, and run on bound multi-arrays
// (the back end's tensors) into the caller's memory.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ml/nerova_engine/coremltensor.h"
#include "ml/nerova_engine/mlmodel.h"

namespace CoreML {

struct CompiledModel {
  std::string modelcPath;
  std::unordered_map<std::string, std::string> metadata;  // creator-defined
};

// The compiled folder of the model file in the cache folder, made when it is
// missing or was made from another version of the file (its path, size and
// modification time are recorded in the entry); when the entry cannot be
// moved into the cache, a warning and the temporary folder. Throws the
// compiler's or loader's reason.
CompiledModel compileModel(const std::string& modelPath, const std::string& cacheDir, const std::string& osVersion);

// A loaded model: inputs and outputs numbered in byte order of their names.
struct Model {
  std::shared_ptr<MLModel> model;
  std::vector<ML::DataType> inputTypes;
  std::vector<std::string> outputNames;
  std::vector<ML::DataType> outputTypes;
  std::shared_ptr<MultiArrayFeatureProvider> featureProvider;
  bool dynamicOutputShape = false;  // outputs are copied, not written in place
};

Model loadModel_cpu(const std::string& modelcPath, bool dynamicOutputShape);
Model loadModel_cpuGpu(const std::string& modelcPath, bool dynamicOutputShape);
Model loadModel_all(const std::string& modelcPath, bool dynamicOutputShape);
// Leaves the record empty; an empty one is allowed.
void releaseModel(Model& model);

// One prediction: input i is the i-th input name's array, output i receives
// outputNames[i]. Throws "ERROR running model: " and the reason, or the
// check that a copied output failed.
void runModel(Model model, std::vector<void*>& inputs, std::vector<void*>& outputs);

// "(1,3,4)"; "()" for none.
std::string getArrStr(const std::vector<int32_t>* numbers);
bool arrsMatch(const std::vector<int32_t>* a, const std::vector<int32_t>* b);

}  // namespace CoreML
