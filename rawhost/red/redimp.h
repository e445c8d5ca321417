// AdvRedImp: r3dhost's decoder over the RED R3D SDK. Configuration loads
// and initialises the SDK from the bundle's Contents/MacOS/ and sets up
// what the preferences ask for: the workers that run frame tasks, and
// RED Rocket cards, a Metal set-up or an OpenCL decoder when they are
// there. A frame is decoded by the first of those that is set up, else on
// the CPU (redtask.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/base/tab.h"
#include "platform/kernel.h"
#include "rawhost/advnet.h"
#include "rawhost/red/redconfig.h"
#include "rawhost/red/sdk/r3dsdk.h"

class AdvRedClip;
class TaskQueue;

namespace mtl {
class CommandQueue;
class Device;
}  // namespace mtl

// The Metal way's objects, all made or none.
struct RedMetalSetup {
  mtl::Device* device = nullptr;
  mtl::CommandQueue* queue = nullptr;
  r3d::MetalProcessor* processor = nullptr;
  r3d::Decompressor* decompressor = nullptr;
};

class AdvRedImp : public AdvNetImpBase {
 public:
  // `libraryFolder`: where the SDK's library is looked for.
  AdvRedImp(AdvNetServer* server, std::string libraryFolder);
  // Ends the frame tasks, then the OpenCL decoder, the Metal set-up, the
  // RED Rocket decoders and the SDK go, in that order.
  ~AdvRedImp() override;

  bool IsAvailable() override { return true; }
  // The text of redconfig.h. False only when the SDK cannot be initialised
  // ("Couldn't initialize, error %d, dir <%s>, mode %d", then ": " and what
  // is wrong with a library file that is missing, refused or not the SDK's)
  // or the decoder is configured already; a GPU way that cannot be set up leaves the next.
  bool Configure(Str& text) override;
  void OpenClip(int32_t slot, const char* path) override;
  void ReadStill(int32_t slot, const char* path, const AdvNetDecodeParams& params) override;
  // Shuts the task queue down: queued and running tasks finish and answer.
  void FinishWork() override;
  // Before a configuration no clip can be open: a frame is refused as
  // "not configured".
  const char* NoClipText() override;

  // The card decoder for the next RED Rocket frame (the cards take turns).
  r3d::RocketDecoder* NextRocket();

  const RedConfig& Config() const { return config; }
  int32_t RocketCount() const { return rocketCount; }
  const std::string& LibraryFolder() const { return libraryFolder; }

  // Set by configuration, before any clip exists; read by the tasks.
  const r3d::Library* sdk = nullptr;
  TaskQueue* taskQueue = nullptr;
  RedMetalSetup* metal = nullptr;
  r3d::GpuDecoder* gpuDecoder = nullptr;

  // The most pairs a clip's metadata may have, and the longest key or text.
  static constexpr uint32_t kMaxClipMeta = 1024;
  static constexpr size_t kMaxMetaText = 4096;

 private:
  void SetUpRockets();
  bool SetUpMetal();
  void SetUpOpenCl();
  static void TakeDownMetal(RedMetalSetup* setup, const r3d::Library* sdk);
  const char* ReadClip(AdvRedClip* clip, char (&text)[128]);

  RedConfig config;
  std::string libraryFolder;
  Tab<r3d::RocketDecoder*> rocketDecoders;
  r3d::RocketOptions* rocketOptions = nullptr;
  CRITICAL_SECTION rocketLock;
  int32_t rocketNext = 0;
  int32_t rocketCount = -1;  // -1: no RED Rocket way
  std::atomic<int32_t> lastClipId{1};
};

// The decoder of r3dhost: the SDK from the bundle's Contents/MacOS/.
AdvNetImpBase* MakeAdvRedImp(AdvNetServer* server);
