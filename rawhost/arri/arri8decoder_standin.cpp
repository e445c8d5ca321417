#include "rawhost/arri/arri8decoder_standin.h"

#include <cstring>

#include "image/imgmeta.h"
#include "rawhost/arri/arrimeta.h"

namespace arri {

namespace {
constexpr const char* kNotAvailable = "Arri8Decoder: ARRIRAW decoding is not available";
}  // namespace

void Arri8Decoder::DecodeFrame(int32_t slot, int32_t clipId, int32_t, const AdvNetDecodeParams&) {
  server->SendFrameReply(slot, clipId, 0, 0, -1, nullptr, 0, 0, nullptr, 0, nullptr, kNotAvailable);
}

// The header is checked and its pairs built as the decode will need them;
// error replies carry no pairs.
void Arri8Decoder::DecodeStill(const uint8_t* bytes, int64_t size, int32_t slot,
                               const AdvNetDecodeParams&) {
  const char* error = kNotAvailable;
  ImgMetadata pairs;
  if (size - static_cast<int64_t>(kArriHeaderBytes) <= 0)
    error = "Failed to read file header.";
  else if (std::memcmp(bytes, "ARRI", 4) != 0)
    error = "Missing magic number at start of header.";
  else
    AddHeaderPairs(bytes, &pairs);
  server->SendFrameReply(slot, INVALID_CLIP_ID, 0, 0, -1, nullptr, 0, 0, nullptr, 0, nullptr, error);
}

}  // namespace arri
