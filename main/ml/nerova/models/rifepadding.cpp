// The tile overlap of an interpolation, from how far things move between
// its two frames.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "ml/nerova/modelcommon.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/modelerror.h"
#include "ml/nerova/models/rafttempstate.h"
#include "ml/nerova/models/rifecontext.h"
#include "ml/nerova/models/riferenderstate.h"

namespace ML::RIFE {
namespace {

// A label for error texts, passed to failAt and requireExecSize together with __LINE__; it is not
// this file's own path.
const char* const kFile = "src/Plugin/Models/RIFE/Context";

// The value of "flowEst" key, which must be there.
const nlohmann::json& flowEstKey(const ModelInfo& info, const char* key) {
  // Tested from the outside in, so that each at() below finds its key. A value of the wrong type
  // still passes here and throws from the json library's get() in the caller.
  if (!info.params.is_object() || !info.params.contains("flowEst") ||
      !info.params.at("flowEst").is_object() || !info.params.at("flowEst").contains(key))
    Util::failAt(kFile, __LINE__,
                 "model " + info.modelId + ": its params have no \"flowEst\" \"" + key + "\"");
  return info.params.at("flowEst").at(key);
}

}  // namespace

// With an exec size of 512 x 512 the limit is 85: values 20 and 30 give 45 and so 32, while 20 and
// 70 give 105, cut to 85 and then to 64.
int32_t Context::paddingForMotion(float m0, float m1, int execH, int execW) {
  const int32_t limit = std::min(execH, execW) / 6;
  float est = 1.5f * std::max(m0, m1);
  if (!std::isfinite(est)) est = float(limit);
  // Halves away from zero.
  const float rounded = std::copysign(std::trunc(std::fabs(est) + 0.49999997f), est);
  if (rounded < 32.0f) return 32;
  // Compared as floats first, so that a huge estimate cannot overflow.
  const int32_t capped = rounded >= float(limit) ? limit : static_cast<int32_t>(rounded);
  return capped / 32 * 32;
}

// Needs a state that interpolates: both inputs are indexed, and a copying state has one.
int32_t Context::estimateNecessaryPadding(const RenderState& state, const ModelInfo& info) {
  const int feH = flowEstKey(info, "execH").get<int>();
  const int feW = flowEstKey(info, "execW").get<int>();
  Util::requireExecSize(kFile, __LINE__, feH, feW);
  const std::string modelId = flowEstKey(info, "modelId").get<std::string>();
  const std::string maxModelId = flowEstKey(info, "maxModelId").get<std::string>();
  if (!flowEstModel) flowEstModel = modelContext->loadModel(modelId, "");
  if (!maxModel) maxModel = modelContext->loadModel(maxModelId, "");
  const std::shared_ptr<RAFT::TempState> ts =
      modelCommon->get_RAFT_tempState(DataType::F32, feH, feW);
  ts->loadFrames(*modelCommon, state.inputs[0], state.inputs[1], state.outputRect);
  flowEstModel->run({ts->t_frame1, ts->t_frame2, ts->t_scale}, {ts->t_flow}, -1);
  // t_scale serves twice, as an input of the flow network and then as the output of the maximum
  // network, so the two runs cannot change places.
  maxModel->run({ts->t_flow}, {ts->t_scale}, -1);
  float m[2];
  ts->t_scale->get(m);
  return paddingForMotion(m[0], m[1], state.execH, state.execW);
}

}  // namespace ML::RIFE
