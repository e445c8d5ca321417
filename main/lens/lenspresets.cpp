// The lens preset list: see lenspresets.h.
#include "lens/lenspresets.h"

#include <mutex>
#include <utility>

namespace {
std::mutex gLock;
std::vector<LensPreset> gPresets;
}  // namespace

void SetLensPresets(std::vector<LensPreset> presets) {
  std::lock_guard<std::mutex> hold(gLock);
  gPresets = std::move(presets);
}

std::vector<LensPreset> CopyLensPresets() {
  std::lock_guard<std::mutex> hold(gLock);
  // The copy is finished before the lock is released, so a later SetLensPresets cannot change what
  // the caller holds.
  return gPresets;
}
