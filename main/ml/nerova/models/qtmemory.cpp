// The object memory of a pass: built from the keyframe masks when the pass
// starts, a working entry added from the model's own masks every few
// frames.
#include <Imath/half.h>

#include <algorithm>
#include <cstring>

#include "ml/nerova/modelcommon.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/qt_pvt.h"
#include "ml/nerova/models/qtcontext.h"

namespace ML {

// Each keyframe is encoded once, then every object with a mask on it gets one Permanent entry. The
// initialised flag is set only after the last keyframe, so a failure midway leaves it as it was,
// although entries already added stay in the block.
void QT_Context::initializeMemory(Plugin::Host& host, MLCallContext* ctx, QT_RenderState& state,
                                  const QT_ModelInfo& info, std::vector<int>& keyframes,
                                  std::vector<Ptr<Image>>& images,
                                  std::vector<std::vector<Ptr<Image>>>& masks,
                                  std::vector<Image::Rect>& rects) {
  const QT_RenderConfig& config = *state.config;
  const size_t objects = state.objects.size();
  const int64_t maskBytes = state.maskSize_exec_singleObject();
  for (size_t k = 0; k < images.size(); ++k) {
    // Longer lists and surplus masks are tolerated; only a list too short for keyframe k or for
    // the object count is refused.
    if (k >= keyframes.size() || k >= masks.size() || k >= rects.size() ||
        masks[k].size() < objects)
      QT::fail(__LINE__, "keyframe lists of different lengths");
    const Image::Rect rect = rects[k];
    // Asked for again on each keyframe because the render rects may differ in size.
    ModelsAndTmpState got =
        getModelsAndTmpState(host, ctx, state, info, rect.y1 - rect.y0, rect.x1 - rect.x0);
    QT_TmpState& tmp = got.tmp;
    // The position encoding is made once, before the first "oe" run that reads it; runInference
    // later passes the same tensor to "ot".
    if (k == 0) {
      qtModel(got.modelSet, "get_pos_enc").run({tmp.t_readout}, {tmp.t_posEnc});
      tmp.posEncReady = true;
    }
    modelCommon->imageToTensor(
        ImageImp::makeNewImageView(images[k], rect),
        QT::planarImage(config.execW, config.execH, Image::RGB, config.dataType), tmp.t_inRgb);
    qtModel(got.modelSet, "qe")
        .run({tmp.t_inRgb},
             {tmp.t_feat8, tmp.t_feat4, tmp.t_feat16, tmp.t_key, tmp.t_keyWeight, tmp.t_keyAux});
    std::vector<bool> present(objects, false);
    // All masks are gathered before any object is encoded, since "get_mask_others" works on the
    // whole set. A missing mask must be zeroed: masksBuf is reused and could still hold the
    // previous keyframe's mask.
    for (size_t o = 0; o < objects; ++o) {
      uint8_t* part = tmp.masksBuf.data() + o * maskBytes;
      if (!masks[k][o]) {
        std::memset(part, 0, static_cast<size_t>(maskBytes));
        continue;
      }
      present[o] = true;
      modelCommon->imageToTensor(
          ImageImp::makeNewImageView(masks[k][o], rect),
          QT::planarImage(config.execW, config.execH, Image::R, config.dataType), tmp.t_objMask);
      tmp.t_objMask->get(part);
    }
    tmp.t_masks->set(tmp.masksBuf.data());
    qtModel(got.modelSet, "get_mask_others").run({tmp.t_masks}, {tmp.t_masksOthers});
    tmp.t_masksOthers->get(tmp.masksOthersBuf.data());
    for (size_t o = 0; o < objects; ++o) {
      // An object without a mask here gets no entry, and its summary stays unchanged. It still
      // took part in "get_mask_others" as an empty mask.
      if (!present[o]) continue;
      QT_ObjectState2& object = state.objects[o];
      tmp.t_objMask->set(tmp.masksBuf.data() + o * maskBytes);
      tmp.t_objMaskOthers->set(tmp.masksOthersBuf.data() + o * maskBytes);
      tmp.t_hiddenIn->set(object.hiddenState);
      qtModel(got.modelSet, "me")
          .run({tmp.t_inRgb, tmp.t_feat16, tmp.t_hiddenIn, tmp.t_objMask, tmp.t_objMaskOthers},
               {tmp.t_value, tmp.t_hiddenOut});
      qtModel(got.modelSet, "oe")
          .run({tmp.t_objMask, tmp.t_value, tmp.t_posEnc}, {tmp.t_objectSummaryOut});
      // The keyframe's real frame number is stored when the entry goes to the overflow store,
      // where it later decides how near the entry is. The interval plays no part for Permanent
      // entries.
      object.addPixelMemoryEntry(QT_PixelMemoryEntryType::Permanent, keyframes[k],
                                 config.memoryInterval, tmp.t_key, tmp.t_keyWeight, tmp.t_keyAux,
                                 tmp.t_value);
      // Each keyframe that shows the object overwrites this, so the last one in list order
      // remains.
      tmp.t_objectSummaryOut->get(object.objectSummary);
    }
  }
  *state.memoryInitialised = 1;
}

// Works from what runInference left in tmp: the frame's image, features, key and joined
// quarter-size logits. It must run before another frame is encoded, or the entry would pair one
// frame's key with another's masks.
void QT_Context::updateMemory(QT_RenderState& state, QT_TmpState& tmp, ModelSet& set) {
  const QT_RenderConfig& config = *state.config;
  // Brings all nObjs planes from a quarter of the exec size to full, for example 128x256 to
  // 512x1024. This replaces the last tile's logits in t_logits.
  modelCommon->resizeImageTensor(
      QT::planarImage(config.execW / 4, config.execH / 4, Image::R, config.dataType), tmp.t_logits4,
      QT::planarImage(config.execW, config.execH, Image::R, config.dataType), tmp.t_logits,
      config.nObjs);
  // The plain masks, whatever antiAliasMasks says: the memory learns from
  // hard masks.
  qtModel(set, "get_masks").run({tmp.t_logits}, {tmp.t_masks});
  qtModel(set, "get_mask_others").run({tmp.t_masks}, {tmp.t_masksOthers});
  tmp.t_masks->get(tmp.masksBuf.data());
  tmp.t_masksOthers->get(tmp.masksOthersBuf.data());
  const int64_t maskBytes = state.maskSize_exec_singleObject();
  for (size_t o = 0; o < state.objects.size(); ++o) {
    QT_ObjectState2& object = state.objects[o];
    tmp.t_objMask->set(tmp.masksBuf.data() + o * maskBytes);
    tmp.t_objMaskOthers->set(tmp.masksOthersBuf.data() + o * maskBytes);
    tmp.t_hiddenIn->set(object.hiddenState);
    qtModel(set, "me").run(
        {tmp.t_inRgb, tmp.t_feat16, tmp.t_hiddenIn, tmp.t_objMask, tmp.t_objMaskOthers},
        {tmp.t_value, tmp.t_hiddenOut});
    tmp.t_hiddenOut->get(object.hiddenState);
    // The frame counter is passed instead of the host's frame number, so working slots are taken
    // in turn whichever way the pass runs.
    object.addPixelMemoryEntry(QT_PixelMemoryEntryType::Working, *state.frameCounter,
                               config.memoryInterval, tmp.t_key, tmp.t_keyWeight, tmp.t_keyAux,
                               tmp.t_value);
  }
}

void QT_Context::clearLogits(QT_RenderState& state, QT_TmpState& tmp) {
  const QT_RenderConfig& config = *state.config;
  // Covers every object's plane, not one: two objects at 512x1024 make 1048576 values.
  const int64_t count = int64_t(config.execH) * config.nObjs * config.execW;
  const DataType type = static_cast<DataType>(config.dataType);
  if (type != DataType::F16 && type != DataType::F32)
    QT::fail(1502, "unexpected data type for clearLogits!");
  if (count <= 0) return;
  if (type == DataType::F16) {
    // -1000 is -1.953125 * 2^9, so the exponent field is 9 + 15 = 24 and the mantissa 0.953125 *
    // 1024 = 976. The two bytes differ, so the fill must go by element and not by byte.
    const uint16_t background = half(-1000.0f).bits();  // 0xE3D0
    uint16_t* p = reinterpret_cast<uint16_t*>(tmp.logitsBuf.data());
    std::fill(p, p + count, background);
  } else {
    float* p = reinterpret_cast<float*>(tmp.logitsBuf.data());
    std::fill(p, p + count, -1000.0f);
  }
}

}  // namespace ML
