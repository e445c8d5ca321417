// The older build's network evaluation: the feature detection's networks
// run directly through our Core ML layer from their ".mlmodel" files
// (folder/name.mlmodel), one batch of tiles at a time, instead of through
// the inference back end. Errors come back as "Error[code] opening
// NNModel:: text" in the caller's error text, the error log and the status
// line.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "ml/mlbase.h"
#include "ml/nerova_engine/mlmultiarray.h"
#include "ml/nneval.h"
#include "ml/nnmodels.h"

namespace CoreML {
class MLModel;
}

using OutputTensor = NNTensor;

// The codes of the errors our Core ML layer's operations end with.
enum CoreMLErrorCode : int {
  kCoreMLErrorGeneric = 0,
  kCoreMLErrorFeatureType = 1,  // an input or output of the wrong kind
  kCoreMLErrorIO = 3,           // the model file cannot be read
  kCoreMLErrorModelDecoding = 5,
  kCoreMLErrorPrediction = 6,
};

struct CoreMLError {
  int code = kCoreMLErrorGeneric;
  std::string localizedDescription;
};

struct CoreMLEvaluator {
  CoreMLEvaluator() = default;
  ~CoreMLEvaluator();
  CoreMLEvaluator(const CoreMLEvaluator&) = delete;
  CoreMLEvaluator& operator=(const CoreMLEvaluator&) = delete;

  std::unique_ptr<NNModelInfo> description;
  std::shared_ptr<CoreML::MLModel> model;  // none before a load, and after a failure
  int border = 0;                          // (kernel size - 1) / 2
  FILE* logFile = nullptr;                 // owned; each error is appended as a line
};

// The model file of a description: its folder, its name and "mlmodel".
std::string CoreMLModelPath(const NNModelInfo& description);
// Compiles the model file into a temporary folder, loads it and removes the
// folder again.
bool LoadCoreMLModel(CoreMLEvaluator* e, const NNModelInfo& description, std::string* error);
// The float32 output "Identity" as a tensor of up to four dimensions (1 for
// those the array lacks), copied out of the prediction; none on an error. An
// output missing or not a float32 array is an error that drops the network,
// so the caller gives up on it rather than reading what is not there.
std::unique_ptr<OutputTensor> EvaluateCoreML(CoreMLEvaluator* e, ML::Ptr<CoreML::MLMultiArray> input,
                                             std::string* error);
void ReportCoreMLError(CoreMLEvaluator* e, const CoreMLError& error, std::string* text);
// The feature name of a description's input: without a "serving_default_"
// prefix.
std::string CoreMLInputName(const std::string& inputName);
// A float32 multi-array over the tensor's memory, dense and row-major; none
// with *error when the shape's strides do not fit the layer's 32-bit ones.
ML::Ptr<CoreML::MLMultiArray> CoreMLInputArray(const NNTensor& tensor, std::string* error);

// The loader the older build installs as TheNNDirectLoader: every network
// of the feature detection and supervised tracking through LoadCoreMLModel
// and EvaluateCoreML.
std::unique_ptr<NNDirectNetwork> LoadCoreMLNetwork(const NNModelInfo& model, std::string* error);
