/*
 * Allocates the tensors and byte buffers the segmentation model works in. TempState checks the
 * padding against the exec size, derives the inner size and lets archId pick the set of encoder
 * outputs, together with the byte counts that make up one cached encoding. TempState_Host does the
 * same by output size for the full mask, and keeps the model context because its two preview
 * tensors are created only when a getter first asks. The getters test and set a plain pointer, so
 * they rely on the context's lock being held.
 */
#include "ml/nerova/models/samtempstate.h"

#include <stdexcept>

#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/samrenderstate.h"

namespace ML::SAM {
namespace {

const char* const kFile = "src/Plugin/Models/SAM/TempState";

[[noreturn]] void fail(int line, const std::string& why) {
  throw std::runtime_error(Util::getFileLinePrefix(kFile, line) + why);
}

// The mask tiles overlap by 4 pixels on each side, so a tile must exceed 8.
constexpr int32_t kSmallestInner = 9;

// The image gets a rectangle, format, layout and type here but no pixel pointer. Width comes
// first, unlike the (height, width) pairs used elsewhere.
Ptr<Image> description(int32_t width, int32_t height, Image::ChannelFormat format, DataType type) {
  return make<ImageImp>(Image::Rect{0, 0, width, height}, format, Image::CHW, type);
}

// An element count of a tensor shape, in bytes.
size_t bytesOf(std::initializer_list<int64_t> dims, size_t elementBytes) {
  // Starting from the element size makes the product a byte count: {256, 32, 64} with 2-byte
  // elements gives 1048576.
  size_t n = elementBytes;
  for (int64_t d : dims) n *= static_cast<size_t>(d);
  return n;
}

}  // namespace

TempState::TempState(const std::shared_ptr<ModelContext>& mc, std::pair<int32_t, int32_t> exec,
                     int32_t padding, DataType dataType, const std::string& archId)
    : execH(exec.first), execW(exec.second) {
  // In 64 bits: a padding near the int32 range must not wrap into a size.
  const int64_t h = int64_t(execH) - 2 * int64_t(padding), w = int64_t(execW) - 2 * int64_t(padding);
  // An exec side of 32 with padding 12 leaves 8 and is refused; padding 11 leaves 10 and passes.
  if (padding < 0 || h < kSmallestInner || w < kSmallestInner)
    fail(__LINE__, "SAM padding " + std::to_string(padding) + " does not fit exec size " +
                       std::to_string(execH) + "x" + std::to_string(execW) +
                       ": the inner size must exceed 8 on both sides");
  innerH = static_cast<int32_t>(h);
  innerW = static_cast<int32_t>(w);
  t_image_in = mc->createTensor({1, 3, innerH, innerW}, dataType);
  // Divisibility by 16 makes the quarter, eighth and sixteenth sizes below exact, so the tensor
  // shapes and the byte counts agree.
  if (execH % 16 != 0) fail(__LINE__, "Exec shape must be divisible by 16!");
  if (execW % 16 != 0) fail(__LINE__, "Exec shape must be divisible by 16!");
  const size_t es = Util::dataTypeSizeMap.at(dataType);
  const int64_t h4 = execH / 4, w4 = execW / 4, h8 = execH / 8, w8 = execW / 8, h16 = execH / 16,
                w16 = execW / 16;
  // An id that matches neither branch would leave arch and encodingBytes at 0; RenderState refuses
  // such ids beforehand.
  if (archId == ARCH_ID_SAM1) {
    arch = 1;
    t_image_embeddings = mc->createTensor({1, 256, h16, w16}, dataType);
    for (auto* t : {&t_interm_0, &t_interm_1, &t_interm_2, &t_interm_3})
      *t = mc->createTensor({1, h16, w16, 1024}, dataType);
    imageEmbeddingsBytes = bytesOf({256, h16, w16}, es);
    intermBytes = bytesOf({1024, h16, w16}, es);
    // For a 1024x1024 exec size in F16 this is 2097152 + 4 * 8388608 = 35651584 bytes.
    sam1EncodingBytes = imageEmbeddingsBytes + 4 * intermBytes;
    // Holds exactly 4 * intermBytes, so the four blocks lying back to back fill it without
    // rearranging.
    t_interm_embeddings = mc->createTensor({4, 1, h16, w16, 1024}, dataType);
    encodingBytes = sam1EncodingBytes;
  } else if (archId == ARCH_ID_SAM2) {
    arch = 2;
    t_high_res_feats_0 = mc->createTensor({1, 32, h4, w4}, dataType);
    t_high_res_feats_1 = mc->createTensor({1, 64, h8, w8}, dataType);
    t_image_embed = mc->createTensor({1, 256, h16, w16}, dataType);
    highResFeats0Bytes = bytesOf({32, h4, w4}, es);
    highResFeats1Bytes = bytesOf({64, h8, w8}, es);
    imageEmbedBytes = bytesOf({256, h16, w16}, es);
    // For a 1024x1024 exec size in F16 the three parts are 4194304, 2097152 and 2097152 bytes,
    // 8388608 together.
    encodingBytes = highResFeats0Bytes + highResFeats1Bytes + imageEmbedBytes;
  }
  t_point_coords = mc->createTensor({1, kMaxQueryPoints, 2}, dataType);
  t_point_labels = mc->createTensor({1, kMaxQueryPoints}, dataType);
  t_point_valid = mc->createTensor({1, kMaxQueryPoints}, dataType);
  t_mask_input = mc->createTensor({1, 1, h4, w4}, dataType);
  t_has_mask_input = mc->createTensor({1}, dataType);
  // All-zero bits are 0.0 in both float widths.
  const std::vector<uint8_t> zeros(bytesOf({h4, w4}, es), 0);
  // This tensor has a single element, so the buffer sized for the mask input is more than long
  // enough for it.
  t_has_mask_input->set(zeros.data());
  t_mask_input->set(zeros.data());
  // The division rounds down, as the inner size need not be a multiple of 4: 958 gives 239.
  // img_low_res below has to use the same rounding to describe this tensor.
  t_low_res_masks = mc->createTensor({1, 1, innerH / 4, innerW / 4}, dataType);
  t_aa_in = mc->createTensor({1, 1, innerH, innerW}, dataType);
  t_aa_out = mc->createTensor({1, 1, innerH, innerW}, dataType);
  tileBuffer.resize(bytesOf({innerH, innerW}, es));
  nextTileBuffer.resize(tileBuffer.size());
  img_image_in = description(innerW, innerH, Image::RGB, dataType);
  img_low_res = description(innerW / 4, innerH / 4, Image::R, dataType);
  img_tile = description(innerW, innerH, Image::R, dataType);
}

// hw is (height, width). The context is stored for the getters, which may create tensors long
// after construction.
TempState_Host::TempState_Host(const std::shared_ptr<ModelContext>& mc,
                               std::pair<int32_t, int32_t> hw, DataType type)
    : dataType(type), size(hw), modelContext(mc) {
  const auto [h, w] = size;
  t_mask = mc->createTensor({1, 1, h, w}, dataType);
  const size_t es = Util::dataTypeSizeMap.at(dataType);
  maskBuffer.resize(bytesOf({h, w}, es));
  logitsBuffer.resize(bytesOf({h, w}, es));
  img_rgb = description(w, h, Image::RGB, dataType);
  img_mask = description(w, h, Image::R, dataType);
}

std::shared_ptr<BackendTensor> TempState_Host::get_t_rgb_in() {
  // Only the first request creates the tensor; later ones return the same one, so its contents
  // carry over between calls.
  if (!t_rgb_in) t_rgb_in = modelContext->createTensor({1, 3, size.first, size.second}, dataType);
  return t_rgb_in;
}

std::shared_ptr<BackendTensor> TempState_Host::get_t_rgb_out() {
  if (!t_rgb_out) t_rgb_out = modelContext->createTensor({1, 3, size.first, size.second}, dataType);
  return t_rgb_out;
}

}  // namespace ML::SAM
