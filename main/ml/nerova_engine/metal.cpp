/*
 * Answers the default device through a replaceable function pointer.
 */
#include "ml/nerova_engine/metal.h"

#include <atomic>

namespace CoreML {

namespace {
std::atomic<DeviceProvider> provider{nullptr};
}  // namespace

std::shared_ptr<MTLDevice> MTLCreateSystemDefaultDevice() {
  // Loaded once, so the pointer tested is the pointer called even during a replacement.
  const DeviceProvider p = provider.load();
  return p ? p() : nullptr;
}

void setSystemDefaultDeviceForTests(DeviceProvider p) { provider = p; }

}  // namespace CoreML
