// What one optical-flow call works on: the exec size, the frame, the flow
// and visualisation outputs the host wants, and the frame and the next one,
// fetched and checked before anything else is touched.
#pragma once

#include <cstdint>
#include <vector>

#include "ml/mlplugin.h"
#include "ml/nerova/modelinfo.h"

namespace ML::RAFT {

struct RenderState {
  // Throws on a check that fails; no output at all is a cancellation.
  RenderState(Plugin::Host& host, MLCallContext* callContext, const ModelInfo& info,
              Plugin::Target target);

  int32_t execH = 0, execW = 0;
  int32_t frame = 0;
  Ptr<Image> flowOutput;  // kind 0, RG; null when not wanted
  Ptr<Image> vizOutput;   // kind 1; null when not wanted
  Image::Rect outputRect{0, 0, 0, 0};
  std::vector<Ptr<Image>> inputs;  // frame, then frame + 1
};

}  // namespace ML::RAFT
