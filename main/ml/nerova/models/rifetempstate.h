// The interpolation and blend networks' tensors and the weight buffers of
// one exec size.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ml/mlplugin.h"

namespace ML {
class ModelContext;
class BackendTensor;
}  // namespace ML

namespace ML::RIFE {

struct TempState {
  // size: (execH, execW).
  TempState(std::shared_ptr<ModelContext> modelContext, std::pair<int, int> size);

  std::shared_ptr<BackendTensor>
      t_image0;  // [1, 3, H, W]: first frame, then the previous output tile
  std::shared_ptr<BackendTensor> t_image1;      // [1, 3, H, W]: second frame, then the blended tile
  std::shared_ptr<BackendTensor> t_timestep;    // [1, 1]
  std::shared_ptr<BackendTensor> t_result;      // [1, 3, H, W]
  std::shared_ptr<BackendTensor> t_rowWeights;  // [1, 1, H, 1]
  std::shared_ptr<BackendTensor> t_colWeights;  // [1, 1, 1, W]
  std::vector<float> rowWeights, colWeights;
  Ptr<Image> tensorImage;  // CHW F32 RGB of the exec size, no pixels
};

}  // namespace ML::RIFE
