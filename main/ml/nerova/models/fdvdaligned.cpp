/*
 * Denoises one output frame tile by tile from a window of neighbouring frames and the optical flow
 * between them. render asks the host for the images, picks the denoising network, has requestFlows
 * obtain one flow buffer per consecutive pair and hands everything to runMainPass. A flow the host
 * has not cached is computed through computeFlow_static into the host's buffer, one block per
 * tile. Both passes walk the same plan in the same order, so a tile's number finds its block in
 * either. Networks and pipelines are built on first use under a mutex and kept under string keys.
 */
#include "ml/nerova/models/fdvdaligned.h"

#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "ml/nerova/mlformats.h"
#include "ml/nerova/mlparallel.h"
#include "ml/nerova/mlslices.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/modelloading.h"
#include "ml/nerova/models/fdvdalignedpipelines.h"

namespace ML {

namespace {

[[noreturn]] void fail(int line, const std::string& why) {
  throw std::runtime_error(Util::getFileLinePrefix(__FILE__, line) + why);
}

// A value that is present but not a number makes get throw the JSON library's own type error
// instead of the text below.
int32_t windowLength(const ModelInfo& info) {
  if (!info.params.is_object() || !info.params.contains("numFrames"))
    fail(__LINE__, "the model " + info.modelId + " gives no \"numFrames\"");
  const int32_t n = info.params["numFrames"].get<int32_t>();
  // One frame is allowed: the window then has no pairs, so no flow is requested.
  if (n < 1)
    fail(__LINE__,
         "the model " + info.modelId + " takes " + std::to_string(n) + " frames, fewer than 1");
  return n;
}

// Layout, channel format and sample type of an image, for pipeline keys: a worker's staging frames
// and converters are set up for one such format and cannot serve another.
std::string formatNumbers(const Ptr<Image>& image) {
  return std::to_string(image->getMemoryLayout()) + "-" +
         std::to_string(image->getChannelFormat()) + "-" + std::to_string(image->getDataType());
}

// Every tile of the plan, rows of tiles top to bottom, columns left to right.
template <class F>
void forEachTile(const TiledExecution::ExecutionPlan& plan, Image::Rect image, F&& fn) {
  // The running number places a tile's flow block, so computeFlow and runMainPass must both number
  // tiles here. With three columns, the tile in row 1, column 2 gets number 5.
  int i = 0;
  for (const auto& yt : plan.yTiles)
    for (const auto& xt : plan.xTiles)
      fn(i++, TiledExecution::makeRuntimeExecutionPlan(xt, yt, image, 1.0f));
}

}  // namespace

FdvdAligned_Context::FdvdAligned_Context(std::shared_ptr<ModelContext> context,
                                         std::shared_ptr<ModelCommon> common)
    : ModelBase(std::move(context), std::move(common)) {
  models.max_load_factor(1.0f);
}

FdvdAligned_Context::~FdvdAligned_Context() = default;

// With refitting, one loaded network serves several model ids of a tile size, so the id stays out
// of the key: "256x128". Without it the weights belong to the loaded network, and the key becomes
// "256x128x" plus the id.
std::string FdvdAligned_Context::networkKey(int w, int h, bool refit, const std::string& modelId) {
  std::string key = std::to_string(w) + "x" + std::to_string(h);
  if (!refit) key += "x" + modelId;
  return key;
}

std::string FdvdAligned_Context::flowNetworkKey(int w, int h) {
  return "spy_ " + std::to_string(w) + "x" + std::to_string(h);
}

// Names the pair and the rectangle, not the window length or the position in the window. Windows 8
// to 12 and 9 to 13 over one rectangle therefore share the pairs 9-10, 10-11 and 11-12.
std::string FdvdAligned_Context::flowKey(int32_t a, int32_t b, Image::Rect rect) {
  return "flow_" + std::to_string(a) + "-" + std::to_string(b) + "-" + Util::getRectString(rect);
}

std::string FdvdAligned_Context::flowPipelineKey(DataType type, int w, int h,
                                                 const Ptr<Image>& first) {
  return std::to_string(w) + "x" + std::to_string(h) + "-" +
         Util::pixelTypeFormatString(static_cast<int32_t>(type)) + "-" + formatNumbers(first);
}

// Adds the window length to the flow key's parts, because the main worker's staging frames, input
// tensor and flow tensor are all sized by it.
std::string FdvdAligned_Context::mainPipelineKey(DataType type, int n, int w, int h,
                                                 const Ptr<Image>& first) {
  return std::to_string(n) + "x" + flowPipelineKey(type, w, h, first);
}

// The size check runs on each call, ahead of the lock, since model ids can differ in tile size;
// the map is created only once. With an overlap of 32, a side of 64 is refused and 65 is the
// smallest accepted.
void FdvdAligned_Context::initExecutionPlanMap(const ModelInfo& info) {
  const auto [tileHeight, tileWidth] = info.getSingleTileSize();
  // The planner would never get past a tile no larger than its two margins.
  if (tileWidth <= 2 * kOverlap || tileHeight <= 2 * kOverlap)
    fail(__LINE__, "the model " + info.modelId + " has tiles of " + std::to_string(tileWidth) +
                       "x" + std::to_string(tileHeight) + ", not larger than twice the overlap " +
                       std::to_string(kOverlap) + " on both sides");
  std::lock_guard<std::mutex> hold(planMapMutex);
  if (!executionPlanMap)
    executionPlanMap = std::make_unique<TiledExecution::ExecutionPlanMap>(info.availableTileSizes);
}

void FdvdAligned_Context::render(Plugin::Host& host, MLCallContext* c, bool prepareOnly,
                                 const ModelInfo& info, Plugin::Target) {
  const int32_t n = windowLength(info);
  const int32_t current = host.getCurrentFrame(c);
  // The output comes first because its rectangle selects the plan, and the plan's padded rectangle
  // is what the input images are requested with.
  const Ptr<Image> output =
      Util::getResultOrThrow(host.getOutputImage(c, current, {0, -1}), __FILE__, __LINE__);
  if (!output)
    fail(__LINE__,
         "No output image returned by getOutputImage() (host should return error result instead!)");
  const Image::Rect rect = output->getRect();
  initExecutionPlanMap(info);
  const TiledExecution::ExecutionPlan& plan = executionPlanMap->get(rect, kOverlap);
  // The integer division centres odd windows: frame 10 with n = 5 uses 8 to 12. An even n takes
  // one more frame before than after: n = 4 uses 8 to 11.
  const int32_t first = current - n / 2;
  std::vector<Ptr<Image>> window;
  for (int32_t k = 0; k < n; ++k) {
    Ptr<Image> in = Util::getResultOrThrow(
        host.getInputImage(c, first + k, plan.paddedRect, {0, -1}), __FILE__, __LINE__);
    if (!in)
      fail(__LINE__,
           "No input image returned by getInputImage() (host should return error result instead!)");
    window.push_back(std::move(in));
  }
  // Leaves only after the output and the whole window have been requested, so a preparing call
  // names the same images as the real one.
  if (prepareOnly) return;
  // Tiles copy from the images what the output needs: an image short of it
  // would leave tile memory nobody wrote.
  for (const Ptr<Image>& in : window)
    if (!Util::rectACoversRectB(in->getRect(), rect) || Util::getImageWidth(in) <= 0 ||
        Util::getImageHeight(in) <= 0)
      fail(__LINE__, "Input rect must fully cover output rect: input " +
                         Util::getRectString(in->getRect()) + ", output " +
                         Util::getRectString(rect));
  const int w = plan.xSpec.tileSize, h = plan.ySpec.tileSize;
  // The network is fetched before the flows because its compute type sets the byte size of the
  // flow entries. requestFlows returns before runMainPass takes a main worker, so a render does
  // not hold a main worker while it waits for a flow worker.
  const Network network = getFdvdAligned_model(host, c, n, w, h, info);
  const auto flows = requestFlows(host, c, window, first, plan, network.computeType);
  runMainPass(host, c, window, flows, network, plan, output);
}

FdvdAligned_Context::Network FdvdAligned_Context::getFdvdAligned_model(Plugin::Host& host,
                                                                       MLCallContext* c, int, int w,
                                                                       int h,
                                                                       const ModelInfo& info) {
  const bool refit = modelContext->context->supportsWeightRefitting();
  const std::string key = networkKey(w, h, refit, info.modelId);
  const std::string& path = info.modelId;
  // Held through the load, so two renders that need the same network do not both load it; the
  // second waits and finds the entry.
  std::lock_guard<std::mutex> hold(modelMutex);
  auto it = models.find(key);
  if (it == models.end()) {
    ModelLoadingNotice loading(host, c);
    // The entry is added only after loadModel has returned. A load that throws leaves the map as
    // it was, and the next call tries again.
    it = models.emplace(key, modelContext->loadModel(path, nlohmann::json{{"enable_refit", refit}}))
             .first;
  }
  Network network{it->second, -1,
                  modelContext->context->supportsFp16() ? DataType::F16 : DataType::F32};
  // Done on cache hits too, because the network found may have been loaded for another model id.
  // The id returned here tells run which weights to use; without refitting it stays -1.
  if (refit) network.refitId = it->second->registerRefitWeights(path);
  return network;
}

// Chooses the compute type by the same test as getFdvdAligned_model. The two must agree:
// requestFlows sizes the buffer by the denoiser's type, while computeFlow fills it in the flow
// network's type.
FdvdAligned_Context::Network FdvdAligned_Context::getFlowModel(int w, int h) {
  const std::string key = flowNetworkKey(w, h);
  std::lock_guard<std::mutex> hold(modelMutex);
  auto it = models.find(key);
  if (it == models.end()) it = models.emplace(key, modelContext->loadModel("spynet", "")).first;
  return {it->second, -1, modelContext->context->supportsFp16() ? DataType::F16 : DataType::F32};
}

// The raw pointer stays valid after the lock is released because the map owns the pipeline and
// entries are not removed. The pipeline's queue, not this mutex, guards the workers during use.
ComputeFlowPipeline* FdvdAligned_Context::getComputeFlowPipeline(DataType type, int w, int h,
                                                                 const Ptr<Image>& first) {
  const std::string key = flowPipelineKey(type, w, h, first);
  std::lock_guard<std::mutex> hold(pipelineMutex);
  auto it = flowPipelines.find(key);
  if (it == flowPipelines.end())
    it = flowPipelines
             .emplace(key, std::make_shared<ComputeFlowPipeline>(type, w, h, modelContext, first))
             .first;
  return it->second.get();
}

ComputeMainPipeline* FdvdAligned_Context::getComputeMainPipeline(DataType type, int n, int w, int h,
                                                                 const Ptr<Image>& first) {
  const std::string key = mainPipelineKey(type, n, w, h, first);
  std::lock_guard<std::mutex> hold(pipelineMutex);
  auto it = mainPipelines.find(key);
  if (it == mainPipelines.end())
    it =
        mainPipelines
            .emplace(key, std::make_shared<ComputeMainPipeline>(type, n, w, h, modelContext, first))
            .first;
  return it->second.get();
}

std::vector<Ptr<Buffer>> FdvdAligned_Context::requestFlows(
    Plugin::Host& host, MLCallContext* c, const std::vector<Ptr<Image>>& window, int32_t first,
    const TiledExecution::ExecutionPlan& plan, DataType type) {
  const int w = plan.xSpec.tileSize, h = plan.ySpec.tileSize;
  // Widened to 64 bits before multiplying. A 256x128 tile in F16 takes 16384 bytes, so a plan of 6
  // tiles needs 98304.
  const uint64_t entryBytes = uint64_t(tileFlowBytesOf(type, w, h)) * uint64_t(plan.tileCount);
  const Image::Rect rect{plan.xSpec.begin, plan.ySpec.begin, plan.xSpec.end, plan.ySpec.end};
  std::vector<Ptr<Buffer>> flows;
  for (size_t t = 0; t + 1 < window.size(); ++t) {
    // call and data live on this iteration's stack and hold plain pointers, so the callback may
    // use them only while getCachedBuffer is running.
    const ComputeFlowCallContext call{&host, {window[t], window[t + 1]}, &plan};
    std::pair<FdvdAligned_Context*, const ComputeFlowCallContext*> data{this, &call};
    const int32_t a = first + int32_t(t);
    const std::string key = flowKey(a, a + 1, rect);
    Ptr<Buffer> buffer =
        Util::getResultOrThrow(host.getCachedBuffer(c, &data, makeString(key), entryBytes,
                                                    &FdvdAligned_Context::computeFlow_static),
                               __FILE__, __LINE__);
    // Blocks are read at i x B: an entry of another size is not this plan's.
    if (!buffer || buffer->size() != entryBytes)
      fail(__LINE__, "the cached flow " + key + " holds " +
                         std::to_string(buffer ? buffer->size() : 0) + " bytes, not the " +
                         std::to_string(entryBytes) + " of its plan");
    flows.push_back(std::move(buffer));
  }
  return flows;
}

// Turns the untyped pointer back into the pair built in requestFlows; the types on both sides must
// match exactly, as the compiler cannot check the cast.
Result<Void> FdvdAligned_Context::computeFlow_static(MLCallContext* c, void* callData,
                                                     const Ptr<Buffer>& buffer) {
  const auto* data =
      static_cast<std::pair<FdvdAligned_Context*, const ComputeFlowCallContext*>*>(callData);
  return data->first->computeFlow(c, *data->second, buffer);
}

Result<Void> FdvdAligned_Context::computeFlow(MLCallContext* c, const ComputeFlowCallContext& call,
                                              const Ptr<Buffer>& buffer) {
  // Exceptions thrown inside, cancellation included, become the returned Result, so they do not
  // unwind through the host that made the call.
  return Util::resultOfCall(
      [&] {
        const TiledExecution::ExecutionPlan& plan = *call.plan;
        const int w = plan.xSpec.tileSize, h = plan.ySpec.tileSize;
        const Network network = getFlowModel(w, h);
        const Image::Rect image = call.images[0]->getRect();
        ComputeFlowPipeline* pipeline =
            getComputeFlowPipeline(network.computeType, w, h, call.images[0]);
        if (!buffer ||
            buffer->size() < uint64_t(pipeline->tileFlowBytes) * uint64_t(plan.tileCount))
          fail(__LINE__, "the host's buffer for a flow is too small");
        // Waits until one of the two workers is free. The handle must outlive the tile loop, since
        // another thread could otherwise overwrite this worker's frames and tensors.
        Util::ThreadsafePoolQueue::Handle slot = pipeline->queue.wait();
        ComputeFlowWorker& worker = *pipeline->workers[size_t(slot.number())];
        forEachTile(plan, image, [&](int i, const TiledExecution::RuntimeExecutionPlan& tile) {
          if (call.host->isCancelled(c)) throw CancellationException();
          const Image::Rect fill{0, 0, Util::getRectWidth(tile.inputWindow),
                                 Util::getRectHeight(tile.inputWindow)};
          worker.frames.load(0, call.images[0], tile.inputWindow, fill);
          worker.frames.load(1, call.images[1], tile.inputWindow, fill);
          worker.frames.view->setData(worker.frames.slot(0));
          // The converter was set up for two images, so starting at slot 0 it fills both batch
          // entries of the input tensor in one call.
          worker.hostToTensor.convert(Ptr<Image>(worker.frames.view), worker.input);
          network.model->run({worker.input}, {worker.output}, -1);
          // Tile i starts at i times the block size: with 16384-byte blocks, tile 3 begins at byte
          // 49152. runMainPass reads from the same offset.
          worker.output->get(static_cast<uint8_t*>(buffer->get()) +
                             size_t(pipeline->tileFlowBytes) * size_t(i));
        });
      },
      __FILE__, __LINE__);
}

void FdvdAligned_Context::runMainPass(Plugin::Host& host, MLCallContext* c,
                                      const std::vector<Ptr<Image>>& window,
                                      const std::vector<Ptr<Buffer>>& flows, const Network& network,
                                      const TiledExecution::ExecutionPlan& plan,
                                      const Ptr<Image>& output) {
  const int n = int(window.size());
  const int w = plan.xSpec.tileSize, h = plan.ySpec.tileSize;
  ComputeMainPipeline* pipeline = getComputeMainPipeline(network.computeType, n, w, h, window[0]);
  Util::ThreadsafePoolQueue::Handle slot = pipeline->queue.wait();
  ComputeMainWorker& worker = *pipeline->workers[size_t(slot.number())];
  const Image::Rect image = window[0]->getRect();
  // Values as they are: active only for a window beyond [0, 1].
  worker.normalizer.reset(1.0f, -1.0f);
  // The scan covers all tiles before the first one is denoised, so a single decision holds for the
  // whole frame. Each tile is loaded again later because the worker has room for only one. U8
  // windows skip this pass.
  if (window[0]->getDataType() != static_cast<int32_t>(DataType::U8))
    forEachTile(plan, image, [&](int, const TiledExecution::RuntimeExecutionPlan& tile) {
      worker.loadTileImagesToTensor(window, tile);
      worker.normalizer.scanTile(0, worker.inputs.getCurrent());
    });
  const bool active = worker.normalizer.isActive();
  host.setProgress(c, 0.0f);
  const size_t block = size_t(tileFlowBytesOf(network.computeType, w, h));
  forEachTile(plan, image, [&](int i, const TiledExecution::RuntimeExecutionPlan& tile) {
    if (host.isCancelled(c)) throw CancellationException();
    worker.loadTileImagesToTensor(window, tile);
    if (active) {
      // Normalising writes into the other tensor of the pair, and the swap makes that result
      // current, so run reads getCurrent whether or not normalising is active.
      worker.normalizer.normalize(0, n, worker.inputs.getCurrent(), worker.inputs.getOther());
      worker.inputs.swap();
    }
    // Regroups the flows: the host keeps one buffer per pair with all tiles, while the network
    // wants one tile with all pairs. Pair p's block i lands at p times the block size.
    for (size_t p = 0; p < flows.size(); ++p)
      std::memcpy(worker.flowHost.data() + p * block,
                  static_cast<const uint8_t*>(flows[p]->get()) + size_t(i) * block, block);
    // No pairs (one frame): an empty upload, from memory that exists.
    const uint8_t none = 0;
    worker.flowTensor->set(worker.flowHost.empty() ? &none : worker.flowHost.data());
    network.model->run({worker.inputs.getCurrent(), worker.scalarInput, worker.flowTensor},
                       {worker.outputs.getCurrent()}, network.refitId);
    if (active) {
      worker.normalizer.denormalize(0, 1, worker.outputs.getCurrent(), worker.outputs.getOther());
      worker.outputs.swap();
    }
    // Slot 0 held the first input frame, which is already in the tensor, so its memory can take
    // the result; the next tile's load overwrites it.
    worker.frames.view->setData(worker.frames.slot(0));
    worker.tensorToHost.convert(worker.outputs.getCurrent(), Ptr<Image>(worker.frames.view));
    // Copies only the tile's output window, which leaves out the margins that served as context
    // for the network.
    Util::copyImageSlice(Ptr<Image>(worker.frames.view), output, tile.outputWindow,
                         tile.outputRegion);
    host.setProgress(c, float(i + 1) / float(plan.tileCount));
  });
}

}  // namespace ML
