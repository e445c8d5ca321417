/*
 * Keeps the one set of planar hooks and converts a rectified picture to 32-bit tile pixels.
 * PlanarTilePixels never calls the hooks; it works only on the picture and mask it is handed.
 */
#include "tracker/vidudaplanar.h"

#include <algorithm>
#include <cmath>

namespace {
PlanarTileHooks gHooks;

double Channel(int rgb, int shift) { return ((rgb >> shift) & 0xFF) / 255.0; }
}  // namespace

void InstallPlanarTileHooks(const PlanarTileHooks& hooks) { gHooks = hooks; }
const PlanarTileHooks& ThePlanarTileHooks() { return gHooks; }

void PlanarTilePixels(const PlanarTilePicture& p, const float* mask, double brightness, double gain, int checkerA,
                      int checkerB, uint32_t* out) {
  const size_t plane = static_cast<size_t>(p.w) * p.h;
  // A scale or gain of 0 counts as 1, so neither division below is by zero.
  const double scale = p.scale != 0 ? p.scale : 1;
  const double g = gain != 0 ? gain : 1;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      const size_t i = static_cast<size_t>(y) * p.w + x;
      const double m = mask ? std::clamp(static_cast<double>(mask[i]), 0.0, 1.0) : 1.0;
      const int checker = ((x / 8 + y / 8) & 1) ? checkerB : checkerA;
      uint32_t pixel = 0xFF000000u;
      // Red, green, blue planes into bytes 2, 1, 0; the checker's 0x00BBGGRR.
      for (int c = 0; c < 3; ++c) {
        // With fewer than three planes, the first one feeds red, green and blue alike.
        const float value = p.values[(p.planes >= 3 ? c : 0) * plane + i];
        const double shown = std::clamp(std::nearbyint(255 * m * (value / scale - brightness) / g), 0.0, 255.0);
        // At mask 0.5, a full value with brightness 0 and gain 1 gives 128, and a white checker
        // square adds 127.5: 255.5, capped to 255 below.
        const double v = shown + (255 - 255 * m) * Channel(checker, 8 * c);
        // A part-masked pixel may add up past a byte: it stays white.
        pixel |= static_cast<uint32_t>(std::min(255.0, std::nearbyint(v))) << (16 - 8 * c);
      }
      out[i] = pixel;
    }
}
