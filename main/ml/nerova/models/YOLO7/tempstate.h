// The back-end tensors of one tile shape and keypoint count, shared by every
// render of a detection context with that shape: the detector's input and
// outputs, the suppression network's output, and the mask-blur tensors,
// with the pixel-less images that describe them to the converters.
#pragma once

#include <memory>

#include "ml/mlplugin.h"

namespace ML {
class BackendTensor;
class ModelContext;
}  // namespace ML

namespace YOLO7 {

class RenderState;

struct TempState {
  // Both sides of the tile shape must be multiples of 64 (the detector's
  // block); otherwise throws "invalid exec shape ...", width first.
  TempState(std::shared_ptr<ML::ModelContext> modelContext, const RenderState& state,
            ML::DataType tensorDataType);

  std::shared_ptr<ML::BackendTensor> imageTensor;     // [1, 3, H, W] of the model type
  std::shared_ptr<ML::BackendTensor> rawDetections;   // [1, 255 (H/64) (W/64), 6 + 3k] F32
  std::shared_ptr<ML::BackendTensor> candidateCount;  // [1] F32
  std::shared_ptr<ML::BackendTensor> nmsDetections;   // [256, 6 + 3k] F32
  std::shared_ptr<ML::BackendTensor> maskTensor;      // [1, 1, H, W] of the model type
  std::shared_ptr<ML::BackendTensor> blurredTensor;   // [1, 3, H, W] of the model type
  ML::Ptr<ML::Image> imageTensorFormat;  // (0, 0, W, H) RGB CHW: imageTensor and blurredTensor
  ML::Ptr<ML::Image> maskTensorFormat;   // the same in R: maskTensor

  // Candidate records per 64 x 64 block: the detector's fixed layout.
  static constexpr int64_t kCandidatesPerBlock = 255;
};

}  // namespace YOLO7
