// Stand-in of the ARRI helper's decoding context until ARRIRAW decoding
// through the Image SDK is built: a still's header is checked, and every
// decode then answers with an error. It is reached only once the SDK was
// found and configured.
#pragma once

#include <cstdint>

#include "rawhost/advnet.h"

namespace arri {

class Arri8Decoder {
 public:
  Arri8Decoder(AdvNetServer* server, int32_t deviceFlags) : server(server) {}
  // Answers the frame request of `slot` for the clip.
  void DecodeFrame(int32_t slot, int32_t clipId, int32_t frame, const AdvNetDecodeParams& params);
  // Answers the still request of `slot` for the whole file in `bytes`.
  void DecodeStill(const uint8_t* bytes, int64_t size, int32_t slot,
                   const AdvNetDecodeParams& params);

 private:
  AdvNetServer* server;
};

}  // namespace arri
