// Re-encoding a float image tensor from one gamma to another on the back
// end. Each slot has tensors of its own, so that callers of one converter
// can work at once on distinct slots.
#pragma once

#include <memory>
#include <vector>

#include "ml/mlplugin.h"

namespace ML {

class ModelContext;
class BackendModel;
class BackendTensor;

class ImageTensorGammaConverter {
public:
  explicit ImageTensorGammaConverter(std::shared_ptr<ModelContext> modelContext)
      : modelContext(std::move(modelContext)) {}

  // image: the tensor's format (F16 or F32, at most three channels) and
  // size. Loads the gamma model of the type.
  void setUp(const Ptr<Image>& image, int slots, int batch);
  // Leaves the tensor alone unless both gammas are positive and differ by
  // more than 1e-5.
  void convert(const std::shared_ptr<BackendTensor>& tensor, float fromGamma, float toGamma,
               int slot);

private:
  std::shared_ptr<ModelContext> modelContext;
  DataType dataType = DataType::F32;
  std::shared_ptr<BackendModel> model;
  bool isSetUp = false;
  int batch = 1;
  int64_t elementCount = 0;
  std::vector<std::shared_ptr<BackendTensor>> dataTensors, fromGammaTensors, toGammaTensors;
};

}  // namespace ML
