// The interactive segmentation model, type "sam": one object from the
// user's positive points, negative points and box on a frame. The image
// encoder runs once per frame and its encoding stays in the host's compute
// cache; each call then runs the prompt decoder, turns its logits into a
// smooth mask tile by tile and, when the host asks, a colourised preview
// with the prompts drawn on it. One model id at a time keeps its state,
// encoder and decoder; host states stay per output size.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ml/nerova/modelbase.h"
#include "ml/nerova/models/samrenderstate.h"
#include "ml/nerova/models/samtempstate.h"
#include "ml/nerova/slicebands.h"
#include "ml/nerova/tiledexecution.h"

namespace ML {
class BackendModel;
}

namespace ML::SAM {

class Context : public ModelBase {
public:
  // What the render hands the host's cache for its compute callback; it
  // lives on the render's stack for that one call.
  struct ComputeEncodingCall {
    Context* context;
    Plugin::Host* host;
    Ptr<Image> inputImage;
    std::shared_ptr<TempState> tmp;
    const ModelInfo* info;
  };

  // F32 on the back end named exactly "coreml", else F16.
  Context(std::shared_ptr<ModelContext> modelContext, std::shared_ptr<ModelCommon> modelCommon);
  ~Context() override;

  // prepareOnly: build and check the render state, nothing more (no lock,
  // no cache, no network, no output).
  void render(Plugin::Host& host, MLCallContext* callContext, bool prepareOnly, const ModelInfo& info,
              Plugin::Target target) override;

  // The state of info's model id; another id replaces the one kept.
  std::shared_ptr<TempState> getTmpState(const ModelInfo& info, const RenderState& state);
  // The host state of the rectangle's size, kept for the object's life.
  std::shared_ptr<TempState_Host> getHostTmp(Image::Rect rect);
  // Loaded on first use of a model id, with the host's loading notice on
  // meanwhile; another id replaces the one kept.
  std::shared_ptr<BackendModel> getEncoder(Plugin::Host& host, MLCallContext* callContext,
                                           const ModelInfo& info);
  std::shared_ptr<BackendModel> getDecoder(const ModelInfo& info);
  std::shared_ptr<BackendModel> getGetMasksAA();
  std::shared_ptr<BackendModel> getColorizer();

  // The host's compute callback: fills buffer with the encoding of the
  // call's input image. Never throws: a cancellation answers status 1,
  // any other fault status 2 with its text.
  static Result<Void> computeEncoding_static(MLCallContext* callContext, void* callData,
                                             const Ptr<Buffer>& buffer);
  Result<Void> computeEncoding(MLCallContext* callContext, const Ptr<Buffer>& buffer,
                               ComputeEncodingCall* call);

  // The prompts as the decoder's 33 query points of tmp, in the element
  // type of this object; over the limit throws and writes nothing.
  void loadQueryPointsToTensors(const RenderState& state, const std::shared_ptr<TempState>& tmp);
  // T: half or float. Box corners (labels 2, 3), positives (1), negatives
  // (0), in exec pixels; empty entries (0, 0), label 0, flag 0.
  template <class T>
  static void loadQueryPointsToTensors_(const RenderState& state, const std::shared_ptr<TempState>& tmp);

  DataType elementType() const { return dataType; }
  bool colorizerLoaded() const { return colorizerModel != nullptr; }

  // The mask network sees this much context beyond each tile's own part.
  static constexpr int kMaskTileOverlap = 4;
  // Threads beside the render's own for the tiles' copies; at 1080p more
  // made no measurable difference.
  static constexpr int kTileCopyHelpers = 3;
  // One run of the mask network, in output pixels: the window of logits
  // copied to the tile's top-left corner (inside the output, moved back at
  // the right and bottom edges so a full tile is read where the output
  // allows), where the tile's own part lies in the tile and in the output,
  // and whether the tile is cleared first (the window is smaller).
  struct MaskTile {
    Image::Rect window, validInTile, valid;
    bool clear;
  };
  // Rows outer, columns inner; the valid parts cover the output once.
  static std::vector<MaskTile> maskTiles(const TiledExecution::ExecutionPlan& plan, int32_t width,
                                         int32_t height, int32_t innerW, int32_t innerH);

private:
  void runMaskTiles(TempState& tmp, TempState_Host& ht);

  // Plans by inner size, so a model of another inner size never gets
  // tiles of the previous one.
  std::map<std::pair<int32_t, int32_t>, std::unique_ptr<TiledExecution::ExecutionPlanMap>> executionPlans;
  DataType dataType;
  std::unordered_map<std::string, std::shared_ptr<TempState>> tmpStates;
  std::unordered_map<std::string, std::shared_ptr<TempState_Host>> hostTmps;
  std::unordered_map<std::string, std::shared_ptr<BackendModel>> encoders;
  std::unordered_map<std::string, std::shared_ptr<BackendModel>> decoders;
  std::shared_ptr<BackendModel> masksAAModel;
  std::shared_ptr<BackendModel> colorizerModel;
  // The tiles' window and mask copies, in bands of rows: alone, the
  // render's thread copied a 1024-pixel float window in about twice the
  // time the back end's threads then took to copy it into the tensor.
  Util::BandTeam tileCopies{kTileCopyHelpers};
};

}  // namespace ML::SAM
