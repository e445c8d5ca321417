// Dense optical flow from the host's current frame to the next one over the
// output rectangle, by a flow network at the model's one exec size, with an
// optional colour picture of the flow. One object serves every model entry
// of the type "raft" and keeps the networks it loaded for its lifetime.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "ml/nerova/modelbase.h"

namespace ML {
class BackendModel;
}

namespace ML::RAFT {

class Context : public ModelBase {
 public:
  Context(std::shared_ptr<ModelContext> modelContext, std::shared_ptr<ModelCommon> modelCommon);

  // prepareOnly: fetch and check the outputs and inputs, and stop.
  void render(Plugin::Host& host, MLCallContext* callContext, bool prepareOnly,
              const ModelInfo& info, Plugin::Target target) override;

  // The flow network and the refit id to run it with. A back end that
  // refits weights shares one network per "archId" and exec size, and
  // registers the entry's own weights on every call.
  std::pair<std::shared_ptr<BackendModel>, int32_t> getRAFT_model(const ModelInfo& info);
  // "flow_viz-HxW", loaded once per exec size.
  std::shared_ptr<BackendModel> getFlowViz_model(int width, int height);
  // archId_WxH with refitting, else the model id.
  static std::string networkKey(const ModelInfo& info, bool refit);

 private:
  // Destroyed in reverse: the pictures' networks before the flow networks.
  std::unordered_map<std::string, std::shared_ptr<BackendModel>> raftModels;
  std::unordered_map<std::string, std::shared_ptr<BackendModel>> flowVizModels;
};

}  // namespace ML::RAFT
