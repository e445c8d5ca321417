// Running one of the program's own networks on float tensors through the
// process-wide back end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ml/mlbackend.h"
#include "ml/nnmodels.h"

// A loaded network, shared by every model record copy that holds it. The
// lock makes binding and running one model atomic.
struct BackendModel {
  std::mutex lock;
  ML::Ptr<ML::Backend::Model> model;
  ML::Ptr<ML::Backend::ModelIoBinding> binding;
};

// A float tensor with host memory, row-major over its shape.
struct NNTensor {
  int32_t ndim = 0;
  int32_t n0 = 0, n1 = 0, n2 = 0, n3 = 0;
  bool made = false;                    // false when creating it failed
  ML::Ptr<ML::Backend::Tensor> tensor;  // none when run directly, or when creating it failed
  float* data = nullptr;                // none without a tensor or elements
  int64_t count = 0;
  std::vector<float> buffer;

  // Never throws: a failure leaves the tensor not made and reaches only the
  // error log. With networks run directly there is no back-end tensor.
  static void Create(NNTensor* t, int32_t ndim, int32_t n0, int32_t n1, int32_t n2, int32_t n3);
  // The given tensor when its shape is unchanged (data kept), else a fresh
  // zero-filled one; none when it cannot be made.
  static std::unique_ptr<NNTensor> Reshape(std::unique_ptr<NNTensor> t, int32_t ndim, int32_t n0,
                                           int32_t n1, int32_t n2, int32_t n3);
};

// A network run without the back end, by a build that evaluates its
// networks directly.
class NNDirectNetwork {
public:
  virtual ~NNDirectNetwork() = default;
  // The output for the input, or none with a message in *error.
  virtual std::unique_ptr<NNTensor> Run(const NNTensor& input, std::string* error) = 0;
};
// Loads a network to run directly; none with a message in *error. Installed
// at start-up, before any network is loaded; while it is null every network
// runs through the back end.
using NNDirectLoader = std::unique_ptr<NNDirectNetwork> (*)(const NNModelInfo& model, std::string* error);
extern NNDirectLoader TheNNDirectLoader;

class NNEvaluator {
public:
  // 1 when the network is loaded and the parameter tensor exists; 0 with a
  // message in error, and the evaluator as it was.
  static int Load(NNEvaluator* e, const NNModelInfo& model, std::string* error);
  // The output for input, owned by the caller, or none with a message.
  static std::unique_ptr<NNTensor> Run(NNEvaluator* e, NNTensor* input, std::string* error);
  static int Close(NNEvaluator* e);

  std::unique_ptr<NNModelInfo> model;
  ML::Ptr<ML::Backend::Tensor> paramTensor;  // one float: the minimum-range input
  std::shared_ptr<NNDirectNetwork> direct;   // in place of the back end's model
  FILE* traceFile = nullptr;
  int32_t margin = 0;

  // Writes one float into the parameter tensor, when there is one.
  void SetParameter(float value);
};

// Turns the exception in flight into the error text, logs it and writes it
// to the trace stream.
void ReportNNError(std::string* error, FILE* trace);

// The one evaluator supervised tracking keeps loaded between calls. A blip
// run drops it first, so two loaded networks never coexist; users hold the
// pointer for the length of a call, so a drop never frees it under them.
std::shared_ptr<NNEvaluator> SharedTrackingEvaluator(const std::string& folder, std::string* error);
void DropSharedTrackingEvaluator();
