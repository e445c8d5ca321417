/*
 * Draws one light of a scene as immediate-mode OpenGL lines and boxes. DrawLightInViewGL puts a
 * sink on the stack and hands it to DrawLightInView with the mapping; the sink turns the drawing
 * calls it receives into GL calls on the current context.
 */
#include "camview/lightgl.h"

#include <GL/gl.h>

#include "camview/camflex.h"
#include "camview/camlayers.h"

namespace {

// The layers' drawing calls in client pixels, vertices on pixel centres.
class PixelGLSink : public CamLayerSink {
public:
  PixelGLSink(float lineScale, float aaWidth) : lineScale_(lineScale), aaWidth_(aaWidth) {}
  bool IsGL() const override { return true; }
  double AAWidth() const override { return aaWidth_; }
  void Polyline(const POINT* pts, int n, COLORREF colour, double width, bool dashed) override {
    if (n < 2) return;
    // A width of 0 or less falls back to the anti-aliased width, then to 1.
    const double w = width > 0 ? width : aaWidth_ > 0 ? aaWidth_ : 1;
    glLineWidth(static_cast<float>(w * lineScale_));
    if (dashed) {
      glLineStipple(1, 0xFF00);
      glEnable(GL_LINE_STIPPLE);
    }
    glColor3ub(GetRValue(colour), GetGValue(colour), GetBValue(colour));
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < n; ++i) glVertex2i(pts[i].x, pts[i].y);
    glEnd();
    if (dashed) glDisable(GL_LINE_STIPPLE);
    // Puts back the base width, so a wide polyline does not thicken lines drawn later.
    glLineWidth((aaWidth_ > 0 ? aaWidth_ : 1) * lineScale_);
  }
  void FillBox(int left, int top, int right, int bottom, COLORREF colour) override {
    glColor3ub(GetRValue(colour), GetGValue(colour), GetBValue(colour));
    // Pixel centres are whole numbers, so left 2 and right 5 span 1.5 to 4.5 and fill columns 2, 3
    // and 4.
    glRectd(left - 0.5, top - 0.5, right - 0.5, bottom - 0.5);
  }
  // Lights carry no text.
  SIZE MeasureText(const char*, bool) override { return SIZE{0, 0}; }
  void TextAt(int, int, const char*, COLORREF, bool) override {}
  void TextInBox(const RECT&, const char*, COLORREF, bool) override {}

private:
  float lineScale_, aaWidth_;
};

}  // namespace

void DrawLightInViewGL(QilI* scene, int light, int frame, Map3D* map, float lineScale, float aaWidth) {
  PixelGLSink sink(lineScale, aaWidth);
  DrawLightInView(scene, light, frame, &sink, map);
}
