// AdvBmdImp: brawhost's decoder over the Blackmagic RAW library. It owns
// the library's codec, the pipeline device configuration chose and the
// resource manager that makes CPU buffers for GPU results.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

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

  // With a factory, or with the reason there is none to hand to the client.
  bool IsAvailable() override { return factory != nullptr || !unavailable.empty(); }
  // "%d,%d,%d": pipeline bits (8 Metal, 2 OpenCL, 1 CPU, tried in that
  // order; -1 all), GPU buffers per clip, ignore aspect. A field that does
  // not parse keeps its value. Failing, the decoder becomes unavailable;
  // without a library the text says why ("Couldn't configure gpu/cpu: " and
  // the reason).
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
  // Why the library made no factory or codec; empty when it did.
  std::string unavailable;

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

// The decoder of brawhost: the library from the bundle's Frameworks, or
// without it a decoder that refuses its configuration with the reason.
AdvNetImpBase* MakeAdvBmdImp(AdvNetServer* server);
