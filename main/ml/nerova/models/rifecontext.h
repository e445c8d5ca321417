// The output frame of a retiming: a copy of the source frame when the frame
// time lies on or next to a whole frame, else the two neighbouring frames
// interpolated tile by tile at the time's fraction, the tiles overlapping
// by a padding measured from the motion between the frames and merged
// under weight ramps. One object serves every model entry of the type
// "rife"; it keeps its networks, and its tensors and plans per exec size,
// for its lifetime.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "ml/nerova/modelbase.h"
#include "ml/nerova/tiledexecution.h"

namespace ML {
class BackendModel;
}

namespace ML::RIFE {

struct RenderState;
struct TempState;

class Context : public ModelBase {
 public:
  Context(std::shared_ptr<ModelContext> modelContext, std::shared_ptr<ModelCommon> modelCommon);
  ~Context() override;  // where TempState is known

  // prepareOnly: fetch and check the output and inputs, and stop.
  void render(Plugin::Host& host, MLCallContext* callContext, bool prepareOnly,
              const ModelInfo& info, Plugin::Target target) override;

  // The interpolation network of the entry's model id, loaded once.
  std::shared_ptr<BackendModel> getRifeModel(const ModelInfo& info);
  // "imgcvt/blend_F32_1x3xHxW", loaded once per exec size.
  std::shared_ptr<BackendModel> getBlendModel(int execH, int execW);
  // The tile overlap in pixels for the motion between the two frames,
  // measured at the exec size of the entry's "flowEst" by its networks.
  // Called with the model context's lock held.
  int32_t estimateNecessaryPadding(const RenderState& state, const ModelInfo& info);
  // From the two values of the maximum network: 1.5 x the larger, rounded,
  // floored at 32, else cut to a sixth of the smaller exec side in steps
  // of 32. A value that is not finite counts as that limit.
  static int32_t paddingForMotion(float m0, float m1, int execH, int execW);

 private:
  void interpolateTiles(Plugin::Host& host, MLCallContext* c, const RenderState& state,
                        const ModelInfo& info);

  // By exec size, execH + "x" + execW: tiles of one size never meet
  // tensors or ramps of another. Destroyed in reverse: the networks first,
  // then the tensors and the plans.
  std::unordered_map<std::string, std::unique_ptr<TiledExecution::ExecutionPlanMap>> planMaps;
  std::unordered_map<std::string, std::unique_ptr<TempState>> tempStates;
  std::unordered_map<std::string, std::shared_ptr<BackendModel>> rifeModels;
  std::unordered_map<std::string, std::shared_ptr<BackendModel>> blendModels;
  std::shared_ptr<BackendModel> flowEstModel;
  std::shared_ptr<BackendModel> maxModel;
};

}  // namespace ML::RIFE
