// One propagation step: the frame's encoding, every object's read-out of
// its memory and decoding at a quarter of the exec size, the logits brought
// to output size, and the masks made tile by tile at the exec size.
#include <cstring>

#include "ml/nerova/mlslices.h"
#include "ml/nerova/modelcommon.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/qt_pvt.h"
#include "ml/nerova/models/qtcontext.h"
#include "ml/nerova/models/qttilewindow.h"

namespace ML {

namespace {

// An R image over no memory yet, pointed at one object's block at a time.
Ptr<Image> plane(int width, int height, int32_t dataType) {
  return Ptr<Image>(
      make<ImageImp>(Image::Rect{0, 0, width, height}, Image::R, Image::HWC, DataType(dataType)));
}

}  // namespace

// Object state chains from one frame to the next: each step reads the hidden state the last one
// left, overwrites it and counts one frame. Frames of a pass must therefore come in order and once
// each, and initializeMemory must have filled the memory first. Encoding and decoding see the
// whole picture at the exec size; only the final mask step works in tiles.
void QT_Context::runInference(QT_RenderState& state, QT_TmpState& tmp,
                              std::shared_ptr<QT_TmpHostState> hostTmp, ModelSet& set, int frame,
                              Ptr<Image>& input, const Image::Rect& rect) {
  const QT_RenderConfig& config = *state.config;
  const int h = config.execH, w = config.execW;
  const int outW = hostTmp->outW, outH = hostTmp->outH;
  const int64_t es = static_cast<int64_t>(QT::elementSize(config.dataType));
  // The host buffers and the tile plan are sized by outW and outH, so a rect of another size must
  // stop here. A rect from x 100 to 2020 needs outW 1920.
  if (rect.x1 - rect.x0 != outW || rect.y1 - rect.y0 != outH)
    QT::fail(__LINE__, "render rect does not match the output working set");

  modelCommon->imageToTensor(ImageImp::makeNewImageView(input, rect),
                             QT::planarImage(w, h, Image::RGB, config.dataType), tmp.t_inRgb);
  // The encoding is shared by every object, so it runs once per frame. Its tensors must stay
  // untouched until the end, because updateMemory stores this key and feeds t_feat16 to "me".
  qtModel(set, "qe").run({tmp.t_inRgb}, {tmp.t_feat8, tmp.t_feat4, tmp.t_feat16, tmp.t_key,
                                         tmp.t_keyWeight, tmp.t_keyAux});

  // Bytes of one object's quarter-size logits: F16 at 512x1024 gives 2 * 128 * 256 = 65536, so
  // object 2 starts at byte 131072 of logits4Buf.
  const int64_t logits4Bytes = es * (h / 4) * (w / 4);
  for (size_t i = 0; i < state.objects.size(); ++i) {
    QT_ObjectState2& object = state.objects[i];
    // Must come before the memory tensors are set: with an overflow store, this rewrites the first
    // pMax slots with the keyframes nearest this frame.
    object.loadPermanentMemoryFromOverflow(frame);
    tmp.t_memKeys->set(object.memKeys);
    tmp.t_memKeyWeights->set(object.memKeyWeights);
    tmp.t_memValues->set(object.memValues);
    tmp.t_maskVals->set(object.maskVals);
    tmp.t_hiddenIn->set(object.hiddenState);
    tmp.t_objectSummary->set(object.objectSummary);
    tmp.t_objectSummary2->set(object.objectSummary2);
    qtModel(set, "get_readout")
        .run({tmp.t_memKeys, tmp.t_key, tmp.t_memKeyWeights, tmp.t_keyAux, tmp.t_memValues,
              tmp.t_maskVals},
             {tmp.t_readoutAux, tmp.t_readout});
    qtModel(set, "f").run(
        {tmp.t_feat16, tmp.t_readout, tmp.t_hiddenIn, tmp.t_fZeros1, tmp.t_fZeros2}, {tmp.t_fOut});
    qtModel(set, "ot").run({tmp.t_fOut, tmp.t_objectSummary, tmp.t_objectSummary2, tmp.t_posEnc},
                           {tmp.t_otOut});
    qtModel(set, "md").run({tmp.t_feat8, tmp.t_feat4, tmp.t_otOut, tmp.t_hiddenIn},
                           {tmp.t_objLogits4, tmp.t_hiddenOut});
    tmp.t_objLogits4->get(tmp.logits4Buf.data() + static_cast<int64_t>(i) * logits4Bytes);
    // The new state goes back only after "f" and "md" have both read the old one; the next frame
    // starts from it.
    tmp.t_hiddenOut->get(object.hiddenState);
  }
  // The tile loop does not use this joined tensor. It is for updateMemory, which scales all
  // objects' logits up in one call.
  tmp.t_logits4->set(tmp.logits4Buf.data());

  const long hostBlock = hostTmp->maskSize_host_singleObject();
  // The one-object tensor still holds the last object's logits after the loop above, so it is
  // loaded again for each object. Scaling the logits, not finished masks, lets the mask network
  // draw its edges at output resolution.
  for (size_t j = 0; j < state.objects.size(); ++j) {
    tmp.t_objLogits4->set(tmp.logits4Buf.data() + static_cast<int64_t>(j) * logits4Bytes);
    modelCommon->resizeImageTensor(QT::planarImage(w / 4, h / 4, Image::R, config.dataType),
                                   tmp.t_objLogits4,
                                   QT::planarImage(outW, outH, Image::R, hostTmp->config.dataType),
                                   hostTmp->t_objLogits_host, 1);
    hostTmp->t_objLogits_host->get(hostTmp->logitsBuf_host.data() +
                                   static_cast<int64_t>(j) * hostBlock);
  }

  // The mask step at the exec size, tile by tile; every output pixel is
  // written once, by the tile whose core holds it.
  const TiledExecution::ExecutionPlan& plan = executionPlans.get({0, 0, outW, outH}, 4);
  const Ptr<Image> outputView = plane(outW, outH, config.dataType);
  const Ptr<Image> tileView = plane(w, h, config.dataType);
  const int64_t tileBlock = state.maskSize_exec_singleObject();
  for (const TiledExecution::TileDimension& row : plan.yTiles) {
    const QT_TileWindow y = qtTileWindow(row, outH);
    for (const TiledExecution::TileDimension& column : plan.xTiles) {
      const QT_TileWindow x = qtTileWindow(column, outW);
      // Tile area outside the picture reads as background.
      if (x.length < w || y.length < h) clearLogits(state, tmp);
      // The mask network takes all objects in one run, so every object's slice of this tile must
      // be in logitsBuf before it is set.
      for (size_t j = 0; j < state.objects.size(); ++j) {
        outputView->setData(hostTmp->logitsBuf_host.data() + static_cast<int64_t>(j) * hostBlock);
        tileView->setData(tmp.logitsBuf.data() + static_cast<int64_t>(j) * tileBlock);
        Util::copyImageSlice(outputView, tileView,
                             {x.start, y.start, x.start + x.length, y.start + y.length},
                             {0, 0, x.length, y.length});
      }
      tmp.t_logits->set(tmp.logitsBuf.data());
      qtModel(set, config.antiAliasMasks ? "get_masks_aa" : "get_masks")
          .run({tmp.t_logits}, {tmp.t_masks});
      tmp.t_masks->get(tmp.masksBuf.data());
      // Only the core is copied; the margin around it just gave the network context. With
      // coreOffset 64, coreDestination 960 and coreEnd 1856, tile columns 64 to 960 land on output
      // columns 960 to 1856.
      for (size_t j = 0; j < state.objects.size(); ++j) {
        tileView->setData(tmp.masksBuf.data() + static_cast<int64_t>(j) * tileBlock);
        outputView->setData(hostTmp->masksBuf_host.data() + static_cast<int64_t>(j) * hostBlock);
        Util::copyImageSlice(
            tileView, outputView,
            {x.coreOffset, y.coreOffset, x.coreOffset + (x.coreEnd - x.coreDestination),
             y.coreOffset + (y.coreEnd - y.coreDestination)},
            {x.coreDestination, y.coreDestination, x.coreEnd, y.coreEnd});
      }
    }
  }

  *state.frameCounter += 1;
  // Counts propagated frames, not host frame numbers: an interval of 5 updates at counter 5, 10,
  // 15. The test for a positive interval also keeps the modulo from dividing by zero. The update
  // comes last because it reuses t_logits, t_masks and masksBuf, whose contents must already be in
  // masksBuf_host.
  if (config.memoryInterval > 0 && *state.frameCounter % config.memoryInterval == 0)
    updateMemory(state, tmp, set);
}

}  // namespace ML
