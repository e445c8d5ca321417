// The tracker overlay's OpenGL back end: the items of the software overlay
// with OpenGL primitives, widths and point sizes scaled by the backing
// scale, the trail, link line, radar and flash ring anti-aliased.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "camview/camgl.h"
#include "camview/camoverlay.h"
#include "camview/camoverlay_pvt.h"
#include "camview/camview.h"
#include "prefs/wfprefs.h"
#include "ui/oglfont.h"

namespace {

constexpr double kPi = 3.141592653589793;

void Colour(COLORREF c) { glColor3ub(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Lines through pixel centres, as the layers' OpenGL back end draws them.
void Vertex(int x, int y) { glVertex2d(x + 0.5, y + 0.5); }

class GlInk : public OverlayInk {
 public:
  explicit GlInk(const CamGLState* gl) : scale_(gl->lineScale), aa_(gl->aaWidth), font_(gl->font) {}

  void Tracker(bool ownObject, int lw) override {
    ownObject_ = ownObject;
    lw_ = lw;
  }
  void Pen(COLORREF colour, int width) override {
    colour_ = colour;
    width_ = width;
  }
  void Line(int x0, int y0, int x1, int y1) override {
    Stroke();
    glBegin(GL_LINES);
    Vertex(x0, y0);
    Vertex(x1, y1);
    glEnd();
  }
  void Polyline(const POINT* p, int n) override {
    Stroke();
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < n; ++i) Vertex(p[i].x, p[i].y);
    glEnd();
  }
  void Dot(int x, int y) override {
    Colour(colour_);
    glPointSize((ownObject_ && lw_ != 0 ? 3 : 1) * scale_);
    glBegin(GL_POINTS);
    Vertex(x, y);
    glEnd();
  }
  void Handle(int x, int y, int h, COLORREF colour) override {
    Colour(colour);
    glBegin(GL_QUADS);
    GLSquareVertices(x, y, h);
    glEnd();
  }
  void TrailPoint(int x, int y, bool future, int) override {
    Colour(PrefColor(future ? kFuture : kPrior));
    glPointSize(5 * scale_);
    if (aa_ != 0) glEnable(GL_POINT_SMOOTH);
    glBegin(GL_POINTS);
    Vertex(x, y);
    glEnd();
    glDisable(GL_POINT_SMOOTH);
  }
  void Smooth(bool on) override {
    smooth_ = on && aa_ != 0;
    if (smooth_) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glEnable(GL_LINE_SMOOTH);
    } else {
      glDisable(GL_BLEND);
      glDisable(GL_LINE_SMOOTH);
    }
  }
  // A closed polyline of 8 to 60 pieces, about one for every half pixel of
  // radius, its corners half a piece off the axes.
  void Radar(POINT c, double radius) override {
    const int k = std::clamp(static_cast<int>(std::lround(2 * radius)), 8, 60);
    Colour(PrefColor(kRadar));
    glLineWidth((aa_ != 0 ? aa_ + 1 : 2) * scale_);
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < k; ++i) {
      const double a = (i + 0.5) * 2 * kPi / k;
      glVertex2d(c.x + 0.5 + radius * std::cos(a), c.y + 0.5 + radius * std::sin(a));
    }
    glEnd();
  }
  // A filled band from 17.5 to 22.5 pixels out, a vertex pair every 12
  // degrees.
  void FlashRing(POINT c) override {
    Colour(PrefColor(kFlashOutline));
    glBegin(GL_TRIANGLE_STRIP);
    for (int deg = 0; deg <= 360; deg += 12) {
      const double a = deg * kPi / 180, cs = std::cos(a), sn = std::sin(a);
      glVertex2d(c.x + 0.5 + 17.5 * cs, c.y + 0.5 + 17.5 * sn);
      glVertex2d(c.x + 0.5 + 22.5 * cs, c.y + 0.5 + 22.5 * sn);
    }
    glEnd();
  }
  void Name(const char* text, POINT anchor, COLORREF colour) override {
    if (!font_ || !font_->texture) return;
    double extent[4];
    OGLFont::MeasureText(font_, text, extent);
    OGLFont::BeginText(font_);
    Colour(colour);
    OGLFont::DrawText(font_, text, anchor.x - (extent[0] + extent[2]) / 2, anchor.y + 2 - extent[1]);
    OGLFont::EndText();
  }
  void Planar(CamView* view, int t, int frame) override { view->DrawPlanarTrackerGL(t, frame); }

 private:
  // The pen as a line width: the line width preference scaled for a tracker
  // of the view's object, one pixel scaled otherwise; the anti-aliased
  // width in the smooth items.
  void Stroke() {
    Colour(colour_);
    if (smooth_)
      glLineWidth(aa_ * scale_);
    else
      glLineWidth((width_ != 0 && ownObject_ ? width_ : 1) * scale_);
  }

  float scale_, aa_;
  const OGLFont* font_;
  bool ownObject_ = false, smooth_ = false;
  int lw_ = 0, width_ = 0;
  COLORREF colour_ = 0;
};

}  // namespace

void DrawTrackerOverlaysGL(CamView* view, int frame, Map3DCamView* map) {
  if (!view->gl) return;
  // One save for the whole walk: a save and restore per tracker cost more
  // than the drawing itself in a view of thousands of trackers.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_LINE_BIT | GL_POINT_BIT | GL_CURRENT_BIT);
  GlInk ink(view->gl);
  // The paint may have left its anti-aliased lines on; only the smooth
  // items get them, and each turns them off again.
  ink.Smooth(false);
  view->ForTrackersInPaintOrder([&](int t) { PaintTrackerOverlay(view, &ink, t, frame, map); });
  glPopAttrib();
}
