/*
 * Draws the parts of a tile with immediate-mode OpenGL and does the integer arithmetic behind
 * them: which frames a strobing tile alternates between and which part of an image fills it.
 * Functions that take a colour number set the GL colour and leave it set; the curve, cross-hair
 * and arm functions draw in whatever colour is current, so it must be set before they are called.
 * Code that changes the line width or point size puts it back to `scale`, the resting value the
 * next drawing relies on.
 */
#include "tracker/vidudadraw.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "prefs/wfprefs.h"
#include "tracker/vidudalayout.h"
#include "ui/oglicons.h"

void SetTileColour(int colour) {
  // Preference colours keep red in the low byte, so 0x0000FF is pure red.
  const int rgb = PrefColor(colour);
  glColor3ub(static_cast<GLubyte>(rgb & 0xFF), static_cast<GLubyte>((rgb >> 8) & 0xFF),
             static_cast<GLubyte>((rgb >> 16) & 0xFF));
}

int TileRimColour(int flags, bool current) {
  if (!(flags & kTileTracked)) return -1;
  // A key wins over a jump, so a frame with both flags gets a key's rim.
  if (flags & kTileKey) return current ? kTileColourFrameRim : kTileColourKeyRim;
  if (flags & kTileJump) return kTileColourJumpRim;
  return -1;
}

void DrawTileRim(int x, int y, int tileW, int tileH, int colour, float scale) {
  const float l = static_cast<float>(x - 2), t = static_cast<float>(y - 2);
  const float r = static_cast<float>(x + tileW + 2), b = static_cast<float>(y + tileH + 2);
  const float corners[4][2] = {{l, t}, {r, t}, {r, b}, {l, b}};
  SetTileColour(colour);
  glLineWidth(4 * scale);
  glPointSize(4 * scale);
  // Wide lines leave a notch where two sides meet, and a point of the same size at each corner
  // fills it.
  for (GLenum mode : {GL_LINE_LOOP, GL_POINTS}) {
    glBegin(mode);
    for (const auto& c : corners) glVertex2f(c[0], c[1]);
    glEnd();
  }
  glLineWidth(scale);
  glPointSize(scale);
}

int DrawTileCurve(int x, int y, int tileW, int tileH, int first, int last, double largest,
                  const std::function<bool(int frame, double* value)>& value, float scale) {
  const int n = last - first;
  std::vector<float> xs, ys;
  std::vector<bool> joined;  // with the point before
  bool previous = false;
  for (int f = first; f <= last; ++f) {
    double c;
    if (!value(f, &c)) {
      previous = false;
      continue;
    }
    // With a single frame n is 0 and the point sits on the left edge, which also avoids the
    // division.
    xs.push_back(static_cast<float>(x + (n > 0 ? static_cast<double>(f - first) / n * tileW : 0)));
    // Zero lies on the tile's bottom edge and `largest` 0.6 of the height above it: in a tile 100
    // high they fall at y + 100 and y + 40.
    ys.push_back(static_cast<float>(y + (1 - 0.6 * c / largest) * tileH));
    joined.push_back(previous);
    previous = true;
  }
  glBegin(GL_LINES);
  for (size_t i = 1; i < xs.size(); ++i) {
    // A frame without a value breaks the line: points at frames 1, 2 and 4 give joined = false,
    // true, false and so one segment, from 1 to 2.
    if (!joined[i]) continue;
    glVertex2f(xs[i - 1], ys[i - 1]);
    glVertex2f(xs[i], ys[i]);
  }
  glEnd();
  const int points = static_cast<int>(xs.size());
  if (CurveGetsPointMarks(points)) {
    glPointSize(3 * scale);
    glBegin(GL_POINTS);
    for (size_t i = 0; i < xs.size(); ++i) glVertex2f(xs[i], ys[i]);
    glEnd();
    glPointSize(scale);
  }
  return points;
}

namespace {

// From k one step in `dir`: the neighbouring key (inclusive), the last
// tracked non-key frame before an untracked one, or the end.
int StrobeEnd(const std::function<int(int frame)>& flags, int k, int end, int dir) {
  // The end is tested before any flags are asked for, so no frame outside the range is queried.
  if (k == end) return k;
  int f = k + dir;
  const int first = flags(f);
  if (!(first & kTileTracked) || IsTileKey(first)) return f;
  // Here f is a tracked non-key frame. From key 10 with 11 to 13 tracked, a key at 14 gives 14,
  // while an untracked 14 gives 13.
  while (f != end) {
    const int next = flags(f + dir);
    if (IsTileKey(next)) return f + dir;
    if (!(next & kTileTracked)) return f;
    f += dir;
  }
  return f;
}

}  // namespace

// k must lie within start..stop, because the walk finds its end by equality alone.
void StrobeRange(const std::function<int(int frame)>& flags, int k, int start, int stop, int* a, int* b) {
  *a = StrobeEnd(flags, k, start, -1);
  *b = StrobeEnd(flags, k, stop, 1);
}

void StrobeStep(int p, int k, int a, int b, int* phase, int* shown) {
  // With no frame after k its turn is skipped, and the cycle shortens to k, k, a.
  if (b == k && p == 3) p = 4;
  switch (p) {
    case 1: *phase = 2; *shown = k; return;
    case 2: *phase = 3; *shown = k; return;
    case 3: *phase = 4; *shown = b; return;
    default:
      // With no frame before k this paint shows k and stands in for phase 1, so the cycle is k, k,
      // b.
      if (a == k) {
        *phase = 2;
        *shown = k;
      } else {
        *phase = 1;
        *shown = a;
      }
      return;
  }
}

namespace {

// In the default rounding mode halves go to the even number: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

void Vertex(double x, double y) { glVertex2d(x, y); }

void Segment(int x0, int y0, int x1, int y1) {
  Vertex(x0, y0);
  Vertex(x1, y1);
}

// A filled disc as a fan, where points that large cannot be drawn.
void Disc(double cx, double cy, double r) {
  glBegin(GL_TRIANGLE_FAN);
  Vertex(cx, cy);
  // Steps of 15 degrees; the 25th point repeats the first to close the fan.
  for (int i = 0; i <= 24; ++i) Vertex(cx + r * std::cos(i * M_PI / 12), cy + r * std::sin(i * M_PI / 12));
  glEnd();
}

}  // namespace

bool TileImageRegion(double u, double v, double su, double sv, int iw, int ih, int f, int tileW, int tileH,
                     TileImageQuad* out) {
  if (iw <= 0 || ih <= 0 || su <= 0 || sv <= 0) return false;
  f = std::max(1, f);
  // Refining puts f steps between neighbouring pixels, so 5 columns at factor 4 become 17,
  // numbered 0 to 16.
  const double Wx = (iw - 1.0) * f + 1, Wy = (ih - 1.0) * f + 1;
  // Maps -1..1 onto the outer edges of the image: with Wx = 17, -1 gives -0.5 before rounding and
  // 0 gives column 8.
  const auto px = [&](double t) { return RoundEven(0.5 * (t + 1) * Wx - 0.5); };
  const auto py = [&](double t) { return RoundEven(0.5 * (t + 1) * Wy - 0.5); };
  out->x0 = std::max(px(u - su), 0);
  out->x1 = std::min(px(u + su), (iw - 1) * f);
  out->y0 = std::max(py(v - sv), 0);
  out->y1 = std::min(py(v + sv), (ih - 1) * f);
  // A region wholly outside the image comes out of the clamping with its ends crossed. The region
  // fields of `out` are already written by then, so they mean nothing after false.
  if (out->x1 < out->x0 || out->y1 < out->y0) return false;
  const int hw = tileW / 2, hh = tileH / 2;
  // The inverse mapping, from a pixel's centre to the tile. With Wx = 17, u = 0, su = 0.5 and a
  // tile 100 wide, the region is columns 4..12 and the quad runs from 3 to 97.
  const auto cx = [&](int c) { return RoundEven(((0.5 + c) * 2 / Wx - 1 - u) * hw / su + hw); };
  const auto cy = [&](int r) { return RoundEven(((0.5 + r) * 2 / Wy - 1 - v) * hh / sv + hh); };
  out->left = cx(out->x0);
  out->right = cx(out->x1);
  out->top = cy(out->y0);
  out->bottom = cy(out->y1);
  return true;
}

void FillTileRect(double l, double t, double r, double b, int colour) {
  SetTileColour(colour);
  glBegin(GL_QUADS);
  Vertex(l, t);
  Vertex(r, t);
  Vertex(r, b);
  Vertex(l, b);
  glEnd();
}

void DrawTexturedQuad(unsigned texture, double l, double t, double r, double b, double s, double tt) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glEnable(GL_TEXTURE_2D);
  // Replace mode keeps the current colour from tinting the picture.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glBegin(GL_QUADS);
  glTexCoord2d(0, 0);
  Vertex(l, t);
  glTexCoord2d(s, 0);
  Vertex(r, t);
  glTexCoord2d(s, tt);
  Vertex(r, b);
  glTexCoord2d(0, tt);
  Vertex(l, b);
  glEnd();
  // Left enabled, texturing would also apply to the plain fills and lines drawn next.
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void DrawTileCrosshair(int x, int y, int tileW, int tileH) {
  const int cx = x + tileW / 2, cy = y + tileH / 2;
  glBegin(GL_LINES);
  Segment(x, cy, cx - 6, cy);
  Segment(cx + 6, cy, x + tileW, cy);
  Segment(cx, y, cx, cy - 6);
  Segment(cx, cy + 6, cx, y + tileH);
  Segment(cx, cy, cx, cy);
  glEnd();
}

// The arms cover 4 to 8 pixels from the centre, the same segments NearOffsetArm tests; change both
// together.
void DrawOffsetArms(int X, int Y, bool keyed) {
  glBegin(GL_LINES);
  Segment(X + 4, Y, X + 8, Y);
  Segment(X - 4, Y, X - 8, Y);
  Segment(X, Y + 4, X, Y + 8);
  Segment(X, Y - 4, X, Y - 8);
  if (keyed) {
    Segment(X + 8, Y - 4, X + 8, Y + 4);
    Segment(X - 8, Y - 4, X - 8, Y + 4);
  }
  glEnd();
}

void DrawRefineArms(int X, int Y) {
  glBegin(GL_LINES);
  for (int sx : {-1, 1})
    for (int sy : {-1, 1}) Segment(X + 4 * sx, Y + 4 * sy, X + 8 * sx, Y + 8 * sy);
  glEnd();
}

RECT DrawTileScrollBar(int W, int H, int C, int yOffset, bool hover, bool roundCaps, float scale, float maxPoint,
                       const OGLIcons* caps) {
  // The right edge lies left of the left edge, so no point falls inside the result.
  if (C <= H || H <= 0) return RECT{0, 0, -1, -1};
  FillTileRect(W - 12, 0, W, H - 2, kTileColourScrollBack);
  // The knob covers the visible share of the content: H = 200, C = 800 and yOffset = 100 give 24
  // to 73.
  const double top = static_cast<double>(H) * yOffset / C - 1, bottom = static_cast<double>(H) * (H + yOffset) / C - 2;
  const int colour = hover ? kTileColourKnobHilite : kTileColourKnob;
  const double l = W - 12, r = W - 1;
  const RECT knob{static_cast<LONG>(l), RoundEven(top), static_cast<LONG>(r), RoundEven(bottom)};
  if (!roundCaps) {
    FillTileRect(l, top, r, bottom, colour);
    return knob;
  }
  const double radius = (r - l) / 2, cx = (l + r) / 2;
  double c0 = (top + bottom) / 2, c1 = c0;
  // A knob shorter than its own width keeps both caps at its middle and has no straight part. For
  // 24 to 73 the caps are centred at 29.5 and 67.5.
  if (bottom - top + 1 > 2 * radius) {
    c0 = top + radius;
    c1 = bottom - radius;
    FillTileRect(l, c0, r, c1, colour);
  }
  SetTileColour(colour);
  const float size = static_cast<float>(r - l) * scale;
  if (size <= maxPoint) {
    // Points come out round only with smoothing, whose soft edge is carried in alpha and so needs
    // blending.
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPointSize(size);
    glBegin(GL_POINTS);
    Vertex(cx, c0);
    Vertex(cx, c1);
    glEnd();
    glPointSize(scale);
    glDisable(GL_BLEND);
    glDisable(GL_POINT_SMOOTH);
  } else if (caps && caps->texture && caps->count >= 2) {
    // The disc is round the centre of the icon's pixel (12, 12), the knob's
    // middle the centre of a client pixel: half a pixel up and left puts the
    // icon on the pixel grid.
    OGLIcons::BeginBatch(caps->texture);
    OGLIcons::Draw(caps, hover ? 1 : 0, cx - 0.5, std::floor(c0), 1, 1);
    OGLIcons::Draw(caps, hover ? 1 : 0, cx - 0.5, std::floor(c1), 1, 1);
    OGLIcons::EndBatch();
    glMatrixMode(GL_MODELVIEW);
  } else {
    Disc(cx, c0, radius);
    Disc(cx, c1, radius);
  }
  return knob;
}
