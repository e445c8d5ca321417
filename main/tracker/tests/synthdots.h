// Synthetic frames for the automatic-tracking tests and benchmarks: soft
// bright and dark dots over a noisy horizontal ramp, every dot moved by
// (dx, dy) pixels a frame; and thread pools made once per process.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/parallel.h"
#include "tracker/blipfilt.h"

struct SynthDot {
  double x, y, sigma, amplitude;  // a negative amplitude is a dark dot
};

struct SynthBackground {
  double base = 28000, ramp = 6, noise = 250;  // level, per column, sigma
  unsigned seed = 100;
};

// Frame f of the dots on a w x h frame; reach: the dots' radius in sigmas.
inline BlipImage* RenderDots(int w, int h, const std::vector<SynthDot>& dots, double dx, double dy, int f,
                             const SynthBackground& bg, double reach = 4) {
  BlipImage* image = NewBlipImage(w, h);
  std::mt19937 rng(bg.seed + f);
  std::normal_distribution<double> noise(0, bg.noise);
  std::vector<double> plane(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) plane[static_cast<size_t>(y) * w + x] = bg.base + bg.ramp * x + noise(rng);
  for (const SynthDot& d : dots) {
    const double cx = d.x + dx * f, cy = d.y + dy * f;
    const int r = static_cast<int>(reach * d.sigma) + 1;
    for (int y = std::max(0, int(cy) - r); y < std::min(h, int(cy) + r + 1); ++y)
      for (int x = std::max(0, int(cx) - r); x < std::min(w, int(cx) + r + 1); ++x)
        plane[static_cast<size_t>(y) * w + x] +=
            d.amplitude * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (2 * d.sigma * d.sigma));
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image->Row(y)[x] = static_cast<uint16_t>(std::clamp(plane[static_cast<size_t>(y) * w + x], 0.0, 65535.0));
  return image;
}

// A pool of that many threads (below 16), made once per process.
inline ParallelPool* PoolOf(int threads) {
  static ParallelPool* pools[16] = {};
  if (!pools[threads]) {
    pools[threads] = new ParallelPool();
    ParallelPool::Init(pools[threads], threads);
  }
  return pools[threads];
}
