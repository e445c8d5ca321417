/*
 * Holds the flow network's tensors for one exec size and fills its inputs from two images. The
 * images are resampled to the exec size, so the scale pair goes along to relate exec pixels to
 * output pixels. The states are cached per size in ModelCommon and reused by later calls.
 */
#include "ml/nerova/models/rafttempstate.h"

#include <string>

#include "ml/nerova/modelcommon.h"
#include "ml/nerova/modelcontext.h"

namespace ML::RAFT {

TempState::TempState(std::shared_ptr<ModelContext> context, int w, int h, DataType type)
    : width(w),
      height(h),
      t_frame1(context->createTensor({1, 3, h, w}, type)),
      t_frame2(context->createTensor({1, 3, h, w}, type)),
      t_scale(context->createTensor({1, 2, 1, 1}, type)),
      t_flow(context->createTensor({1, 2, h, w}, type)),
      t_flowViz(context->createTensor({1, 3, h, w}, type)),
      rgbTensorImage(make<ImageImp>(Image::Rect{0, 0, w, h}, Image::RGB, Image::CHW, type)),
      rgTensorImage(make<ImageImp>(Image::Rect{0, 0, w, h}, Image::RG, Image::CHW, type)) {}

void TempState::loadFrames(ModelCommon& common, const Ptr<Image>& first, const Ptr<Image>& second,
                           const Image::Rect& rect) {
  common.imageToTensor(ImageImp::makeNewImageView(first, rect), rgbTensorImage, t_frame1);
  common.imageToTensor(ImageImp::makeNewImageView(second, rect), rgbTensorImage, t_frame2);
  // A rect of 1920 x 1040 at an exec size of 960 x 520 gives {2, 2}. The axes are scaled
  // separately, so the rect may have another aspect ratio than the exec size.
  const float scale[2] = {float(rect.x1 - rect.x0) / float(width),
                          float(rect.y1 - rect.y0) / float(height)};
  t_scale->set(scale);
}

}  // namespace ML::RAFT

namespace ML {

// The caller gets the cached state itself, so the next user of that size overwrites its tensors;
// results must be copied out before the mutex is released. Height comes first here, but width
// first in TempState's constructor.
std::shared_ptr<RAFT::TempState> ModelCommon::get_RAFT_tempState(DataType type, int execH,
                                                                 int execW) {
  std::shared_ptr<RAFT::TempState>& state =
      raftTempStates[std::to_string(execH) + "x" + std::to_string(execW)];
  if (!state) state = std::make_shared<RAFT::TempState>(modelContext, execW, execH, type);
  return state;
}

}  // namespace ML
