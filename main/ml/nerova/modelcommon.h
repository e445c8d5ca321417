// What all model objects of one model context share: the converters between
// host images and tensors, and the resizers of planar tensors, each built
// once per pair of formats and kept in small least-recently-used caches, and
// the optical-flow working states by exec size. Not locked: every caller
// holds the model context's lock.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "ml/mlplugin.h"
#include "ml/nerova/imagetensorconverter.h"
#include "ml/nerova/imagetensorresizer.h"
#include "ml/nerova/lrucache.h"

namespace ML {

class ModelContext;
class BackendTensor;

namespace RAFT {
struct TempState;
}

struct ModelCommon {
  explicit ModelCommon(std::shared_ptr<ModelContext> modelContext);
  ModelCommon(const ModelCommon&) = delete;
  ModelCommon& operator=(const ModelCommon&) = delete;

  // Every image argument must be non-null. A tensor image describes its
  // tensor (shape and element type); its pixels are never read.
  void imageToTensor(Ptr<Image> source, Ptr<Image> tensorImage,
                     std::shared_ptr<BackendTensor> tensor);
  void tensorToImage(Ptr<Image> tensorImage, std::shared_ptr<BackendTensor> tensor,
                     Ptr<Image> destination);
  // Both images planar; channels -1 stands for the destination format's
  // count.
  void resizeImageTensor(Ptr<Image> sourceImage, std::shared_ptr<BackendTensor> source,
                         Ptr<Image> destinationImage, std::shared_ptr<BackendTensor> destination,
                         int channels);

  // layout-type-channels-WxH, as HWC-F32-RGBA-1920x1080: where the rect
  // lies does not count.
  static std::string getImageFormatId(const Ptr<Image>& image);
  // The format ids of both joined by "->".
  static std::string getImageConverterId(const Ptr<Image>& from, const Ptr<Image>& to);
  // The destination's format text, rect text and "c" + channels, as
  // CHW-F32-R(0,0->480,270)c5.
  static std::string getResizerKey(const Ptr<Image>& destination, int channels);

  // The optical-flow state of that exec size, made on first use; the type
  // is not part of its key.
  std::shared_ptr<RAFT::TempState> get_RAFT_tempState(DataType type, int execH, int execW);

  // Destroyed last to first: the flow states, the three caches, then the
  // model context reference.
  const std::shared_ptr<ModelContext> modelContext;
  const int cacheCapacity = 4;
  Util::LRU_Cache<std::string, std::shared_ptr<ImageTensorConverter::HostToTensor>>
      hostToTensorCache;
  Util::LRU_Cache<std::string, std::shared_ptr<ImageTensorConverter::TensorToHost>>
      tensorToHostCache;
  Util::LRU_Cache<std::string, std::shared_ptr<ImageTensorResizer>> resizerCache;
  // By exec size, execH + "x" + execW: shared by the optical-flow model
  // and the frame-interpolation model's motion estimate.
  std::unordered_map<std::string, std::shared_ptr<RAFT::TempState>> raftTempStates;
};

}  // namespace ML
