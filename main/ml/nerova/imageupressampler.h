// Resamples a low-resolution tile tensor to the output resolution of an
// up-resolution model: the sampler model's one layer samples the input at
// ((x + hqX + 0.5) / scale) - lqX (and likewise in y), bilinearly, clamped
// to the edge. Its parameters come as five floats, or, where the pipeline
// runs in half precision (the "coreml" back end from macOS 12 on), as nine
// with every coordinate split into high x 256 + low, exact in half.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ml/mlplugin.h"

namespace ML {

class ModelContext;
class BackendModel;
class BackendTensor;

class ImageUpresSampler {
public:
  explicit ImageUpresSampler(std::shared_ptr<ModelContext> modelContext)
      : modelContext(std::move(modelContext)) {}

  // Loads upres_sampler_TYPE_framesxheightxwidth. An OS version text whose
  // number does not parse throws std::invalid_argument; a failed set-up
  // leaves the sampler unusable.
  void setUp(int frames, int height, int width, DataType type);
  // hqX, hqY: the output tile's origin in output pixels; lqX, lqY: the input
  // tile's origin in input pixels.
  void run(const std::shared_ptr<BackendTensor>& in, const std::shared_ptr<BackendTensor>& out,
           int hqX, int hqY, int lqX, int lqY, float scale);
  void assertInitialized() const;

  // The parameter values of one run, split or not.
  static std::vector<float> makeParameters(int hqX, int hqY, int lqX, int lqY, float scale,
                                           bool split);
  // Whether the back end with that name and OS version text takes split
  // coordinates: "coreml" with a major version above 11 (the first two
  // characters; a shorter text, its number before the first ".").
  static bool usesSplitCoordinates(const std::string& backendName, const std::string& osVersion);
  static std::string modelName(int frames, int height, int width, DataType type);

  size_t parameterCount() const { return parameters.size(); }

private:
  std::shared_ptr<ModelContext> modelContext;
  bool initialized = false;
  std::shared_ptr<BackendModel> model;
  std::vector<float> parameters;
  std::shared_ptr<BackendTensor> parameterTensor;
  bool splitCoordinates = false;
};

}  // namespace ML
