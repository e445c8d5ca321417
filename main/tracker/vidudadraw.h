// Drawing the tile view's rims and curves with OpenGL, in client pixels
// with y down (the view's projection), colours from the preferences.
#pragma once

#include <functional>

#include "core/base/win32.h"

// Preference colour numbers of the tiles.
enum : int {
  kTileColourBackground = 218,
  kTileColourBand = 219,
  kTileColourKeyRim = 220,
  kTileColourJumpRim = 221,
  kTileColourFrameRim = 222,
  kTileColourOverlay = 224,
  kTileColourFom = 225,
  kTileColourErr = 226,
  kTileColourText = 227,
  kTileColourScrollBack = 228,
  kTileColourKnob = 229,
  kTileColourKnobHilite = 230,
};

void SetTileColour(int colour);

// The rim of a tile whose frame has these flags: the current key 222,
// other keys 220, a jump 221; -1 for none (untracked frames have none).
int TileRimColour(int flags, bool current);
// Line loop 2 pixels outside the tile with a point at each corner, at
// 4 x scale.
void DrawTileRim(int x, int y, int tileW, int tileH, int colour, float scale);

// One tile's curve over frames first..last: `value` answers false where a
// frame gives no point. Values are scaled by `largest` (above 0). Runs of
// 1 to 12 points are also drawn as points of 3 x scale. The number of points.
int DrawTileCurve(int x, int y, int tileW, int tileH, int first, int last, double largest,
                  const std::function<bool(int frame, double* value)>& value, float scale);
// Whether a segment of that many points gets point marks.
inline bool CurveGetsPointMarks(int points) { return points >= 1 && points <= 12; }

// The frames a strobing key k alternates with: a before it and b after it,
// each the neighbouring key, else the last tracked frame of the run, else
// the shot's end; k itself at the start or the stop.
void StrobeRange(const std::function<int(int frame)>& flags, int k, int start, int stop, int* a, int* b);
// One paint's step of the strobe phase p (1-4): the next phase and the
// frame shown. Over four paints a tile shows k, k, b, a.
void StrobeStep(int p, int k, int a, int b, int* phase, int* shown);

// The image region a tile shows and where it lands in the tile: region
// columns x0..x1 and rows y0..y1 of the hi-res image (factor f) around
// (u, v) with half-size (su, sv); quad corners in tile pixels. False when
// the region is empty.
struct TileImageQuad {
  int x0, y0, x1, y1;
  int left, top, right, bottom;
};
bool TileImageRegion(double u, double v, double su, double sv, int iw, int ih, int f, int tileW, int tileH,
                     TileImageQuad* out);

// A filled rectangle in a preference colour, and a textured quad with the
// texture's (0, 0) to (s, t) corner.
void FillTileRect(double l, double t, double r, double b, int colour);
void DrawTexturedQuad(unsigned texture, double l, double t, double r, double b, double s, double tt);

// Overlay marks in the current colour: the cross-hair over a tile, the
// offset mark's arms at (X, Y) with its bars when keyed there, the refine
// mark's diagonal arms.
void DrawTileCrosshair(int x, int y, int tileW, int tileH);
void DrawOffsetArms(int X, int Y, bool keyed);
void DrawRefineArms(int X, int Y);

// The vertical scroll bar of content C over a client H high: background,
// knob (highlighted under the mouse) with round caps when asked. The knob
// rectangle drawn; nothing and an empty one when the content fits.
// Caps too big for the context's points are drawn from `caps` (icon 0 the
// knob's, 1 the highlighted one's) when given, else as filled discs.
RECT DrawTileScrollBar(int W, int H, int C, int yOffset, bool hover, bool roundCaps, float scale, float maxPoint,
                       const struct OGLIcons* caps = nullptr);
