// The segmentation model's tensors and scratch memory, made once and reused
// by every call: TempState per model at its exec size (encoder input and
// outputs, decoder inputs and output, the mask tiles), TempState_Host per
// output size (the full-size mask, its host buffers and the preview's
// tensors). Used only under the model context's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ml/mlplugin.h"

namespace ML {
class ModelContext;
class BackendTensor;
}  // namespace ML

namespace ML::SAM {

// Query points per decoder call: points plus two corners per box.
inline constexpr int kMaxQueryPoints = 33;

struct TempState {
  // exec: (execH, execW), multiples of 16; padding leaves an inner size
  // above 8 on both axes (the mask tiles overlap by 4 on each side) and is
  // not negative. dataType F16 or F32; archId one of the two ids. Faults
  // throw and leave nothing behind.
  TempState(const std::shared_ptr<ModelContext>& modelContext, std::pair<int32_t, int32_t> exec,
            int32_t padding, DataType dataType, const std::string& archId);
  TempState(const TempState&) = delete;
  TempState& operator=(const TempState&) = delete;

  int32_t innerH = 0, innerW = 0;  // exec less the padding on both sides
  int32_t execH = 0, execW = 0;
  std::shared_ptr<BackendTensor> t_image_in;  // [1, 3, innerH, innerW]
  std::shared_ptr<BackendTensor> t_point_coords, t_point_labels, t_point_valid;  // [1, 33, 2], [1, 33]
  std::shared_ptr<BackendTensor> t_mask_input;      // [1, 1, execH/4, execW/4], zeros
  std::shared_ptr<BackendTensor> t_has_mask_input;  // [1], zero
  std::shared_ptr<BackendTensor> t_low_res_masks;   // [1, 1, innerH/4, innerW/4]: decoder logits
  std::shared_ptr<BackendTensor> t_aa_in, t_aa_out;  // [1, 1, innerH, innerW]: one mask tile
  std::vector<uint8_t> tileBuffer;                   // innerH x innerW elements
  std::vector<uint8_t> nextTileBuffer;  // the same: the next tile's window, copied while the network runs
  Ptr<Image> img_image_in;  // RGB CHW over (0, 0, innerW, innerH)
  Ptr<Image> img_low_res;   // R CHW over (0, 0, innerW/4, innerH/4)
  Ptr<Image> img_tile;      // R CHW over (0, 0, innerW, innerH)

  int32_t arch = 0;  // 1 or 2; the other arch's members stay empty
  size_t encodingBytes = 0;  // the cached encoding, the outputs back to back

  // arch 1: embeddings then four intermediate blocks, read back by the
  // decoder as one stacked tensor.
  std::shared_ptr<BackendTensor> t_image_embeddings;  // [1, 256, execH/16, execW/16]
  std::shared_ptr<BackendTensor> t_interm_0, t_interm_1, t_interm_2, t_interm_3;  // [1, execH/16, execW/16, 1024]
  size_t imageEmbeddingsBytes = 0, intermBytes = 0, sam1EncodingBytes = 0;
  std::shared_ptr<BackendTensor> t_interm_embeddings;  // [4, 1, execH/16, execW/16, 1024]

  // arch 2: two high-resolution feature maps, then the embedding.
  std::shared_ptr<BackendTensor> t_high_res_feats_0;  // [1, 32, execH/4, execW/4]
  std::shared_ptr<BackendTensor> t_high_res_feats_1;  // [1, 64, execH/8, execW/8]
  std::shared_ptr<BackendTensor> t_image_embed;       // [1, 256, execH/16, execW/16]
  size_t highResFeats0Bytes = 0, highResFeats1Bytes = 0, imageEmbedBytes = 0;
};

struct TempState_Host {
  // size: (height, width) of the output rectangle.
  TempState_Host(const std::shared_ptr<ModelContext>& modelContext, std::pair<int32_t, int32_t> size,
                 DataType dataType);
  TempState_Host(const TempState_Host&) = delete;
  TempState_Host& operator=(const TempState_Host&) = delete;

  // The preview's tensors, [1, 3, height, width], made on first request.
  std::shared_ptr<BackendTensor> get_t_rgb_in();
  std::shared_ptr<BackendTensor> get_t_rgb_out();

  std::shared_ptr<BackendTensor> t_mask;  // [1, 1, h, w]
  std::vector<uint8_t> logitsBuffer;      // h x w elements
  std::vector<uint8_t> maskBuffer;        // h x w elements
  Ptr<Image> img_rgb;                     // RGB CHW over (0, 0, w, h)
  Ptr<Image> img_mask;                    // R CHW over (0, 0, w, h)
  std::shared_ptr<BackendTensor> t_rgb_in, t_rgb_out;
  std::vector<uint8_t> rgbBuffer;  // 3 x h x w elements once a preview was asked for
  DataType dataType;
  std::pair<int32_t, int32_t> size;
  std::shared_ptr<ModelContext> modelContext;
};

}  // namespace ML::SAM
