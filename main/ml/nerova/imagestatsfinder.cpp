/*
 * Measures a tensor by running a statistics model on the back end, then reads its two results into
 * host floats, lower value first. getStats depends on the model, element type and result tensor
 * left by setUp, and each call overwrites that one result tensor.
 */
#include "ml/nerova/imagestatsfinder.h"

#include <Imath/half.h>

#include <cstdint>
#include <stdexcept>

#include "ml/nerova/mlformats.h"
#include "ml/nerova/modelcontext.h"

namespace ML {

std::string ImageStatsFinder::modelName(DataType type) {
  return "imgcvt/GET_IMAGE_STATS_" + Util::pixelTypeFormatString(static_cast<int32_t>(type));
}

void ImageStatsFinder::setUp(DataType type) {
  // Cleared before anything can throw, so a failed set-up makes getStats throw instead of running
  // with members from two different set-ups.
  initialized = false;
  if (type != DataType::F16 && type != DataType::F32)
    throw std::runtime_error(Util::getFileLinePrefix(__FILE__, __LINE__) +
                             "stats finder only works on float32 or float16");
  dataType = type;
  model = modelContext->loadModel(modelName(type), "");
  result = modelContext->createTensor({2}, type);
  initialized = true;
}

void ImageStatsFinder::getStats(const std::shared_ptr<BackendTensor>& tensor, float* minimum,
                                float* maximum) {
  if (!initialized)
    throw std::runtime_error(Util::getFileLinePrefix(__FILE__, __LINE__) +
                             "Must initialize ImageStatsFinder before using!");
  model->run({tensor}, {result}, -1);
  if (dataType == DataType::F16) {
    // Half values arrive as raw 16-bit patterns and must be decoded, not cast: 0x3C00 becomes 1.0,
    // whereas a numeric cast would give 15360.
    uint16_t bits[2];
    result->get(bits);
    half lo, hi;
    lo.setBits(bits[0]), hi.setBits(bits[1]);
    *minimum = float(lo), *maximum = float(hi);
  } else {
    float values[2];
    result->get(values);
    *minimum = values[0], *maximum = values[1];
  }
}

}  // namespace ML
