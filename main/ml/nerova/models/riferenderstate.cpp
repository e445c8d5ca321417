/*
 * Collects and checks all that one retiming call needs before any pixel is worked on. The
 * constructor takes the output image first, since its rectangle is what the inputs are requested
 * for and must cover, then lets chooseFrames turn the host's frame time into one or two frame
 * numbers, and fetches those in order, so inputs[i] belongs to frames[i]. A failed check throws,
 * so a finished object holds either one covering input or two that agree in type, format, layout
 * and rectangle.
 */
#include "ml/nerova/models/riferenderstate.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "ml/nerova/mlformats.h"
#include "ml/nerova/mllog.h"
#include "ml/nerova/models/modelerror.h"

namespace ML::RIFE {
namespace {

const char* const kFile = "src/Plugin/Models/RIFE/RenderState";

}  // namespace

RenderState::RenderState(Plugin::Host& host, MLCallContext* c, const ModelInfo& info,
                         Plugin::Target) {
  std::tie(execH, execW) = info.getSingleTileSize();
  Util::requireExecSize(kFile, __LINE__, execH, execW);
  frame = host.getCurrentFrame(c);
  output = Util::getResultOrThrow(host.getOutputImage(c, frame, {0, -1}), kFile, __LINE__);
  // A missing output ends the call as a cancellation, which callers can tell apart from the errors
  // that failAt raises.
  if (!output) {
    g_logWarning(
        "Attempting to render retiming without providing output image. nothing to do, returning!");
    throw CancellationException();
  }
  outputRect = output->getRect();
  // Must come before the loop, which walks the frames chosen here.
  chooseFrames(host.getParamFloat(c, 400));
  for (int32_t m : frames) {
    Ptr<Image> image =
        Util::getResultOrThrow(host.getInputImage(c, m, outputRect, {0, -1}), kFile, __LINE__);
    if (!image)
      Util::failAt(kFile, __LINE__,
                   "No input image returned by host for frame " + std::to_string(m));
    if (!Util::rectACoversRectB(image->getRect(), outputRect))
      Util::failAt(kFile, __LINE__, "Input rect must fully cover output rect");
    inputs.push_back(image);
  }
  // A plain copy has one input and nothing to compare it with.
  if (inputs.size() < 2) return;
  const Ptr<Image>&a = inputs[0], &b = inputs[1];
  if (a->getDataType() != b->getDataType())
    Util::failAt(kFile, __LINE__, "Input images should have same data type!");
  if (a->getChannelFormat() != b->getChannelFormat())
    Util::failAt(kFile, __LINE__, "Input images should have same channel format!");
  if (a->getMemoryLayout() != b->getMemoryLayout())
    Util::failAt(kFile, __LINE__, "Input images should have same memory layout!");
  if (!Util::rectsMatch(a->getRect(), b->getRect()))
    Util::failAt(kFile, __LINE__,
                 "Input image rectangles must match: " + Util::getRectString(a->getRect()) +
                     " vs " + Util::getRectString(b->getRect()));
}

void RenderState::chooseFrames(float t) {
  // Both neighbours must be frame numbers: n + 1 too.
  if (!std::isfinite(t) || std::floor(t) < -2147483648.0f || std::floor(t) >= 2147483647.0f) {
    char shown[64];
    std::snprintf(shown, sizeof shown, "%g", t);
    Util::failAt(kFile, __LINE__,
                 std::string("the frame time ") + shown + " is not a usable frame number");
  }
  const float whole = std::floor(t);
  // The cast and n + 1 both fit: as a float the upper bound is 2^31, and the largest float below
  // it is 2147483520.
  const int32_t n = static_cast<int32_t>(whole);
  // Floor goes down for negative times too: t = -0.25 gives n = -1 and fraction 0.75, between
  // frames -1 and 0. And t = 12.9995 gives n = 12 and a fraction near 0.9995, which copies frame
  // 13.
  timeFraction = t - whole;
  frames.clear();
  interpolate = false;
  if (timeFraction < 0.001f) {
    frames = {n};
  } else if (timeFraction > 0.999f) {
    frames = {n + 1};
  } else {
    interpolate = true;
    frames = {n, n + 1};
  }
  if (!interpolate) {
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.6f", t);
    g_logVerbose(std::string("Attempting to interpolate frames at t=") + shown +
                 " . Render will just copy input frame " + std::to_string(frames[0]) +
                 " to output");
  }
}

}  // namespace ML::RIFE
