// What the file readers of this module share: the size sanity check for
// untrusted headers (their buffers come from the factories).
#pragma once

#include <cstdint>

#include "image/factory.h"

namespace imgread {

inline int BytesPerSample(int kind) {
  switch (kind) {
    case kDepth16:
    case kDepthHalf:
    case kDepthHalfAlt:
      return 2;
    case kDepthFloat:
      return 4;
    default:
      return 1;
  }
}

// True when a colour buffer of w x h of the given kind (-1: the source
// depth) stays inside the data model: sides 1..65536 and a pixel block
// below 2^31 bytes.
inline bool SaneSize(int64_t w, int64_t h, int kind, int sourceDepth) {
  return PixelBlockFits(w, h, 3, BytesPerSample(kind == -1 ? sourceDepth : kind));
}

}  // namespace imgread
