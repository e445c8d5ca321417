/*
 * Builds an alpha-texture font from 8-bit picture sheets and draws or measures text with it.
 * LoadFontFiles can replace the built-in sheets, CurrentFontSheets picks the pair in use, and Load
 * turns a pair into a texture, glyph boxes and a kerning table. Drawing and measuring share
 * WalkText, so their positions agree. Draw calls belong between BeginText and EndText, which set
 * and undo the GL state. The sheets and the last kerning table are shared by the whole process,
 * while the texture belongs to its font until Release.
 */
#include "ui/oglfont.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/base/fileutil.h"
#include "ui/codepagemap.h"

extern const unsigned char kBuiltinFontSheet2x[];
extern const unsigned kBuiltinFontSheet2xSize;
extern const unsigned char kBuiltinFontSheet1x[];
extern const unsigned kBuiltinFontSheet1xSize;

namespace {

constexpr size_t kPixelStart = 1078;  // 14 + 40 + 256 * 4
constexpr int kTabGlyphs = 8;
constexpr unsigned char kMissingGlyph = 0x95;

struct Sheets {
  std::vector<unsigned char> loaded2x, loaded1x;  // a language's, when set up
  bool haveLoaded = false;
};

Sheets& Current() {
  static Sheets s;
  return s;
}

// The kerning table of the last build, reused when the next build is from
// the same two pictures.
struct KerningCache {
  const unsigned char* sheet = nullptr;
  const unsigned char* halfSheet = nullptr;
  std::vector<uint8_t> table;
};

KerningCache& Cache() {
  static KerningCache c;
  return c;
}

int32_t Read32(const unsigned char* p) {
  // Little-endian, byte by byte, so `p` needs no alignment. The top byte is shifted unsigned, as
  // 0x80 << 24 does not fit an int.
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Width and height of an 8-bit sheet image of at least `size` bytes; false
// when it is not one or its pixel rows do not fit.
bool SheetSize(const unsigned char* image, size_t size, int32_t* w, int32_t* h) {
  if (!image || size < kPixelStart) return false;
  *w = Read32(image + 18);
  *h = Read32(image + 22);
  int bits = image[28] | (image[29] << 8);
  // A negative height, which in a BMP means rows stored from the top, is refused as well, so
  // TopDownRows can always flip.
  if (bits != 8 || *w < 32 || *h < 64 || *w % 4 || *w > 65536 || *h > 65536) return false;
  return size - kPixelStart >= static_cast<size_t>(*w) * static_cast<size_t>(*h);
}

// Rows of the image from the top, w bytes each.
std::vector<unsigned char> TopDownRows(const unsigned char* image, int w, int h) {
  std::vector<unsigned char> rows(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    std::memcpy(&rows[static_cast<size_t>(y) * w], image + kPixelStart + static_cast<size_t>(h - 1 - y) * w, w);
  return rows;
}

struct Cell {
  const unsigned char* pixels;
  int stride, x0, y0, w, h;
  int At(int c, int r) const { return pixels[static_cast<size_t>(y0 + r) * stride + x0 + c]; }
};

Cell CellOf(const std::vector<unsigned char>& pixels, const OGLFont* f, int g) {
  // Glyphs run down the columns, 32 to a column: glyph 65 is column 2, row 1, and the second page,
  // from 256, starts at column 8.
  return {pixels.data(), f->width, f->cellW * (g / 32), f->cellH * (g % 32), f->cellW, f->cellH};
}

// Any nonzero pixel is ink. An empty cell ends with left = cell width and right = -1, so a width
// worked out from them is negative until clamped.
void InkColumns(const Cell& c, int32_t* left, int32_t* right) {
  *left = c.w;
  *right = -1;
  for (int r = 0; r < c.h; ++r) {
    for (int k = 0; k < c.w; ++k) {
      if (c.At(k, r) == 0) continue;
      *left = std::min(*left, k);
      *right = std::max(*right, k);
    }
  }
}

// The row profiles: where each row's outline crosses half coverage, from
// the left and from the right.
void RowEdges(const Cell& c, double* leftEdge, double* rightEdge) {
  for (int r = 0; r < c.h; ++r) {
    // A row that never reaches 128 keeps the cell width here and -1 on the right; the gap it gives
    // is wider than the 35 % limit, so it never decides the kerning.
    leftEdge[r] = c.w;
    for (int k = 0; k < c.w; ++k) {
      int v = c.At(k, r);
      if (v < 128) continue;
      int p = k ? c.At(k - 1, r) : 0;
      // Interpolates towards the outer neighbour, taken as 0 beyond the cell: v = 192 beside p =
      // 64 puts the edge half a pixel outside k. That neighbour is below 128, so p - v is never 0.
      leftEdge[r] = k - (128.0 - v) / (p - v);
      break;
    }
    rightEdge[r] = -1;
    for (int n = c.w - 1; n >= 0; --n) {
      int v = c.At(n, r);
      if (v < 128) continue;
      int p = n + 1 < c.w ? c.At(n + 1, r) : 0;
      rightEdge[r] = n + (128.0 - v) / (p - v);
      break;
    }
  }
}

// Half the value is the pen shift: the narrowest white gap between the two
// glyphs, at most 35 % of their span. A pair whose span is negative (the
// previous cell empty) would make a negative value, which read back as an
// unsigned byte would throw the next glyph far to the left; it is 0.
void ComputeKerning(const std::vector<unsigned char>& pixels, const OGLFont* f, bool half, uint8_t* table) {
  const int n = OGLFont::kGlyphs, h = f->cellH;
  std::vector<double> leftEdge(static_cast<size_t>(n) * h), rightEdge(static_cast<size_t>(n) * h);
  for (int g = 0; g < n; ++g) RowEdges(CellOf(pixels, f, g), &leftEdge[g * h], &rightEdge[g * h]);
  const double s = half ? 0.5 : 1.0;
  std::memset(table, 0, static_cast<size_t>(n) * n);
  // Rows and columns below 33 stay 0. WalkText begins with prev = 0, so the first glyph of a text
  // is not shifted.
  for (int prev = 33; prev < n; ++prev) {
    const OGLGlyph& a = f->glyphs[prev];
    for (int next = 33; next < n; ++next) {
      const OGLGlyph& b = f->glyphs[next];
      double gap = 10000;
      for (int r = 0; r < h; ++r) {
        // The outline can lie up to a pixel beyond the outermost ink column, which would make a
        // term negative without the max.
        double g = std::max(0.0, a.right - rightEdge[prev * h + r]) + std::max(0.0, leftEdge[next * h + r] - b.left);
        gap = std::min(gap, g);
      }
      double limit = (a.right - b.left + 1) * 0.35;
      // A gap of 3 under a limit of 3.85 keeps 3, stored as 6, or as 3 for a half font, whose
      // units are two sheet pixels. WalkText then shifts by 3 or 1.5.
      double value = std::nearbyint(s * 2 * std::nearbyint(std::min(gap, limit)));
      table[prev * n + next] = static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
    }
  }
}

void MakeTexture(OGLFont* f, const std::vector<unsigned char>& level0, const std::vector<unsigned char>* level1) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // Rows of the half picture need not be a multiple of 4 bytes (18 for w = 36); GL's default
  // alignment of 4 would skew them.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, f->width, f->height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, level0.data());
  if (level1) {
    glTexImage2D(GL_TEXTURE_2D, 1, GL_ALPHA, f->width / 2, f->height / 2, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 level1->data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    // Without this limit GL expects levels down to 1 x 1 and treats the texture as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1);
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glBindTexture(GL_TEXTURE_2D, 0);
  f->texture = name;
}

void MeasureGlyphs(OGLFont* f, const std::vector<unsigned char>& pixels, bool half) {
  for (int g = 0; g < OGLFont::kGlyphs; ++g) {
    OGLGlyph& gl = f->glyphs[g];
    Cell c = CellOf(pixels, f, g);
    InkColumns(c, &gl.left, &gl.right);
    gl.x = static_cast<float>(c.x0 + gl.left);
    gl.y = static_cast<float>(c.y0);
    gl.height = static_cast<float>(f->cellH);
    // Ink spans right - left + 1 pixels, so this adds 1 pixel of space, or 2 with a half picture:
    // ink from 4 to 15 gives 14, halved to 7 below. The two spaces have no ink and get 5/16 of a
    // cell.
    int w = (g == 32 || g == 288) ? (f->cellW * 5) / 16 : gl.right - gl.left + (half ? 3 : 2);
    gl.width = static_cast<float>(std::max(w, 0));
    gl.u = gl.x / f->width;
    gl.v = gl.y / f->height;
    gl.du = gl.width / f->width;
    gl.dv = static_cast<float>(f->cellH) / f->height;
    // Only the drawing sizes are halved. The texture coordinates above, and left and right for
    // ComputeKerning, stay based on full-size pixels.
    if (half) {
      gl.x /= 2;
      gl.y /= 2;
      gl.width /= 2;
      gl.height /= 2;
    }
  }
}

bool ReadFile(const Str& path, std::vector<unsigned char>* out) {
  FILE* f = OpenRegularFile(path.Text());
  if (!f) return false;
  out->clear();
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool Readable(const Str& path) {
  FILE* f = OpenRegularFile(path.Text());
  if (!f) return false;
  std::fclose(f);
  return true;
}

// The text loop shared by drawing and measuring. `emit` receives each drawn
// glyph's left edge, line base and glyph number.
template <typename Emit>
OGLTextPoint WalkText(const OGLFont* f, const char* text, double x0, double y0, double lineStep, Emit emit) {
  Str bytes;
  OGLFont::TextBytes(text, &bytes);
  const double tab = kTabGlyphs * f->glyphs[32].width;
  double x = x0, y = y0;
  int page = 0, prev = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.Text()); *p; ++p) {
    switch (*p) {
      case 9:
        // Stops count from the line's start: with a space 5 wide they are 40 apart, and a pen at
        // 50 goes to 80.
        if (tab > 0) x = x0 + std::ceil((x - x0) / tab) * tab;
        break;
      case 10:
        x = x0;
        y += lineStep;
        break;
      case 13: x = x0; break;
      // Bytes 14 and 15 choose the glyph page, which holds across line breaks until the next
      // switch.
      case 14: page = 0; break;
      case 15: page = 256; break;
      case 32: x += f->glyphs[page + 32].width; break;
      default: {
        int g = page + *p;
        // The table holds twice the shift. The advance starts from the shifted edge, so the rest
        // of the line moves along.
        double left = x - 0.5 * f->kerning[prev * OGLFont::kGlyphs + g];
        emit(left, y, g);
        x = left + f->glyphs[g].width;
        prev = g;
      }
    }
  }
  return {x, y};
}

OGLTextPoint DrawRun(const OGLFont* f, const char* text, double x, double y, bool yUp) {
  std::vector<float> vertices, coords;
  OGLTextPoint end = WalkText(f, text, x, y, yUp ? -f->lineHeight : f->lineHeight, [&](double left, double base, int g) {
    const OGLGlyph& gl = f->glyphs[g];
    float l = static_cast<float>(left), r = static_cast<float>(left + gl.width);
    float t = static_cast<float>(yUp ? base + f->ascent : base - f->ascent);
    float b = yUp ? t - gl.height : t + gl.height;
    vertices.insert(vertices.end(), {l, t, r, t, r, b, l, b});
    // gl.v is the glyph's top in both y directions, because the texture begins with the sheet's
    // top row.
    coords.insert(coords.end(), {gl.u, gl.v, gl.u + gl.du, gl.v, gl.u + gl.du, gl.v + gl.dv, gl.u, gl.v + gl.dv});
  });
  if (!vertices.empty()) {
    glVertexPointer(2, GL_FLOAT, 0, vertices.data());
    glTexCoordPointer(2, GL_FLOAT, 0, coords.data());
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(vertices.size() / 2));
  }
  return end;
}

}  // namespace

// Lends pointers without copying; those to a loaded pair end when LoadFontFiles next succeeds.
void CurrentFontSheets(const unsigned char** sheet2x, size_t* size2x, const unsigned char** sheet1x, size_t* size1x) {
  const Sheets& s = Current();
  if (s.haveLoaded) {
    *sheet2x = s.loaded2x.data();
    *size2x = s.loaded2x.size();
    *sheet1x = s.loaded1x.data();
    *size1x = s.loaded1x.size();
  } else {
    *sheet2x = kBuiltinFontSheet2x;
    *size2x = kBuiltinFontSheet2xSize;
    *sheet1x = kBuiltinFontSheet1x;
    *size1x = kBuiltinFontSheet1xSize;
  }
}

bool OGLFont::LoadFontFiles(const char* path) {
  Str base;
  const char* slash = std::strrchr(path, '/');
  const char* dot = std::strrchr(path, '.');
  base.Append(path);
  // A dot in a folder name is no extension: a.b/font stays whole, while a.b/font.bmp becomes
  // a.b/font.
  if (dot && (!slash || dot > slash)) base.CutAtLast('.');
  Str names[3];
  const char* suffixes[3] = {"_2x.bmp", "_1x.bmp", "_map.txt"};
  for (int i = 0; i < 3; ++i) {
    names[i].AppendStr(base);
    names[i].Append(suffixes[i]);
    if (!Readable(names[i])) return false;
  }
  // Both pictures are checked before anything is taken, so a broken set
  // leaves the current sheets and map as they were.
  std::vector<unsigned char> big, small;
  int32_t w, h, w1, h1;
  if (!ReadFile(names[0], &big) || !ReadFile(names[1], &small)) return false;
  if (!SheetSize(big.data(), big.size(), &w, &h) || !SheetSize(small.data(), small.size(), &w1, &h1)) return false;
  if (w1 != w / 2 || h1 != h / 2) return false;
  if (!LoadUnicodeMap(names[2].Text())) return false;
  Sheets& s = Current();
  s.loaded2x.swap(big);
  s.loaded1x.swap(small);
  s.haveLoaded = true;
  // The new pictures may sit where old ones were.
  Cache().sheet = Cache().halfSheet = nullptr;
  return true;
}

void OGLFont::Load(OGLFont* f, const unsigned char* sheet, size_t sheetSize, const unsigned char* halfSheet,
                   size_t halfSheetSize) {
  int32_t w, h;
  if (!SheetSize(sheet, sheetSize, &w, &h)) return;
  const bool half = halfSheet != nullptr;
  // The half picture's header is not read; the caller must pass one of exactly half the width and
  // height.
  if (half && (halfSheetSize < kPixelStart || halfSheetSize - kPixelStart < static_cast<size_t>(w / 2) * (h / 2)))
    return;
  f->width = w;
  f->height = h;
  std::vector<unsigned char> level0 = TopDownRows(sheet, w, h), level1;
  if (half) level1 = TopDownRows(halfSheet, w / 2, h / 2);
  MakeTexture(f, level0, half ? &level1 : nullptr);
  // A 512 x 1024 sheet gives 32 x 32 cells; with a half picture the line height is 16 and the
  // ascent 32 * 10 / 16 = 20, halved to 10.
  f->cellW = w / 16;
  f->cellH = h / 32;
  f->lineHeight = f->cellH;
  f->ascent = (f->cellH * 10) / 16;
  if (half) {
    f->lineHeight /= 2;
    f->ascent /= 2;
  }
  // Needs the cell size set above, and must run before ComputeKerning, which reads the ink columns
  // it finds.
  MeasureGlyphs(f, level0, half);
  KerningCache& cache = Cache();
  const size_t tableSize = sizeof f->kerning;
  if (cache.sheet == sheet && cache.halfSheet == halfSheet && cache.table.size() == tableSize) {
    std::memcpy(f->kerning, cache.table.data(), tableSize);
  } else {
    ComputeKerning(level0, f, half, f->kerning);
    cache.table.assign(f->kerning, f->kerning + tableSize);
    cache.sheet = sheet;
    cache.halfSheet = halfSheet;
  }
}

void OGLFont::LoadCurrent(OGLFont* font) {
  const unsigned char *a, *b;
  size_t na, nb;
  CurrentFontSheets(&a, &na, &b, &nb);
  Load(font, a, na, b, nb);
}

void OGLFont::Release(OGLFont* font) {
  if (font->texture) glDeleteTextures(1, &font->texture);
  font->texture = 0;
}

void OGLFont::BeginText(const OGLFont* font) {
  glBindTexture(GL_TEXTURE_2D, font->texture);
  // The texture matrix stays current until EndText, so a matrix call in between changes that one
  // and not the model view.
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // With an alpha-only texture both modes take the colour from the current GL colour; GL_MODULATE
  // also multiplies in its alpha.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, font->modulate ? GL_MODULATE : GL_REPLACE);
}

void OGLFont::EndText() {
  // Blending and texturing end up off and the model view matrix current, whatever was set before
  // BeginText.
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopClientAttrib();
  glBindTexture(GL_TEXTURE_2D, 0);
}

OGLTextPoint OGLFont::DrawText(const OGLFont* font, const char* text, double x, double y) {
  return DrawRun(font, text, x, y, false);
}

OGLTextPoint OGLFont::DrawTextYUp(const OGLFont* font, const char* text, double x, double y) {
  return DrawRun(font, text, x, y, true);
}

void OGLFont::MeasureText(const OGLFont* font, const char* text, double rect[4]) {
  double right = 0, lastBase = 0;
  bool drew = false;
  WalkText(font, text, 0, 0, font->lineHeight, [&](double left, double base, int g) {
    // Only drawn glyphs move the limits, so trailing spaces and line breaks do not enlarge the
    // box.
    right = std::max(right, left + font->glyphs[g].width);
    lastBase = base;
    drew = true;
  });
  rect[0] = 0;
  rect[1] = -font->ascent;
  rect[2] = drew ? right : 0;
  // With ascent 10 and line height 16, two lines reach from -10 to 16 - 10 + 16 = 22; with nothing
  // drawn the box has no height.
  rect[3] = drew ? lastBase - font->ascent + font->lineHeight : -font->ascent;
}

void OGLFont::TextBytes(const char* text, Str* out) {
  out->Empty();
  // Null text becomes an empty string, so drawing it returns the start point.
  if (!text) return;
  bool ascii = true;
  for (const char* p = text; *p; ++p) ascii = ascii && static_cast<unsigned char>(*p) < 0x80;
  if (ascii) {
    out->Append(text);
    return;
  }
  int count;
  const Utf8TranslitEntry* map = UnicodeMap(&count);
  if (count == 0) map = Builtin1252Map(&count);
  char* converted = Utf8To1252(text, kMissingGlyph, map, count);
  out->Append(converted);
  std::free(converted);
}
