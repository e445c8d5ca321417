// A planar tracker's tile pixels: its picture through brightness and gain,
// blended by the mask toward the 8 x 8 checkerboard.
#include "tracker/vidudaplanar.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kA = 0xC0C0F0, kB = 0x8080E0;  // 0x00BBGGRR

TEST(PlanarTilePixels, ToneMaskAndCheckerboard) {
  struct Case {
    int planes;
    double scale, value, mask, brightness, gain;
    int x, y;
    uint32_t want;  // 0xAARRGGBB as the bytes B, G, R, A
  } const cases[] = {
      {3, 1, 0.5, 1, 0, 1, 0, 0, 0xFF808080},       // 127.5 rounds to even: 128
      {3, 2, 1.0, 1, 0, 1, 3, 2, 0xFF808080},       // divided by the picture's scale
      {1, 1, 0.5, 1, 0.25, 0.5, 5, 5, 0xFF808080},  // (0.5 - 0.25) / 0.5; one grey plane
      {3, 1, 0.1, 1, 0.5, 1, 0, 0, 0xFF000000},     // below the brightness: 0
      {3, 1, 0.9, 0, 0, 1, 0, 0, 0xFFF0C0C0},       // masked out: colour 292 at the top left
      {3, 1, 0.9, 0, 0, 1, 8, 0, 0xFFE08080},       // the next square: 293
      {3, 1, 0.9, 0, 0, 1, 8, 8, 0xFFF0C0C0},
      {3, 1, 0.0, 0.5, 0, 1, 0, 8, 0xFF704040},     // half the checker 293: 112, 64, 64
      {3, 1, 1.0, 0.5, 0, 0.5, 0, 0, 0xFFFFFFFF},   // 255 + half the checker stays a byte
  };
  for (const Case& c : cases) {
    PlanarTilePicture p;
    p.w = 16;
    p.h = 16;
    p.planes = c.planes;
    p.scale = c.scale;
    p.values.assign(static_cast<size_t>(p.w * p.h * c.planes), static_cast<float>(c.value));
    std::vector<float> mask(static_cast<size_t>(p.w * p.h), static_cast<float>(c.mask));
    std::vector<uint32_t> out(mask.size());
    PlanarTilePixels(p, mask.data(), c.brightness, c.gain, kA, kB, out.data());
    EXPECT_EQ(out[static_cast<size_t>(c.y * p.w + c.x)], c.want) << c.value << " mask " << c.mask << " at " << c.x;
  }
}

TEST(PlanarTilePixels, ColourPlanesLandInTheirBytesAndNoMaskShowsAll) {
  PlanarTilePicture p;
  p.w = p.h = 1;
  p.values = {1.0f, 0.5f, 0.0f};  // red, green, blue
  uint32_t out = 0;
  PlanarTilePixels(p, nullptr, 0, 1, kA, kB, &out);
  EXPECT_EQ(out, 0xFFFF8000u);
}

}  // namespace
