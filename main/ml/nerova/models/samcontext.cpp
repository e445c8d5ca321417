/*
 * Turns the prompts on a frame into a mask and, on request, a preview. render asks the host's
 * cache for the frame's encoding, and the host calls back into computeEncoding to fill it; both
 * sides must agree on the byte layout. The decoder's logits are then resized to the output, sent
 * through the mask network by runMaskTiles and written out. The steps share the tensors and
 * buffers of TempState and TempState_Host, some of them holding different things in turn, so
 * render holds the model context's lock throughout and the order of steps matters.
 */
#include "ml/nerova/models/samcontext.h"

#include <Imath/half.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "ml/nerova/mlparallel.h"
#include "ml/nerova/modelcommon.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/modelloading.h"
#include "ml/nerova/models/samdraw.h"

namespace ML::SAM {
namespace {

// The place every error text of this model starts with.
const char* const kFile = "src/Plugin/Models/SAM/Context";
// The lines that name the encoding, the encoder's and the decoder's load
// in their texts; hosts and scripts match them.
constexpr int kEncodingLine = 169;
// Written as plain numbers and not __LINE__, so the texts stay the same when code moves.
constexpr int kEncoderLine = 295;
constexpr int kDecoderLine = 311;

std::string prefix(int line) { return ML::Util::getFileLinePrefix(kFile, line); }

[[noreturn]] void fail(int line, const std::string& why) { throw std::runtime_error(prefix(line) + why); }

// One host byte buffer seen as a single-channel image of the model's type.
Ptr<Image> maskImage(Image::Rect rect, DataType type, std::vector<uint8_t>& bytes) {
  // The image is a view: it reads and writes the vector's own memory, so the vector must outlive
  // it and must not be resized or swapped meanwhile.
  return make<ImageImp>(rect, Image::R, Image::HWC, type, bytes.data(), 0, 0);
}

}  // namespace

// The element type is read through the base's modelContext, because the parameter has already been
// moved from.
Context::Context(std::shared_ptr<ModelContext> context, std::shared_ptr<ModelCommon> common)
    : ModelBase(std::move(context), std::move(common)),
      dataType(modelContext->backendName == "coreml" ? DataType::F32 : DataType::F16) {}

// Networks go first, then the tensor states, then the plans. This is also the reverse of the
// members' declaration order, so keep the two in step when adding a member.
Context::~Context() {
  colorizerModel.reset();
  masksAAModel.reset();
  decoders.clear();
  encoders.clear();
  hostTmps.clear();
  tmpStates.clear();
  executionPlans.clear();
}

void Context::render(Plugin::Host& host, MLCallContext* c, bool prepareOnly, const ModelInfo& info,
                     Plugin::Target target) {
  // Built before the lock is taken, so a prepareOnly call never waits for a running render.
  const RenderState state(host, c, info, target);
  if (prepareOnly) return;
  // Held to the end, also while the host calls back for the encoding. The mutex is not recursive,
  // so nothing called from here may lock it again.
  std::lock_guard<std::mutex> hold(modelContext->mutex);
  const std::shared_ptr<TempState> tmp = getTmpState(info, state);

  // The size is part of the key: the same frame of another arch, exec size
  // or element type has another encoding.
  ComputeEncodingCall call{this, &host, state.inputImage, tmp, &info};
  const std::string key = "enc:" + std::to_string(state.frame) + "_" + std::to_string(tmp->encodingBytes);
  const Ptr<Buffer> encoding = ML::Util::getResultOrThrow(
      host.getCachedBuffer(c, &call, makeString(key), tmp->encodingBytes, computeEncoding_static), "", kFile,
      __LINE__);
  // set() takes a bare pointer and cannot know the buffer's length, so the size has to be right
  // before the buffer is split.
  if (!encoding || encoding->size() != tmp->encodingBytes || !encoding->get())
    fail(__LINE__, "the host's cached encoding has " + std::to_string(encoding ? encoding->size() : 0) +
                       " bytes, not " + std::to_string(tmp->encodingBytes));
  const uint8_t* d = static_cast<const uint8_t*>(encoding->get());
  // The tensors are filled from the buffer on each call, as they may still hold another frame's
  // encoding. The offsets mirror computeEncoding: with 100 and 50 bytes of high-res features, the
  // image embedding starts at byte 150.
  if (tmp->arch == 2) {
    tmp->t_high_res_feats_0->set(d);
    tmp->t_high_res_feats_1->set(d + tmp->highResFeats0Bytes);
    tmp->t_image_embed->set(d + tmp->highResFeats0Bytes + tmp->highResFeats1Bytes);
  } else if (tmp->arch == 1) {
    tmp->t_image_embeddings->set(d);
    tmp->t_interm_embeddings->set(d + tmp->imageEmbeddingsBytes);
  }

  loadQueryPointsToTensors(state, tmp);
  const std::shared_ptr<BackendModel> decoder = getDecoder(info);
  if (tmp->arch == 1)
    decoder->run({tmp->t_image_embeddings, tmp->t_interm_embeddings, tmp->t_point_coords, tmp->t_point_labels,
                  tmp->t_point_valid, tmp->t_mask_input, tmp->t_has_mask_input},
                 {tmp->t_low_res_masks}, -1);
  else if (tmp->arch == 2)
    decoder->run({tmp->t_image_embed, tmp->t_high_res_feats_0, tmp->t_high_res_feats_1, tmp->t_point_coords,
                  tmp->t_point_labels, tmp->t_point_valid, tmp->t_mask_input, tmp->t_has_mask_input},
                 {tmp->t_low_res_masks}, -1);

  const std::shared_ptr<TempState_Host> ht = getHostTmp(state.outputRect);
  modelCommon->resizeImageTensor(tmp->img_low_res, tmp->t_low_res_masks, ht->img_mask, ht->t_mask, -1);
  // t_mask holds the resized logits now and the finished mask two steps later, so the logits must
  // be read out before that.
  ht->t_mask->get(ht->logitsBuffer.data());
  runMaskTiles(*tmp, *ht);
  ht->t_mask->set(ht->maskBuffer.data());
  modelCommon->tensorToImage(ht->img_mask, ht->t_mask, state.outputMask);

  if (!state.outputColorized) return;
  const std::shared_ptr<BackendTensor> rgbIn = ht->get_t_rgb_in(), rgbOut = ht->get_t_rgb_out();
  modelCommon->imageToTensor(state.inputImage, ht->img_rgb, rgbIn);
  // The mask as the host stores it, so the preview shows what was written.
  modelCommon->imageToTensor(state.outputMask, ht->img_mask, ht->t_mask);
  getColorizer()->run({rgbIn, ht->t_mask}, {rgbOut}, -1);
  // Sized at the first preview of this output size: three channels, so three times the bytes of
  // the one-channel logits.
  if (ht->rgbBuffer.empty()) ht->rgbBuffer.resize(3 * ht->logitsBuffer.size());
  rgbOut->get(ht->rgbBuffer.data());
  char* rgb = reinterpret_cast<char*>(ht->rgbBuffer.data());
  // The drawing works on raw bytes, so its element type must be the one the tensor was read in.
  if (dataType == DataType::F32)
    Util::drawPoints<float>(rgb, state.positivePoints, state.negativePoints, state.boundingBoxes, state.outputRect);
  else if (dataType == DataType::F16)
    Util::drawPoints<Imath::half>(rgb, state.positivePoints, state.negativePoints, state.boundingBoxes,
                                  state.outputRect);
  rgbOut->set(ht->rgbBuffer.data());
  modelCommon->tensorToImage(ht->img_rgb, rgbOut, state.outputColorized);
}

std::vector<Context::MaskTile> Context::maskTiles(const TiledExecution::ExecutionPlan& plan, int32_t width,
                                                  int32_t height, int32_t innerW, int32_t innerH) {
  struct Axis {
    int32_t start, length, offset;
  };
  // Solves one axis. On 1000 pixels, a tile from 500 to 1012 whose own part is 504 to 1000 moves
  // back to start at 488 with length 512, and its own part then begins at 504 - 488 = 16 in the
  // tile. On 300 pixels, a tile from -4 to 508 starts at 0 with length 300, which is short and
  // makes the tile cleared.
  auto window = [](const TiledExecution::TileDimension& t, int32_t size) {
    const int32_t span = t.tileEnd - t.tileBegin;
    const int32_t start = t.tileBegin < 0 ? 0 : t.tileEnd > size ? std::max(size - span, 0) : t.tileBegin;
    return Axis{start, std::min(span, size - start), t.outputBegin - start};
  };
  std::vector<MaskTile> tiles;
  for (const TiledExecution::TileDimension& ty : plan.yTiles) {
    const Axis y = window(ty, height);
    for (const TiledExecution::TileDimension& tx : plan.xTiles) {
      const Axis x = window(tx, width);
      const int32_t vw = tx.outputEnd - tx.outputBegin, vh = ty.outputEnd - ty.outputBegin;
      tiles.push_back({{x.start, y.start, x.start + x.length, y.start + y.length},
                       {x.offset, y.offset, x.offset + vw, y.offset + vh},
                       {tx.outputBegin, ty.outputBegin, tx.outputEnd, ty.outputEnd},
                       x.length < innerW || y.length < innerH});
    }
  }
  return tiles;
}

// While the network runs on one tile, the next tile's window is copied
// into the other buffer.
void Context::runMaskTiles(TempState& tmp, TempState_Host& ht) {
  const auto [h, w] = ht.size;
  const Ptr<Image> logits = maskImage(ht.img_mask->getRect(), dataType, ht.logitsBuffer);
  const Ptr<Image> mask = maskImage({0, 0, w, h}, dataType, ht.maskBuffer);
  // A reference into the map, so the plans made on first use of an inner size are stored there.
  std::unique_ptr<TiledExecution::ExecutionPlanMap>& plans = executionPlans[{tmp.innerH, tmp.innerW}];
  if (!plans)
    plans = std::make_unique<TiledExecution::ExecutionPlanMap>(
        std::vector<std::pair<int32_t, int32_t>>{{tmp.innerH, tmp.innerW}});
  const TiledExecution::ExecutionPlan& plan = plans->get({0, 0, w, h}, kMaskTileOverlap);
  const std::shared_ptr<BackendModel> masksAA = getGetMasksAA();
  const std::vector<MaskTile> tiles = maskTiles(plan, w, h, tmp.innerW, tmp.innerH);
  // The window of t into `into`, alongside `running`, if any.
  const auto copyWindow = [&](const MaskTile& t, std::vector<uint8_t>& into, const std::function<void()>* running) {
    // Outside the window the tile holds logit 0.
    if (t.clear) std::memset(into.data(), 0, into.size());
    const Image::Rect& s = t.window;
    const Ptr<Image> tile = maskImage(tmp.img_tile->getRect(), dataType, into);
    if (running)
      ML::Util::copyImageSliceInBands(logits, tile, s, {0, 0, s.x1 - s.x0, s.y1 - s.y0}, tileCopies, *running);
    else
      ML::Util::copyImageSliceInBands(logits, tile, s, {0, 0, s.x1 - s.x0, s.y1 - s.y0}, tileCopies);
  };
  // The first tile has no earlier run to be copied alongside.
  if (!tiles.empty()) copyWindow(tiles[0], tmp.tileBuffer, nullptr);
  // On entry to each round tileBuffer holds tile k's logits. The run reads and writes only
  // tileBuffer and the copy only nextTileBuffer, which is what lets them overlap.
  for (size_t k = 0; k < tiles.size(); ++k) {
    const std::function<void()> runTile = [&] {
      tmp.t_aa_in->set(tmp.tileBuffer.data());
      masksAA->run({tmp.t_aa_in}, {tmp.t_aa_out}, -1);
      tmp.t_aa_out->get(tmp.tileBuffer.data());
    };
    if (k + 1 < tiles.size())
      copyWindow(tiles[k + 1], tmp.nextTileBuffer, &runTile);
    else
      runTile();
    // Made anew each round, since the swap below exchanges the vectors' memory and an older view
    // would point at the wrong tile.
    const Ptr<Image> tile = maskImage(tmp.img_tile->getRect(), dataType, tmp.tileBuffer);
    // Only the tile's own part is kept; the context around it is dropped.
    ML::Util::copyImageSliceInBands(tile, mask, tiles[k].validInTile, tiles[k].valid, tileCopies);
    // Both the run and the copy must be finished by now. The next tile moves to the front, and the
    // used buffer is free for the one after it.
    std::swap(tmp.tileBuffer, tmp.nextTileBuffer);
  }
}

std::shared_ptr<TempState> Context::getTmpState(const ModelInfo& info, const RenderState& state) {
  if (const auto it = tmpStates.find(info.modelId); it != tmpStates.end()) return it->second;
  // Emptied before the new state is built, so the old one's tensors need not stay beside it. If
  // the construction throws, the map stays empty and the next call tries again.
  tmpStates.clear();
  auto made = std::make_shared<TempState>(modelContext, info.getSingleTileSize(), state.padding, dataType,
                                          state.archId);
  tmpStates.emplace(info.modelId, made);
  return made;
}

// Position plays no part: a rectangle from (10, 10) to (1930, 1090) shares "1080x1920" with one of
// that size at the origin.
std::shared_ptr<TempState_Host> Context::getHostTmp(Image::Rect rect) {
  const int32_t h = rect.y1 - rect.y0, w = rect.x1 - rect.x0;
  const std::string key = std::to_string(h) + "x" + std::to_string(w);
  auto it = hostTmps.find(key);
  if (it == hostTmps.end())
    it = hostTmps.emplace(key, std::make_shared<TempState_Host>(modelContext, std::pair{h, w}, dataType)).first;
  return it->second;
}

// Loads the network that info's params name under key and keeps it as the
// one model of the map; any fault becomes our error of that line.
static std::shared_ptr<BackendModel> loadAsOnlyModel(ModelContext& mc,
                                              std::unordered_map<std::string, std::shared_ptr<BackendModel>>& models,
                                              const ModelInfo& info, const char* key, int line) {
  // Callers have emptied the map beforehand. The model is stored last, so one that fails to load
  // is not kept.
  try {
    std::shared_ptr<BackendModel> model = mc.loadModel(requiredParam<std::string>(info, key), "");
    // A NaN would pass as an empty mask.
    model->requireFiniteOutputs();
    models.emplace(info.modelId, model);
    return model;
  } catch (...) {
    throw std::runtime_error(prefix(line) + ML::Util::getCurrentErrorMessage());
  }
}

std::shared_ptr<BackendModel> Context::getEncoder(Plugin::Host& host, MLCallContext* c, const ModelInfo& info) {
  if (const auto it = encoders.find(info.modelId); it != encoders.end()) return it->second;
  encoders.clear();
  // Lives until the function returns or throws, and so spans the load; a model already held
  // returns above without it.
  ModelLoadingNotice notice(host, c);
  return loadAsOnlyModel(*modelContext, encoders, info, "encoder_filename", kEncoderLine);
}

// Unlike the encoder's, this load gives the host no notice.
std::shared_ptr<BackendModel> Context::getDecoder(const ModelInfo& info) {
  if (const auto it = decoders.find(info.modelId); it != decoders.end()) return it->second;
  decoders.clear();
  return loadAsOnlyModel(*modelContext, decoders, info, "decoder_filename", kDecoderLine);
}

// Not tied to a model id, so one network serves all entries.
std::shared_ptr<BackendModel> Context::getGetMasksAA() {
  if (!masksAAModel) masksAAModel = modelContext->loadModel("imgcvt/logits_to_masks_aa", "");
  return masksAAModel;
}

// Reached only when a preview is asked for, so renders of the mask alone never load it.
std::shared_ptr<BackendModel> Context::getColorizer() {
  if (!colorizerModel) colorizerModel = modelContext->loadModel("imgcvt/mask_colorizer", "");
  return colorizerModel;
}

// callData must be the address of the ComputeEncodingCall on render's stack, as the cast cannot
// check it.
Result<Void> Context::computeEncoding_static(MLCallContext* c, void* callData, const Ptr<Buffer>& buffer) {
  auto* call = static_cast<ComputeEncodingCall*>(callData);
  return call->context->computeEncoding(c, buffer, call);
}

Result<Void> Context::computeEncoding(MLCallContext* c, const Ptr<Buffer>& buffer, ComputeEncodingCall* call) {
  try {
    TempState& t = *call->tmp;
    // get() below writes through bare pointers, so a buffer of another size is refused before
    // anything is written.
    if (!buffer || buffer->size() != t.encodingBytes || !buffer->get())
      throw std::runtime_error("the host's encoding buffer has " + std::to_string(buffer ? buffer->size() : 0) +
                               " bytes, not " + std::to_string(t.encodingBytes));
    uint8_t* dst = static_cast<uint8_t*>(buffer->get());
    modelCommon->imageToTensor(call->inputImage, t.img_image_in, t.t_image_in);
    const std::shared_ptr<BackendModel> encoder = getEncoder(*call->host, c, *call->info);
    if (t.arch == 1) {
      encoder->run({t.t_image_in}, {t.t_image_embeddings, t.t_interm_0, t.t_interm_1, t.t_interm_2, t.t_interm_3},
                   -1);
      t.t_image_embeddings->get(dst);
      // The four blocks lie back to back, so the decoder can take them as one tensor. With 1000
      // bytes of embeddings and 200 per block they start at 1000, 1200, 1400 and 1600.
      uint8_t* block = dst + t.imageEmbeddingsBytes;
      for (const auto& i : {t.t_interm_0, t.t_interm_1, t.t_interm_2, t.t_interm_3}) {
        i->get(block);
        block += t.intermBytes;
      }
    } else if (t.arch == 2) {
      encoder->run({t.t_image_in}, {t.t_high_res_feats_0, t.t_high_res_feats_1, t.t_image_embed}, -1);
      t.t_high_res_feats_0->get(dst);
      t.t_high_res_feats_1->get(dst + t.highResFeats0Bytes);
      t.t_image_embed->get(dst + t.highResFeats0Bytes + t.highResFeats1Bytes);
    }
    return {};
  } catch (const CancellationException&) {
    // Has to stand before the catch-all, which would report a cancellation as a fault.
    Result<Void> cancelled;
    cancelled.code = 1;
    return cancelled;
  } catch (...) {
    return failure<Void>(prefix(kEncodingLine) + ML::Util::getCurrentErrorMessage());
  }
}

}  // namespace ML::SAM
