// What the file readers of this module share: the size sanity check for
// untrusted headers and the construction of their result buffers.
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

// A colour buffer for a read (NewImgBuffer): an EmptyImgBuffer when no
// pixel memory can be had; the source depth is recorded either way.
inline ImgBuffer* NewReadBuffer(int w, int h, int kind, int sourceDepth) {
  return NewImgBuffer(w, h, kind, sourceDepth);
}

}  // namespace imgread
