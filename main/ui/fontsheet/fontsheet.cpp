// Build tool: renders the built-in glyph sheets of the OpenGL views' bitmap
// font from two faces (regular and bold) with FreeType, and writes them as a
// C++ source holding both 8-bit BMP file images.
//
//   qm_fontsheet REGULAR.ttf BOLD.ttf OUT.cpp [OUT_2x.bmp OUT_1x.bmp]
//
// A sheet is 16 columns by 32 rows of cells; glyph g (0-511) sits in column
// g / 32 and row g % 32, page 0 (the left 8 columns) the regular face and
// page 1 the bold one, both in code page 1252. The control characters 0-31
// are empty; the bytes the code page leaves undefined show a crossed box. The
// double-resolution sheet is 512 x 1024 (32-pixel cells), the single one
// 256 x 512, each rendered at its own size.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <vector>

#include "core/base/cp1252table.h"
#include "ui/sheetout.h"

namespace {

struct Sheet {
  int width, height;
  std::vector<unsigned char> pixels;  // top row first
  unsigned char& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

void CrossedBox(Sheet& s, int cx, int cy, int cell) {
  int lo = cell / 8, hi = cell - cell / 4;  // box from lo to hi inclusive
  int top = cell / 8, bottom = (cell * 10) / 16;
  for (int x = lo; x <= hi; ++x) {
    s.At(cx + x, cy + top) = 255;
    s.At(cx + x, cy + bottom) = 255;
  }
  for (int y = top; y <= bottom; ++y) {
    s.At(cx + lo, cy + y) = 255;
    s.At(cx + hi, cy + y) = 255;
    int t = (y - top) * (hi - lo) / (bottom - top);
    s.At(cx + lo + t, cy + y) = 255;
    s.At(cx + hi - t, cy + y) = 255;
  }
}

// Draws one glyph with its base line at ascent = cell * 10 / 16 and its pen
// origin one sheet pixel (two at double resolution) into the cell; ink that
// would leave the cell is cut off.
void DrawGlyph(FT_Face face, Sheet& s, int g, int cell) {
  int cx = cell * (g / 32), cy = cell * (g % 32);
  unsigned char byte = static_cast<unsigned char>(g & 255);
  if (byte < 32 || byte == 127 || byte == 32) return;
  if (Cp1252Undefined(byte)) {
    CrossedBox(s, cx, cy, cell);
    return;
  }
  FT_UInt index = FT_Get_Char_Index(face, Cp1252CodePoint(byte));
  if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) {
    CrossedBox(s, cx, cy, cell);
    return;
  }
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  int ascent = (cell * 10) / 16;
  int ox = cell / 16 + slot->bitmap_left, oy = ascent - slot->bitmap_top;
  for (unsigned r = 0; r < bm.rows; ++r) {
    for (unsigned c = 0; c < bm.width; ++c) {
      int x = ox + static_cast<int>(c), y = oy + static_cast<int>(r);
      if (x < 0 || y < 0 || x >= cell || y >= cell) continue;
      s.At(cx + x, cy + y) = bm.buffer[r * bm.pitch + c];
    }
  }
}

bool RenderSheet(FT_Face faces[2], int cell, Sheet& s) {
  s.width = cell * 16;
  s.height = cell * 32;
  s.pixels.assign(static_cast<size_t>(s.width) * s.height, 0);
  // Pixel size chosen so capitals and descenders fit the cell around the base line.
  for (int page = 0; page < 2; ++page) {
    if (FT_Set_Pixel_Sizes(faces[page], 0, (cell * 13) / 16) != 0) return false;
    for (int b = 0; b < 256; ++b) DrawGlyph(faces[page], s, page * 256 + b, cell);
  }
  return true;
}

// 8-bit BMP with a 256-entry grey palette, pixel rows from byte 1078.
std::vector<unsigned char> BmpImage(const Sheet& s) {
  std::vector<unsigned char> palette(1024, 0);
  for (int i = 0; i < 256; ++i) palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<unsigned char>(i);
  return BmpFileImage(s.width, s.height, 8, palette, s.pixels);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) {
    std::fprintf(stderr, "usage: %s REGULAR.ttf BOLD.ttf OUT.cpp [OUT_2x.bmp OUT_1x.bmp]\n", argv[0]);
    return 2;
  }
  FT_Library lib;
  FT_Face faces[2];
  if (FT_Init_FreeType(&lib) != 0) return 1;
  for (int i = 0; i < 2; ++i) {
    if (FT_New_Face(lib, argv[1 + i], 0, &faces[i]) != 0) {
      std::fprintf(stderr, "fontsheet: cannot read the font %s\n", argv[1 + i]);
      FT_Done_FreeType(lib);
      return 1;
    }
  }
  Sheet big, small;
  const bool rendered = RenderSheet(faces, 32, big) && RenderSheet(faces, 16, small);
  FT_Done_FreeType(lib);  // the faces go with it (the sanitizer build checks for leaks)
  if (!rendered) {
    std::fprintf(stderr, "fontsheet: the fonts cannot be set to the cell sizes\n");
    return 1;
  }
  std::vector<unsigned char> bmp2 = BmpImage(big), bmp1 = BmpImage(small);
  return WriteImagePair("fontsheet", argv[3], "kBuiltinFontSheet2x", bmp2, "kBuiltinFontSheet1x", bmp1, argc == 6 ? argv[4] : nullptr,
                        argc == 6 ? argv[5] : nullptr);
}
