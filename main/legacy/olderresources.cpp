/*
 * Hands the resource table to AddResourceTableFirst on the first call; a static flag stops
 * repeats.
 */
#include "legacy/olderresources.h"

#include <cstdint>

#include "platform/resource.h"

#include "older_rc.inc"

void InstallOlderResources() {
  static bool done = false;
  if (done) return;
  done = true;
  AddResourceTableFirst(kOlderResources, sizeof kOlderResources / sizeof kOlderResources[0]);
}
