// The RED R3D SDK as r3dhost uses it. The SDK cannot be shipped with this
// program: its static part (ours, r3dsdk.cpp) loads the decoding library
// from a folder at initialisation and reaches every operation through the
// table of entry points the library hands back. Records are plain structs
// that both sides fill; statuses are 0 for success. Objects named here
// without a body belong to the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mtl {
class Buffer;
class CommandQueue;
}  // namespace mtl

namespace r3d {

typedef int32_t Status;
constexpr Status kOk = 0;
// The static part's own statuses of an initialisation.
constexpr Status kLibraryMissing = 1;     // no library file in the folder, or it does not load
constexpr Status kLibraryIncomplete = 2;  // the file lacks the entry point
constexpr Status kLibraryMismatch = 3;    // a table of another revision or size

// Four-character codes as 32-bit values, the first character highest.
constexpr uint32_t Code(char a, char b, char c, char d) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint8_t>(d);
}
constexpr uint32_t kDecodeFullPremium = Code('D', 'F', 'R', 'P');  // 0x44465250
constexpr uint32_t kPixelBGR8 = Code('B', 'G', 'R', '8');          // 8-bit B, G, R
constexpr uint32_t kPixelRGB16 = Code('R', 'B', '6', 'I');         // 16-bit R, G, B
constexpr uint32_t kPixelRGBHalf = Code('R', 'B', 'H', 'A');       // half-float R, G, B
constexpr uint32_t kHdrSimpleBlend = Code('H', 'D', 'R', 'S');

// Optional components of an initialisation.
constexpr uint32_t kComponentsCpu = 4;    // CPU, RED Rocket and OpenCL decoding
constexpr uint32_t kComponentsMetal = 8;  // Metal decoding only

// The HDR blending of the two tracks of an HDRx clip: blend 1 is the A
// track alone, -1 the X track alone.
struct HdrSettings {
  uint32_t version = 1;
  uint32_t size = 16;
  uint32_t mode = kHdrSimpleBlend;
  float blend = 0;
};
static_assert(sizeof(HdrSettings) == 16, "the library reads 16 bytes");

struct Clip;
struct Metadata;  // an output metadata container: a frame's own pairs
struct RocketDecoder;
struct RocketOptions;
struct Decompressor;
struct MetalProcessor;
struct DecoderOptions;
struct GpuDecoder;

// The look of a clip as it was shot; the library fills it.
struct ImageSettings {
  float iso = 0, kelvin = 0, tint = 0, exposure = 0;
};

// An OpenCL device as the library lists it.
struct OpenClDevice {
  char name[64];
  int32_t platform;
  int32_t index;
};

// A synchronous decode on the calling thread.
struct VideoDecodeJob {
  uint32_t mode = kDecodeFullPremium;
  uint32_t pixelType = kPixelRGB16;
  void* buffer = nullptr;
  size_t rowBytes = 0;
  size_t bufferSize = 0;
  const HdrSettings* hdr = nullptr;
  Metadata* meta = nullptr;
};

// A RED Rocket card's decode: the library calls back, on a thread of its
// own, once the pixels are in the buffer.
struct AsyncDecodeJob {
  Clip* clip = nullptr;
  uint32_t track = 0;
  uint32_t frame = 0;
  void (*callback)(AsyncDecodeJob* job, Status status) = nullptr;
  void* privateData = nullptr;
  uint32_t mode = kDecodeFullPremium;
  uint32_t pixelType = kPixelRGB16;
  void* buffer = nullptr;
  size_t rowBytes = 0;
  size_t bufferSize = 0;
  bool noImageProcessing = true;
  const HdrSettings* hdr = nullptr;
  Metadata* meta = nullptr;
};

// The GPU decompressor's step of the Metal way: raw frame data into a block.
struct DecompressJob {
  Clip* clip = nullptr;
  uint32_t mode = kDecodeFullPremium;
  uint32_t frame = 0;
  void* output = nullptr;
  size_t outputSize = 0;
  void (*callback)(DecompressJob* job, Status status) = nullptr;
  void* privateData = nullptr;
  Metadata* meta = nullptr;
};

// The Metal processor's step: raw frame data into pixels of a Metal buffer.
struct ProcessJob {
  const void* raw = nullptr;
  size_t rawSize = 0;
  mtl::Buffer* input = nullptr;
  mtl::Buffer* result = nullptr;
  size_t resultSize = 0;
  uint32_t mode = kDecodeFullPremium;
  uint32_t pixelType = kPixelRGB16;
  const ImageSettings* settings = nullptr;
};

// An OpenCL decoder's job, called back on a thread of the library.
struct GpuDecodeJob {
  Clip* clip = nullptr;
  uint32_t track = 0;
  uint32_t frame = 0;
  void (*callback)(GpuDecodeJob* job, Status status) = nullptr;
  void* privateData = nullptr;
  uint32_t mode = kDecodeFullPremium;
  uint32_t pixelType = kPixelRGB16;
  void* buffer = nullptr;
  size_t rowBytes = 0;
  size_t bufferSize = 0;
  const ImageSettings* settings = nullptr;
  Metadata* meta = nullptr;
};

// The library's entry points. Texts it answers stay valid while their
// object lives; a null text is none.
struct Library {
  uint32_t revision;
  uint32_t size;  // sizeof(Library)

  Status (*initialize)(uint32_t components);
  void (*finalize)();

  // Clips.
  Clip* (*openClip)(const char* path, Status* status);
  void (*closeClip)(Clip* clip);
  uint32_t (*width)(const Clip* clip);
  uint32_t (*height)(const Clip* clip);
  uint32_t (*frameCount)(const Clip* clip);
  float (*frameRate)(const Clip* clip);
  uint32_t (*videoTracks)(const Clip* clip);
  uint32_t (*clipMetaCount)(const Clip* clip);
  const char* (*clipMetaKey)(const Clip* clip, uint32_t i);
  const char* (*clipMetaText)(const Clip* clip, uint32_t i);
  bool (*clipMetaExists)(const Clip* clip, const char* key);
  float (*clipMetaFloat)(const Clip* clip, const char* key);
  int32_t (*clipMetaInt)(const Clip* clip, const char* key);
  const char* (*defaultTimecode)(Clip* clip, uint32_t frame);
  const char* (*absoluteTimecode)(Clip* clip, uint32_t frame);
  const char* (*edgeTimecode)(Clip* clip, uint32_t frame);
  Status (*decodeVideoFrame)(Clip* clip, uint32_t track, uint32_t frame, const VideoDecodeJob* job);

  // Output metadata containers.
  Metadata* (*makeMetadata)();
  void (*destroyMetadata)(Metadata* meta);
  uint32_t (*metaCount)(const Metadata* meta);
  const char* (*metaKey)(const Metadata* meta, uint32_t i);
  const char* (*metaText)(const Metadata* meta, uint32_t i);

  // RED Rocket cards.
  uint32_t (*rocketCount)();
  RocketOptions* (*makeRocketOptions)();
  void (*destroyRocketOptions)(RocketOptions* options);
  RocketDecoder* (*makeRocket)();
  Status (*openRocket)(RocketDecoder* decoder, int32_t card, const RocketOptions* options);
  void (*destroyRocket)(RocketDecoder* decoder);
  Status (*rocketRowBytes)(RocketDecoder* decoder, size_t* rowBytes, uint32_t pixelType, bool hdrx);
  Status (*submitRocket)(RocketDecoder* decoder, AsyncDecodeJob* const* jobs, size_t count);

  // The Metal way: the GPU decompressor and the Metal processor.
  Decompressor* (*makeDecompressor)();
  int32_t (*decompressorDefault)();  // what the decompressor opens with
  Status (*openDecompressor)(Decompressor* d, int32_t value, int32_t flags);
  void (*closeDecompressor)(Decompressor* d);
  void (*destroyDecompressor)(Decompressor* d);
  size_t (*rawFrameSize)(Decompressor* d, const DecompressJob* job);
  Status (*decompress)(Decompressor* d, DecompressJob* job);
  MetalProcessor* (*makeMetalProcessor)();
  Status (*openMetalProcessor)(MetalProcessor* p, mtl::CommandQueue* queue);
  void (*destroyMetalProcessor)(MetalProcessor* p);
  ProcessJob* (*makeProcessJob)(MetalProcessor* p, uint32_t mode, uint32_t pixelType);
  size_t (*processResultSize)(const ProcessJob* job);
  Status (*processOnQueue)(MetalProcessor* p, ProcessJob* job, mtl::CommandQueue* queue);
  void (*releaseProcessJob)(ProcessJob* job);
  Status (*defaultImageSettings)(const Clip* clip, ImageSettings* settings);

  // The OpenCL way.
  DecoderOptions* (*makeOptions)();
  void (*setImageCount)(DecoderOptions* o, int32_t n);
  void (*setThreadCount)(DecoderOptions* o, int32_t n);
  void (*setConcurrentFrames)(DecoderOptions* o, int32_t n);
  void (*setHostPoolMB)(DecoderOptions* o, int32_t mb);
  void (*setGpuPoolMB)(DecoderOptions* o, int32_t mb);
  void (*setScratchFolder)(DecoderOptions* o, const char* folder);
  void (*addOpenClDevice)(DecoderOptions* o, const OpenClDevice* device);
  void (*releaseOptions)(DecoderOptions* o);
  // Up to `room` devices into `devices`, their number into `count`.
  Status (*listOpenClDevices)(OpenClDevice* devices, size_t room, size_t* count);
  Status (*makeDecoder)(const DecoderOptions* o, GpuDecoder** decoder);
  void (*destroyDecoder)(GpuDecoder* decoder);
  GpuDecodeJob* (*makeGpuJob)(GpuDecoder* decoder);
  Status (*submitGpuJob)(GpuDecoder* decoder, GpuDecodeJob* job);
  void (*releaseGpuJob)(GpuDecodeJob* job);
};

constexpr uint32_t kLibraryRevision = 1;
// The library's one exported function: its table for `revision`, or null.
typedef const Library* (*LibraryEntry)(uint32_t revision);
constexpr const char* kLibraryEntryName = "R3dSdkLibrary";
constexpr const char* kLibraryFile = "libR3DSDK.so";

// ---- the static part ----

// Loads the library from `folder` (the file kLibraryFile in it) and
// initialises it with `components`. Called again while loaded, the library
// is initialised again with the same table. kOk, the static part's status
// or the library's; with a status of the static part *why (when given)
// says what is wrong with the file.
Status InitializeSdk(const char* folder, uint32_t components, std::string* why = nullptr);
// Finalises and unloads the library; nothing when it is not loaded.
void FinalizeSdk();
// The loaded library's table, or null.
const Library* Sdk();

}  // namespace r3d
