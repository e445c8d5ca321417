// The camera view's time burn-in, in its OpenGL and GDI paints, and the
// glyph run both OpenGL views share.
#include "camview/camburnin.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "camview/camgl.h"
#include "camview/camview.h"
#include "persp/burn/burnin.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "scene/qili.h"
#include "ui/oglicons.h"

// The caller owns the result and releases it with FreeBurnInStrip. Dividing the strip's width by
// the glyph count gives the width of one glyph cell.
OGLIcons* NewBurnInScreenStrip() {
  const BurnInStrip& wide = BurnInStripOf(kBurnStripWide);
  const BurnInStrip& small = BurnInStripOf(kBurnStripSmall);
  auto* strip = new OGLIcons{};
  OGLIcons::Load(strip, wide.bmp, wide.size, wide.Width() / kBurnInGlyphCount, wide.Height(), small.bmp, small.size, 0);
  return strip;
}

// Null is accepted, so a view that never drew a burn-in can call this too.
void FreeBurnInStrip(OGLIcons* strip) {
  if (!strip) return;
  OGLIcons::Free(strip);
  delete strip;
}

void DrawBurnInGlyphs(const OGLIcons* strip, const char* label, int W, int H, int d, int c) {
  const int n = static_cast<int>(std::strlen(label)), x0 = BurnInLabelX(W, n, d, c);
  OGLIcons::BeginBatch(strip->texture);
  for (int i = 0; i < n; ++i) {
    const int g = BurnInGlyphIndex(label[i]);
    // A character without a glyph draws nothing but still takes up its cell, so the later
    // characters keep their places.
    if (g >= 0) OGLIcons::Draw(strip, g, x0 + i * d, H - 2 * c, 1, 1);
  }
  OGLIcons::EndBatch();
  // Leaves the modelview matrix current for whatever the view draws next.
  glMatrixMode(GL_MODELVIEW);
}

void CamView::DrawBurnInGL(int frame) {
  if (!gl || !(scene->burnWhere & kBurnInCamera)) return;
  Str label;
  if (!BurnInLabel(scene, shotRow, frame, &label)) return;
  // Made on the first paint that has a label, when the context is current, and kept in gl for
  // later paints.
  if (!gl->burnStrip) gl->burnStrip = NewBurnInScreenStrip();
  // The strip holds double-resolution glyphs, so both sizes are halved: a 40-pixel cell is drawn
  // 20 wide.
  DrawBurnInGlyphs(gl->burnStrip, label, gl->clientW, gl->clientH, gl->burnStrip->width / (2 * kBurnInGlyphCount),
                   gl->burnStrip->height / 2);
}

void CamView::DrawBurnInGDI(HDC dc, int frame) {
  if (!(scene->burnWhere & kBurnInCamera)) return;
  Str label;
  if (!BurnInLabel(scene, shotRow, frame, &label)) return;
  const BurnInStrip& strip = BurnInStripOf(kBurnStripSmall);
  // The BMP's pixel rows are a bottom-up 32-bit DIB as they stand.
  if (!burnBitmap) burnBitmap = CreateBitmap(strip.Width(), strip.Height(), 1, 32, strip.Pixels());
  if (!burnBitmap) return;
  const int gw = strip.Width() / kBurnInGlyphCount, gh = strip.Height();
  // The top of the run lies two glyph heights above the client's bottom edge, which leaves one
  // glyph height free below it.
  const int n = label.Len(), x0 = BurnInLabelX(clientW, n, gw, gh), y = clientH - 2 * gh;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, burnBitmap);
  // Full constant alpha, so the glyphs' own alpha alone decides the blend.
  BLENDFUNCTION over{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  for (int i = 0; i < n; ++i) {
    const int g = BurnInGlyphIndex(label[i]);
    if (g >= 0) AlphaBlend(dc, x0 + i * gw, y, gw, gh, mem, g * gw, 0, gw, gh, over);
  }
  // The cached bitmap must be deselected before the DC goes, since a bitmap can be selected into
  // only one DC at a time and the next paint selects it again.
  SelectObject(mem, old);
  DeleteDC(mem);
}
