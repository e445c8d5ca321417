// The two pools of workers of the flow-aligned denoiser: flow workers that
// run the flow network over two frames of a tile, and main workers that run
// the denoising network over a tile of the whole window with its flows. Each
// pool has two workers, handed out in arrival order; everything a tile needs
// is allocated once per pool.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ml/mlplugin.h"
#include "ml/nerova/alternatingtensors.h"
#include "ml/nerova/imagetensorconverter.h"
#include "ml/nerova/imagetensorhdrnormalizer.h"
#include "ml/nerova/poolqueue.h"
#include "ml/nerova/tiledexecution.h"
#include "ml/nerova/tileframes.h"

namespace ML {

class ModelContext;
class BackendTensor;

struct ComputeFlowWorker {
  ComputeFlowWorker(DataType type, int width, int height,
                    const std::shared_ptr<ModelContext>& context, const Ptr<Image>& format);

  TileFrames frames;  // the pair's two frames
  ImageTensorConverter::HostToTensor hostToTensor;
  std::shared_ptr<BackendTensor> input;   // [2, 3, H, W]
  std::shared_ptr<BackendTensor> output;  // [2, 2, H / 4, W / 4]
};

class ComputeFlowPipeline {
public:
  ComputeFlowPipeline(DataType type, int width, int height, std::shared_ptr<ModelContext> context,
                      const Ptr<Image>& format);

  int64_t tileFlowBytes;  // one tile's flow output
  Util::ThreadsafePoolQueue queue{2};
  std::vector<std::unique_ptr<ComputeFlowWorker>> workers;
};

struct ComputeMainWorker {
  ComputeMainWorker(DataType type, int numFrames, int width, int height,
                    const std::shared_ptr<ModelContext>& context, const Ptr<Image>& format);

  // One tile of the N window images into the current input tensor; a list
  // of another length throws "host images list not expected size".
  void loadTileImagesToTensor(const std::vector<Ptr<Image>>& images,
                              const TiledExecution::RuntimeExecutionPlan& tile);

  TileFrames frames;  // slot k: window frame k; slot 0 also takes the result
  int32_t numFrames;
  ImageTensorConverter::HostToTensor hostToTensor;
  ImageTensorConverter::TensorToHost tensorToHost;
  ImageTensorHDRNormalizer normalizer;         // one slot
  AlternatingTensors inputs;                   // [N, 3, H, W]
  AlternatingTensors outputs;                  // [1, 3, H, W]
  std::shared_ptr<BackendTensor> scalarInput;  // [1], 1.0
  std::vector<uint8_t> flowHost;               // the flows of one tile, pair after pair
  std::shared_ptr<BackendTensor> flowTensor;   // [2 (N - 1), 2, H / 4, W / 4]
};

class ComputeMainPipeline {
public:
  ComputeMainPipeline(DataType type, int numFrames, int width, int height,
                      std::shared_ptr<ModelContext> context, const Ptr<Image>& format);

  Util::ThreadsafePoolQueue queue{2};
  std::vector<std::unique_ptr<ComputeMainWorker>> workers;
};

// (W / 4) x (H / 4) x 4 samples of the type: one tile's two flow fields.
int64_t tileFlowBytesOf(DataType type, int width, int height);

}  // namespace ML
