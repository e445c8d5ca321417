// The perspective view's entry points: see the header.
#include "persp/perspentry.h"

#include <GL/gl.h>

#include "persp/perspbars.h"
#include "persp/perspect.h"
#include "platform/glview.h"

void RenderPerspectFrame(Perspect* view, int frame) {
  // A window-less copy is a preview-movie frame: drawn at its members' size,
  // with the preview's own burn-in and no toolbars.
  int w = view->clientWidth, h = view->clientHeight;
  // The window's backing size overwrites the client size taken above; without a window the two
  // members stand as they are.
  if (view->window) GetGLViewBackingSize(view->window, &w, &h);
  glViewport(0, 0, w, h);
  const int offscreen = view->window ? 0 : 1;
  view->GrittyDraw(offscreen, frame);
  // Set ahead of the offscreen return, so a preview frame also leaves this width in the GL state,
  // and set after GrittyDraw so the overlays below start from it.
  glLineWidth(float(view->pixelScale));
  if (offscreen) return;
  view->DrawBurnIn(frame, 0);
  DrawPerspectToolbars(view);
}

void PerspectCommand(Perspect* view, int id, int code) { view->OnCommand(id, code); }

// A lambda without captures converts to a plain function pointer, which is what lets a test assign
// its own function to this variable.
Thing* (*PickPerspectThing)(Perspect* view, int x, int y, int level) = [](Perspect* view, int x, int y,
                                                                          int level) -> Thing* {
  return view->PickThing(view->ViewFrame(), POINT{x, y}, nullptr, level);
};

int (*HitPerspectNote)(Perspect* view, int x, int y, int frame) = [](Perspect* view, int x, int y, int frame) {
  return view->HitTestNotes(frame, x, y);
};

int (*HitPerspectHandle)(Perspect* view, int x, int y) = [](Perspect* view, int x, int y) {
  // Hidden handles answer -1, the same as a miss, without asking PickHandle.
  return view->showHandles ? view->PickHandle(view->ViewFrame(), POINT{x, y}) : -1;
};

void (*DragPerspectHandle)(Perspect* view, int kind, int x, int y) = [](Perspect* view, int kind, int x, int y) {
  // A kind other than 3, 4 or 5 matches none of these tests and does nothing.
  if (kind == 3) view->DragMove(x, y);
  if (kind == 4) view->DragRotate(x, y);
  if (kind == 5) view->DragScaleEdge(x, y);
};
