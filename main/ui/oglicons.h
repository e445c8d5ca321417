// Icon strips of the OpenGL views: one texture holding a grid of equally
// sized cells, each an icon addressed by its number (row by row from the
// top). An icon is drawn as one textured quad placed by its hot spot.
#pragma once

#include <cstddef>
#include <cstdint>

struct IconRecord {
  float cellX, cellY;           // cell origin in the strip (halved with a half strip)
  float drawWidth, drawHeight;  // quad size at scale 1
  float texLeft, texTop;
  float texWidth, texHeight;
  float hotX, hotY;  // from the quad's top-left corner, placed at the drawing point
};

struct OGLIcons {
  int32_t width, height;  // the primary strip
  IconRecord* icons;
  int32_t count, capacity;
  uint32_t texture;

  // strip: a 32-bit BMP file image (rows from byte 54, bottom-up); halfStrip
  // the same picture at half the size, or null. Without a half strip,
  // linear picks the minification filter. The OpenGL context must be current.
  static void Load(OGLIcons* icons, const unsigned char* strip, size_t stripSize, int cellWidth, int cellHeight,
                   const unsigned char* halfStrip, size_t halfStripSize, int linear);
  // One quad of icon index with its hot spot at (x, y), scaled by sx, sy;
  // the caller has bound the texture and set texturing and blending.
  static void Draw(const OGLIcons* icons, int index, double x, double y, double sx, double sy);
  // Draw with its own texture, texture-matrix and blending set-up; the matrix
  // mode is left at the texture matrix.
  static void DrawSingle(const OGLIcons* icons, int index, double x, double y, double sx, double sy);
  static void Free(OGLIcons* icons);

  // The set-up around a batch of Draw calls: the texture bound, the texture
  // matrix pushed and cleared, 2-D texturing and alpha blending on, the
  // environment REPLACE; EndBatch undoes it and leaves the matrix mode at
  // the texture matrix.
  static void BeginBatch(uint32_t texture);
  static void EndBatch();
};
