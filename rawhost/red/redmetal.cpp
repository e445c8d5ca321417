/*
 * Hands out the Metal device through a replaceable source, kept atomic because threads may read it
 * during a change.
 */
#include "rawhost/red/redmetal.h"

#include <atomic>

namespace mtl {

namespace {

std::atomic<DeviceSource> Source{nullptr};

}  // namespace

Device* CreateSystemDefaultDevice() {
  const DeviceSource source = Source.load();
  return source ? source() : nullptr;
}

void SetDeviceSource(DeviceSource source) { Source.store(source); }

}  // namespace mtl
