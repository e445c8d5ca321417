// The colour-curve editor's coordinates and painting: the plot frame, the
// range markers, the histograms and the curves with their points.
#include <GL/gl.h>

#include <algorithm>

#include "ui/prefcolors.h"
#include "platform/glview.h"
#include "platform/window.h"
#include "prep/window/zazedit.h"
#include "scene/qili.h"
#include "ui/oglerrlog.h"

namespace {

constexpr int kBackground = 381, kFrame = 382, kRangeMarks = 390, kOverrange = 401, kChannelFirst = 383;

// A colour number outside the table leaves the current GL colour in force.
void UseColour(int colour, float alpha = 1) {
  const int count = GLPrefColorCount();
  if (colour < 0 || colour >= count) return;
  const GLPrefColor& c = GLPrefColors()[colour];
  glColor4f(c.red, c.green, c.blue, alpha);
}

// The drawing order: shown channels S first, the edit channel last.
int DrawOrder(int editChannel, int showBits, int* out) {
  // The edit channel is added even when its show bit is clear, and -1 adds nothing. With channel 1
  // edited and showBits 0b10011 the order is 4, 0, 1. The caller's array needs room for
  // kZazideChannels entries.
  int n = 0;
  for (int k = kZazideS; k >= kZazideY; --k)
    if (k != editChannel && (showBits >> k & 1)) out[n++] = k;
  if (editChannel >= 0 && editChannel < kZazideChannels) out[n++] = editChannel;
  return n;
}

}  // namespace

// Linear from the input range to the plot's width: with the plot from 20 to 420 and a range of 0
// to 2, x = 0.5 lands on 120. The two range ends must differ.
double Zazide::CurveXToClient(double x) const {
  return plot.left + (plot.right - plot.left) * (x - range[0]) / (range[2] - range[0]);
}

// Client y grows downward, so values are measured up from plot.bottom: with the plot from 10 to
// 210 and a range of 0 to 1, y = 0.25 lands on 160.
double Zazide::CurveYToClient(double y) const {
  return plot.bottom - (plot.bottom - plot.top) * (y - range[1]) / (range[3] - range[1]);
}

// The inverse of the two functions above. Nothing is clamped, so a point outside the plot gives
// values outside the range and the caller must limit them if it needs to.
void Zazide::ClientToCurve(POINT p, double* x, double* y) const {
  *x = range[0] + (p.x - plot.left) * (range[2] - range[0]) / (plot.right - plot.left);
  *y = range[1] + (plot.bottom - p.y) * (range[3] - range[1]) / (plot.bottom - plot.top);
}

void Zazide::SetupGL() {
  if (view) {
    RECT c;
    GetClientRect(view, &c);
    clientW = c.right - c.left, clientH = c.bottom - c.top;
  }
  if (glView) {
    GLViewMakeCurrent(glView);
    GetGLViewBackingSize(view, &pixelW, &pixelH);
    glViewport(0, 0, pixelW, pixelH);
    const int client = std::max(clientW, clientH);
    // Pixels of the backing per client unit, used to keep lines and points equally thick on dense
    // screens: 1600 over 800 gives 2. A zero client size keeps the last scale.
    if (client > 0) lineScale = static_cast<float>(std::max(pixelW, pixelH)) / client;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Vertices are given in client units with y growing downward, so drawing and mouse positions
    // use the same coordinates.
    glOrtho(0, clientW, clientH - 1, -1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  // Paint draws its frame from the same margins written out as numbers, so both places must change
  // together.
  plot = RECT{20, 10, clientW - 20, clientH - 20};
  // Read afresh on every paint, which is how an undo of a range edit reaches the coordinate
  // functions.
  if (scene) scene->GetShotKurveRange(shot, range);
}

void Zazide::DrawHistogram(int k) {
  KurveHist& h = histograms[k];
  std::lock_guard<std::recursive_mutex> g(h.lock);
  if (h.n <= 0 || static_cast<int>(h.bins.size()) < h.n) return;
  // The buffer is shared by all channels and does not shrink, so repeated paints need not
  // allocate.
  vertexBuffer.resize(std::max(vertexBuffer.size(), static_cast<size_t>(2 * h.n + 4)));
  float* v = vertexBuffer.data();
  for (int b = 0; b < h.n; ++b) {
    // Inner bins sit at their centres, but the first and last go to the ends so the line spans the
    // whole range. For lo 0, hi 1, step 0.25 and 4 bins the inputs are 0, 0.375, 0.625 and 1.
    const double input = b == 0 ? h.lo : b == h.n - 1 ? h.hi : h.lo + h.step * (b + 0.5);
    v[2 * b] = static_cast<float>(input);
    v[2 * b + 1] = static_cast<float>(h.bins[static_cast<size_t>(b)]);
  }
  // At least 1, so an empty histogram does not divide by zero below.
  const double peak = std::max(1, h.peak);
  glPushMatrix();
  // The transforms reach a vertex in reverse order: subtract range[0], scale to the plot, then
  // move to its lower left corner. The y scale is negative to make counts grow upward.
  glTranslated(plot.left, plot.bottom, 0);
  glScaled((plot.right - plot.left) / (range[2] - range[0]), -(plot.bottom - plot.top) / peak, 1);
  glTranslated(-range[0], 0, 0);
  glEnableClientState(GL_VERTEX_ARRAY);
  if (k == editChannel) {
    // The area under the polyline as a strip down to the zero line.
    std::vector<float> strip(static_cast<size_t>(4 * h.n));
    // Each bin yields two vertices, one at its count and one at zero, hence 4 floats per bin and 2
    // * h.n vertices.
    for (int b = 0; b < h.n; ++b) {
      strip[4 * b] = strip[4 * b + 2] = v[2 * b];
      strip[4 * b + 1] = v[2 * b + 1];
      strip[4 * b + 3] = 0;
    }
    UseColour(kChannelFirst + k, 0.25f);
    glVertexPointer(2, GL_FLOAT, 0, strip.data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 2 * h.n);
  }
  UseColour(kChannelFirst + k);
  glEnable(GL_LINE_SMOOTH);
  glLineWidth(1.5f * lineScale);
  glVertexPointer(2, GL_FLOAT, 0, v);
  glDrawArrays(GL_LINE_STRIP, 0, h.n);
  glDisable(GL_LINE_SMOOTH);
  glDisableClientState(GL_VERTEX_ARRAY);
  glPopMatrix();
}

void Zazide::DrawCurve(int k) {
  Tab<double> pts;
  ZazideCurve curve;
  CurveAt(k, &pts, &curve);
  // One sample per four client units, so a plot 400 wide gets 100. Below two samples the curve is
  // skipped, as N - 1 would be a zero divisor.
  const int N = (plot.right - plot.left) / 4;
  UseColour(kChannelFirst + k);
  glEnable(GL_LINE_SMOOTH);
  glLineWidth((k == editChannel ? 3 : 1) * lineScale);
  if (N >= 2) {
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < N; ++i) {
      const float x = static_cast<float>(range[0] + i / static_cast<double>(N - 1) * (range[2] - range[0]));
      glVertex2d(CurveXToClient(x), CurveYToClient(static_cast<float>(curve.Value(x))));
    }
    glEnd();
  }
  glDisable(GL_LINE_SMOOTH);
  glEnable(GL_POINT_SMOOTH);
  // The tab holds x and y in turn, two numbers per point.
  const int count = pts.Count() / 2;
  glPointSize(12 * lineScale);
  glBegin(GL_POINTS);
  for (int i = 0; i < count; ++i) glVertex2d(CurveXToClient(pts[2 * i]), CurveYToClient(pts[2 * i + 1]));
  glEnd();
  // Points without a key on this frame look like rings.
  UseColour(kBackground);
  glPointSize(6 * lineScale);
  glBegin(GL_POINTS);
  for (int i = 0; i < count; ++i)
    if (scene->FindKurvePointKey(shot, k, i, scene->currentFrame) < 0)
      glVertex2d(CurveXToClient(pts[2 * i]), CurveYToClient(pts[2 * i + 1]));
  glEnd();
  glDisable(GL_POINT_SMOOTH);
}

void Zazide::Paint() {
  if (!glView) return;
  SetupGL();
  UseColour(kBackground);
  const int count = GLPrefColorCount();
  if (kBackground < count) {
    const GLPrefColor& c = GLPrefColors()[kBackground];
    glClearColor(c.red, c.green, c.blue, 1);
  }
  glClear(GL_COLOR_BUFFER_BIT);
  // While drawing is suspended just the cleared background is shown, before any histogram is
  // gathered or curve read.
  if (scene->drawingSuspended.load()) {
    GLViewSwapBuffers(glView);
    return;
  }
  glLineWidth(lineScale);
  glPointSize(lineScale);
  UseColour(kFrame);
  glBegin(GL_LINE_LOOP);
  glVertex2i(20, 10);
  glVertex2i(clientW - 20, 10);
  glVertex2i(clientW - 20, clientH - 20);
  glVertex2i(20, clientH - 20);
  glEnd();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  bool over = false, under = false;
  if (histMode != 0) {
    GatherHistograms();
    for (int k = kKurveY; k < kKurveGathered; ++k) {
      over = over || histograms[k].maxSeen > histograms[k].hi;
      under = under || histograms[k].minSeen < histograms[k].lo;
    }
  }
  glEnable(GL_POLYGON_SMOOTH);
  // The markers stand at the value 1.0, not at the range's end: with an input maximum of 2 the
  // lower one is halfway along the plot.
  const double ix = CurveXToClient(1.0), iy = CurveYToClient(0);
  // The overrange colour goes to the marker of the axis being measured: the input marker in mode
  // 1, the output marker in mode 2.
  UseColour(over && histMode == 1 ? kOverrange : kRangeMarks);
  glBegin(GL_TRIANGLES);
  glVertex2d(ix, iy);
  glVertex2d(ix - 8, iy + 14);
  glVertex2d(ix + 8, iy + 14);
  glEnd();
  const double ox = CurveXToClient(0), oy = CurveYToClient(1.0);
  UseColour(over && histMode == 2 ? kOverrange : kRangeMarks);
  glBegin(GL_TRIANGLES);
  glVertex2d(ox, oy);
  glVertex2d(ox - 14, oy - 8);
  glVertex2d(ox - 14, oy + 8);
  glEnd();
  glDisable(GL_POLYGON_SMOOTH);
  if (under) {
    glEnable(GL_POINT_SMOOTH);
    UseColour(kOverrange);
    glPointSize(10 * lineScale);
    glBegin(GL_POINTS);
    glVertex2d(CurveXToClient(0) - 10, CurveYToClient(0) + 10);
    glEnd();
    glDisable(GL_POINT_SMOOTH);
  }
  int order[kZazideChannels];
  const int n = DrawOrder(editChannel, showBits, order);
  // All histograms come before any curve, so that no filled area covers a curve or its points.
  if (histMode != 0)
    for (int i = 0; i < n; ++i) DrawHistogram(order[i]);
  for (int i = 0; i < n; ++i) DrawCurve(order[i]);
  glDisable(GL_BLEND);
  GLViewSwapBuffers(glView);
  CheckOpenGLError("at zazide line 2114");
}
