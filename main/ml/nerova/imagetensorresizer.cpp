/*
 * Loads the resize model that fits a target's pixel type and layout, then runs it on tensors. What
 * setUp leaves in the size tensor decides whether resize passes one input or two.
 */
#include "ml/nerova/imagetensorresizer.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "ml/nerova/mlformats.h"
#include "ml/nerova/modelcontext.h"

namespace ML {

std::string ImageTensorResizer::resizeOptions(const Ptr<Image>& target) {
  // nlohmann's object keeps its keys sorted: the members come out in
  // alphabetical order.
  nlohmann::json options = {{"memoryLayout", target->getMemoryLayout()},
                            {"out_h", Util::getImageHeight(target)},
                            {"out_w", Util::getImageWidth(target)},
                            {"pixelType", target->getDataType()}};
  return options.dump();
}

void ImageTensorResizer::setUp(const Ptr<Image>& target, int batch, int channels) {
  const std::string name = "imgcvt/resize_" + Util::pixelTypeFormatString(target->getDataType()) +
                           "_" + Util::memoryLayoutFormatString(target->getMemoryLayout());
  // The new model and tensor stay in locals until everything that can fail is done, so a throw
  // leaves an earlier set-up usable.
  std::shared_ptr<BackendModel> loaded = modelContext->loadModel(name, resizeOptions(target));
  std::shared_ptr<BackendTensor> size;
  if (loaded->numInputs() >= 2) {
    const int64_t c = channels == -1 ? Util::getNumChannels(target->getChannelFormat()) : channels;
    // For an RGB target of 1920x1080 with batch 2 and channels -1 this is (2, 3, 1080, 1920).
    const int64_t values[4] = {batch, c, Util::getImageHeight(target), Util::getImageWidth(target)};
    size = modelContext->createTensor({4}, DataType::I64);
    size->set(values);
  }
  model = std::move(loaded);
  // Null for a one-input model, which also drops the size tensor of an earlier set-up; resize goes
  // by this pointer.
  sizeTensor = std::move(size);
  isSetUp = true;
}

void ImageTensorResizer::resize(const std::shared_ptr<BackendTensor>& in,
                                const std::shared_ptr<BackendTensor>& out) {
  if (!isSetUp)
    throw std::runtime_error(Util::getFileLinePrefix(__FILE__, __LINE__) +
                             "ImageResizer: Must call setUp before calling resize()");
  if (sizeTensor)
    model->run({in, sizeTensor}, {out});
  else
    model->run({in}, {out});
}

}  // namespace ML
