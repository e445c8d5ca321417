/*
 * The constructor sizes every tensor from the render state's tile shape, read as height then
 * width, and its floats per record. Tensors that hold pixels take the caller's data type, while
 * records and the candidate count stay F32.
 */
#include "ml/nerova/models/YOLO7/tempstate.h"

#include <string>

#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/YOLO7/renderstate.h"
#include "ml/nerova/models/YOLO7/util.h"

namespace YOLO7 {

TempState::TempState(std::shared_ptr<ML::ModelContext> context, const RenderState& state,
                     ML::DataType type) {
  const int64_t h = state.tileShape.first, w = state.tileShape.second;
  imageTensor = context->createTensor({1, 3, h, w}, type);
  // Zero and negative multiples such as -64 also leave remainder 0, so the sign needs its own
  // test.
  if (h % 64 != 0 || w % 64 != 0 || h <= 0 || w <= 0)
    fail(kTempStateSource, 16,
         "invalid exec shape for face detection model: " + std::to_string(w) + "x" +
             std::to_string(h) + " - both dimensions must be divisible by 64!");
  const int64_t record = state.recordFloats;
  // A 640 x 640 tile gives 255 * 10 * 10 = 25500 records; the divisions are exact because of the
  // check above.
  rawDetections = context->createTensor({1, kCandidatesPerBlock * (h / 64) * (w / 64), record},
                                        ML::DataType::F32);
  candidateCount = context->createTensor({1}, ML::DataType::F32);
  nmsDetections = context->createTensor({RenderState::kNmsRecords, record}, ML::DataType::F32);
  maskTensor = context->createTensor({1, 1, h, w}, type);
  blurredTensor = context->createTensor({1, 3, h, w}, type);
  const ML::Image::Rect rect{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
  imageTensorFormat = ML::make<ML::ImageImp>(rect, ML::Image::RGB, ML::Image::CHW, type);
  maskTensorFormat = ML::make<ML::ImageImp>(rect, ML::Image::R, ML::Image::CHW, type);
}

}  // namespace YOLO7
