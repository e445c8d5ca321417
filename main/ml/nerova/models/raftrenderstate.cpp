/*
 * Collects and checks the images of one optical-flow call. The outputs come first because their
 * rect decides which part of the two input frames is requested. After construction at least one
 * output is non-null, and inputs holds exactly two non-null images with equal rects that cover
 * outputRect, so the caller need not test these again.
 */
#include "ml/nerova/models/raftrenderstate.h"

#include <string>

#include "ml/nerova/mlformats.h"
#include "ml/nerova/mllog.h"
#include "ml/nerova/models/modelerror.h"

namespace ML::RAFT {
namespace {

const char* const kFile = "src/Plugin/Models/RAFT/RenderState";

}  // namespace

RenderState::RenderState(Plugin::Host& host, MLCallContext* c, const ModelInfo& info,
                         Plugin::Target) {
  std::tie(execH, execW) = info.getSingleTileSize();
  Util::requireExecSize(kFile, __LINE__, execH, execW);
  frame = host.getCurrentFrame(c);
  // A failed request throws, whereas a null image passes and means the host does not want that
  // output.
  flowOutput = Util::getResultOrThrow(host.getOutputImage(c, frame, {0, -1}), kFile, __LINE__);
  vizOutput = Util::getResultOrThrow(host.getOutputImage(c, frame, {1, -1}), kFile, __LINE__);
  if (flowOutput && flowOutput->getChannelFormat() != Image::RG)
    Util::failAt(kFile, __LINE__,
                 "Flow output channel format must be ML::Image::ChannelFormat::RG");
  // A single outputRect serves both outputs and both inputs, so outputs with different rects
  // cannot be served in one call.
  if (flowOutput && vizOutput && !Util::rectsMatch(flowOutput->getRect(), vizOutput->getRect()))
    Util::failAt(kFile, __LINE__,
                 "Rect for both outputs must match! (" +
                     Util::getRectString(flowOutput->getRect()) + " vs " +
                     Util::getRectString(vizOutput->getRect()));
  if (!flowOutput && !vizOutput) {
    g_logWarning(
        "Attempting to render optical flow without requesting either output layers. nothing to do, "
        "render is "
        "cancelled!");
    // Leaves as a cancellation and not through failAt, after the warning above.
    throw CancellationException();
  }
  outputRect = (flowOutput ? flowOutput : vizOutput)->getRect();
  for (int32_t f : {frame, frame + 1}) {
    Ptr<Image> image =
        Util::getResultOrThrow(host.getInputImage(c, f, outputRect, {0, -1}), kFile, __LINE__);
    if (!image) Util::failAt(kFile, __LINE__, "No input image returned by getInputImage()");
    // A larger input is accepted, as loadFrames cuts its view to the rect; a smaller one would
    // leave part of the output without source pixels.
    if (!Util::rectACoversRectB(image->getRect(), outputRect))
      Util::failAt(kFile, __LINE__,
                   "Input rect must overlap full output rect, at minimum. input: " +
                       Util::getRectString(image->getRect()) +
                       ", output: " + Util::getRectString(outputRect));
    inputs.push_back(image);
  }
  if (!Util::rectsMatch(inputs[0]->getRect(), inputs[1]->getRect()))
    Util::failAt(kFile, __LINE__,
                 "Input image rectangles must match: " + Util::getRectString(inputs[0]->getRect()) +
                     " vs " + Util::getRectString(inputs[1]->getRect()));
}

}  // namespace ML::RAFT
