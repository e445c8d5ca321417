// Mask propagation (model type "qt"): object masks given on a few keyframes
// are carried through the frames of a shot, one network step per frame.
// The host asks for one frame per call; the model writes one mask image
// per object and, when asked, the frame with the masks coloured in.
//
// Propagation runs in passes from a start frame, forwards (frames at or
// after it) or backwards; each pass keeps its state (configuration, object
// memory, frames propagated) in the host's compute cache, and every
// propagated frame's masks go there compressed. A frame whose masks are
// cached is replayed; a later frame continues the pass; a frame the pass
// has passed whose masks were dropped restarts the pass.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ml/nerova/lrucache.h"
#include "ml/nerova/modelbase.h"
#include "ml/nerova/models/qtmodelinfo.h"
#include "ml/nerova/models/qtrenderstate.h"
#include "ml/nerova/models/qtsubmodel.h"
#include "ml/nerova/models/qttmpstate.h"
#include "ml/nerova/tiledexecution.h"

namespace ML {

class BackendModel;

class QT_Context : public ModelBase {
 public:
  using ModelSet = std::unordered_map<std::string, std::shared_ptr<BackendModel>>;
  struct ModelsAndTmpState {
    ModelSet& modelSet;
    QT_TmpState& tmp;
    std::shared_ptr<QT_TmpHostState> hostTmp;
  };

  // F32 on the back end named exactly "coreml", F16 on any other.
  QT_Context(std::shared_ptr<ModelContext> modelContext, std::shared_ptr<ModelCommon> modelCommon);

  // One host call for the current frame (one call at a time per object).
  // prepareOnly fetches and checks every input the same call would, and
  // caches, changes, runs and logs nothing.
  void render(Plugin::Host& host, MLCallContext* ctx, bool prepareOnly, const ModelInfo& info,
              Plugin::Target target) override;

  // The model id's configuration, read on its first call and kept only once
  // read whole; a copy.
  QT_ModelInfo getQtModelInfo(const ModelInfo& info);

  // The sub-models, exec working set and output working set of the state's
  // configuration and an output size, made or loaded on first use. A model
  // set is kept only once loaded whole; a failed load answers
  // ":1481: " + its error after the loading notice is switched off.
  ModelsAndTmpState getModelsAndTmpState(Plugin::Host& host, MLCallContext* ctx,
                                         QT_RenderState& state, const QT_ModelInfo& info, int outH,
                                         int outW);

  // Builds every object's memory from the keyframes (parallel vectors:
  // frame numbers, colour images, per keyframe one mask or null per object,
  // render rects) and sets memoryInitialised.
  void initializeMemory(Plugin::Host& host, MLCallContext* ctx, QT_RenderState& state,
                        const QT_ModelInfo& info, std::vector<int>& keyframes,
                        std::vector<Ptr<Image>>& keyframeImages,
                        std::vector<std::vector<Ptr<Image>>>& keyframeMasks,
                        std::vector<Image::Rect>& keyframeRects);
  // One Working entry per object from the current frame's predicted masks.
  void updateMemory(QT_RenderState& state, QT_TmpState& tmp, ModelSet& models);
  // Fills the exec logits buffer with -1000 (background).
  void clearLogits(QT_RenderState& state, QT_TmpState& tmp);

  // Propagates one frame: leaves every object's masks at output size in
  // hostTmp->masksBuf_host and adds 1 to the frame counter.
  void runInference(QT_RenderState& state, QT_TmpState& tmp,
                    std::shared_ptr<QT_TmpHostState> hostTmp, ModelSet& models, int frame,
                    Ptr<Image>& input, const Image::Rect& rect);
  // Encodes masksBuf_host into hostTmp->compressed; the byte count.
  long compressMasks(QT_RenderState& state, QT_TmpState& tmp,
                     std::shared_ptr<QT_TmpHostState> hostTmp, ModelSet& models, int outH,
                     int outW);
  // The compute callback of a masks entry; callData is the QT_TmpHostState.
  static Result<Void> copyCompressedMasksToCache(MLCallContext* ctx, void* callData,
                                                 const Ptr<Buffer>& buffer);
  // Restores masksBuf_host from a masks entry. An entry longer than the
  // state's capacity, with a chunk count above the chunk size or one that
  // reads past the entry, is refused.
  void decompressMasks(QT_RenderState& state, QT_TmpState& tmp,
                       std::shared_ptr<QT_TmpHostState> hostTmp, ModelSet& models,
                       Ptr<Buffer> cached, int outH, int outW);

  // Object m's mask output of the frame or null, for m in 0 .. n-1; one of
  // another channel format than R, or not covering rect, fails.
  std::vector<Ptr<Image>> getOutputMasks(Plugin::Host& host, MLCallContext* ctx, int frame, int n,
                                         Image::Rect rect);

  const int32_t execH = 512;
  const int32_t execW = 1024;
  const int32_t memoryInterval = 5;
  const int32_t dataType;

 private:
  std::unordered_map<std::string, QT_ModelInfo> modelInfos;
  std::unordered_map<std::string, QT_Submodel> submodels;
  std::unordered_map<std::string, ModelSet> models;
  std::unordered_map<std::string, QT_TmpState> tmpStates;
  Util::LRU_Cache<std::string, std::shared_ptr<QT_TmpHostState>> tmpHostStates{2};
  TiledExecution::ExecutionPlanMap executionPlans{{{512, 1024}}};
  std::mutex renderMutex;
};

// A sub-model of the set by name; a missing one fails naming it, so an
// incomplete set never runs an empty model.
BackendModel& qtModel(QT_Context::ModelSet& models, const char* name);

}  // namespace ML
