// AdvBmdImp: brawhost's decoder over the Blackmagic RAW library. It owns
// the library's codec, the pipeline device configuration chose and the
// resource manager that makes CPU buffers for GPU results.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/kernel.h"
#include "rawhost/advnet.h"
#include "rawhost/braw/bmdmeta.h"
#include "rawhost/braw/sdk/blackmagicrawapi.h"

class AdvBmdImp : public AdvNetImpBase {
 public:
  // Takes over the factory and the codec made through it; without either
  // the decoder is unavailable.
  AdvBmdImp(AdvNetServer* server, IBlackmagicRawFactory* factory, IBlackmagicRaw* codec,
            const BmdVariantFns& variant);
  // Flushes the codec's jobs, then releases codec, device, resource manager
  // and factory.
  ~AdvBmdImp() override;

  bool IsAvailable() override { return factory != nullptr; }
  // "%d,%d,%d": pipeline bits (8 Metal, 2 OpenCL, 1 CPU, tried in that
  // order; -1 all), GPU buffers per clip, ignore aspect. A field that does
  // not parse keeps its value. Failing, the decoder becomes unavailable.
  bool Configure(Str& text) override;
  void OpenClip(int32_t slot, const char* path) override;
  void ReadStill(int32_t slot, const char* path, const AdvNetDecodeParams& params) override;

  uint32_t Pipeline() const { return pipeline; }
  int32_t GpuBufferCount() const { return gpuBufferCount; }
  bool IgnoreAspect() const { return ignoreAspect != 0; }

  // What the callback reads; set before any job of a clip exists.
  IBlackmagicRawResourceManager* resourceManager = nullptr;
  void* pipelineContext = nullptr;
  void* pipelineQueue = nullptr;
  BmdVariantFns variant;

  // The most temporary buffers a clip may hold (the semaphore's maximum).
  static constexpr int32_t kMaxGpuBuffers = 100000;

 private:
  bool TryPipeline(IBlackmagicRawConfiguration* config, BmdFourCC code);
  bool FailConfigure(Str& text);
  const char* EnsureResourceManager();

  IBlackmagicRawFactory* factory;
  IBlackmagicRawPipelineDevice* device = nullptr;
  IBlackmagicRaw* codec;
  CRITICAL_SECTION resourceLock;
  // Read by the callbacks on the library's threads.
  std::atomic<uint32_t> pipeline{1};
  int32_t gpuBufferCount = 12;
  int32_t ignoreAspect = 1;
  std::atomic<int32_t> lastClipId{1};
};

// The decoder of brawhost: the library from the bundle's Frameworks, or an
// unavailable decoder (with a message on stderr) without it.
AdvNetImpBase* MakeAdvBmdImp(AdvNetServer* server);
