/*
 * Renders one video frame by computing, or finding in the host's cache, the whole window of frames
 * it belongs to. RenderState works out the window and collects its images, and render then asks
 * the host for the buffer, passing computeSlice_static as the function that fills it. computeSlice
 * splits the window into tiles and has the workers go over them, first for statistics where the
 * input needs them, then through the network. Networks, plans and temporary states are kept
 * between calls and are shared under the model context's mutex, which computeSlice holds while it
 * works.
 */
#include "ml/nerova/models/basicvsrpp.h"

#include <Imath/half.h>

#include <atomic>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "ml/nerova/mlformats.h"
#include "ml/nerova/mlparallel.h"
#include "ml/nerova/mlslices.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/modelloading.h"
#include "ml/nerova/models/basicvsrpptempstate.h"

namespace ML::BasicVSRPP {

namespace {

[[noreturn]] void fail(int line, const std::string& why) {
  throw std::runtime_error(Util::getFileLinePrefix(__FILE__, line) + why);
}

// Division rounding toward minus infinity, so that frames before 0 get windows of their own. With
// b = 5, frame -1 gives q = 0 and remainder -1, the signs differ, and the result is -1. Plain
// division would put frames -4 to 4 all into window 0.
int32_t floorDiv(int32_t a, int32_t b) {
  const int32_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// "numFrames" of the model's settings; a window needs at least one output
// frame between its two context frames.
int32_t frameCountOf(const ModelInfo& info) {
  if (!info.params.is_object() || !info.params.contains("numFrames"))
    fail(__LINE__, "the model " + info.modelId + " gives no \"numFrames\"");
  const int32_t n = info.params["numFrames"].get<int32_t>();
  if (n < 3)
    fail(__LINE__, "the model " + info.modelId + " takes " + std::to_string(n) +
                       " frames at once, fewer than the 3 a window needs");
  return n;
}

// Compares channel order, memory layout and data type, but not the rectangles.
bool sameFormat(const Ptr<Image>& a, const Ptr<Image>& b) {
  return a->getChannelFormat() == b->getChannelFormat() &&
         a->getMemoryLayout() == b->getMemoryLayout() && a->getDataType() == b->getDataType();
}

// An image of the rect in that image's format over memory of ours, packed.
Ptr<Image> packedImage(const Ptr<Image>& format, Image::Rect rect, void* data) {
  return Ptr<Image>(make<ImageImp>(rect,
                                   static_cast<Image::ChannelFormat>(format->getChannelFormat()),
                                   static_cast<Image::MemoryLayout>(format->getMemoryLayout()),
                                   static_cast<DataType>(format->getDataType()), data, 0, 0));
}

}  // namespace

// With numFrames 7 a window has 5 output frames. Frame 12 falls into window 2, the inputs are
// frames 9 to 15 and the outputs 10 to 14. Frame -1 falls into window -1, with inputs -6 to 0 and
// outputs -5 to -1.
RenderState::RenderState(Plugin::Host& h, MLCallContext* c, const ModelInfo& modelInfo,
                         Plugin::Target target)
    : host(h), callContext(c), info(modelInfo), upres(target == 2) {
  frameCount = frameCountOf(info);
  if (upres) {
    scale = host.getParamFloat(c, 200);
    // Written as a negated comparison so that not-a-number, which fails every comparison, is
    // refused too; isfinite catches infinity.
    if (!(scale > 0 && std::isfinite(scale)))
      fail(__LINE__, "the up-resolution scale " + std::to_string(scale) + " is not positive");
  }
  currentFrame = host.getCurrentFrame(c);
  framesPerWindow = frameCount - 2;
  windowIndex = floorDiv(currentFrame, framesPerWindow);
  firstInputFrame = framesPerWindow * windowIndex - 1;
  outputImage =
      Util::getResultOrThrow(host.getOutputImage(c, currentFrame, {0, -1}), __FILE__, __LINE__);
  if (!outputImage)
    fail(__LINE__,
         "No output image returned by getOutputImage() (host should return error result instead!)");
  rect = outputImage->getRect();
  // Inputs are requested for the output image's rectangle, on the up-resolution target as well.
  for (int32_t i = 0; i < frameCount; ++i) {
    Ptr<Image> in = Util::getResultOrThrow(
        host.getInputImage(c, firstInputFrame + i, rect, {0, -1}), __FILE__, __LINE__);
    if (!in)
      fail(__LINE__,
           "No input image returned by getInputImage() (host should return error result instead!)");
    inputImages.push_back(std::move(in));
  }
  // A negative inGamma marks a model without a gamma; parameter 4 is then left unread and gamma
  // stays at -1.
  noGamma = info.inGamma < 0;
  gamma = noGamma ? -1.0f : host.getParamFloat(c, 4);
  // The key names the window's output frames, not the current one, so all frames of a window share
  // one buffer. In the example above it begins with bvsrpp_10:14_ for each of the frames 10 to 14.
  cacheKey = makeString("bvsrpp_" + std::to_string(firstInputFrame + 1) + ":" +
                        std::to_string(firstInputFrame + frameCount - 2) + "_" +
                        Util::getRectString(rect));
  // The factors are widened before they are multiplied, so the product is formed in 64 bits. A
  // 3840 x 2160 frame of 4 channels at 4 bytes takes 132,710,400 bytes, and 5 of them take
  // 663,552,000.
  frameBytes = uint64_t(Util::getNumChannels(outputImage->getChannelFormat())) *
               uint64_t(Util::getRectWidth(rect)) * uint64_t(Util::getRectHeight(rect)) *
               Util::dataTypeSizeMap.at(static_cast<DataType>(outputImage->getDataType()));
  windowBytes = frameBytes * uint64_t(framesPerWindow);
}

Context::Context(std::shared_ptr<ModelContext> context, std::shared_ptr<ModelCommon> common)
    : ModelBase(std::move(context), std::move(common)) {
  networks.max_load_factor(1.0f);
}

Context::~Context() = default;

void Context::render(Plugin::Host& host, MLCallContext* c, bool flag, const ModelInfo& info,
                     Plugin::Target target) {
  // Built even when flag is set, so a prepare call makes the same requests for images and
  // parameters as a real one.
  const RenderState state(host, c, info, target);
  if (flag) return;
  // The window is filled in the inputs' format and read in the output's.
  for (const Ptr<Image>& in : state.inputImages)
    if (!sameFormat(in, state.outputImage))
      fail(__LINE__, "the input images' format " + ImageTensorConverter::imgFormatString(in) +
                         " differs from the output image's " +
                         ImageTensorConverter::imgFormatString(state.outputImage));
  // The pair and the state it points to are locals of this call, so the callback may use them only
  // until getCachedBuffer returns.
  std::pair<Context*, const RenderState*> data{this, &state};
  const Ptr<Buffer> buffer =
      Util::getResultOrThrow(host.getCachedBuffer(c, &data, state.cacheKey, state.windowBytes,
                                                  &Context::computeSlice_static),
                             __FILE__, __LINE__);
  // The buffer may come from the cache instead of from computeSlice, so its size is checked here
  // as well before an offset into it is formed.
  if (!buffer || buffer->size() < state.windowBytes)
    fail(__LINE__, "the cached window " + text(state.cacheKey) + " holds " +
                       std::to_string(buffer ? buffer->size() : 0) + " bytes, fewer than its " +
                       std::to_string(state.windowBytes));
  // The extra 1 skips the leading context frame, which is not in the buffer. Frame 12 with a first
  // input frame of 9 gives index 2, the third frame stored.
  const uint64_t offset =
      uint64_t(state.currentFrame - state.firstInputFrame - 1) * state.frameBytes;
  const Ptr<Image> frame =
      packedImage(state.outputImage, state.rect, static_cast<uint8_t*>(buffer->get()) + offset);
  Util::copyImageSlice(frame, state.outputImage, state.rect, state.rect);
}

Result<Void> Context::computeSlice_static(MLCallContext*, void* callData,
                                          const Ptr<Buffer>& buffer) {
  // The cast must name exactly the pair type that render passes, since void* carries no type to
  // check.
  const auto* data = static_cast<std::pair<Context*, const RenderState*>*>(callData);
  return Util::resultOfCall([&] { data->first->computeSlice(*data->second, buffer); }, __FILE__,
                            __LINE__);
}

const TiledExecution::ExecutionPlan& Context::getExecutionPlan(const RenderState& state) {
  // Built on first use from that state's tile size; later calls reuse the map and vary only the
  // rectangle they ask for.
  if (!planMap)
    planMap = std::make_unique<TiledExecution::ExecutionPlanMap>(
        std::vector<std::pair<int32_t, int32_t>>{state.info.getSingleTileSize()});
  return planMap->get(state.rect, kTileMargin);
}

// With refitting, models of the same frame count and tile size share one loaded network and differ
// only in their weights, so the model id stays out of the key: 7x512x512. Without it, each model
// needs its own entry, and the id is appended.
std::string Context::networkKey(int frameCount, int tileWidth, int tileHeight, bool refit,
                                const std::string& modelId) {
  std::string key = std::to_string(frameCount) + "x" + std::to_string(tileWidth) + "x" +
                    std::to_string(tileHeight);
  if (!refit) key += "x" + modelId;
  return key;
}

// The image format is part of the key because the staging images and converters of a TempState are
// set up for the format of the first input.
std::string Context::tempStateKey(int frameCount, int tileWidth, int tileHeight,
                                  const Ptr<Image>& first) {
  return std::to_string(frameCount) + "x" + std::to_string(tileWidth) + "x" +
         std::to_string(tileHeight) + "-" +
         Util::memoryLayoutFormatString(first->getMemoryLayout()) + "-" +
         Util::channelFormatString(first->getChannelFormat()) + "-" +
         Util::pixelTypeFormatString(first->getDataType());
}

Context::Network Context::getBasicVSRPP_model(const RenderState& state, int tileWidth,
                                              int tileHeight) {
  const bool refit = modelContext->context->supportsWeightRefitting();
  const std::string key =
      networkKey(state.frameCount, tileWidth, tileHeight, refit, state.info.modelId);
  const std::string& path = state.info.modelId;
  auto it = networks.find(key);
  if (it == networks.end()) {
    // The notice lives just as long as this block, so it covers the loading and is absent when the
    // network is already there. If loadModel throws, no entry is added and the next call tries
    // again.
    ModelLoadingNotice loading(state.host, state.callContext);
    it = networks
             .emplace(key, modelContext->loadModel(path, nlohmann::json{{"enable_refit", refit}}))
             .first;
  }
  Network network{it->second, -1,
                  modelContext->context->supportsFp16() ? DataType::F16 : DataType::F32};
  // Done on every call, not just after loading: a network found in the map may have been loaded
  // for another model id, and refitId is what selects this model's weights in run.
  if (refit) network.refitId = it->second->registerRefitWeights(path);
  return network;
}

std::shared_ptr<TempState> Context::getTempState(DataType type, int frameCount, int tileWidth,
                                                 int tileHeight, const Ptr<Image>& first) {
  const std::string key = tempStateKey(frameCount, tileWidth, tileHeight, first);
  auto it = tempStates.find(key);
  if (it == tempStates.end())
    it = tempStates
             .emplace(key, std::make_shared<TempState>(type, frameCount, tileWidth, tileHeight,
                                                       modelContext, first))
             .first;
  return it->second;
}

void Context::loadTileImagesToTensor(const std::shared_ptr<TempStateWorker>& worker,
                                     const RenderState& state,
                                     const TiledExecution::RuntimeExecutionPlan& tile,
                                     const std::shared_ptr<BackendTensor>& tensor) {
  if (state.inputImages.size() != size_t(state.frameCount))
    fail(__LINE__, "host images list not expected size");
  // A border tile reads less than the tile: what it does not read must not
  // be the previous tile's pixels, which the statistics would see.
  // The sampler clamps to the tile's edge: where the image ends inside the
  // tile, the image's edge is repeated up to it, as clamping to the image
  // would read it.
  for (int32_t i = 0; i < state.frameCount; ++i) {
    worker->input.load(i, state.inputImages[size_t(i)], tile.inputWindow, tile.tileWindow);
    if (state.upres) worker->input.extendEdges(i, tile.tileWindow);
  }
  // The view is pointed at the first frame because the converter was set up for frameCount frames
  // and takes them all from there.
  worker->input.view->setData(worker->input.slot(0));
  worker->hostToTensor.convert(Ptr<Image>(worker->input.view), tensor);
}

// Feeds worker i's share of the tiles to the normalizer without running the network. The tensors
// are filled just as in networkPass, so the statistics describe the values that are normalized
// later.
void Context::statisticsPass(const RenderState& state, TempState& temp, int i,
                             const std::vector<std::pair<int, int>>& tiles,
                             const TiledExecution::ExecutionPlan& plan) {
  const auto& worker = temp.workers[size_t(i)];
  for (const auto& [yi, xi] : tiles) {
    // Checked once per tile, so a cancellation takes effect after at most the tile in progress.
    // The exception ends this worker's loop and is forwarded to computeSlice's caller.
    if (state.host.isCancelled(state.callContext)) throw CancellationException();
    const auto tile =
        TiledExecution::makeRuntimeExecutionPlan(plan.xTiles[size_t(xi)], plan.yTiles[size_t(yi)],
                                                 state.inputImages[0]->getRect(), state.scale);
    loadTileImagesToTensor(worker, state, tile, worker->tensors.getCurrent());
    temp.normalizer->scanTile(i, worker->tensors.getCurrent());
  }
}

void Context::networkPass(const RenderState& state, TempState& temp, const Network& network, int i,
                          const std::vector<std::pair<int, int>>& tiles,
                          const TiledExecution::ExecutionPlan& plan, const Ptr<Buffer>& buffer,
                          std::atomic<int>& done) {
  TempStateWorker& w = *temp.workers[size_t(i)];
  const float scalar = state.upres ? state.scale / 5 : 1.0f;
  // The scalar tensor has the network's own data type, so for F16 the value must be handed over as
  // 16-bit half bits; 1.0 becomes 0x3C00.
  if (network.dataType == DataType::F32) {
    w.scalarTensor->set(&scalar);
  } else {
    const uint16_t bits = half(scalar).bits();
    w.scalarTensor->set(&bits);
  }
  const bool active = temp.normalizer->isActive();
  const Ptr<Image>& first = state.inputImages[0];
  // Each worker makes its own window image, because setData moves its pointer from frame to frame
  // while the other worker is running.
  const Ptr<Image> window = packedImage(first, state.rect, buffer->get());
  const Ptr<Image> tileOut(w.output.view);
  for (const auto& [yi, xi] : tiles) {
    if (state.host.isCancelled(state.callContext)) throw CancellationException();
    const auto tile = TiledExecution::makeRuntimeExecutionPlan(
        plan.xTiles[size_t(xi)], plan.yTiles[size_t(yi)], first->getRect(), state.scale);
    // Each step reads the current tensor, writes the other and swaps, so current is the newest
    // result. A skipped step therefore needs no copy: the next one simply reads what is there.
    AlternatingTensors& t = w.tensors;
    loadTileImagesToTensor(temp.workers[size_t(i)], state, tile, t.getCurrent());
    if (active) {
      temp.normalizer->normalize(i, state.frameCount, t.getCurrent(), t.getOther());
      t.swap();
    }
    if (state.upres) {
      // outputWindow is in tile coordinates and outputRegion in image coordinates, so their
      // difference is where the tile's corner lies in the output image. A region starting at 480
      // and a window starting at 32 put it at 448.
      w.sampler.run(t.getCurrent(), t.getOther(), tile.outputRegion.x0 - tile.outputWindow.x0,
                    tile.outputRegion.y0 - tile.outputWindow.y0, tile.inputWindow.x0,
                    tile.inputWindow.y0, state.scale);
      t.swap();
    }
    network.model->run({t.getCurrent(), w.scalarTensor}, {t.getOther()}, network.refitId);
    t.swap();
    if (active) {
      temp.normalizer->denormalize(i, state.frameCount, t.getCurrent(), t.getOther());
      t.swap();
    }
    // The loop below leaves the view on a later slot, so it goes back to the first before the
    // converter writes all frames.
    tileOut->setData(w.output.slot(0));
    w.tensorToHost.convert(t.getCurrent(), tileOut);
    // The network's first and last frame are context only.
    for (int32_t k = 0; k < state.framesPerWindow; ++k) {
      // With 7 frames, slots 1 to 5 go to buffer frames 0 to 4, and slots 0 and 6 are dropped.
      // Only the output region is copied, which leaves the tile's overlap out.
      tileOut->setData(w.output.slot(k + 1));
      window->setData(static_cast<uint8_t*>(buffer->get()) + state.frameBytes * uint64_t(k));
      Util::copyImageSlice(tileOut, window, tile.outputWindow, tile.outputRegion);
    }
    // done is shared by the workers and tileCount covers the whole plan, so progress is for the
    // window: the third tile of 12 reports 0.25, whichever worker finished it.
    state.host.setProgress(state.callContext, float(++done) / float(plan.tileCount));
  }
}

void Context::computeSlice(const RenderState& state, const Ptr<Buffer>& buffer) {
  std::lock_guard<std::mutex> hold(modelContext->mutex);
  if (!buffer || buffer->size() < state.windowBytes)
    fail(__LINE__, "the host's buffer for the window " + text(state.cacheKey) + " holds " +
                       std::to_string(buffer ? buffer->size() : 0) + " bytes, fewer than its " +
                       std::to_string(state.windowBytes));
  TiledExecution::ExecutionPlan plan = getExecutionPlan(state);
  const int tileWidth = plan.xSpec.tileSize, tileHeight = plan.ySpec.tileSize;
  const Network network = getBasicVSRPP_model(state, tileWidth, tileHeight);
  const auto temp =
      getTempState(network.dataType, state.frameCount, tileWidth, tileHeight, state.inputImages[0]);
  const int n = int(temp->workers.size());
  const auto split = TiledExecution::splitExecutionPlanIntoWorkers(plan, n);
  // The temporary state is reused between windows, so the previous window's statistics must be
  // cleared before any tile is scanned.
  temp->normalizer->reset(state.gamma, state.info.inGamma);
  // The scan must finish on all workers before the network pass starts, since a tile is normalized
  // with statistics gathered over the others too. U8 input skips it and leaves the normalizer as
  // reset made it.
  if (state.inputImages[0]->getDataType() != static_cast<int32_t>(DataType::U8))
    Util::runParallelAndForwardExceptions(
        n, [&](int i) { statisticsPass(state, *temp, i, split[size_t(i)], plan); });
  state.host.setProgress(state.callContext, 0);
  std::atomic<int> done{0};
  Util::runParallelAndForwardExceptions(n, [&](int i) {
    networkPass(state, *temp, network, i, split[size_t(i)], plan, buffer, done);
  });
}

}  // namespace ML::BasicVSRPP
