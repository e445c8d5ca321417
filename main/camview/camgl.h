// The OpenGL side of the camera view: its OpenGL view with font, icons and
// tooltip holder, the painter that draws the same picture as the software
// one (the visible image range in one glDrawPixels, then the same layers in
// the same order), and the small drawing helpers of the OpenGL tracker
// overlay. Main thread only; the view's context is made current by each
// entry.
#pragma once

#include "camview/camlayers.h"
#include "camview/camview.h"  // OGLTip, through the view's tooltip base
#include "core/base/win32.h"

struct OGLFont;
struct OGLIcons;

// The per-view OpenGL state (CamView::gl).
struct CamGLState {
  struct MyGLView* view = nullptr;
  OGLFont* font = nullptr;
  OGLIcons* icons = nullptr;
  OGLIcons* burnStrip = nullptr;  // the burn-in's, made on first use
  OGLTip* tip = nullptr;
  float aaWidth = 0;          // anti-aliased line width of this paint, 0 off
  int clientW = 0, clientH = 0;
  double pixelScale = 1.0;    // backing pixels per client unit
  float lineScale = 1.0f;     // the same, multiplied into line widths and point sizes
};

// The tooltip holder of an OpenGL camera view.
class CamGLttipHolder : public OGLTip {
 public:
  explicit CamGLttipHolder(CamView* owner) : owner(owner) { colourIndex = 73; }
  char* GetTipText(HWND wnd, POINT pt) override;
  void RedrawOwner() override;

  CamView* owner;
};

// The layers' OpenGL back end: client coordinates under the painter's
// projection, widths scaled by the backing scale.
class CamGLSink : public CamLayerSink {
 public:
  explicit CamGLSink(const CamGLState* gl) : gl(gl) {}
  bool IsGL() const override { return true; }
  double AAWidth() const override { return gl->aaWidth; }
  void Polyline(const POINT* pts, int n, COLORREF colour, double width, bool dashed) override;
  void FillBox(int left, int top, int right, int bottom, COLORREF colour) override;
  void Dot(int x, int y, double size, COLORREF colour) override;
  SIZE MeasureText(const char* text, bool bold) override;
  void TextAt(int x, int y, const char* text, COLORREF colour, bool bold) override;
  void TextInBox(const RECT& box, const char* text, COLORREF colour, bool centred) override;

  const CamGLState* gl;
};

// backing pixels per client unit: max(backing width, height) / max(client
// width, height); 1 for an empty client area.
double CamGLPixelScale(int backingW, int backingH, int clientW, int clientH);

// A round dot at the normalised image point; `big` draws it three times the
// line scale.
void DrawGLDot(CamView* view, bool big, double u, double v);
// The four corners of the square of half-size s around (x, y), in order.
void GLSquareVertices(int x, int y, int s);
// The translucent meshes' order: the larger distance first.
struct CamMeshDistance {
  int mesh;
  double distance;
};
int CompareMeshDistance(const void* a, const void* b);
// The note under the client point in an OpenGL view, or -1.
int HitTestNoteGL(CamView* view, POINT pt, int frame);
