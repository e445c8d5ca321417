/*
 * Changes the gamma of a tensor by copying it into a flat working tensor, running the gamma model
 * on that in place and copying the result back. setUp fixes the element count and the number of
 * slots, and convert creates a slot's tensors on its first use. Since setUp resizes the slot
 * lists, it must not overlap a running convert.
 */
#include "ml/nerova/imagetensorgamma.h"

#include <Imath/half.h>

#include <cmath>
#include <stdexcept>

#include "ml/nerova/mlformats.h"
#include "ml/nerova/modelcontext.h"

namespace ML {

namespace {

[[noreturn]] void fail(int line, const char* why) {
  throw std::runtime_error(Util::getFileLinePrefix(__FILE__, line) + why);
}

void setScalar(BackendTensor& tensor, DataType type, float value) {
  if (type == DataType::F16) {
    const uint16_t bits = half(value).bits();
    tensor.set(&bits);
  } else {
    tensor.set(&value);
  }
}

}  // namespace

void ImageTensorGammaConverter::setUp(const Ptr<Image>& image, int slots, int batchSize) {
  const auto type = static_cast<DataType>(image->getDataType());
  if (type != DataType::F16 && type != DataType::F32)
    fail(__LINE__, "gamma converter only works on float32 or float16");
  const int channels = Util::getNumChannels(image->getChannelFormat());
  if (channels >= 4) fail(__LINE__, "gamma converter does not handle alpha channel yet?");
  std::shared_ptr<BackendModel> loaded = modelContext->loadModel(
      "imgcvt/CONVERT_GAMMA_" + Util::pixelTypeFormatString(image->getDataType()), "");
  // Widening the first factor keeps the whole product in 64 bits. Three channels at 256x256 with
  // batch 1 give 196608 elements.
  const int64_t count =
      int64_t(channels) * Util::getImageHeight(image) * Util::getImageWidth(image) * batchSize;
  // Tensors of another size or type than before would no longer fit.
  if (count != elementCount || type != dataType) {
    dataTensors.clear();
    fromGammaTensors.clear();
    toGammaTensors.clear();
  }
  dataType = type;
  elementCount = count;
  batch = batchSize;
  // If size and type are unchanged, existing slots keep their tensors; added slots start null.
  dataTensors.resize(slots);
  fromGammaTensors.resize(slots);
  toGammaTensors.resize(slots);
  model = std::move(loaded);
  isSetUp = true;
}

void ImageTensorGammaConverter::convert(const std::shared_ptr<BackendTensor>& tensor,
                                        float fromGamma, float toGamma, int slot) {
  // Written as a negated condition so that a NaN gamma also returns here. It precedes the set-up
  // and slot checks, so a call with nothing to do succeeds even before setUp.
  if (!(fromGamma > 0.0f && toGamma > 0.0f && std::fabs(fromGamma - toGamma) > 1e-5f)) return;
  if (!isSetUp) fail(__LINE__, "gamma converter: must call setUp before calling convert");
  if (slot < 0 || slot >= static_cast<int>(dataTensors.size()))
    fail(__LINE__, "gamma converter: no such slot");
  auto& data = dataTensors[slot];
  if (!data) {
    data = modelContext->createTensor({elementCount}, dataType);
    fromGammaTensors[slot] = modelContext->createTensor({1}, dataType);
    toGammaTensors[slot] = modelContext->createTensor({1}, dataType);
  }
  setScalar(*fromGammaTensors[slot], dataType, fromGamma);
  setScalar(*toGammaTensors[slot], dataType, toGamma);
  tensor->copyTo(data);
  // The working tensor is both input and output, so the converted values replace the copied ones
  // before the copy back.
  model->run({data, fromGammaTensors[slot], toGammaTensors[slot]}, {data});
  data->copyTo(tensor);
}

}  // namespace ML
