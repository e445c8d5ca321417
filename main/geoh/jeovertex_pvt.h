// The vertex stage of the GeoH fragment renderer on blocks of up to 64
// vertices (structure of arrays): camera space, projection, visibility.
// An eight-wide form and a plain twin with the same operation order give
// the same bits; tests force either.
#pragma once

#include <cstdint>

namespace jeovertex_pvt {

struct Params {
  float m[12];         // mesh to camera (row vectors), single precision
  float proj[3];       // f, -f * aspect, -1
  float nearLimit;
  float anamorphic;    // 0 none
  float pixel[4];      // W / 2, H / 2, W / 2 - 0.5, H / 2 - 0.5
};

// n (1 to 64) vertices: x, y, z already in camera space when `transformed`,
// else in mesh space and carried by m. Writes cam (x, y, z, 0 per vertex),
// proj (px, py, depth per vertex) and the visible bits (bit i of *visible).
void VertexBlockPlain(const Params& p, const float* x, const float* y, const float* z, int n, bool transformed,
                      float* cam, float* proj, uint64_t* visible);
void VertexBlockAvx(const Params& p, const float* x, const float* y, const float* z, int n, bool transformed,
                    float* cam, float* proj, uint64_t* visible);

extern bool UseAvx;

}  // namespace jeovertex_pvt
