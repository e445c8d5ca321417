// The optical-flow network's tensors at one exec size, shared through the
// model context's ModelCommon by the flow model and the frame-interpolation
// model's motion estimate.
#pragma once

#include <cstdint>
#include <memory>

#include "ml/mlplugin.h"

namespace ML {
class ModelContext;
class BackendTensor;
struct ModelCommon;
}  // namespace ML

namespace ML::RAFT {

struct TempState {
  TempState(std::shared_ptr<ModelContext> modelContext, int width, int height, DataType type);

  // The rect of both frames into t_frame1 and t_frame2 at the exec size,
  // and the scale pair from exec to output pixels into t_scale.
  void loadFrames(ModelCommon& common, const Ptr<Image>& first, const Ptr<Image>& second,
                  const Image::Rect& rect);

  int32_t width, height;
  std::shared_ptr<BackendTensor> t_frame1;   // [1, 3, H, W]
  std::shared_ptr<BackendTensor> t_frame2;   // [1, 3, H, W]
  std::shared_ptr<BackendTensor> t_scale;    // [1, 2, 1, 1]: output pixels per exec pixel, x then y
  std::shared_ptr<BackendTensor> t_flow;     // [1, 2, H, W]
  std::shared_ptr<BackendTensor> t_flowViz;  // [1, 3, H, W]
  Ptr<Image> rgbTensorImage;                 // describes the three-channel tensors
  Ptr<Image> rgTensorImage;                  // describes t_flow
};

}  // namespace ML::RAFT
