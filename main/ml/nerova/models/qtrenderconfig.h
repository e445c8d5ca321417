// The ten numbers that describe one propagation pass. They are the first 40
// bytes of the pass's state buffer in the host's cache, so their order and
// widths are part of that buffer's layout.
#pragma once

#include <cstdint>
#include <string>

namespace ML {

struct QT_RenderConfig {
  int32_t execH = 0;           // the networks' execution height
  int32_t execW = 0;           // and width
  int32_t nObjs = 0;           // objects of the pass
  int32_t tMax = 0;            // memory slots per object
  int32_t pMax = 0;            // permanent slots of an object with an overflow store
  int32_t memoryInterval = 0;  // propagated frames between working-memory updates
  int32_t antiAliasMasks = 0;  // 1: the anti-aliased mask network
  int32_t startFrame = 0;
  int32_t isForward = 0;  // 1: frames at or after startFrame
  int32_t dataType = 0;   // DataType of every tensor: F32 (9) or F16 (8)

  // The size of a named tensor dimension ("h", "w4", "h_out", "o", "t",
  // "th16w16", "o_h_out_w_out", ...); outH and outW are the output's. An
  // unknown name throws "internal error ! unrecognized dim name: " + name,
  // a size beyond 32 bits "dimension ... too large".
  int getDimSize(const std::string& dim, int outH, int outW) const;
};
static_assert(sizeof(QT_RenderConfig) == 40, "the state buffer's header");

// What a named dimension's size depends on: the exec height or width, the
// output's, the object count.
struct QT_DimDependence {
  bool h = false, w = false, outH = false, outW = false, objects = false;
};
// "t" and unknown names depend on none of them.
QT_DimDependence qtDimDependence(const std::string& dim);

}  // namespace ML
