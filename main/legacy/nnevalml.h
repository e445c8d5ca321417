// The older build's network evaluation: the feature detection's networks
// run directly through Core ML from their ".mlmodel" files (folder/name
// .mlmodel), one batch of tiles at a time, instead of through the inference
// back end. Errors come back as "Error[code] opening NNModel:: text" in the
// caller's error text, the error log and the status line.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "legacy/coreml_standin.h"
#include "ml/nneval.h"
#include "ml/nnmodels.h"

using OutputTensor = NNTensor;

struct CoreMLEvaluator {
  CoreMLEvaluator() = default;
  ~CoreMLEvaluator();
  CoreMLEvaluator(const CoreMLEvaluator&) = delete;
  CoreMLEvaluator& operator=(const CoreMLEvaluator&) = delete;

  std::unique_ptr<NNModelInfo> description;
  std::shared_ptr<coreml_standin::MLModel> model;  // none before a load, and after a failure
  int border = 0;                                   // (kernel size - 1) / 2
  FILE* logFile = nullptr;                          // owned; each error is appended as a line
};

// The model file of a description: its folder, its name and "mlmodel".
std::string CoreMLModelPath(const NNModelInfo& description);
bool LoadCoreMLModel(CoreMLEvaluator* e, const NNModelInfo& description, std::string* error);
// The output "Identity" as a tensor of up to four dimensions (1 for those
// the array lacks); none on an error. An output that is no array, or no
// output at all, is an error that drops the network, so the caller gives up
// on it rather than reading what is not there.
std::unique_ptr<OutputTensor> EvaluateCoreML(CoreMLEvaluator* e, std::shared_ptr<coreml_standin::MLMultiArray> input,
                                             std::string* error);
void ReportCoreMLError(CoreMLEvaluator* e, const coreml_standin::NSError& error, std::string* text);
// The feature name of a description's input: without a "serving_default_"
// prefix.
std::string CoreMLInputName(const std::string& inputName);
