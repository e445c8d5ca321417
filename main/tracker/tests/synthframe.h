// A synthetic frame as an up-sampler's source: 16-bit pixels made by a
// function of position, with a count of fetches and size queries.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tracker/upsample.h"

struct SynthFrame {
  int width, height;
  std::function<void(int x, int y, uint16_t out[4])> pixel;
  int fetches = 0, sizeQueries = 0;

  RegionSource Source() { return {this, Fetch, Size}; }

  static ImageRegion16* Fetch(void* context, int, const RECT* rect) {
    SynthFrame* f = static_cast<SynthFrame*>(context);
    ++f->fetches;
    int w = rect->right - rect->left, h = rect->bottom - rect->top;
    int stride = (w + 3) & ~3;
    ImageRegion16* r = ReserveRegionBlock(nullptr, rect->left, rect->top, w, h, stride);
    r->fullWidth = f->width;
    r->fullHeight = f->height;
    for (int y = r->y0; y < r->y1; ++y)
      for (int x = r->x0; x < r->x1; ++x) f->pixel(x, y, r->At(x, y));
    return r;
  }
  static void Size(void* context, int* w, int* h) {
    SynthFrame* f = static_cast<SynthFrame*>(context);
    ++f->sizeQueries;
    *w = f->width;
    *h = f->height;
  }
};

// A deterministic noisy frame with hard edges, so negative lobes clamp.
inline SynthFrame NoisyFrame(int w, int h) {
  SynthFrame f{w, h, nullptr};
  f.pixel = [](int x, int y, uint16_t out[4]) {
    uint32_t v = static_cast<uint32_t>(x * 7919 + y * 104729);
    v ^= v >> 7;
    v *= 2654435761u;
    for (int c = 0; c < 4; ++c)
      out[c] =
          ((x / 3 + y / 2 + c) % 3 == 0) ? 65535 : static_cast<uint16_t>((v >> (8 * c)) & 0x3FFF);
  };
  return f;
}
