// arri::Arri8Decoder: the ARRI helper's decoding context. It turns one
// ARRIRAW payload into float RGB through the Image SDK, on Metal or CUDA
// when the device flags ask and the platform is there, else on the CPU,
// and answers the request. One exists per configuration.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "rawhost/advnet.h"
#include "rawhost/arri/sdk/arriimagesdk.h"

class ImgMetadata;

namespace arri {

namespace sdk = ArriImageSdk;

// What a decode needs besides the bytes.
struct Arri8DecodeInput {
  sdk::SharedPtr<sdk::Metadata::IMetaElement> pictureTrack;
  sdk::SharedPtr<sdk::Metadata::IMetaElement> frameCaptureSet;
  sdk::Types::Rational frameDuration;  // seconds per frame
};

// Device flags' bits that ask for a GPU platform.
constexpr int32_t kArriAskMetal = 8;
constexpr int32_t kArriAskCuda = 4;
// Host and device memory the allocators are made for.
constexpr uint64_t kArriHostBytes = uint64_t{1} << 30;
constexpr uint64_t kArriDeviceBytes = uint64_t{5} << 29;

// Raises "Decoder: " + what + " [" + the result's code name + "]".
[[noreturn]] void ThrowDecoderError(const sdk::Result& result, const char* what);

class Arri8Decoder {
 public:
  // Builds the device, allocators and queue; throws ThrowDecoderError's
  // error. The SDK must have been initialised.
  Arri8Decoder(AdvNetServer* server, int32_t deviceFlags);
  ~Arri8Decoder();

  // Answers the request of `slot` with one frame reply carrying `clipId`:
  // the float RGB image with `pairs`, or an error without pairs.
  void DecodeFrame(const uint8_t* payload, uint64_t size, const Arri8DecodeInput& input,
                   int32_t clipId, int32_t slot, const AdvNetDecodeParams& params,
                   const ImgMetadata* pairs);
  // A whole ".ari" file: header checked, its pairs made, the rest decoded.
  void DecodeStill(const uint8_t* file, int64_t size, int32_t slot,
                   const AdvNetDecodeParams& params);

  // The platform of the decoding device.
  sdk::Types::UUID Platform() const { return computeDevice->platformId(); }

 private:
  // Empty on success with the reply sent, else the error text.
  std::string Decode(const uint8_t* payload, uint64_t size, const Arri8DecodeInput& input,
                     int32_t clipId, int32_t slot, const AdvNetDecodeParams& params,
                     const ImgMetadata* pairs);
  void SendError(int32_t slot, int32_t clipId, const std::string& text);

  AdvNetServer* server;
  int32_t deviceFlags;
  sdk::SharedPtr<sdk::Platform::IComputeDevice> computeDevice;
  sdk::SharedPtr<sdk::Platform::IAllocator> deviceAllocator;
  sdk::SharedPtr<sdk::Platform::IAllocator> hostAllocator;
  sdk::SharedPtr<sdk::Platform::ICommandQueue> commandQueue;
};

}  // namespace arri
