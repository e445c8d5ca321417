/*
 * Makes an in-between frame from two input frames, tile by tile, and blends each tile into the
 * output. A RenderState supplies the checked images and the time fraction; when no interpolation
 * is needed the first input is copied and no network is touched. Otherwise each tile goes through
 * the interpolation network, then through a blend network together with what earlier tiles left in
 * the output. Networks, plans and tensors are cached in maps that are used under the model
 * context's mutex.
 */
#include "ml/nerova/models/rifecontext.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "ml/nerova/mlslices.h"
#include "ml/nerova/modelcommon.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/modelerror.h"
#include "ml/nerova/models/riferenderstate.h"
#include "ml/nerova/models/rifetempstate.h"

namespace ML::RIFE {
namespace {

const char* const kFile = "src/Plugin/Models/RIFE/Context";

// Height first. The same key serves the blend networks, the plan maps and the temp states, so
// these stay matched by exec size.
std::string sizeKey(int execH, int execW) {
  return std::to_string(execH) + "x" + std::to_string(execW);
}

// A packed tile of the exec size in an image's format, over its own bytes.
struct TileImage {
  // The image points into bytes, so bytes must be declared, and thus built, first. A copied
  // TileImage would still refer to the source's bytes.
  TileImage(const Ptr<Image>& like, int execH, int execW)
      : bytes(Util::dataTypeSizeMap.at(static_cast<DataType>(like->getDataType())) *
              Util::getNumChannels(like->getChannelFormat()) * size_t(execH) * size_t(execW)),
        image(make<ImageImp>(Image::Rect{0, 0, execW, execH},
                             static_cast<Image::ChannelFormat>(like->getChannelFormat()),
                             static_cast<Image::MemoryLayout>(like->getMemoryLayout()),
                             static_cast<DataType>(like->getDataType()), bytes.data(), 0, 0)) {}
  void clear() { std::fill(bytes.begin(), bytes.end(), 0); }

  std::vector<uint8_t> bytes;
  Ptr<Image> image;
};

}  // namespace

Context::Context(std::shared_ptr<ModelContext> context, std::shared_ptr<ModelCommon> common)
    : ModelBase(std::move(context), std::move(common)) {
  planMaps.max_load_factor(1.0f);
  tempStates.max_load_factor(1.0f);
  rifeModels.max_load_factor(1.0f);
  blendModels.max_load_factor(1.0f);
}

// Defined here because destroying the unique_ptrs in tempStates needs the complete TempState.
Context::~Context() = default;

std::shared_ptr<BackendModel> Context::getRifeModel(const ModelInfo& info) {
  std::shared_ptr<BackendModel>& model = rifeModels[info.modelId];
  if (!model) model = modelContext->loadModel(info.modelId, "");
  return model;
}

std::shared_ptr<BackendModel> Context::getBlendModel(int execH, int execW) {
  // A load that throws leaves a null entry, which the next request fills.
  std::shared_ptr<BackendModel>& model = blendModels[sizeKey(execH, execW)];
  if (!model)
    model = modelContext->loadModel(
        "imgcvt/blend_F32_1x3x" + std::to_string(execH) + "x" + std::to_string(execW), "");
  return model;
}

void Context::render(Plugin::Host& host, MLCallContext* c, bool prepareOnly, const ModelInfo& info,
                     Plugin::Target target) {
  const RenderState state(host, c, info, target);
  if (prepareOnly) return;
  if (!state.interpolate) {
    // Needs neither the lock nor a model, as only the host's images are involved.
    Util::copyImageSlice(state.inputs[0], state.output, state.outputRect, state.outputRect);
    return;
  }
  std::lock_guard<std::mutex> hold(modelContext->mutex);
  interpolateTiles(host, c, state, info);
}

// The caller must hold the model context's mutex: the cached plans, tensors and networks are
// filled and overwritten here without further locking.
void Context::interpolateTiles(Plugin::Host& host, MLCallContext* c, const RenderState& state,
                               const ModelInfo& info) {
  const int execH = state.execH, execW = state.execW;
  const int32_t padding = estimateNecessaryPadding(state, info);
  // The planner cuts tiles whose core is the exec side less twice the
  // padding: a core of nothing would never reach the rect's end.
  if (2 * padding >= std::min(execH, execW))
    Util::failAt(kFile, __LINE__,
                 "model " + info.modelId + ": a tile overlap of " + std::to_string(padding) +
                     " pixels leaves no tile core at its exec size " + sizeKey(execH, execW));
  const std::shared_ptr<BackendModel> rife = getRifeModel(info);
  const std::shared_ptr<BackendModel> blend = getBlendModel(execH, execW);
  const std::string key = sizeKey(execH, execW);
  std::unique_ptr<TiledExecution::ExecutionPlanMap>& planMap = planMaps[key];
  if (!planMap)
    planMap = std::make_unique<TiledExecution::ExecutionPlanMap>(info.availableTileSizes);
  const TiledExecution::ExecutionPlan& plan = planMap->get(state.outputRect, padding);
  // The tiles keep the whole padding as context; their ramps narrow where
  // a core is too short to hold two of them.
  const int32_t ramp = TiledExecution::blendWidthFor(plan);
  TileImage inputTile(state.inputs[0], execH, execW), outputTile(state.output, execH, execW);
  std::unique_ptr<TempState>& ts = tempStates[key];
  if (!ts) ts = std::make_unique<TempState>(modelContext, std::make_pair(execH, execW));
  // Set once before the loop, since all tiles of the call share the same point in time.
  ts->t_timestep->set(&state.timeFraction);

  host.setProgress(c, 0.0f);
  // Each tile is blended with what the output already holds, so it must start from a known state
  // and not from whatever the host's buffer contained.
  Util::clearImage(state.output);
  int done = 0;
  for (const TiledExecution::TileDimension& y : plan.yTiles)
    for (const TiledExecution::TileDimension& x : plan.xTiles) {
      // Checked before each tile's work. A cancelled call leaves the output partly drawn, and the
      // throw releases the caller's lock.
      if (host.isCancelled(c)) throw CancellationException();
      const TiledExecution::RuntimeExecutionPlan rp =
          TiledExecution::makeRuntimeExecutionPlan(x, y, state.outputRect, 1.0f);
      const Image::Rect &source = rp.inputWindow, &tile = rp.tileWindow;
      // The copy writes only the tile window. Clearing first keeps pixels of an earlier tile or
      // frame from remaining around it and reaching the network.
      inputTile.clear();
      Util::copyImageSlice(state.inputs[0], inputTile.image, source, tile);
      modelCommon->imageToTensor(inputTile.image, ts->tensorImage, ts->t_image0);
      inputTile.clear();
      Util::copyImageSlice(state.inputs[1], inputTile.image, source, tile);
      modelCommon->imageToTensor(inputTile.image, ts->tensorImage, ts->t_image1);
      rife->run({ts->t_image0, ts->t_image1, ts->t_timestep}, {ts->t_result}, -1);
      // What earlier tiles left in this slice, to blend the new one into.
      Util::copyImageSlice(state.output, inputTile.image, source, tile);
      modelCommon->imageToTensor(inputTile.image, ts->tensorImage, ts->t_image0);
      // The weights are rebuilt for each tile, because they depend on its runtime plan rp.
      TiledExecution::makeTileBlendingMasks(ts->rowWeights.data(), ts->colWeights.data(), execH,
                                            execW, ramp, rp);
      ts->t_rowWeights->set(ts->rowWeights.data());
      ts->t_colWeights->set(ts->colWeights.data());
      blend->run({ts->t_image0, ts->t_result, ts->t_rowWeights, ts->t_colWeights}, {ts->t_image1},
                 -1);
      modelCommon->tensorToImage(ts->tensorImage, ts->t_image1, outputTile.image);
      // Has to finish before the next tile starts, which reads this area back wherever the two
      // overlap.
      Util::copyImageSlice(outputTile.image, state.output, tile, source);
      ++done;
      // With a tileCount of 6, the second finished tile reports about 0.33 and the last one 1.0.
      host.setProgress(c, float(done) / float(plan.tileCount));
    }
}

}  // namespace ML::RIFE
