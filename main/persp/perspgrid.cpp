// The perspective view's reference grid: ten squares a side over the world
// size, its border and centre lines in the axes colour.
#include <GL/gl.h>

#include <vector>

#include "persp/perspect.h"
#include "persp/perspentry.h"
#include "prefs/wfprefs.h"

namespace {

constexpr int kColourGridLines = 3;  // "3DOd Grid Lines"
constexpr int kColourAxes = 5;       // "3DOd 3-D Axes"

void SetColour(int rgb) { glColor3ub(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF); }

void DrawSegments(const std::vector<float>& xyz) {
  glVertexPointer(3, GL_FLOAT, 0, xyz.data());
  glDrawArrays(GL_LINES, 0, GLsizei(xyz.size() / 3));
}

}  // namespace

void Perspect::DrawGrid() {
  Transform grid;
  PerspectGridTransform(this, &grid);
  const double* m = grid.m;
  const double columns[16] = {m[0], m[1], m[2], 0, m[3], m[4], m[5], 0, m[6], m[7], m[8], 0, m[9], m[10], m[11], 1};
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixd(columns);
  const float s = float(worldSize), d = s / 10;
  std::vector<float> lines;
  for (int k = -9; k <= 9; k++) {
    if (k == 0) continue;
    lines.insert(lines.end(), {k * d, -s, 0, k * d, s, 0, -s, k * d, 0, s, k * d, 0});
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  SetColour(PrefColor(kColourGridLines));
  DrawSegments(lines);
  SetColour(PrefColor(kColourAxes));
  DrawSegments({s, -s, 0, s, s, 0, 0, -s, 0, 0, s, 0, -s, -s, 0, -s, s, 0,
                -s, s, 0, s, s, 0, -s, 0, 0, s, 0, 0, -s, -s, 0, s, -s, 0});
  glDisableClientState(GL_VERTEX_ARRAY);
  glPopMatrix();
}
