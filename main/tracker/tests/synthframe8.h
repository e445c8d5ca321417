// 8-bit synthetic frames for the pattern search tests: white noise, smooth
// Gaussian blobs sampled at any sub-pixel place, and a fetch source over
// frames of one picture moving by a fixed step a frame.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "tracker/coarsesearch.h"

namespace synth8 {

using Pixel8 = std::function<void(double x, double y, uint8_t out[3])>;

// Deterministic white noise (hash of the integer position).
inline uint8_t Noise(int x, int y, int c) {
  uint32_t v = static_cast<uint32_t>(x * 7919 + y * 104729 + c * 15485863);
  v ^= v >> 13;
  v *= 2654435761u;
  v ^= v >> 16;
  return static_cast<uint8_t>(v);
}

// A smooth textured frame: overlapping Gaussian blobs, sampled at any
// sub-pixel place, so a frame shifted by a fraction of a pixel is exact.
inline double Blobs(double x, double y) {
  double v = 40;
  for (int i = 0; i < 40; ++i) {
    double cx = (i * 37) % 97, cy = (i * 53) % 89, s = 2.5 + (i % 4);
    double a = (i % 2) ? 180 : -30;
    v += a * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (2 * s * s));
  }
  return std::clamp(v, 0.0, 255.0);
}

inline ImageRegion8 Cut8(int left, int top, int w, int h, const Pixel8& pixel) {
  ImageRegion8 r;
  r.Reset(left, top, w, h);
  for (int y = top; y < top + h; ++y)
    for (int x = left; x < left + w; ++x) pixel(x, y, r.Row(y) + 3 * (x - left));
  return r;
}

inline void NoisePixel(double x, double y, uint8_t out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = Noise(static_cast<int>(x), static_cast<int>(y), c);
}

// Frames of one picture moved by `step` pixels a frame (frame f shows the
// picture at x - f * step), with a count of fetches.
struct MovingFrames {
  int width = 96, height = 88;
  double step[2] = {0, 0};
  bool smooth = false;
  int fetches = 0;
  int failFrame = -1;

  void Pixel(int frame, int x, int y, uint8_t out[3]) const {
    double sx = x - frame * step[0], sy = y - frame * step[1];
    if (!smooth) return NoisePixel(std::floor(sx + 1e-9), std::floor(sy + 1e-9), out);
    uint8_t g = static_cast<uint8_t>(std::lround(Blobs(sx, sy)));
    out[0] = out[1] = out[2] = g;
  }
  Region8Source Source() { return {this, Fetch}; }
  static bool Fetch(void* context, int frame, const RECT& rect, ImageRegion8* out) {
    auto* f = static_cast<MovingFrames*>(context);
    ++f->fetches;
    if (frame == f->failFrame) return false;
    out->Reset(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    for (int y = rect.top; y < rect.bottom; ++y)
      for (int x = rect.left; x < rect.right; ++x)
        f->Pixel(frame, x, y, out->Row(y) + 3 * (x - rect.left));
    return true;
  }
};

inline double PixelToNorm(double p, int size) { return 2 * (p + 0.5) / size - 1; }
inline double NormToPixel(double n, int size) { return size * (1 + n) / 2 - 0.5; }

// A request for a pattern of 2 hw + 1 pixels and a search of +-s pixels
// around the reference point (rx, ry) in frame pixels.
inline CoarseRequest Request(const MovingFrames& f, int frame, double rx, double ry, int hw,
                             double s) {
  CoarseRequest r;
  r.frame = frame;
  r.refFrame = 0;
  r.width = f.width;
  r.height = f.height;
  r.reference[0] = r.predicted[0] = PixelToNorm(rx, f.width);
  r.reference[1] = r.predicted[1] = PixelToNorm(ry, f.height);
  r.patternHalf[0] = 2.0 * hw / f.width;
  r.patternHalf[1] = 2.0 * hw / f.height;
  r.searchHalf[0] = 2.0 * s / f.width;
  r.searchHalf[1] = 2.0 * s / f.height;
  return r;
}

}  // namespace synth8
