/*
 * Rasterises a mesh's texture-coordinate edges into a pixel buffer in memory, then writes a
 * 54-byte BMP header and the buffer to disk. Input checks come first and the file is opened last,
 * so a refused call leaves an existing file at the path untouched.
 */
#include "geoh/geohunwrap_standin.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "scene/datatypes.h"
#include "scene/fields.h"
#include "scene/qili.h"

namespace {

void Put16(uint8_t* p, uint32_t v) { p[0] = v & 255, p[1] = (v >> 8) & 255; }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 255;
}

}  // namespace

int WriteGeoHUnwrapImage(QilI* s, int mesh, const char* path, int width, int height) {
  if (!path || width < 1 || height < 1 || width > kUnwrapMaxSide || height > kUnwrapMaxSide) return 0;
  if (mesh < 0 || mesh >= s->GetSafeCount(A_MESH)) return 0;
  const int nv = s->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  const int nt = s->GetSafeCount(A_MESH, mesh, MeshF::TexCoords);
  if (nt == 0) return 0;
  // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and gets 16. The 64-bit
  // type matters because the largest image takes 3221225472 bytes, more than an int holds.
  const int64_t stride = (3 * int64_t{width} + 3) / 4 * 4;
  std::vector<uint8_t> pixels(static_cast<size_t>(stride * height), 0);
  auto pixel = [&](int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &pixels[static_cast<size_t>(y * stride + 3 * x)];
    p[0] = p[1] = p[2] = 255;
  };
  // Clamping to -1..2 keeps the cast in range and the line walk short, while edges may still run
  // outside the image, where pixel drops them. With width 256, u 0.5 gives column 128. A vertex
  // without a texture coordinate uses (0, 0).
  auto at = [&](int v, int64_t* x, int64_t* y) {
    Point t{0, 0};
    if (v < nt) s->Get(DT_POINT, &t, sizeof t, A_MESH, mesh, MeshF::TexCoords, v);
    *x = static_cast<int64_t>(std::floor(std::fmin(std::fmax(t.x, -1.0), 2.0) * width));
    *y = static_cast<int64_t>(std::floor(std::fmin(std::fmax(1 - t.y, -1.0), 2.0) * height));
  };
  const int nf = s->GetSafeCount(A_MESH, mesh, MeshF::Faces);
  for (int i = 0; i < nf; ++i) {
    Face f{};
    s->Get(DT_FACE, &f, sizeof f, A_MESH, mesh, MeshF::Faces, i);
    bool ok = true;
    for (int v : f.v) ok = ok && v >= 0 && v < nv;
    if (!ok) continue;
    for (int k = 0; k < 3; ++k) {
      // Flag bit k shows the edge from corner k to the next one.
      if (!(f.flags & (1 << k))) continue;
      int64_t x0, y0, x1, y1;
      at(f.v[k], &x0, &y0);
      at(f.v[(k + 1) % 3], &x1, &y1);
      // Bresenham between the two pixels.
      const int64_t dx = std::llabs(x1 - x0), dy = -std::llabs(y1 - y0);
      const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
      int64_t err = dx + dy;
      for (;;) {
        pixel(x0, y0);
        if (x0 == x1 && y0 == y1) break;
        const int64_t e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
      }
    }
  }
  uint8_t head[54] = {'B', 'M'};
  Put32(head + 2, static_cast<uint32_t>(54 + pixels.size()));
  Put32(head + 10, 54);
  Put32(head + 14, 40);
  Put32(head + 18, static_cast<uint32_t>(width));
  Put32(head + 22, static_cast<uint32_t>(height));
  Put16(head + 26, 1);
  Put16(head + 28, 24);
  Put32(head + 34, static_cast<uint32_t>(pixels.size()));
  FILE* out = std::fopen(path, "wb");
  if (!out) return 0;
  bool ok = std::fwrite(head, 1, 54, out) == 54 && std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
  // fclose stands first so that the file is closed even after a failed write, and its own failure
  // counts too.
  ok = std::fclose(out) == 0 && ok;
  if (!ok) std::remove(path);
  return ok ? 1 : 0;
}
