// Icon strips of simple shapes in one grey over a clear ground, in 16-pixel
// cells: the play bar's transport and view icons and the panels' icon sheet.
#pragma once

#include <cstdint>

struct ButtBitmap;

constexpr int kIconCell = 16;

// A shape of a cell within x0..x1 and y0..y1 (y down): a triangle pointing
// right ('>'), left ('<'), up ('^') or down ('v'), its point on that side;
// a block ('|') or a disc ('O'); strokes of two pixels: a cross ('x'), a
// plus ('+'), a bar ('-'), a ring ('o') or a square's outline ('s'). Drawn
// in the strip's grey, or in rgb (0xRRGGBB) dimmed as the grey is.
struct IconShape {
  char kind;
  int x0, x1, y0 = 2, y1 = 14;
  uint32_t rgb = 0;
};
struct IconCell {
  IconShape shapes[3];
  int count;
};

// Whether pixel (x, y) of a cell lies in the shape.
bool InIconShape(const IconShape& s, int x, int y);

// Paints the cells side by side into an empty strip (rows bottom first, as
// a BMP's), a later shape over an earlier one; a strip already painted is
// returned as it is, nullptr when its pixels cannot be had.
ButtBitmap* PaintIconStrip(ButtBitmap* strip, const IconCell* cells, int count, uint8_t grey);
