// A shot of synthetic 16-bit frames for tracking over a real scene: a
// smooth picture (Gaussian blobs, exact at any sub-pixel place) moving by a
// fixed step a frame, with a brightness gain per frame, or any picture.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "tracker/tests/synthframe8.h"
#include "tracker/trackimages.h"

struct SynthShot {
  int width = 96, height = 88;
  double step[2] = {0, 0};
  double gainPerFrame = 0;  // frame f is (1 + f g) times as bright
  int failFrame = -1;
  // Grey level 0..255 of the picture at (x, y) in frame f; unset: the
  // blobs moved by `step` and brightened by `gainPerFrame`.
  std::function<double(int f, double x, double y)> grey;

  double Grey(int f, double x, double y) const {
    if (grey) return grey(f, x, y);
    double v = synth8::Blobs(x - f * step[0], y - f * step[1]);
    return std::clamp(v * (1 + f * gainPerFrame), 0.0, 255.0);
  }
  TrackImages Images() {
    TrackImages t;
    t.source = {this, Fetch, Size};
    return t;
  }
  static ImageRegion16* Fetch(void* context, int frame, const RECT* rect) {
    auto* s = static_cast<SynthShot*>(context);
    if (frame == s->failFrame) return nullptr;
    int w = rect->right - rect->left, h = rect->bottom - rect->top;
    ImageRegion16* r = ReserveRegionBlock(nullptr, rect->left, rect->top, w, h, (w + 3) & ~3);
    r->fullWidth = s->width;
    r->fullHeight = s->height;
    for (int y = rect->top; y < rect->bottom; ++y)
      for (int x = rect->left; x < rect->right; ++x) {
        uint16_t g = static_cast<uint16_t>(std::lround(s->Grey(frame, x, y) * 257));
        uint16_t* p = r->At(x, y);
        p[0] = p[1] = p[2] = g;
        p[3] = 65535;
      }
    return r;
  }
  static void Size(void* context, int* w, int* h) {
    auto* s = static_cast<SynthShot*>(context);
    *w = s->width;
    *h = s->height;
  }
};
