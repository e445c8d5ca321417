// The OpenGL camera view (see camgl.h).
#include "camview/camburnin.h"
#include "camview/camgl.h"

// glext.h declares its functions only when this is defined before the OpenGL headers are included.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "camview/camlayers_pvt.h"
#include "camview/camoverlay.h"
#include "camview/camtips.h"
#include "camview/camtoolbar.h"
#include "camview/camview.h"
#include "camview/map3d.h"
#include "image/imgbuffer.h"
#include "platform/dc.h"
#include "platform/drawdib.h"
#include "platform/glview.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "ui/oglfont.h"
#include "ui/oglerrlog.h"
#include "ui/oglicons.h"
#include "ui/oglmovable.h"
#include "ui/toolicons.h"

namespace {

constexpr int kColourBackground = 41;  // "RadOr Camera view background"
// Tested as a group: one set bit is enough for the painter to call the tracker overlay.
constexpr unsigned kShowTrackerLayers = (1u << 2) | (1u << 3) | (1u << 5) | (1u << 8);
// Meshes shown (ViewFlags bit 0), solid (bit 4).
constexpr unsigned kShowMeshes = 0x1, kShowSolidMeshes = 0x10;

// glColor3ub sets alpha to full, so with blending on, smoothed lines and points are translucent
// only where their edges cover part of a pixel.
void Colour(COLORREF c) { glColor3ub(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Only sets the clear colour; the caller still has to call glClear.
void ClearTo(int colourIndex) {
  const COLORREF c = static_cast<COLORREF>(PrefColor(colourIndex));
  glClearColor(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f, 0);
}

// The font's drawing state of a run of text undone.
void EndText() { OGLFont::EndText(); }

// The visible pixel range of the frame in one glDrawPixels, scaled by the
// pixel zoom; the raster position is retried a little higher when OpenGL
// finds it outside the view.
void DrawImage(CamView* v, const BITMAPINFOHEADER& h, const uint8_t* pixels, double pixelScale) {
  const int w = h.biWidth, height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (v->visX1 <= v->visX0 || v->visY1 <= v->visY0) return;
  // The zoom is in backing pixels per image pixel, as glPixelZoom ignores the projection; hence
  // the factor pixelScale. 1920 image pixels across 960 client units at scale 2 give a zoom of 1.
  glPixelZoom(static_cast<float>((v->visRect[2] - v->visRect[0]) / double(v->visX1 - v->visX0) * pixelScale),
              static_cast<float>((v->visRect[3] - v->visRect[1]) / double(v->visY1 - v->visY0) * pixelScale));
  GLboolean valid = GL_FALSE;
  // The raster position is the lower left corner, from which the rows are drawn upwards. When it
  // is invalid, glDrawPixels draws nothing. In a view 600 units high the first try is 599, right
  // on the projection's edge, where rounding can push it out; the last is 598.99.
  for (double lift : {1.0, 1.0001, 1.001, 1.01}) {
    glRasterPos2d(v->visRect[0], v->visRect[3] - lift);
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    if (valid) break;
  }
  if (!valid) return;
  const bool wide = h.biBitCount > 29;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, v->visX0);
  // The pixel rows start at the bottom while visY1 counts from the top, so the rows below the
  // visible range are skipped: for a height of 1080 and visY1 of 800, that is 280.
  glPixelStorei(GL_UNPACK_SKIP_ROWS, height - v->visY1);
  // Our 32-bit display pixels are blue, green, red and an unused byte.
  glDrawPixels(v->visX1 - v->visX0, v->visY1 - v->visY0, wide ? GL_BGRA : GL_BGR, GL_UNSIGNED_BYTE, pixels);
  // Unpack settings stay in the context and would garble later pixel or texture uploads, so they
  // go back to their defaults.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
}

}  // namespace

double CamGLPixelScale(int backingW, int backingH, int clientW, int clientH) {
  const int client = std::max(clientW, clientH);
  // The larger sides are compared, so a backing of 2400 x 1600 over a client area of 1200 x 800
  // gives 2.
  return client > 0 ? static_cast<double>(std::max(backingW, backingH)) / client : 1.0;
}

// --- the layers' OpenGL back end ------------------------------------------

void CamGLSink::Polyline(const POINT* pts, int n, COLORREF colour, double width, bool dashed) {
  if (n < 2) return;
  // An explicit width wins, then the anti-aliasing width, then 1. With width 0, aaWidth 1.5 and
  // lineScale 2, the line is 3 backing pixels wide.
  const double w = width > 0 ? width : gl->aaWidth > 0 ? gl->aaWidth : 1;
  glLineWidth(static_cast<float>(w * gl->lineScale));
  if (dashed) {
    // The pattern is read from its lowest bit, so a dashed line starts with a gap of 8 pixels
    // followed by 8 drawn ones.
    glLineStipple(1, 0xFF00);
    glEnable(GL_LINE_STIPPLE);
  }
  Colour(colour);
  glBegin(GL_LINE_STRIP);
  // The half moves whole client coordinates to the middle of their unit, away from the boundary
  // between two.
  for (int i = 0; i < n; ++i) glVertex2d(pts[i].x + 0.5, pts[i].y + 0.5);
  glEnd();
  if (dashed) glDisable(GL_LINE_STIPPLE);
  // Puts back the painter's default width for drawing that sets none of its own.
  glLineWidth(static_cast<float>((gl->aaWidth > 0 ? gl->aaWidth : 1) * gl->lineScale));
}

void CamGLSink::FillBox(int left, int top, int right, int bottom, COLORREF colour) {
  Colour(colour);
  // No half-unit offset here: the edges lie on unit boundaries, so the box covers right - left by
  // bottom - top units.
  glBegin(GL_QUADS);
  glVertex2i(left, top);
  glVertex2i(right, top);
  glVertex2i(right, bottom);
  glVertex2i(left, bottom);
  glEnd();
}

void CamGLSink::Dot(int x, int y, double size, COLORREF colour) {
  glPointSize(static_cast<float>(size * gl->lineScale));
  glEnable(GL_POINT_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  Colour(colour);
  glBegin(GL_POINTS);
  glVertex2d(x + 0.5, y + 0.5);
  glEnd();
  glDisable(GL_POINT_SMOOTH);
  // While anti-aliasing is on, the painter keeps blending enabled for the layers, and switching it
  // off here would spoil the smooth lines that follow.
  if (gl->aaWidth == 0) glDisable(GL_BLEND);
  glPointSize(gl->lineScale);
}

SIZE CamGLSink::MeasureText(const char* text, bool) {
  if (!gl->font) return SIZE{0, 0};
  double r[4];
  OGLFont::MeasureText(gl->font, text, r);
  // The height is the font's line height whatever the text, so centred texts of one font share a
  // base line. Bold is ignored.
  return SIZE{static_cast<LONG>(std::lround(r[2] - r[0])), static_cast<LONG>(std::lround(gl->font->lineHeight))};
}

void CamGLSink::TextAt(int x, int y, const char* text, COLORREF colour, bool) {
  if (!gl->font || !gl->font->texture) return;
  OGLFont::BeginText(gl->font);
  Colour(colour);
  // The font draws at its base line; (x, y) is the text's top left.
  OGLFont::DrawText(gl->font, text, x, y + gl->font->ascent);
  EndText();
}

void CamGLSink::TextInBox(const RECT& box, const char* text, COLORREF colour, bool centred) {
  if (!centred) return TextAt(box.left, box.top, text, colour, false);
  const SIZE size = MeasureText(text, false);
  // Text larger than the box hangs over on both sides. A text 40 wide in a box from 0 to 100
  // starts at 30.
  TextAt((box.left + box.right - size.cx) / 2, (box.top + box.bottom - size.cy) / 2, text, colour, false);
}

// --- the view's OpenGL life -----------------------------------------------

char* CamGLttipHolder::GetTipText(HWND, POINT pt) {
  Str text;
  if (!CamViewTipText(owner, pt, &text)) return nullptr;
  colourIndex = owner->tipColor;
  // The text is a local that ends with this call, so the holder gets a heap copy of its own.
  return strdup(text.Text());
}

void CamGLttipHolder::RedrawOwner() {
  if (owner->hwnd) RedrawWindow(owner->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CamView::CreateGL(HWND wnd) {
  // The attribute list ends with the 0. Double buffering is why each paint ends in a buffer swap.
  static const NSOpenGLPixelFormatAttribute kFormat[] = {NSOpenGLPFADepthSize, 32, NSOpenGLPFAAlphaSize, 8,
                                                         NSOpenGLPFADoubleBuffer, 0};
  MyGLView* v = GLViewCreate(kFormat, wnd);
  if (!v) return;  // no OpenGL: the software painter goes on
  // From here on a non-null gl tells the other methods that the view has OpenGL; it stays null
  // when no OpenGL view could be made.
  gl = new CamGLState;
  gl->view = v;
  glView = v;
  GLViewMakeCurrent(v);
  ClearTo(kColourBackground);
  glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  // Zeroed memory leaves the texture at 0 until the font has loaded, which TextAt and DestroyGL
  // test for. It pairs with free, not delete.
  gl->font = static_cast<OGLFont*>(calloc(1, sizeof(OGLFont)));
  if (gl->font) OGLFont::LoadCurrent(gl->font);
  gl->icons = static_cast<OGLIcons*>(calloc(1, sizeof(OGLIcons)));
  if (gl->icons) LoadToolIcons(gl->icons);
  gl->tip = new CamGLttipHolder(this);
  gl->tip->HandleMessage(wnd, WM_CREATE, 0, 0);
}

void CamView::DestroyGL(HWND) {
  if (!gl) return;
  delete gl->tip;  // frees its text before the OpenGL view goes away
  gl->tip = nullptr;
  // OpenGL deletes objects from the current context, so this view's must be current before the
  // font and icons are released.
  GLViewMakeCurrent(gl->view);
  if (gl->font) {
    if (gl->font->texture) OGLFont::Release(gl->font);
    free(gl->font);
  }
  if (gl->icons) {
    OGLIcons::Free(gl->icons);
    free(gl->icons);
  }
  FreeBurnInStrip(gl->burnStrip);
  GLViewClearContext(gl->view, nullptr);
  GLViewMakeCurrent(nullptr);
  GLViewDestroy(gl->view);
  delete gl;
  // Clearing both pointers makes a second call return at once.
  gl = nullptr;
  glView = nullptr;
}

void CamView::PaintGL(HWND wnd) {
  // Needed even when the view is suspended: BeginPaint validates the window, without which
  // WM_PAINT would keep coming.
  PAINTSTRUCT ps;
  BeginPaint(wnd, &ps);
  GLViewMakeCurrent(gl->view);
  if (scene->viewSuspended) {
    ClearTo(kColourBackground);
    glClear(GL_COLOR_BUFFER_BIT);
  } else {
    BuildSelectionMap();
    RECT rc{0, 0, 0, 0};
    GetClientRect(wnd, &rc);
    gl->clientW = rc.right - rc.left;
    gl->clientH = rc.bottom - rc.top;
    int bw = 0, bh = 0;
    GetGLViewBackingSize(wnd, &bw, &bh);
    PaintGLScene(bw, bh);
  }
  GLViewSwapBuffers(gl->view);
  EndPaint(wnd, &ps);
}

void CamView::PaintGLScene(int backingW, int backingH) {
  gl->aaWidth =
      PrefInt(kPrefAntiAliasCamera) ? static_cast<float>(PrefDouble(kPrefAALineWidth)) : 0.0f;
  if (gl->clientW <= 0) gl->clientW = clientW;
  if (gl->clientH <= 0) gl->clientH = clientH;
  glViewport(0, 0, backingW, backingH);
  gl->pixelScale = CamGLPixelScale(backingW, backingH, gl->clientW, gl->clientH);
  gl->lineScale = static_cast<float>(gl->pixelScale);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Makes y grow downwards as in client coordinates, with one projection unit per client unit; the
  // range from -1 to clientH - 1 is shifted up by one.
  glOrtho(0, gl->clientW, gl->clientH - 1, -1, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  ClearTo(kColourBackground);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLineWidth(gl->lineScale);
  glPointSize(gl->lineScale);

  // Runs whether or not a frame follows, since the layers are drawn in either case. DrawFrameGL
  // calls it again with the real frame size.
  UpdateImageGeometry(0, 0);
  if (scene->viewFlags & (1u << 9)) {
    ShotImages* images = scene->GetShotImages(shotRow);
    if (ImgBuffer* frame = images ? images->GetShownFrame(scene->currentFrame) : nullptr) {
      DrawFrameGL(frame);
      frame->Release();
    }
  }

  const unsigned solid = kShowMeshes | kShowSolidMeshes;
  // Both bits must be set: flags of 0x10 alone mask to 0x10, not 0x11, and skip the solid pass.
  if ((scene->viewFlags & solid) == solid && TheCamMeshPass()) {
    // Depth from -1 to 1 for the meshes, the same pixel mapping otherwise.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, gl->clientW, gl->clientH - 1, -1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    TheCamMeshPass()(this, scene->currentFrame, gl->lineScale, static_cast<float>(gl->pixelScale));
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
  }
  // Needs only the mesh bit, so with both bits set the wires are drawn after the solid meshes.
  if ((scene->viewFlags & kShowMeshes) && TheCamWirePass()) TheCamWirePass()(this, scene->currentFrame);

  Map3DCamView map(this);
  ObjRef camera{objRow};
  map.Setup(nullptr, scene->currentFrame, &camera);
  // Line smoothing puts edge coverage into alpha, so it needs blending to show. Enabled only now,
  // it leaves the image and mesh passes above unaffected.
  if (gl->aaWidth != 0) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(gl->aaWidth * gl->lineScale);
  }
  CamGLSink sink(gl);
  PaintLayersBelowTrackers(this, &sink, &map);
  if (scene->viewFlags & kShowTrackerLayers) DrawTrackerOverlaysGL(this, scene->currentFrame, &map);
  PaintLayersAboveTrackers(this, &sink, &map);
  glDisable(GL_BLEND);
  glDisable(GL_LINE_SMOOTH);
  DrawBurnInGL(scene->currentFrame);
  DrawNotes(this, &sink);  // a note stays readable over the burn-in
  PaintViewTitle(this, &sink);
  if (bars) {
    UpdateCamViewToolbarTexts(this);
    // Drawn from last to first, so the bar at index 0 ends up on top where bars overlap.
    for (int i = bars->bars.Count() - 1; i >= 0; --i)
      if (bars->bars[i]->visible) OGLMovableBar::DrawGL(bars->bars[i], gl->lineScale);
  }
  CheckOpenGLError("at glcam line 553");
}

bool CamView::DrawFrameGL(ImgBuffer* frame) {
  BITMAPINFOHEADER header{};
  uint8_t* pixels = nullptr;
  bool kept = false;
  if (!PrepareFrame(frame, &header, &pixels, &kept)) return false;
  UpdateImageGeometry(header.biWidth, header.biHeight < 0 ? -header.biHeight : header.biHeight);
  DrawImage(this, header, pixels, gl->pixelScale);
  // When kept is set, the pixels belong to someone else and must not be freed here.
  if (!kept) free(pixels);
  return true;
}

// --- the OpenGL tracker overlay's helpers ---------------------------------

void DrawGLDot(CamView* view, bool big, double u, double v) {
  const POINT c = CamClient(view, u, v);
  const float scale = view->gl ? view->gl->lineScale : 1.0f;
  // A small dot takes whatever point size is current; a big one puts the size back to the line
  // scale afterwards.
  if (big) glPointSize(3 * scale);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_POINT_SMOOTH);
  glBegin(GL_POINTS);
  glVertex2i(c.x, c.y);
  glEnd();
  glDisable(GL_POINT_SMOOTH);
  glDisable(GL_BLEND);
  if (big) glPointSize(scale);
}

void GLSquareVertices(int x, int y, int s) {
  // Emits vertices only, so the caller must be between glBegin and glEnd. Going round the outline,
  // they suit a quad as well as a line loop.
  glVertex2i(x - s, y - s);
  glVertex2i(x + s, y - s);
  glVertex2i(x + s, y + s);
  glVertex2i(x - s, y + s);
}

int CompareMeshDistance(const void* a, const void* b) {
  const double da = static_cast<const CamMeshDistance*>(a)->distance, db = static_cast<const CamMeshDistance*>(b)->distance;
  // Compared rather than subtracted: a difference of 0.4 cut to an int would make two distances
  // count as equal.
  return da > db ? -1 : da < db ? 1 : 0;
}

int HitTestNoteGL(CamView* view, POINT pt, int frame) {
  if (!view->gl) return -1;
  // Measures with the OpenGL font, so the area tested matches the note as this view draws it.
  CamGLSink measure(view->gl);
  return PickNoteWith(view, pt, frame, &measure);
}

namespace {
// Shared by all camera views and null until installed, which is why the painter tests each pass
// before calling it.
CamMeshPass gMeshPass = nullptr;
CamWirePass gWirePass = nullptr;
}  // namespace

void InstallCamMeshPass(CamMeshPass pass) { gMeshPass = pass; }
CamMeshPass TheCamMeshPass() { return gMeshPass; }
void InstallCamWirePass(CamWirePass pass) { gWirePass = pass; }
CamWirePass TheCamWirePass() { return gWirePass; }
