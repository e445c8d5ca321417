// What the file readers of this module share: the size sanity check for
// untrusted headers and the construction of their result buffers.
#pragma once

#include <cstdint>

#include "image/halfbuf.h"
#include "image/pixbuf.h"
#include "image/placeholder.h"

namespace imgread {

// Sides beyond this are refused before anything is allocated.
constexpr int64_t kMaxSide = 65536;

inline int BytesPerSample(int kind) {
  switch (kind) {
    case kDepth16:
    case kDepthHalf:
    case 100:
      return 2;
    case kDepthFloat:
      return 4;
    default:
      return 1;
  }
}

// True when a colour buffer of w x h of the given kind (-1: the source
// depth) stays inside the data model: sides 1..kMaxSide and a pixel block
// below 2^31 bytes.
inline bool SaneSize(int64_t w, int64_t h, int kind, int sourceDepth) {
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
  int k = kind == -1 ? sourceDepth : kind;
  int64_t bytes = ((3 * w + 3) & ~int64_t(3)) * h * BytesPerSample(k);
  return bytes < (int64_t(1) << 31);
}

// A colour buffer for a read: kind 1 16-bit, 2 or 100 half, 3 float, else
// 8-bit; -1 takes the source depth. An EmptyImgBuffer when no pixel memory
// can be had. The source depth is recorded either way.
inline ImgBuffer* NewReadBuffer(int w, int h, int kind, int sourceDepth) {
  int k = kind == -1 ? sourceDepth : kind;
  ImgBuffer* b = nullptr;
  bool ok = false;
  switch (k) {
    case kDepth16: {
      auto* g = new Generic48(w, h, nullptr, 0);
      ok = g->HasPixels();
      b = g;
      break;
    }
    case kDepthHalf:
    case 100:
      b = NewGenericHalf(w, h, nullptr, 0, 1.0f);
      ok = true;
      break;
    case kDepthFloat: {
      auto* g = new GenericFloat(w, h, nullptr, 0, 1.0f);
      ok = g->HasPixels();
      b = g;
      break;
    }
    default: {
      auto* g = new Generic24(w, h, nullptr, 0);
      ok = g->HasPixels();
      b = g;
      break;
    }
  }
  if (!ok) {
    delete b;
    b = NewEmptyImgBuffer(w, h);
  }
  b->SetSourceDepth(sourceDepth);
  return b;
}

}  // namespace imgread
