// The tiled two-stage inference of the video denoiser for one tile size,
// model type and host image format. Stage 1 denoises each window of three
// frames into an intermediate image that the host's compute cache keeps
// under the window's frames and the output rectangle, so the next frame
// reuses two of them; stage 2 denoises the three intermediate images around
// the current frame into the output. Each tile writes only its core (no
// blending). Two workers, each with its own converters, buffers and
// tensors, bound the tile loops in flight.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "ml/mlplugin.h"
#include "ml/nerova/imagetensorconverter.h"
#include "ml/nerova/imagetensorgamma.h"
#include "ml/nerova/poolqueue.h"
#include "ml/nerova/tiledexecution.h"

namespace ML {

class ModelContext;
class BackendModel;
class BackendTensor;

// One axis of a tile placed inside the available area [r0, r1): the tile
// reads [start, start + length) into its top-left corner, and its core
// [c0, c1) lies at [offset, offset + c1 - c0) of the tile's result.
struct TilePlacement {
  int32_t start, length, offset;
};
// A tile at the far edge is shifted inward to end at r1 (not before r0); an
// area smaller than the tile shortens the length. A core that begins before
// the area throws.
TilePlacement placeTile(int32_t c0, int32_t e0, int32_t e1, int32_t r0, int32_t r1);

struct FastDVDNet_Pipeline_Worker {
  FastDVDNet_Pipeline_Worker(DataType modelType, int tileWidth, int tileHeight,
                             const std::shared_ptr<ModelContext>& context,
                             const Ptr<Image>& hostFormat);

  ImageTensorConverter::HostToTensor hostToTensor;
  ImageTensorConverter::TensorToHost tensorToHost;
  ImageTensorGammaConverter gammaConverter;
  std::vector<uint8_t> hostTileBuffer;
  Ptr<ImageImp> hostTileImage;
  std::vector<uint8_t> tensorTileBuffer;
  Ptr<ImageImp> tensorTileImage;
  std::shared_ptr<BackendTensor> inputTensors[3];
  std::shared_ptr<BackendTensor> noiseTensor;  // 1.0 everywhere
  std::shared_ptr<BackendTensor> outputTensor;
};

class FastDVDNet_Pipeline {
public:
  struct ComputeIntermediateImageCall {
    std::vector<Ptr<Image>> window;  // three frames, earliest first
    Image::Rect rect;                // the output rectangle
    std::shared_ptr<BackendModel> model;
    int32_t refitWeightsId = -1;
    DataType dataType = DataType::F32;
    const TiledExecution::ExecutionPlan* plan = nullptr;
    float inGamma = -1.0f, hostGamma = 1.0f;
    uint64_t byteSize = 0;
  };

  // image: the first host input, the template of the host format. Loads the
  // workers' conversion models.
  FastDVDNet_Pipeline(DataType dataType, int tileWidth, int tileHeight,
                      std::shared_ptr<ModelContext> modelContext, const Ptr<Image>& image);

  // inputs: the host images of frame - 2 .. frame + 2; out is written in
  // place over its rectangle. Throws on every failure.
  void run(Plugin::Host& host, MLCallContext* callContext,
           const std::shared_ptr<BackendModel>& stage1Model, int32_t stage1RefitId,
           const std::shared_ptr<BackendModel>& stage2Model, int32_t stage2RefitId,
           DataType dataType, const TiledExecution::ExecutionPlan& plan, int32_t frame,
           float inGamma, float hostGamma, const std::vector<Ptr<Image>>& inputs,
           const Ptr<Image>& out);

  // The stage-1 result of the window beginning at firstFrame, from the
  // host's cache or computed into it. A buffer smaller than byteSize throws.
  Ptr<Buffer> getIntermediateImageData(Plugin::Host& host, MLCallContext* callContext,
                                       const std::vector<Ptr<Image>>& window, Image::Rect rect,
                                       const std::shared_ptr<BackendModel>& model, int32_t refitId,
                                       DataType dataType, const TiledExecution::ExecutionPlan& plan,
                                       int32_t firstFrame, float inGamma, float hostGamma,
                                       uint64_t byteSize);

  // The host's compute callback: callData is a pair {pipeline, call}.
  static Result<Void> computeIntermediateImage_static(MLCallContext* callContext, void* callData,
                                                      const Ptr<Buffer>& buffer);
  // Never throws: a cancellation answers Cancelled, anything else Error
  // with the message.
  Result<Void> computeIntermediateImage(MLCallContext* callContext,
                                        const ComputeIntermediateImageCall& call,
                                        const Ptr<Buffer>& buffer);

  // "fdvd_s1:f/f+1/f+2-x0:x1xy0:y1".
  static std::string intermediateKey(int32_t firstFrame, Image::Rect rect);

  // Tests only: the most tile loops that ran at once.
  int32_t mostTileLoopsForTests() const { return mostLoops.load(); }

private:
  class LoopCount;

  std::shared_ptr<ModelContext> modelContext;
  int32_t tileWidth, tileHeight;
  Util::ThreadsafePoolQueue pool{2};
  std::vector<std::unique_ptr<FastDVDNet_Pipeline_Worker>> workers;
  std::atomic<int32_t> loops{0}, mostLoops{0};
};

}  // namespace ML
