// The smallest and largest value of a tensor, measured on the back end by
// the statistics model of its element type (any shape).
#pragma once

#include <memory>
#include <string>

#include "ml/mlplugin.h"

namespace ML {

class ModelContext;
class BackendModel;
class BackendTensor;

class ImageStatsFinder {
public:
  explicit ImageStatsFinder(std::shared_ptr<ModelContext> modelContext)
      : modelContext(std::move(modelContext)) {}

  // F16 or F32 only ("stats finder only works on float32 or float16").
  // Loads imgcvt/GET_IMAGE_STATS_<type> and makes the result tensor {2}.
  void setUp(DataType type);
  // The tensor must hold the finder's type. Before setUp it throws.
  void getStats(const std::shared_ptr<BackendTensor>& tensor, float* minimum, float* maximum);

  static std::string modelName(DataType type);

private:
  std::shared_ptr<ModelContext> modelContext;
  DataType dataType = DataType::F32;
  std::shared_ptr<BackendModel> model;
  bool initialized = false;
  std::shared_ptr<BackendTensor> result;
};

}  // namespace ML
