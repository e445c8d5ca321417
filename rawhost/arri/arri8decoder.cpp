/*
 * Decodes one ARRIRAW payload to float RGB and answers its request. A still takes its metadata
 * from its own header, a clip frame brings it along, and from there both go through DecodeFrame
 * into Decode. Decode builds a fresh transform per call, copies the payload to the device, runs
 * the transform, copies the image back and checks its layout before replying. Its failures come
 * back as text that DecodeFrame sends, while the constructor throws. The device, allocators and
 * command queue are made once and reused by later decodes.
 */
#include "rawhost/arri/arri8decoder.h"

#include <cstring>
#include <string>

#include "image/imgmeta.h"
#include "rawhost/arri/arrimeta.h"

namespace arri {

namespace {

using sdk::SharedPtr;
using sdk::Metadata::IMetaElement;
using sdk::Platform::IAllocator;
using sdk::Platform::IMemoryBlock;
using sdk::Platform::ITaskFuture;
namespace S = sdk::Metadata::Structural;

// Metal is tried before CUDA, so flags of 12 (8 + 4) take Metal where both exist. Flags of -1 have
// both bits set and ask for either. A platform that is asked for but absent is no error: the
// choice falls through to the CPU.
const sdk::Types::UUID& ChoosePlatform(int32_t flags) {
  sdk::Platform::IDeviceManager* devices = sdk::deviceManager();
  if ((flags & kArriAskMetal) && devices->isPlatformAvailable(sdk::Platform::Metal::platformId()))
    return sdk::Platform::Metal::platformId();
  if ((flags & kArriAskCuda) && devices->isPlatformAvailable(sdk::Platform::Cuda::platformId()))
    return sdk::Platform::Cuda::platformId();
  return sdk::Platform::Cpu::platformId();
}

// On false `*out` is untouched, so callers must preset it. A property held as another integer type
// counts as missing.
bool GetU32(IMetaElement* e, const char* name, uint32_t* out) {
  sdk::Metadata::PropertyValue v;
  if (!e || !e->getProperty(name, &v) || !std::holds_alternative<uint32_t>(v)) return false;
  *out = std::get<uint32_t>(v);
  return true;
}

// A missing element, a missing property and a value of another type all give the same empty text.
std::string GetText(IMetaElement* e, const char* name) {
  sdk::Metadata::PropertyValue v;
  if (!e || !e->getProperty(name, &v) || !std::holds_alternative<std::string>(v)) return "";
  return std::get<std::string>(v);
}

// Mirror when the picture track says it must be.
bool MustMirror(IMetaElement* pictureTrack) {
  sdk::Metadata::PropertyValue v;
  if (!pictureTrack->getProperty(S::Properties::flip(), &v) || !std::holds_alternative<uint8_t>(v))
    return false;
  // The mode is tested as a bit mask, so other bits set beside the mirror bit do not hide it.
  return (std::get<uint8_t>(v) & S::FlipFlopMode::mustBeMirrored()) != 0;
}

}  // namespace

void ThrowDecoderError(const sdk::Result& result, const char* what) {
  throw std::runtime_error(std::string("Decoder: ") + what + " [" + result.errorCodeAsText() + "]");
}

Arri8Decoder::Arri8Decoder(AdvNetServer* server, int32_t deviceFlags)
    : server(server), deviceFlags(deviceFlags) {
  // When a step below throws, the destructor does not run, but the members already set are
  // destroyed and let go of what they hold.
  sdk::Platform::IDeviceManager* devices = sdk::deviceManager();
  if (sdk::Result r = devices->makeDevice(ChoosePlatform(deviceFlags), 0, &computeDevice); !r)
    ThrowDecoderError(r, "failed to construct compute device");
  if (!computeDevice->makeHostAllocator(kArriHostBytes, &hostAllocator)) {
    // A GPU device without host memory of its own: a CPU device's.
    SharedPtr<sdk::Platform::IComputeDevice> cpu;
    if (sdk::Result r = devices->makeDevice(sdk::Platform::Cpu::platformId(), 0, &cpu); !r)
      ThrowDecoderError(r, "failed to construct CPU device");
    if (sdk::Result r = cpu->makeAllocator(kArriHostBytes, &hostAllocator); !r)
      ThrowDecoderError(r, "failed to construct host allocator");
  }
  if (sdk::Result r = computeDevice->makeAllocator(kArriDeviceBytes, &deviceAllocator); !r)
    ThrowDecoderError(r, "failed to construct device allocator");
  if (sdk::Result r = computeDevice->makeCommandQueue(&commandQueue); !r)
    ThrowDecoderError(r, "failed to construct command queue");
}

// Members go in reverse order of declaration: the command queue and the allocators are let go
// before the device.
Arri8Decoder::~Arri8Decoder() = default;

void Arri8Decoder::SendError(int32_t slot, int32_t clipId, const std::string& text) {
  server->SendFrameError(slot, clipId, text.c_str());
}

void Arri8Decoder::DecodeFrame(const uint8_t* payload, uint64_t size,
                               const Arri8DecodeInput& input, int32_t clipId, int32_t slot,
                               const AdvNetDecodeParams& params, const ImgMetadata* pairs) {
  // Decode has already sent the reply when it returns empty text, so sending here too would answer
  // the slot twice.
  std::string error = Decode(payload, size, input, clipId, slot, params, pairs);
  if (!error.empty()) SendError(slot, clipId, error);
}

std::string Arri8Decoder::Decode(const uint8_t* payload, uint64_t size,
                                 const Arri8DecodeInput& input, int32_t clipId, int32_t slot,
                                 const AdvNetDecodeParams& params, const ImgMetadata* pairs) {
  IMetaElement* track = input.pictureTrack.get();
  // Both are needed: the track configures the factory, the capture set travels with the sample.
  if (!track || !input.frameCaptureSet) return "Decoder: no picture metadata";
  SharedPtr<sdk::Transform::IDecoderFactory> factory;
  if (sdk::Result r = sdk::Transform::ArriRawDecoder::makeFactory(&factory); !r) return r.msg();
  if (sdk::Result r = factory->setInputDescriptor(track); !r) return r.msg();
  SharedPtr<IMetaElement> parameters = sdk::Metadata::makeMetaElement(
      sdk::Transform::ArriRawDecoder::Elements::arriRawDecoderParameters());
  if (!parameters) return "Decoder: no decoder parameters";
  if (MustMirror(track))
    if (sdk::Result r = parameters->setProperty(
            sdk::Transform::ArriRawDecoder::Properties::applyFlip(),
            sdk::Metadata::makePropertyValue(true));
        !r)
      return r.msg();
  if (sdk::Result r = factory->setParameters(parameters.get()); !r) return r.msg();
  SharedPtr<IMetaElement> output;
  // Asked for only after the input descriptor and the parameters are set; the transform is then
  // made for exactly this output, and its pitch and format are checked after the decode.
  if (sdk::Result r = factory->outputDescriptor(0, &output); !r) return r.msg();
  SharedPtr<sdk::Transform::ITransform> transform;
  if (sdk::Result r = factory->makeTransform(output.get(), &transform); !r) return r.msg();

  // Upload.
  SharedPtr<IMemoryBlock> hostIn, deviceIn;
  if (sdk::Result r = hostAllocator->allocate(size, &hostIn); !r) return r.msg();
  // memcpy must not be given a null pointer even for zero bytes, so an empty payload skips it.
  if (size) std::memcpy(hostIn->data(), payload, size);
  // Sized from the host block, not from `size`, so both sides of the copy match even if the
  // allocator gave more than was asked.
  if (sdk::Result r = deviceAllocator->allocate(hostIn->size(), &deviceIn); !r) return r.msg();
  SharedPtr<ITaskFuture> uploaded;
  if (sdk::Result r = computeDevice->enqueueCopy(commandQueue.get(), hostIn.get(), deviceIn.get(),
                                                 &uploaded);
      !r)
    return r.msg();

  // Taken from the device and not from the flags, which may have asked for a platform that was not
  // there.
  const sdk::Types::UUID platform = computeDevice->platformId();
  SharedPtr<sdk::Transform::ITransformInstance> instance;
  if (sdk::Result r = transform->instantiate(platform, platform, platform, 0, &instance); !r)
    return r.msg();
  SharedPtr<sdk::Transform::IAsyncSample> sample, result;
  if (sdk::Result r = sdk::Transform::makeAsyncSample(0, input.frameDuration,
                                                      input.frameCaptureSet.get(), deviceIn.get(),
                                                      uploaded.get(), &sample);
      !r)
    return r.msg();
  // The upload's future went into the sample; waiting on it here keeps the transform from starting
  // on a half-copied payload.
  if (SharedPtr<ITaskFuture> pending = sample->pendingFuture()) pending->wait();
  if (sdk::Result r = instance->process(sample.get(), commandQueue.get(), deviceAllocator.get(),
                                        deviceAllocator.get(), &result);
      !r)
    return r.msg();

  // Download.
  SharedPtr<IMemoryBlock> decoded = result->memoryBlock(), hostOut;
  if (!decoded) return "Decoder: no decoded image";
  if (sdk::Result r = hostAllocator->allocate(decoded->size(), &hostOut); !r) return r.msg();
  SharedPtr<ITaskFuture> downloaded;
  if (sdk::Result r = computeDevice->enqueueCopy(commandQueue.get(), decoded.get(), hostOut.get(),
                                                 &downloaded);
      !r)
    return r.msg();
  // The copy back is only queued until this returns; the reply below reads hostOut.
  downloaded->wait();

  SharedPtr<IMetaElement> frameMeta = result->metadata();
  if (!frameMeta || frameMeta->kind() != S::Elements::uncompressedFrameCaptureSet() ||
      output->kind() != S::Elements::uncompressedPictureTrackDescriptor())
    return "Decoder: the decoded image is not uncompressed";
  const std::string format = GetText(output.get(), S::Properties::pixelFormat());
  // The reply is labelled ADVPIX_RGBFLOAT, three floats or 12 bytes a pixel, so another layout
  // would be misread. A missing format property ends here too, with nothing after the colon.
  if (format != S::PixelFormat::rgb_float_interleaved()) return "Unsupported pixel format: " + format;
  uint32_t width = 0, height = 0, pitch = 0;
  // Width and height come from the input track, the pitch from the output. Their results go
  // unchecked because a missing value stays 0 and is refused below.
  GetU32(track, S::Properties::storedWidth(), &width);
  GetU32(track, S::Properties::storedHeight(), &height);
  GetU32(output.get(), S::Properties::pitch(), &pitch);
  // The reply reads pitch·(h−1) + 12·w bytes; the block must hold them.
  const uint64_t row = uint64_t{12} * width;
  // The last row needs no padding: width 100, height 50 and pitch 1280 make a row of 1200 and need
  // 1280·49 + 1200 = 63920 bytes, not 64000. Height 0 is refused before `height - 1` could wrap,
  // the product is taken in 64 bits, and the INT32_MAX limits keep the casts in the reply from
  // overflowing.
  if (width == 0 || height == 0 || width > INT32_MAX / 12 || height > INT32_MAX ||
      pitch < row || pitch > INT32_MAX ||
      uint64_t{pitch} * (height - 1) + row > hostOut->size())
    return "Decoder: the decoded image does not fit its block";
  server->SendFrameReply(slot, clipId, static_cast<int32_t>(width), static_cast<int32_t>(height),
                         static_cast<int16_t>(params.depthCode), hostOut->data(),
                         static_cast<int32_t>(pitch), ADVPIX_RGBFLOAT, nullptr, 0, pairs, "");
  return "";
}

void Arri8Decoder::DecodeStill(const uint8_t* file, int64_t size, int32_t slot,
                               const AdvNetDecodeParams& params) {
  // The signed cast keeps a short file negative instead of wrapping to a huge size. A file of just
  // the header is refused too, so at least one payload byte follows and the unsigned subtraction
  // at the end cannot wrap.
  if (size - static_cast<int64_t>(kArriHeaderBytes) <= 0)
    return SendError(slot, INVALID_CLIP_ID, "Failed to read file header.");
  if (std::memcmp(file, "ARRI", 4) != 0)
    return SendError(slot, INVALID_CLIP_ID, "Missing magic number at start of header.");
  uint8_t header[kArriHeaderBytes];
  std::memcpy(header, file, sizeof header);
  ImgMetadata pairs;
  AddHeaderPairs(header, &pairs);
  Arri8DecodeInput input;
  if (sdk::Result r = S::translateArriRawPictureTrack(header, &input.pictureTrack); !r)
    return SendError(slot, INVALID_CLIP_ID, r.msg());
  if (sdk::Result r = S::translateArriRawFrameCaptureSet(header, &input.frameCaptureSet); !r)
    return SendError(slot, INVALID_CLIP_ID, r.msg());
  uint32_t sensorFps;
  // Copied bytewise because the offset need not be aligned for a uint32_t; the value is read in
  // the host's byte order.
  std::memcpy(&sensorFps, header + kArriSensorFpsOffset, 4);
  // The header counts thousandths of a frame per second: 24000 becomes 24000/1000 = 24, and the
  // duration 1/24 second.
  input.frameDuration = sdk::Types::Rational(1, 1) / sdk::Types::Rational(sensorFps, 1000);
  DecodeFrame(file + kArriHeaderBytes, static_cast<uint64_t>(size) - kArriHeaderBytes, input,
              INVALID_CLIP_ID, slot, params, &pairs);
}

}  // namespace arri
