// What the up-resolution windows of one frame count, tile size and host
// format keep from window to window: per worker the converters, staging
// frames, tensor pair, scalar input and sampler, and one HDR normaliser
// with a worker each. One worker for the "coreml" back end (it keeps its
// device busy with one network at a time), two for others.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ml/mlplugin.h"
#include "ml/nerova/alternatingtensors.h"
#include "ml/nerova/imagetensorconverter.h"
#include "ml/nerova/imagetensorhdrnormalizer.h"
#include "ml/nerova/imageupressampler.h"
#include "ml/nerova/tileframes.h"

namespace ML::BasicVSRPP {

class TempStateWorker {
public:
  TempStateWorker(std::shared_ptr<ModelContext> modelContext, const Ptr<Image>& firstInput,
                  Image::Rect tileRect, int frameCount, DataType dataType);
  ~TempStateWorker();

  DataType dataType;
  ImageTensorConverter::HostToTensor hostToTensor;
  ImageTensorConverter::TensorToHost tensorToHost;
  ImageUpresSampler sampler;
  // Staging frames of the tile in the first input image's format, frame
  // after frame, with their views.
  TileFrames input;
  AlternatingTensors tensors;                   // {frameCount, 3, height, width}
  std::shared_ptr<BackendTensor> scalarTensor;  // {1}
  TileFrames output;
};

class TempState {
public:
  // Logs "BVSRPP TempState initializing. num workers: " + the count.
  TempState(DataType dataType, int frameCount, int tileWidth, int tileHeight,
            std::shared_ptr<ModelContext> modelContext, const Ptr<Image>& firstInput);

  std::shared_ptr<ModelContext> modelContext;
  std::unique_ptr<ImageTensorHDRNormalizer> normalizer;
  std::vector<std::shared_ptr<TempStateWorker>> workers;
};

}  // namespace ML::BasicVSRPP
