// Build tool: renders the four built-in glyph strips of the time burn-in
// with FreeType and writes them as a C++ source holding 32-bit BMP file
// images (B, G, R, alpha; rows bottom-up after the 54-byte header).
//
//   qm_burnstrip FONT.ttf OUT.cpp
//
// A strip is one row of 18 cells, the characters of "{0123456789 .:;+-}"
// in that order: white ink with a black rim over a half-transparent dark
// backing, so the label reads over any picture. The braces are the label's
// end pieces. Cells are 21 x 32 and 42 x 64, each also drawn twice as tall
// for outputs with anamorphic pixels.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ui/sheetout.h"

namespace {

constexpr char kGlyphSet[] = "{0123456789 .:;+-}";
constexpr int kCells = 18;

struct Strip {
  int cellW, cellH;
  std::vector<unsigned char> ink;  // coverage, top row first
  int Width() const { return cellW * kCells; }
};

bool Render(FT_Face face, Strip& s) {
  const int w = s.Width(), h = s.cellH;
  s.ink.assign(static_cast<size_t>(w) * h, 0);
  // Width and height sizes apart: the tall cells stretch the digits.
  const int em = (s.cellW * 3) / 2;
  if (FT_Set_Pixel_Sizes(face, em, em * h / (s.cellW * 32 / 21)) != 0) return false;
  const int ascent = (h * 3) / 4;
  for (int i = 0; i < kCells; ++i) {
    const char c = kGlyphSet[i];
    if (c == ' ') continue;
    FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    // Centred in the cell horizontally, on a common base line.
    const int ox = i * s.cellW + (s.cellW - static_cast<int>(bm.width)) / 2, oy = ascent - slot->bitmap_top;
    for (unsigned r = 0; r < bm.rows; ++r)
      for (unsigned k = 0; k < bm.width; ++k) {
        const int x = ox + static_cast<int>(k), y = oy + static_cast<int>(r);
        if (x < i * s.cellW || x >= (i + 1) * s.cellW || y < 0 || y >= h) continue;
        s.ink[static_cast<size_t>(y) * w + x] = bm.buffer[r * bm.pitch + k];
      }
  }
  return true;
}

// B, G, R, A rows top first: grey = ink, alpha = the ink grown by the rim
// over the backing.
std::vector<unsigned char> Pixels(const Strip& s) {
  const int w = s.Width(), h = s.cellH, rim = std::max(1, s.cellW / 14);
  std::vector<unsigned char> out(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int grown = 0;
      const int cell = x / s.cellW;
      for (int dy = -rim; dy <= rim; ++dy)
        for (int dx = -rim; dx <= rim; ++dx) {
          const int xx = x + dx, yy = y + dy;
          if (xx < cell * s.cellW || xx >= (cell + 1) * s.cellW || yy < 0 || yy >= h) continue;
          grown = std::max<int>(grown, s.ink[static_cast<size_t>(yy) * w + xx]);
        }
      const int ink = s.ink[static_cast<size_t>(y) * w + x];
      const int alpha = std::max(128, grown);
      unsigned char* p = &out[(static_cast<size_t>(y) * w + x) * 4];
      const unsigned char grey = static_cast<unsigned char>(alpha ? ink * 255 / alpha : 0);
      p[0] = p[1] = p[2] = grey;
      p[3] = static_cast<unsigned char>(alpha);
    }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FONT.ttf OUT.cpp\n", argv[0]);
    return 2;
  }
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) != 0) return 1;
  if (FT_New_Face(lib, argv[1], 0, &face) != 0) {
    std::fprintf(stderr, "burnstrip: cannot read the font %s\n", argv[1]);
    FT_Done_FreeType(lib);
    return 1;
  }
  struct Out {
    const char* name;
    Strip strip;
  } outs[] = {{"kBurnStripBmpSmall", {21, 32, {}}},
              {"kBurnStripBmpWide", {42, 64, {}}},
              {"kBurnStripBmpTall", {21, 64, {}}},
              {"kBurnStripBmpWideTall", {42, 128, {}}}};
  bool ok = true;
  for (Out& o : outs) ok = ok && Render(face, o.strip);
  FT_Done_FreeType(lib);
  if (!ok) {
    std::fprintf(stderr, "burnstrip: the font lacks a glyph of the burn-in\n");
    return 1;
  }
  FILE* f = std::fopen(argv[2], "we");
  if (!f) {
    std::fprintf(stderr, "burnstrip: cannot write %s\n", argv[2]);
    return 1;
  }
  std::fprintf(f, "// Made by qm_burnstrip at build time; do not edit.\n");
  for (Out& o : outs) ok = ok && WriteByteArray(f, o.name, BmpFileImage(o.strip.Width(), o.strip.cellH, 32, {}, Pixels(o.strip)));
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::fprintf(stderr, "burnstrip: writing the strips failed\n");
  return ok ? 0 : 1;
}
