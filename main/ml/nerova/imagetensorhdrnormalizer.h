// Lets networks trained on display values in [0, 1] take HDR images: the
// value range of all tiles of a frame window is gathered first, four
// parameters {p0, p1, minimum, maximum} follow from it and from the two
// gammas, and while normalisation is needed (active) every input tile runs
// through a normalise model before the network and every output tile
// through the denormalise model, its exact inverse, after it. One worker
// per parallel caller, each with its own models and tensors.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ml/mlplugin.h"
#include "ml/nerova/imagestatsfinder.h"

namespace ML {

class ImageTensorHDRNormalizer_Worker {
public:
  explicit ImageTensorHDRNormalizer_Worker(std::shared_ptr<ModelContext> modelContext)
      : modelContext(std::move(modelContext)) {}
  ~ImageTensorHDRNormalizer_Worker();

  // The tile's size and type (F16 or F32); it needs no pixels.
  void setUp(const Ptr<Image>& tileFormat);
  // (minimum, maximum) of the tile.
  std::pair<float, float> scanTile(const std::shared_ptr<BackendTensor>& tile);
  // The four values into the parameter tensor, as halves for F16.
  void setParams(const std::vector<float>& parameters);
  // The models of that count, loaded on first use.
  std::shared_ptr<BackendModel> getNormalizer(int count);
  std::shared_ptr<BackendModel> getDenormalizer(int count);
  // TYPE_countxHxW, as F16_8x256x256.
  std::string getNormalizerSfx(int count) const;
  void normalizeTile(const std::vector<float>& parameters, int count,
                     const std::shared_ptr<BackendTensor>& in,
                     const std::shared_ptr<BackendTensor>& out);
  void denormalizeTile(const std::vector<float>& parameters, int count,
                       const std::shared_ptr<BackendTensor>& in,
                       const std::shared_ptr<BackendTensor>& out);

private:
  std::shared_ptr<BackendModel> modelFor(
      std::unordered_map<std::string, std::shared_ptr<BackendModel>>& models, const char* stem,
      int count);

  std::shared_ptr<ModelContext> modelContext;
  DataType dataType = DataType::F32;
  int32_t height = 0, width = 0;
  std::unordered_map<std::string, std::shared_ptr<BackendModel>> normalizers, denormalizers;
  std::shared_ptr<BackendTensor> parameterTensor;
  std::unique_ptr<ImageStatsFinder> statsFinder;
};

class ImageTensorHDRNormalizer {
public:
  // count workers (none for 0).
  ImageTensorHDRNormalizer(std::shared_ptr<ModelContext> modelContext, int count);

  // Sets every worker up for tiles of this format.
  void setUp(const Ptr<Image>& tileFormat);
  // A new frame window: range [0, 1], the gammas stored, p0 and p1 from
  // them alone. A negative model gamma means the network takes the values
  // as they are.
  void reset(float sourceGamma, float modelGamma);
  // Widens the gathered range by the tile's (measured outside the lock).
  void scanTile(int worker, const std::shared_ptr<BackendTensor>& tile);
  // Callers finish every scanTile before the first of these; worker is the
  // caller's own index, below the worker count.
  void normalize(int worker, int count, const std::shared_ptr<BackendTensor>& in,
                 const std::shared_ptr<BackendTensor>& out);
  void denormalize(int worker, int count, const std::shared_ptr<BackendTensor>& in,
                   const std::shared_ptr<BackendTensor>& out);

  bool isActive();
  std::vector<float> parameters();  // {p0, p1, minimum, maximum}

private:
  // p0, p1, active and the parameters from the range and gammas; under
  // the lock.
  void recompute();

  std::mutex mutex;
  float minimum = 0, maximum = 1;
  float sourceGamma = 1, modelGamma = 1;
  bool active = false;
  std::vector<float> params{1, 1, 0, 1};
  std::vector<std::unique_ptr<ImageTensorHDRNormalizer_Worker>> workers;
};

}  // namespace ML
