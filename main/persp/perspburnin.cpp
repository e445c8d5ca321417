// The perspective view's time burn-in, drawn over the finished frame on
// screen and in preview-movie frames.
#include <GL/gl.h>

#include "camview/camburnin.h"
#include "persp/burn/burnin.h"
#include "persp/perspect.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/oglicons.h"

namespace {

// Draws a text label over the view in window pixels. The label's shot comes from the locked object
// if that has a valid one, else from the scene's active shot. The on-screen glyph strip is made at
// the first draw that needs it, whereas a preview frame draws nothing unless its strip is already
// set.
int ShotOfView(Perspect* v) {
  QilI* s = v->scene;
  const int object = v->lockObject;
  if (object >= 0 && object < s->GetSafeCount(A_OBJ) && s->GetSafeType(A_OBJ, object, ObjF::Shot) == DT_INT) {
    const int shot = s->GetInt(A_OBJ, object, ObjF::Shot);
    if (shot >= 0) return shot;
  }
  return s->activeShot;
}

}  // namespace

void Perspect::DrawBurnIn(int frame, int offscreen) {
  if (!(scene->burnWhere & (offscreen ? kBurnInPreview : kBurnInPerspective))) return;
  if (!offscreen && !burnStrip) burnStrip = NewBurnInScreenStrip();
  const OGLIcons* strip = offscreen ? previewBurnStrip : burnStrip;
  if (!strip) return;
  Str label;
  if (!BurnInLabel(scene, ShotOfView(this), frame, &label)) return;

  const int W = clientWidth, H = clientHeight;
  glDisable(GL_DEPTH_TEST);
  glLineWidth(pixelScaleF);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, W, H - 1, -1, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();

  // On screen a glyph cell is half the strip's size, so a strip 32 high gives 16; a preview frame
  // uses the full size.
  const int c = offscreen ? strip->height : strip->height / 2;
  const int d = offscreen ? strip->width / kBurnInGlyphCount : strip->width / (2 * kBurnInGlyphCount);
  DrawBurnInGlyphs(strip, label, W, H, d, c);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glLineWidth(pixelScaleF);
  glEnable(GL_DEPTH_TEST);
}
