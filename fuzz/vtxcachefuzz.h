// The vertex-cache fuzz targets: the input loaded as a file of one
// extension, then frames read before, inside and after its range, with a
// map that names vertices past its end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "duzeruzur/vtxcache.h"
#include "fuzz/fuzzinput.h"

inline int FuzzVertexCache(const uint8_t* data, size_t size, const char* extension) {
  VertexCache cache;
  if (!cache.Load(fuzzinput::AsFile(data, size, extension))) return 0;
  const double scale[3] = {1, 2, 3};
  float f[3 * 4];
  double d[3 * 4];
  const int32_t map[4] = {0, 3, -1, 1 << 30};
  for (int frame : {-(1 << 30), 0, cache.firstFrame + cache.frameCount / 2, 1 << 30}) {
    cache.GetFrameFloat(frame, "", 4, f, nullptr, scale, 1);
    cache.GetFrameDouble(frame, "", 4, d, map, scale, 0);
  }
  return 0;
}
