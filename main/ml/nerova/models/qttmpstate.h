// The working sets of mask propagation. QT_TmpState belongs to one exec
// configuration (exec size, slots, objects, type): every tensor the
// networks exchange at exec size and the host buffers masks, logits and
// compressed chunks pass through. QT_TmpHostState belongs to one output
// size and object count: the masks and logits at output size, one frame's
// compressed masks and the tensors that carry masks and the colourised
// frame to the host. Constructors allocate; the operations live with the
// model (inference, memory, codec).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ml/nerova/models/qtrenderconfig.h"

namespace ML {

class BackendTensor;
class ModelContext;

// Elements per compressed chunk, and the bytes one chunk's encoding can
// take: a count, one byte and one int32 per element.
inline constexpr int32_t kQtChunkElements = 2100000;
inline constexpr int64_t kQtChunkBytes = 4 + int64_t(kQtChunkElements) * 5;

using QT_Tensor = std::shared_ptr<BackendTensor>;

struct QT_TmpState {
  // Tensors in the order the networks bind them; then the host buffers.
  QT_TmpState(std::shared_ptr<ModelContext> modelContext, const QT_RenderConfig& config);

  QT_Tensor t_inRgb, t_posEnc, t_feat8, t_feat4, t_feat16, t_key, t_keyWeight, t_keyAux, t_memKeys,
      t_memKeyWeights, t_memValues, t_maskVals, t_objectSummary, t_objectSummary2, t_masks,
      t_masksOthers, t_objMask, t_objMaskOthers, t_fZeros1, t_fZeros2, t_readoutAux, t_readout,
      t_fOut, t_otOut, t_value, t_hiddenIn, t_hiddenOut, t_objectSummaryOut, t_objLogits4,
      t_logits4, t_logits;
  QT_Tensor t_rleChunk, t_rleCount, t_rleBytes, t_rleInts;
  std::vector<uint8_t> masksBuf;        // o blocks of h x w elements
  std::vector<uint8_t> masksOthersBuf;  // the same layout
  std::vector<uint8_t> logits4Buf;      // o blocks of h/4 x w/4 elements
  std::vector<uint8_t> logitsBuf;       // o blocks of h x w: one tile's logits
  std::vector<uint8_t> rleBuf;          // one chunk's encoding
  std::vector<uint8_t> chunkBuf;        // the zero-filled last chunk
  std::shared_ptr<ModelContext> modelContext;
  // Whether "get_pos_enc" has filled t_posEnc (a state made after the pass's
  // memory was built fills it when made).
  bool posEncReady = false;
};

class QT_TmpHostState {
 public:
  // outH x outW x nObjs must not exceed 2,145,383,648 (the chunk count and
  // element counts are 32-bit); larger outputs are refused.
  QT_TmpHostState(std::shared_ptr<ModelContext> modelContext, const QT_RenderConfig& config,
                  int outH, int outW);

  // Made on first request, kept for the state's life.
  QT_Tensor get_t_inRgb_host();
  QT_Tensor get_t_outRgb_host();
  QT_Tensor get_t_masks_host();
  // outH x es x outW: one object's block in the two buffers.
  long maskSize_host_singleObject() const;

  QT_Tensor t_objMask_host, t_objLogits_host;
  std::vector<uint8_t> logitsBuf_host;  // o blocks of outH x outW elements
  std::vector<uint8_t> masksBuf_host;   // the same: the frame's final masks
  int32_t numChunks = 0;
  uint64_t compressedCapacity = 0;
  std::vector<uint8_t> compressed;  // one frame's compressed masks
  int32_t outH = 0, outW = 0;
  std::shared_ptr<ModelContext> modelContext;
  QT_RenderConfig config;

 private:
  QT_Tensor t_masks_host, t_inRgb_host, t_outRgb_host;
};

}  // namespace ML
