// The time burn-in drawn by the OpenGL views (camera and perspective): the
// on-screen strip and the glyph run.
#pragma once

struct OGLIcons;

// A new icon strip of the double-resolution glyphs with the normal ones as
// its half level, drawn at half size; the OpenGL context must be current.
OGLIcons* NewBurnInScreenStrip();
void FreeBurnInStrip(OGLIcons* strip);
// Draws label's glyphs (d x c each) centred along the bottom right of a
// W x H drawing in the current projection, with the texture set-up of an
// icon batch.
void DrawBurnInGlyphs(const OGLIcons* strip, const char* label, int W, int H, int d, int c);
