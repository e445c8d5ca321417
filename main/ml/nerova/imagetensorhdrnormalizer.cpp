/*
 * Measures how far HDR tiles reach outside [0, 1] and runs them through normalise and denormalise
 * models with parameters that follow from that range. Setting up the workers comes first, then a
 * reset for a frame window, its scans, and last the model runs. Scans widen one range shared under
 * a mutex, and a widening rebuilds the parameter vector and the active flag. A worker copies that
 * vector into its own tensor and runs a model chosen by type, count and tile size.
 */
#include "ml/nerova/imagetensorhdrnormalizer.h"

#include <Imath/half.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "ml/nerova/mlformats.h"
#include "ml/nerova/modelcontext.h"

namespace ML {

ImageTensorHDRNormalizer_Worker::~ImageTensorHDRNormalizer_Worker() = default;

// Models loaded for an earlier format stay in the maps: their keys hold type and size, so they
// cannot be mistaken for the new format's.
void ImageTensorHDRNormalizer_Worker::setUp(const Ptr<Image>& tileFormat) {
  height = Util::getImageHeight(tileFormat);
  width = Util::getImageWidth(tileFormat);
  dataType = static_cast<DataType>(tileFormat->getDataType());
  auto finder = std::make_unique<ImageStatsFinder>(modelContext);
  finder->setUp(dataType);  // refuses types other than F16 and F32
  parameterTensor = modelContext->createTensor({4}, dataType);
  // Stored last: if a first set-up throws above, statsFinder stays null and scanTile keeps
  // refusing.
  statsFinder = std::move(finder);
}

std::pair<float, float> ImageTensorHDRNormalizer_Worker::scanTile(
    const std::shared_ptr<BackendTensor>& tile) {
  if (!statsFinder)
    throw std::runtime_error(Util::getFileLinePrefix(__FILE__, __LINE__) +
                             "Must initialize ImageTensorHDRNormalizer before using!");
  std::pair<float, float> range;
  statsFinder->getStats(tile, &range.first, &range.second);
  return range;
}

void ImageTensorHDRNormalizer_Worker::setParams(const std::vector<float>& parameters) {
  if (dataType == DataType::F32) {
    parameterTensor->set(parameters.data());
  } else if (dataType == DataType::F16) {
    uint16_t halves[4];
    // The tensor takes raw 16-bit patterns, so 1.0 goes in as 0x3C00. The conversion rounds to the
    // nearest half, and a magnitude of 65520 or more becomes infinity.
    for (int i = 0; i < 4; ++i) halves[i] = half(parameters[i]).bits();
    parameterTensor->set(halves);
  } else {
    throw std::runtime_error(Util::getFileLinePrefix(__FILE__, __LINE__) +
                             "normalize/denormalize only runs in float16 or float32");
  }
}

std::string ImageTensorHDRNormalizer_Worker::getNormalizerSfx(int count) const {
  return Util::pixelTypeFormatString(static_cast<int32_t>(dataType)) + "_" + std::to_string(count) +
         "x" + std::to_string(height) + "x" + std::to_string(width);
}

// The suffix is both the map key and the end of the model's name, as in
// "normalize-input_F16_8x256x256". The key lacks the stem, so the two directions need separate
// maps. If loading throws, nothing is inserted and the next call tries again.
std::shared_ptr<BackendModel> ImageTensorHDRNormalizer_Worker::modelFor(
    std::unordered_map<std::string, std::shared_ptr<BackendModel>>& models, const char* stem,
    int count) {
  const std::string suffix = getNormalizerSfx(count);
  auto it = models.find(suffix);
  if (it == models.end())
    it = models.emplace(suffix, modelContext->loadModel(stem + suffix, "")).first;
  return it->second;
}

std::shared_ptr<BackendModel> ImageTensorHDRNormalizer_Worker::getNormalizer(int count) {
  normalizers.max_load_factor(1.0f);
  return modelFor(normalizers, "normalize-input_", count);
}

std::shared_ptr<BackendModel> ImageTensorHDRNormalizer_Worker::getDenormalizer(int count) {
  denormalizers.max_load_factor(1.0f);
  return modelFor(denormalizers, "denormalize-output_", count);
}

void ImageTensorHDRNormalizer_Worker::normalizeTile(const std::vector<float>& parameters, int count,
                                                    const std::shared_ptr<BackendTensor>& in,
                                                    const std::shared_ptr<BackendTensor>& out) {
  const auto model = getNormalizer(count);
  // Both directions share this worker's one parameter tensor, so it is filled again before each
  // run.
  setParams(parameters);
  model->run({in, parameterTensor}, {out}, -1);
}

void ImageTensorHDRNormalizer_Worker::denormalizeTile(const std::vector<float>& parameters,
                                                      int count,
                                                      const std::shared_ptr<BackendTensor>& in,
                                                      const std::shared_ptr<BackendTensor>& out) {
  const auto model = getDenormalizer(count);
  setParams(parameters);
  model->run({in, parameterTensor}, {out}, -1);
}

ImageTensorHDRNormalizer::ImageTensorHDRNormalizer(std::shared_ptr<ModelContext> modelContext,
                                                   int count) {
  for (int i = 0; i < count; ++i)
    workers.push_back(std::make_unique<ImageTensorHDRNormalizer_Worker>(modelContext));
}

void ImageTensorHDRNormalizer::setUp(const Ptr<Image>& tileFormat) {
  for (auto& w : workers) w->setUp(tileFormat);
}

// After a reset the range is [0, 1]: neither the logarithm nor the range
// terms can apply, so one rule serves both.
void ImageTensorHDRNormalizer::recompute() {
  // A negative model gamma makes both powers 1, so with the range still [0, 1] nothing is active,
  // whatever the source gamma.
  float p0 = modelGamma < 0 ? 1.0f : sourceGamma;
  float p1 = modelGamma < 0 ? 1.0f : modelGamma;
  if (maximum - minimum > 1) {
    // Wider than [0, 1]: at least the power that brings the width down.
    const float l = std::log(maximum - minimum) / 0.6931472f;
    // The divisor is ln 2, so l is the base-2 logarithm of the width. For a range of 0 to 16 and a
    // model gamma of 2.2, l is 4 and p1 becomes 4; for 0 to 1.5, l is about 0.58 and p1 stays 2.2.
    p0 = 1;
    p1 = std::max(l, p1);
  }
  // The range is tested by itself because a tiny widening can vanish in the subtraction: with a
  // minimum of -1e-9 the float width is still 1, yet normalisation must turn on.
  active = !(p1 == p0) || minimum < 0 || maximum > 1;
  params = {p0, p1, minimum, maximum};
}

// Has to come before the window's first scan, since scans only widen and would otherwise build on
// the previous range. The gammas are kept as given, so each recompute starts from them and not
// from a p1 raised earlier.
void ImageTensorHDRNormalizer::reset(float source, float model) {
  std::lock_guard<std::mutex> hold(mutex);
  minimum = 0, maximum = 1;
  sourceGamma = source, modelGamma = model;
  recompute();
}

void ImageTensorHDRNormalizer::scanTile(int worker, const std::shared_ptr<BackendTensor>& tile) {
  const auto [lo, hi] = workers[size_t(worker)]->scanTile(tile);
  std::lock_guard<std::mutex> hold(mutex);
  // Ordered comparisons: a NaN from the model changes nothing.
  if (lo < minimum) {
    minimum = lo;
    // A tile can pass both ends at once: (-0.5, 4) on a fresh range gives a width of 4.5, and l is
    // about 2.17.
    if (hi > maximum) maximum = hi;
  } else if (hi > maximum) {
    maximum = hi;
  } else {
    return;
  }
  recompute();
}

void ImageTensorHDRNormalizer::normalize(int worker, int count,
                                         const std::shared_ptr<BackendTensor>& in,
                                         const std::shared_ptr<BackendTensor>& out) {
  // Reads params without the mutex, so a reset or scan must not run at the same time: recompute
  // replaces the vector's contents.
  workers[size_t(worker)]->normalizeTile(params, count, in, out);
}

void ImageTensorHDRNormalizer::denormalize(int worker, int count,
                                           const std::shared_ptr<BackendTensor>& in,
                                           const std::shared_ptr<BackendTensor>& out) {
  workers[size_t(worker)]->denormalizeTile(params, count, in, out);
}

bool ImageTensorHDRNormalizer::isActive() {
  std::lock_guard<std::mutex> hold(mutex);
  return active;
}

// Returns a copy made under the lock, which later scans do not change.
std::vector<float> ImageTensorHDRNormalizer::parameters() {
  std::lock_guard<std::mutex> hold(mutex);
  return params;
}

}  // namespace ML
