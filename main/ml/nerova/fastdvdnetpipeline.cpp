/*
 * Runs the two network stages over the tiles of a plan. Five frames form three overlapping windows
 * of three; stage 1 turns each window into an intermediate image, kept in the host's cache, and
 * stage 2 turns the three intermediates into the output. The intermediates stay in the model's
 * format and gamma, so host conversion happens only on the way into stage 1 and out of stage 2.
 * Each tile loop borrows one worker, whose tensors and buffers it overwrites tile after tile, and
 * a stage-2 loop takes its worker only after its intermediates are ready.
 */
#include "ml/nerova/fastdvdnetpipeline.h"

#include <Imath/half.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "ml/nerova/mlformats.h"
#include "ml/nerova/mlparallel.h"
#include "ml/nerova/mlslices.h"
#include "ml/nerova/modelcontext.h"

namespace ML {

namespace {

[[noreturn]] void fail(int line, const std::string& why) {
  throw std::runtime_error(Util::getFileLinePrefix(__FILE__, line) + why);
}

// The map's at() throws for a type it does not list, which is what the pipeline's constructor
// relies on.
size_t elementSize(DataType type) { return Util::dataTypeSizeMap.at(type); }

Ptr<Image> tensorImage(Image::Rect rect, DataType type, void* data) {
  return Ptr<Image>(make<ImageImp>(rect, Image::RGB, Image::CHW, type, data, 0, 0));
}

// Where one tile of the plan reads and writes inside the area.
struct PlacedTile {
  Image::Rect read;    // in the area's coordinates
  Image::Rect fill;    // the same size, at the tile's origin
  Image::Rect core;    // in the result's coordinates
  Image::Rect inTile;  // where the core lies in the tile
  bool partial;        // the read does not cover the whole tile
};

// The read rectangle is clamped to the area while the core keeps the plan's position, so the
// offset inside the tile takes up the difference. Stage 1 passes the padded input rectangle as the
// area, stage 2 the output rectangle, so the same tile may be read from different places in the
// two stages.
PlacedTile place(const TiledExecution::TileDimension& xt, const TiledExecution::TileDimension& yt,
                 Image::Rect area, int tileWidth, int tileHeight) {
  const TilePlacement x = placeTile(xt.outputBegin, xt.tileBegin, xt.tileEnd, area.x0, area.x1);
  const TilePlacement y = placeTile(yt.outputBegin, yt.tileBegin, yt.tileEnd, area.y0, area.y1);
  const int32_t w = xt.outputEnd - xt.outputBegin, h = yt.outputEnd - yt.outputBegin;
  return {{x.start, y.start, x.start + x.length, y.start + y.length},
          {0, 0, x.length, y.length},
          {xt.outputBegin, yt.outputBegin, xt.outputEnd, yt.outputEnd},
          {x.offset, y.offset, x.offset + w, y.offset + h},
          x.length < tileWidth || y.length < tileHeight};
}

// Every tile of the plan, rows top to bottom, each row left to right.
template <class F>
void forEachTile(const TiledExecution::ExecutionPlan& plan, Image::Rect area, int tileWidth,
                 int tileHeight, F&& fn) {
  for (const auto& yt : plan.yTiles)
    for (const auto& xt : plan.xTiles) fn(place(xt, yt, area, tileWidth, tileHeight));
}

}  // namespace

// Fits the tile e0 .. e1 into the available r0 .. r1 by sliding it before shortening it. With 0 ..
// 1000 available, a tile 600 .. 1112 whose core begins at 648 slides to start 488, keeps its
// length 512 and has its core at offset 160. With only 0 .. 300 available, a tile -48 .. 464 with
// its core at 0 starts at 0 and is cut to 300.
TilePlacement placeTile(int32_t c0, int32_t e0, int32_t e1, int32_t r0, int32_t r1) {
  int32_t length = e1 - e0;
  int32_t start = e0;
  if (e0 < r0)
    start = r0;
  else if (e1 > r1)
    start = std::max(r0, r1 - length);
  // Otherwise the offset would be negative and the core would be taken from outside the tile.
  if (c0 < start)
    fail(__LINE__, "the tile's core begins at " + std::to_string(c0) +
                       ", before the available area " + std::to_string(r0) + ".." +
                       std::to_string(r1));
  if (start + length > r1) length = r1 - start;
  return {start, length, c0 - start};
}

// Counts the tile loops running now and the most seen at once.
class FastDVDNet_Pipeline::LoopCount {
public:
  explicit LoopCount(FastDVDNet_Pipeline& p) : p(p) {
    const int32_t now = ++p.loops;
    int32_t most = p.mostLoops.load();
    // A failed exchange reloads `most`, so the loop ends once this count is stored or another
    // thread has stored one at least as high.
    while (now > most && !p.mostLoops.compare_exchange_weak(most, now)) {
    }
  }
  ~LoopCount() { --p.loops; }

private:
  FastDVDNet_Pipeline& p;
};

FastDVDNet_Pipeline_Worker::FastDVDNet_Pipeline_Worker(DataType modelType, int T, int H,
                                                       const std::shared_ptr<ModelContext>& context,
                                                       const Ptr<Image>& host)
    : hostToTensor(context), tensorToHost(context), gammaConverter(context) {
  const Image::Rect tile{0, 0, T, H};
  const auto format = static_cast<Image::ChannelFormat>(host->getChannelFormat());
  const auto layout = static_cast<Image::MemoryLayout>(host->getMemoryLayout());
  const auto hostType = static_cast<DataType>(host->getDataType());
  const Ptr<Image> hostFormat(make<ImageImp>(tile, format, layout, hostType));
  const Ptr<Image> tensorFormat(make<ImageImp>(tile, Image::RGB, Image::CHW, modelType));
  hostToTensor.setUp(hostFormat, tensorFormat, 1);
  tensorToHost.setUp(tensorFormat, hostFormat, 1);
  gammaConverter.setUp(tensorFormat, 1, 1);
  // The images below are built on these buffers' data(), so the buffers get their full size first
  // and must not be resized afterwards. The size_t cast comes first to keep the product out of
  // int.
  hostTileBuffer.assign(size_t(T) * H * Util::getNumChannels(format) * elementSize(hostType), 0);
  hostTileImage = make<ImageImp>(tile, format, layout, hostType, hostTileBuffer.data(), 0, 0);
  tensorTileBuffer.assign(size_t(T) * H * 3 * elementSize(modelType), 0);
  tensorTileImage =
      make<ImageImp>(tile, Image::RGB, Image::CHW, modelType, tensorTileBuffer.data(), 0, 0);
  const auto shape = getTensorShapeFromImageProperties(T, H, Image::RGB, Image::CHW, 1);
  const std::vector<int64_t> dims(shape.begin(), shape.end());
  for (auto& t : inputTensors) t = context->createTensor(dims, modelType);
  noiseTensor = context->createTensor({1, 1, H, T}, modelType);
  // The noise input is the constant 1.0 at every pixel, set once here and never written by the
  // tile loops. A 16-bit model needs the bit pattern of a half, hence the two branches.
  if (modelType == DataType::F16)
    noiseTensor->set(std::vector<uint16_t>(size_t(T) * H, half(1.0f).bits()).data());
  else
    noiseTensor->set(std::vector<float>(size_t(T) * H, 1.0f).data());
  outputTensor = context->createTensor(dims, modelType);
}

FastDVDNet_Pipeline::FastDVDNet_Pipeline(DataType dataType, int T, int H,
                                         std::shared_ptr<ModelContext> context,
                                         const Ptr<Image>& image)
    : modelContext(std::move(context)), tileWidth(T), tileHeight(H) {
  elementSize(dataType);  // a type without a size is refused before anything loads
  // Two workers let two tile loops run at once. The pool's slot numbers index this vector, so the
  // pool must not give out a number above 1.
  for (int i = 0; i < 2; ++i)
    workers.push_back(
        std::make_unique<FastDVDNet_Pipeline_Worker>(dataType, T, H, modelContext, image));
}

// Frame 8 and the rectangle 0,0 .. 1920,1080 give "fdvd_s1:8/9/10-0:1920x0:1080". Output frame 10
// needs the windows starting at 8, 9 and 10, and frame 11 those at 9, 10 and 11, so two of the
// three can come from the cache when frames are rendered in order.
std::string FastDVDNet_Pipeline::intermediateKey(int32_t f, Image::Rect r) {
  return "fdvd_s1:" + std::to_string(f) + "/" + std::to_string(f + 1) + "/" +
         std::to_string(f + 2) + "-" + std::to_string(r.x0) + ":" + std::to_string(r.x1) + "x" +
         std::to_string(r.y0) + ":" + std::to_string(r.y1);
}

void FastDVDNet_Pipeline::run(Plugin::Host& host, MLCallContext* callContext,
                              const std::shared_ptr<BackendModel>& stage1Model,
                              int32_t stage1RefitId,
                              const std::shared_ptr<BackendModel>& stage2Model,
                              int32_t stage2RefitId, DataType dataType,
                              const TiledExecution::ExecutionPlan& plan, int32_t frame,
                              float inGamma, float hostGamma, const std::vector<Ptr<Image>>& inputs,
                              const Ptr<Image>& out) {
  if (inputs.size() != 5) fail(__LINE__, "the denoiser needs five input frames");
  const Image::Rect rect = out->getRect();
  // Three channels without row padding: 1920 x 1080 in F16 takes 1920 * 1080 * 3 * 2 = 12441600
  // bytes.
  const uint64_t byteSize =
      uint64_t(Util::getRectWidth(rect)) * Util::getRectHeight(rect) * 3 * elementSize(dataType);
  // Before a worker is taken: a stage-1 computation takes one of its own.
  Ptr<Buffer> intermediates[3];
  // If two runs each held a worker while waiting for a stage-1 loop to get one, neither worker
  // would ever come free.
  for (int j = 0; j < 3; ++j)
    intermediates[j] = getIntermediateImageData(
        host, callContext, {inputs[j], inputs[j + 1], inputs[j + 2]}, rect, stage1Model,
        stage1RefitId, dataType, plan, frame - 2 + j, inGamma, hostGamma, byteSize);
  Util::ThreadsafePoolQueue::Handle slot = pool.wait();
  // Declared after the slot and so destroyed before it: the count drops while the worker is still
  // held.
  LoopCount counting(*this);
  FastDVDNet_Pipeline_Worker& w = *workers[slot.number()];
  Ptr<Image> views[3];
  // The views point into the cached buffers, which `intermediates` keeps referenced until the last
  // tile is done.
  for (int k = 0; k < 3; ++k) views[k] = tensorImage(rect, dataType, intermediates[k]->get());
  forEachTile(plan, rect, tileWidth, tileHeight, [&](const PlacedTile& t) {
    // A partly filled tile would keep the pixels of an earlier tile or frame.
    if (t.partial) std::fill(w.tensorTileBuffer.begin(), w.tensorTileBuffer.end(), 0);
    // One buffer serves the three inputs in turn, so each is set before the next slice overwrites
    // it. Clearing once is enough, as the three slices cover the same fill rectangle.
    for (int k = 0; k < 3; ++k) {
      Util::copyImageSlice(views[k], Ptr<Image>(w.tensorTileImage), t.read, t.fill);
      w.inputTensors[k]->set(w.tensorTileBuffer.data());
    }
    stage2Model->run({w.inputTensors[0], w.inputTensors[1], w.inputTensors[2], w.noiseTensor},
                     {w.outputTensor}, stage2RefitId);
    // Still on the tensor, because the gamma converter was set up for the tensor format; the
    // conversion to the host's format has to follow it.
    w.gammaConverter.convert(w.outputTensor, inGamma, hostGamma, 0);
    w.tensorToHost.convert(w.outputTensor, Ptr<Image>(w.hostTileImage));
    // Only the core is written, so a tile's margin does not overwrite its neighbour's result.
    Util::copyImageSlice(Ptr<Image>(w.hostTileImage), out, t.inTile, t.core);
  });
}

Ptr<Buffer> FastDVDNet_Pipeline::getIntermediateImageData(
    Plugin::Host& host, MLCallContext* callContext, const std::vector<Ptr<Image>>& window,
    Image::Rect rect, const std::shared_ptr<BackendModel>& model, int32_t refitId,
    DataType dataType, const TiledExecution::ExecutionPlan& plan, int32_t firstFrame, float inGamma,
    float hostGamma, uint64_t byteSize) {
  ComputeIntermediateImageCall call{window, rect,    model,     refitId, dataType,
                                    &plan,  inGamma, hostGamma, byteSize};
  // Both the pair and the call live on this stack, so the callback may use them only until
  // getCachedBuffer returns. The pair's type must match the cast in
  // computeIntermediateImage_static exactly, as the void pointer hides a mismatch.
  std::pair<FastDVDNet_Pipeline*, const ComputeIntermediateImageCall*> data{this, &call};
  const Ptr<Buffer> buffer = Util::getResultOrThrow(
      host.getCachedBuffer(callContext, &data, makeString(intermediateKey(firstFrame, rect)),
                           byteSize, &FastDVDNet_Pipeline::computeIntermediateImage_static),
      __FILE__, __LINE__);
  // A buffer found in the cache did not pass the callback's own check in this call, so its size is
  // tested here before stage 2 reads from it.
  if (!buffer || buffer->size() < byteSize)
    fail(__LINE__, "the cached stage-1 image holds " + std::to_string(buffer ? buffer->size() : 0) +
                       " bytes, fewer than the " + std::to_string(byteSize) + " it needs");
  return buffer;
}

Result<Void> FastDVDNet_Pipeline::computeIntermediateImage_static(MLCallContext* callContext,
                                                                  void* callData,
                                                                  const Ptr<Buffer>& buffer) {
  const auto* data =
      static_cast<std::pair<FastDVDNet_Pipeline*, const ComputeIntermediateImageCall*>*>(callData);
  return data->first->computeIntermediateImage(callContext, *data->second, buffer);
}

Result<Void> FastDVDNet_Pipeline::computeIntermediateImage(MLCallContext*,
                                                           const ComputeIntermediateImageCall& call,
                                                           const Ptr<Buffer>& buffer) {
  // The host calls this through a function pointer and expects a Result, so the whole job, with
  // its fail() calls, runs inside resultOfCall.
  return Util::resultOfCall(
      [&] {
        if (!buffer || buffer->size() < call.byteSize)
          fail(__LINE__, "the host's buffer for a stage-1 image holds " +
                             std::to_string(buffer ? buffer->size() : 0) +
                             " bytes, fewer than the " + std::to_string(call.byteSize) +
                             " it needs");
        const Ptr<Image> intermediate = tensorImage(call.rect, call.dataType, buffer->get());
        Util::ThreadsafePoolQueue::Handle slot = pool.wait();
        LoopCount counting(*this);
        FastDVDNet_Pipeline_Worker& w = *workers[slot.number()];
        // The first frame's rectangle stands for all three: render asks for each input with the
        // same padded rectangle, and the tiles read every frame at the same place.
        const Image::Rect area = call.window[0]->getRect();
        forEachTile(*call.plan, area, tileWidth, tileHeight, [&](const PlacedTile& t) {
          if (t.partial) std::fill(w.hostTileBuffer.begin(), w.hostTileBuffer.end(), 0);
          for (int k = 0; k < 3; ++k) {
            Util::copyImageSlice(call.window[k], Ptr<Image>(w.hostTileImage), t.read, t.fill);
            w.hostToTensor.convert(Ptr<Image>(w.hostTileImage), w.inputTensors[k]);
            // The opposite direction to stage 2: from the host's gamma to the model's, before the
            // network sees the pixels.
            w.gammaConverter.convert(w.inputTensors[k], call.hostGamma, call.inGamma, 0);
          }
          call.model->run({w.inputTensors[0], w.inputTensors[1], w.inputTensors[2], w.noiseTensor},
                          {w.outputTensor}, call.refitWeightsId);
          // tensorTileImage looks at this same buffer, so the copy below picks up the result just
          // fetched. No gamma or host conversion follows, since stage 2 takes the pixels as they
          // are.
          w.outputTensor->get(w.tensorTileBuffer.data());
          Util::copyImageSlice(Ptr<Image>(w.tensorTileImage), intermediate, t.inTile, t.core);
        });
      },
      __FILE__, __LINE__);
}

}  // namespace ML
