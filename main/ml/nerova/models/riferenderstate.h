// What one retiming call works on: the output, the frame time read from the
// host, whether it copies a source frame or interpolates two, and those
// frames, fetched and checked.
#pragma once

#include <cstdint>
#include <vector>

#include "ml/mlplugin.h"
#include "ml/nerova/modelinfo.h"

namespace ML::RIFE {

struct RenderState {
  // Throws on a check that fails; no output image is a cancellation.
  RenderState(Plugin::Host& host, MLCallContext* callContext, const ModelInfo& info,
              Plugin::Target target);

  // The copy or interpolation that the frame time t asks for, without the
  // host: t within 0.001 of a whole frame copies it. A t that is not finite,
  // or whose frames lie beyond 32-bit frame numbers, throws.
  void chooseFrames(float t);

  int32_t execH = 0, execW = 0;
  int32_t frame = 0;  // the output's frame; it plays no part in the choice
  Ptr<Image> output;
  Image::Rect outputRect{0, 0, 0, 0};
  bool interpolate = false;
  std::vector<int32_t> frames;  // one to copy, or two ascending
  std::vector<Ptr<Image>> inputs;
  float timeFraction = 0;  // t - floor(t)
};

}  // namespace ML::RIFE
