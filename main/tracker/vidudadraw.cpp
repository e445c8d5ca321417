#include "tracker/vidudadraw.h"

#include <GL/gl.h>

#include <vector>

#include "prefs/wfprefs.h"
#include "tracker/vidudalayout.h"

void SetTileColour(int colour) {
  const int rgb = PrefColor(colour);
  glColor3ub(static_cast<GLubyte>(rgb & 0xFF), static_cast<GLubyte>((rgb >> 8) & 0xFF),
             static_cast<GLubyte>((rgb >> 16) & 0xFF));
}

int TileRimColour(int flags, bool current) {
  if (!(flags & kTileTracked)) return -1;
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
    xs.push_back(static_cast<float>(x + (n > 0 ? static_cast<double>(f - first) / n * tileW : 0)));
    ys.push_back(static_cast<float>(y + (1 - 0.6 * c / largest) * tileH));
    joined.push_back(previous);
    previous = true;
  }
  glBegin(GL_LINES);
  for (size_t i = 1; i < xs.size(); ++i) {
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
  if (k == end) return k;
  int f = k + dir;
  const int first = flags(f);
  if (!(first & kTileTracked) || IsTileKey(first)) return f;
  while (f != end) {
    const int next = flags(f + dir);
    if (IsTileKey(next)) return f + dir;
    if (!(next & kTileTracked)) return f;
    f += dir;
  }
  return f;
}

}  // namespace

void StrobeRange(const std::function<int(int frame)>& flags, int k, int start, int stop, int* a, int* b) {
  *a = StrobeEnd(flags, k, start, -1);
  *b = StrobeEnd(flags, k, stop, 1);
}

void StrobeStep(int p, int k, int a, int b, int* phase, int* shown) {
  if (b == k && p == 3) p = 4;
  switch (p) {
    case 1: *phase = 2; *shown = k; return;
    case 2: *phase = 3; *shown = k; return;
    case 3: *phase = 4; *shown = b; return;
    default:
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
