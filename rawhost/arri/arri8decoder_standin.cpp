#include "rawhost/arri/arri8decoder_standin.h"

namespace arri {

namespace {
constexpr const char* kNotAvailable = "Arri8Decoder: ARRIRAW decoding is not available";
}  // namespace

void Arri8Decoder::DecodeFrame(int32_t slot, int32_t clipId, int32_t, const AdvNetDecodeParams&) {
  server->SendFrameReply(slot, clipId, 0, 0, -1, nullptr, 0, 0, nullptr, 0, nullptr, kNotAvailable);
}

void Arri8Decoder::DecodeStill(const uint8_t*, int64_t, int32_t slot, const AdvNetDecodeParams&) {
  server->SendFrameReply(slot, INVALID_CLIP_ID, 0, 0, -1, nullptr, 0, 0, nullptr, 0, nullptr,
                         kNotAvailable);
}

}  // namespace arri
