// Texture-mapped bitmap-font text for the OpenGL views. The glyphs come from
// one 8-bit coverage picture of 16 x 32 cells (page 0 a regular face, page 1
// a bold one); each glyph's ink is measured to make the monospaced grid
// proportional, and a kerning table between all glyph pairs is computed from
// the glyph outlines. Text is UTF-8, converted to the font's code page.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/str.h"

struct OGLGlyph {
  float x, y;           // ink origin in level-0 pixels of the sheet
  float width, height;  // drawn size and advance, in drawing units
  float u, v;           // texture coordinates of the top-left corner
  float du, dv;         // texture-coordinate width and height
  int32_t left, right;  // first and last ink column of the cell; right -1 when empty
};

struct OGLTextPoint {
  double x, y;
};

struct OGLFont {
  static constexpr int kGlyphs = 512;

  int32_t width, height;  // the level-0 picture
  int32_t cellW, cellH;   // in level-0 pixels
  OGLGlyph glyphs[kGlyphs];
  uint32_t texture;
  double lineHeight;  // distance between base lines
  double ascent;      // top of a cell to the base line
  // 0: the texture replaces the colour; 1: the current colour's alpha scales
  // the text's. Callers set and restore it around a text run.
  int32_t modulate;
  // kerning[prev * 512 + next]: the pen moves left by half the value before
  // drawing next after prev.
  uint8_t kerning[kGlyphs * kGlyphs];

  // Makes the three names from the base path (its extension dropped):
  // base + "_2x.bmp", "_1x.bmp" and "_map.txt". When all can be read and
  // both pictures are 8-bit sheets of the same layout (the single one half
  // the double one's size), the map joins the global code-page map and the
  // pictures become the current sheets; otherwise nothing changes. False
  // when nothing was loaded.
  static bool LoadFontFiles(const char* path);
  // Builds the texture, glyph records, metrics and kerning of font (made
  // zero-filled) from a BMP file image in memory and, optionally, the
  // single-resolution one (halfSheet null for none). A picture that is not
  // an 8-bit sheet, or smaller than its header says, leaves the font
  // without a texture. The OpenGL context must be current.
  static void Load(OGLFont* font, const unsigned char* sheet, size_t sheetSize, const unsigned char* halfSheet,
                   size_t halfSheetSize);
  // Load from the current sheets (the built-in ones or a language's).
  static void LoadCurrent(OGLFont* font);
  // Deletes the texture (the context must be current).
  static void Release(OGLFont* font);

  // OpenGL state for a run of text: the texture bound, the texture matrix
  // pushed and cleared (and left the current matrix), client attributes
  // pushed, vertex and texture-coordinate arrays, 2-D texturing and alpha
  // blending on, the environment MODULATE or REPLACE. The caller sets the
  // colour and afterwards undoes these steps.
  static void BeginText(const OGLFont* font);
  // Undoes BeginText: blending, texturing and the two arrays off, the
  // texture matrix and client attributes popped, no texture bound.
  static void EndText();
  // Draws text with its first base line at y, y growing downwards; returns
  // the pen after the text.
  static OGLTextPoint DrawText(const OGLFont* font, const char* text, double x, double y);
  // The same with y growing upwards.
  static OGLTextPoint DrawTextYUp(const OGLFont* font, const char* text, double x, double y);
  // The extent (left, top, right, bottom) relative to the pen at (0, 0) on
  // the first base line, y growing downwards.
  static void MeasureText(const OGLFont* font, const char* text, double rect[4]);

  // The code-page bytes a text is drawn with: ASCII text as it is, any other
  // through the global code-page map (the built-in one while it is empty),
  // characters without an entry as 0x95.
  static void TextBytes(const char* text, Str* out);
};

// The current sheets (BMP file images) the views build their fonts from.
void CurrentFontSheets(const unsigned char** sheet2x, size_t* size2x, const unsigned char** sheet1x, size_t* size1x);
