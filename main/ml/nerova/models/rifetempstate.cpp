/*
 * Allocates the tensors, weight buffers and image description for one exec size, all F32.
 */
#include "ml/nerova/models/rifetempstate.h"

#include "ml/nerova/modelcontext.h"

namespace ML::RIFE {

// size is height first, like the tensor shapes, but the rectangle takes its width first, so the
// two swap places there. Each weight buffer has as many values as its tensor.
TempState::TempState(std::shared_ptr<ModelContext> context, std::pair<int, int> size)
    : t_image0(context->createTensor({1, 3, size.first, size.second}, DataType::F32)),
      t_image1(context->createTensor({1, 3, size.first, size.second}, DataType::F32)),
      t_timestep(context->createTensor({1, 1}, DataType::F32)),
      t_result(context->createTensor({1, 3, size.first, size.second}, DataType::F32)),
      t_rowWeights(context->createTensor({1, 1, size.first, 1}, DataType::F32)),
      t_colWeights(context->createTensor({1, 1, 1, size.second}, DataType::F32)),
      rowWeights(size.first),
      colWeights(size.second),
      tensorImage(make<ImageImp>(Image::Rect{0, 0, size.second, size.first}, Image::RGB, Image::CHW,
                                 DataType::F32)) {}

}  // namespace ML::RIFE
