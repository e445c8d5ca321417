/*
 * Picks a sampler model by name, works out which parameter form the back end takes, and runs the
 * model with the tile origins and scale of each call. The form is fixed in setUp, and run must
 * build its values in that same form to fill the tensor.
 */
#include "ml/nerova/imageupressampler.h"

#include <stdexcept>

#include "ml/nerova/mlformats.h"
#include "ml/nerova/modelcontext.h"

namespace ML {

std::string ImageUpresSampler::modelName(int frames, int height, int width, DataType type) {
  return "upres_sampler_" + Util::pixelTypeFormatString(static_cast<int32_t>(type)) + "_" +
         std::to_string(frames) + "x" + std::to_string(height) + "x" + std::to_string(width);
}

bool ImageUpresSampler::usesSplitCoordinates(const std::string& backendName,
                                             const std::string& osVersion) {
  if (backendName != "coreml") return false;
  // "12.6" gives "12". "9.3" gives "9.", which stoi reads as 9 because it stops at the point.
  const std::string major =
      osVersion.size() < 2 ? osVersion.substr(0, osVersion.find('.')) : osVersion.substr(0, 2);
  return std::stoi(major) > 11;
}

void ImageUpresSampler::setUp(int frames, int height, int width, DataType type) {
  // Cleared first, so that if a repeated set-up throws, run refuses instead of mixing old and new
  // state.
  initialized = false;
  model = modelContext->loadModel(modelName(frames, height, width, type), "");
  splitCoordinates = usesSplitCoordinates(modelContext->backendName,
                                          text(modelContext->context->osVersionString()));
  // Four coordinates and the scale make 5; with each coordinate in two parts it is 4 x 2 + 1 = 9.
  const int64_t count = splitCoordinates ? 9 : 5;
  parameters.assign(size_t(count), 0.0f);
  parameterTensor = modelContext->createTensor({1, count, 1, 1}, DataType::F32);
  initialized = true;
}

std::vector<float> ImageUpresSampler::makeParameters(int hqX, int hqY, int lqX, int lqY,
                                                     float scale, bool split) {
  if (!split) return {float(hqX), float(hqY), float(lqX), float(lqY), scale};
  std::vector<float> values;
  for (int v : {hqX, hqY, lqX, lqY}) {
    // 1000 becomes 3 and 232, and -300 becomes -1 and -44; high x 256 + low gives the coordinate
    // back in both cases.
    values.push_back(float(v / 256));  // both truncate toward zero
    values.push_back(float(v % 256));
  }
  values.push_back(scale);
  return values;
}

void ImageUpresSampler::run(const std::shared_ptr<BackendTensor>& in,
                            const std::shared_ptr<BackendTensor>& out, int hqX, int hqY, int lqX,
                            int lqY, float scale) {
  assertInitialized();
  parameters = makeParameters(hqX, hqY, lqX, lqY, scale, splitCoordinates);
  parameterTensor->set(parameters.data());
  model->run({in, parameterTensor}, {out}, -1);
}

void ImageUpresSampler::assertInitialized() const {
  if (!initialized)
    throw std::runtime_error(Util::getFileLinePrefix(__FILE__, __LINE__) +
                             "Must initialize ImageUpresSampler before using!");
}

}  // namespace ML
