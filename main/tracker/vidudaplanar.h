// Planar trackers' tiles: the planar tracker's rectified picture of a tile
// and its mask, reached through hooks that the planar tracker installs, and
// the picture's conversion to tile pixels over a checkerboard.
#pragma once

#include <cstdint>
#include <vector>

class QilI;

// A rectified picture of w x h pixels: one (grey) or three (red, green,
// blue) planes of w x h values, rows from the top; a value divided by
// `scale` runs 0..1.
struct PlanarTilePicture {
  int w = 0, h = 0, planes = 3;
  double scale = 1;
  std::vector<float> values;
};

struct PlanarTileHooks {
  // The picture of the tracker at the frame at w x h; false when it has none.
  bool (*image)(QilI* scene, int tracker, int frame, int w, int h, PlanarTilePicture* out) = nullptr;
  // Its mask, w x h values 0..1; false when it has none (all shown).
  bool (*mask)(QilI* scene, int tracker, int frame, int w, int h, std::vector<float>* out) = nullptr;
};
void InstallPlanarTileHooks(const PlanarTileHooks& hooks);
const PlanarTileHooks& ThePlanarTileHooks();

// The checkerboard behind a planar tile: 8 x 8-pixel squares of colours 292
// and 293, the first at the top left.
constexpr int kPlanarCheckerA = 292, kPlanarCheckerB = 293;

// BGRA pixels (alpha 255) of a picture through the tracker's brightness and
// gain, where the mask is below 1 blended toward the checkerboard of the two
// 0x00BBGGRR colours. `mask` null: all 1.
void PlanarTilePixels(const PlanarTilePicture& picture, const float* mask, double brightness, double gain,
                      int checkerA, int checkerB, uint32_t* out);
