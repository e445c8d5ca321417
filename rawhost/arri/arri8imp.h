// arri::Arri8Imp: the ARRI helper's decoder service. It owns what the
// process shares: ARRI's MXF library and Image SDK (bound at start-up, see
// arrilibs.h), the decoder and the task queue that serves frames.
#pragma once

#include <cstdint>

#include "rawhost/advnet.h"
#include "rawhost/arri/arrilibs.h"

class TaskQueue;

namespace arri {

class Arri8Decoder;

class Arri8Imp : public AdvNetImpBase {
 public:
  // Initialises the MXF library when it is bound; throws std::runtime_error
  // "Arri8Imp: failed to initialise MXF library." when that fails.
  Arri8Imp(AdvNetServer* server, const ArriLibraries& libs);
  ~Arri8Imp() override;

  bool IsAvailable() override { return true; }
  // "%d,%d,%d": device flags, workers, pool threads (a field the text does
  // not give keeps its value). Fails with "ARRI SDK not found: " and the
  // library's path without the libraries, with the SDK's message when it
  // cannot start, and while clips are open (they keep the queue and the
  // decoder they opened with).
  bool Configure(Str& text) override;
  void OpenClip(int32_t slot, const char* path) override;
  void ReadStill(int32_t slot, const char* path, const AdvNetDecodeParams& params) override;
  // Serves what is queued and ends the workers.
  void FinishWork() override;
  const char* NoClipText() override;

  int32_t DeviceFlags() const { return deviceFlags; }
  int32_t WorkerCount() const { return workerCount; }
  int32_t PoolThreads() const { return poolThreads; }

  // Stills are read whole: larger files are refused.
  static constexpr int64_t kMaxStillBytes = int64_t{1} << 30;

 private:
  bool Configured() const { return queue && decoder; }

  ArriLibraries libs;
  TaskQueue* queue = nullptr;
  Arri8Decoder* decoder = nullptr;
  int32_t workerCount = 0;
  int32_t poolThreads = 0;  // kept; the decoder chooses its own pools
  int32_t deviceFlags = -1;
  bool mxfStarted = false;
  bool sdkStarted = false;
};

// The decoder of arrihost: the libraries from the bundle's Frameworks folder.
AdvNetImpBase* MakeArri8Imp(AdvNetServer* server);

}  // namespace arri
