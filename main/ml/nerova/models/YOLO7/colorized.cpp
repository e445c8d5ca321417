// The colourised output of the detection context: the frame passed through
// the mask-blur network with the mask the object type drew, tile by tile.
#include <cstring>

#include "ml/nerova/mlformats.h"
#include "ml/nerova/mlslices.h"
#include "ml/nerova/modelcommon.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/YOLO7/context.h"

namespace YOLO7 {

// Reads rs.maskOutput, so the object type's process call must have filled the mask before this
// runs; render keeps that order.
void Context::drawColorizedOutput(const RenderState& rs) {
  const ML::Image::Rect& r = rs.renderRect;
  const ML::Ptr<ML::Image> input = rs.inputImages.at(rs.currentFrame);
  const ML::Ptr<ML::Image> inputView = ML::ImageImp::makeNewImageView(input, r);
  const ML::Ptr<ML::Image> maskView = ML::ImageImp::makeNewImageView(rs.maskOutput, r);
  const ML::Ptr<ML::Image> outputView = ML::ImageImp::makeNewImageView(rs.colorizedOutput, r);
  const std::shared_ptr<TempState> t = getTempState(rs);
  const std::shared_ptr<TempState_Host> m = getHostTmp(inputView, maskView, rs.tileShape);
  if (!blurPlans)
    blurPlans =
        std::make_unique<ML::TiledExecution::ExecutionPlanMap>(rs.modelInfo->availableTileSizes);
  const ML::TiledExecution::ExecutionPlan& plan = blurPlans->get(r, rs.getPadding());
  // Fetched ahead of the loop, so a network that fails to load throws before any output pixel is
  // written.
  const std::shared_ptr<ML::BackendModel> blur = getMaskBlurModel();

  for (const auto& row : plan.yTiles)
    for (const auto& column : plan.xTiles) {
      // Tiles finished before a cancellation stay in the output image; nothing is rolled back.
      if (rs.host.isCancelled(rs.callContext)) throw ML::CancellationException();
      const TileWindow wx = tileWindow(column, r.x0, r.x1), wy = tileWindow(row, r.y0, r.y1);
      const ML::Image::Rect window{wx.start, wy.start, wx.start + wx.length, wy.start + wy.length};
      const ML::Image::Rect inTile{0, 0, wx.length, wy.length};

      // The tile memory is reused and still holds the previous tile's blurred result, which
      // tensorToImage wrote there. Clearing it matters where the window is smaller than the tile:
      // with a 512 wide tile and a window of 300, columns 300 to 511 reach the network as zeros.
      std::memset(m->imageTileMemory.get(), 0, m->imageTileBytes);
      ML::Util::copyImageSlice(inputView, m->imageTile, window, inTile);
      modelCommon->imageToTensor(m->imageTile, t->imageTensorFormat, t->imageTensor);
      std::memset(m->maskTileMemory.get(), 0, m->maskTileBytes);
      ML::Util::copyImageSlice(maskView, m->maskTile, window, inTile);
      modelCommon->imageToTensor(m->maskTile, t->maskTensorFormat, t->maskTensor);

      blur->run({t->imageTensor, t->maskTensor}, {t->blurredTensor}, -1);
      modelCommon->tensorToImage(t->imageTensorFormat, t->blurredTensor, m->imageTile);

      // Only the tile's output part is copied back, and the surrounding context is dropped. With
      // outputBegin 448, outputEnd 900 and writeOffset 32, w is 452, so tile columns 32 to 484
      // land on 448 to 900.
      const int32_t w = column.outputEnd - column.outputBegin, h = row.outputEnd - row.outputBegin;
      ML::Util::copyImageSlice(
          m->imageTile, outputView,
          {wx.writeOffset, wy.writeOffset, wx.writeOffset + w, wy.writeOffset + h},
          {column.outputBegin, row.outputBegin, column.outputEnd, row.outputEnd});
    }
}

std::shared_ptr<TempState_Host> Context::getHostTmp(ML::Ptr<ML::Image> inputView,
                                                    ML::Ptr<ML::Image> maskView,
                                                    std::pair<int, int> tileShape) {
  const std::string key =
      ML::Util::getImageFormatString(inputView) + ML::Util::getRectString(inputView->getRect()) +
      ML::Util::getImageFormatString(maskView) + ML::Util::getRectString(maskView->getRect());
  std::shared_ptr<TempState_Host>& m = hostTemps[key];
  // m refers to the map's own slot. If the constructor throws, the slot stays null and the next
  // call tries again.
  if (!m) m = std::make_shared<TempState_Host>(tileShape, inputView, maskView);
  return m;
}

std::shared_ptr<ML::BackendModel> Context::getMaskBlurModel() {
  // The member is assigned only once loadModel returns, so a failed load is retried on the next
  // use.
  if (!maskBlurModel) maskBlurModel = modelContext->loadModel("mask_blur", "");
  return maskBlurModel;
}

}  // namespace YOLO7
