// The OpenGL form of a planar tracker's picture: the same look as the
// Cairo one (camplanar.cpp), in the view's current context and projection
// (client coordinates).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <cmath>

#include "camview/camgl.h"
#include "camview/camplanar.h"
#include "camview/camview.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/qili.h"

namespace {

// COLORREF bytes become 0..1 floats, so 255 gives 1.0. The alpha only shows while blending is on,
// which DrawPlanarTrackerGL enables when the anti-alias width is non-zero.
void Colour(int c, float alpha = 1.0f) {
  const COLORREF k = static_cast<COLORREF>(c);
  glColor4f(GetRValue(k) / 255.0f, GetGValue(k) / 255.0f, GetBValue(k) / 255.0f, alpha);
}

// Lines through pixel centres, as the layers' OpenGL sink draws them.
void Vertex(POINT p) { glVertex2d(p.x + 0.5, p.y + 0.5); }

// A segment with square ends half a pixel beyond its end points, as the
// Cairo painter strokes it, so free line ends agree.
void CappedSegment(POINT a, POINT b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  const double l = std::hypot(dx, dy);
  // Coincident end points leave dx and dy at 0 and skip a division by zero. Otherwise they become
  // half a unit along the segment: (10,20) to (14,20) is drawn from x 10.0 to 15.0 at y 20.5.
  if (l > 0) {
    dx *= 0.5 / l;
    dy *= 0.5 / l;
  }
  glVertex2d(a.x + 0.5 - dx, a.y + 0.5 - dy);
  glVertex2d(b.x + 0.5 + dx, b.y + 0.5 + dy);
}

// Corners are stored TL, TR, BL, BR, so the walk is 0, 1, 3, 2; going in index order would cross
// the quad over itself.
void Loop(const POINT* q) {
  glBegin(GL_LINE_LOOP);
  Vertex(q[0]);
  Vertex(q[1]);
  Vertex(q[3]);
  Vertex(q[2]);
  glEnd();
}

// Changes the current colour, so a caller that goes on drawing lines has to set its own again.
void Squares(const POINT* p, int n, int h, int colour) {
  Colour(colour);
  glBegin(GL_QUADS);
  for (int i = 0; i < n; ++i) GLSquareVertices(p[i].x, p[i].y, h);
  glEnd();
}

}  // namespace

// Draws back to front: search region, grid, outline, cross, pyramid, then masks, so later parts
// cover earlier ones. The search region needs only haveSearch; the rest needs a valid position at
// the frame.
void CamView::DrawPlanarTrackerGL(int tracker, int frame) {
  PlanarLook k;
  ReadPlanarLook(this, tracker, frame, &k);
  const int w = TrackerLineWidth(), h = PrefInt(kPrefHandleSize);
  const float base = gl ? gl->lineScale : 1.0f;
  const float aa = gl ? gl->aaWidth : 0.0f;
  GLfloat startWidth = base;
  // Kept so that the width the caller had set can be put back at the end.
  glGetFloatv(GL_LINE_WIDTH, &startWidth);
  if (aa != 0) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(aa * base);
  }
  int baseWidth = 0;
  const int baseColour = PlanarBaseColour(k, w, &baseWidth);
  const int unkeyed = PrefColor(294), keyed = PrefColor(295);
  if (k.haveSearch) {
    Colour(baseColour);
    Loop(k.search);
    Squares(k.search, 4, h, k.searchKeyed ? keyed : unkeyed);
  }
  if (k.valid) {
    if (!k.grid.empty()) {
      Colour(baseColour, 0.6f);
      glBegin(GL_LINES);
      for (const POINT& p : k.grid) Vertex(p);
      glEnd();
    }
    // This wider pen stays in force for the outline, cross and pyramid, until the width is reset
    // before the masks.
    if (k.ownObject && w != 0) glLineWidth((w + 1) * base);
    const int outline = PlanarOutlineColour(k, scene);
    Colour(outline >= 0 ? outline : baseColour);
    Loop(k.corner);
    if (k.handles) Squares(k.corner, 4, h, k.cornerKeyed ? keyed : unkeyed);
    // Squares may have left the handle colour current, so the cross needs the outline colour set
    // again.
    Colour(outline >= 0 ? outline : baseColour);
    glBegin(GL_LINES);
    CappedSegment(k.crossArm[0], k.crossArm[1]);
    CappedSegment(k.crossArm[2], k.crossArm[3]);
    glEnd();
    if (k.pyramid) {
      Colour(baseColour);
      glBegin(GL_LINES);
      CappedSegment(k.centre, k.apex);
      for (const POINT& p : k.corner) CappedSegment(p, k.apex);
      glEnd();
      if (k.handles) Squares(&k.apex, 1, h, k.cornerKeyed ? keyed : unkeyed);
    }
    glLineWidth(base);
    for (const PlanarMaskLook& m : k.masks) {
      if (m.outline.size() >= 2) {
        // With w = 1 a mask curve is 2 wide, or 3 when selected, times the line scale.
        glLineWidth((w + 1 + (m.selected ? 1 : 0)) * base);
        Colour(PrefColor(m.minus ? 291 : 290));
        glBegin(GL_LINE_STRIP);
        for (const POINT& p : m.outline) Vertex(p);
        glEnd();
        glLineWidth(base);
      }
      if (m.selected && k.maskHandles && !m.vertices.empty())
        Squares(m.vertices.data(), static_cast<int>(m.vertices.size()), h + w, PrefColor(9));
    }
  }
  if (aa != 0) {
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_BLEND);
  }
  glLineWidth(startWidth);
}
