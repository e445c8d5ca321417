// Stand-ins for the perspective view: see the header.
#include "persp/persp_standin.h"

#include <GL/gl.h>

#include "persp/perdraw.h"
#include "persp/perspbars.h"
#include "persp/perspoverlay.h"
#include "persp/perspscreen.h"
#include "persp/perspshadow.h"
#include "persp/perspect.h"
#include "persp/permodecreate.h"
#include "persp/persplinks.h"
#include "platform/glview.h"
#include "prefs/wfprefs.h"

namespace {
constexpr int kColourBackground = 325;  // "Persp Background"
}

// Draws one whole frame in a fixed order: projection screens of pass 0, grid, meshes and bones,
// shadows, screens of pass 1, then handles, overlays and burn-in.
void RenderPerspectFrame(Perspect* view, int frame) {
  // A window-less copy (the preview movie) draws at its members' size.
  int w = view->clientWidth, h = view->clientHeight;
  // With a window, the size comes from its backing store, which can have more pixels than the
  // client size in points.
  if (view->window) GetGLViewBackingSize(view->window, &w, &h);
  glViewport(0, 0, w, h);
  const int rgb = PrefColor(kColourBackground);
  // Red sits in the low byte: 0x336699 gives red 0x99, green 0x66 and blue 0x33.
  glClearColor((rgb & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, ((rgb >> 16) & 0xFF) / 255.0f, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  view->SetupView(frame, view->window, nullptr);
  glDisable(GL_LIGHTING);
  DrawProjectionScreens(view, frame, 0);
  if (view->showGrid) view->DrawGrid();
  DrawSceneMeshes(view, frame);
  DrawSceneGeoHBones(view, frame);
  if (PerspShadowsEnabled()) DrawShadows(view, frame);
  DrawProjectionScreens(view, frame, 1);
  // Set again here because the passes before may have left depth testing off.
  glEnable(GL_DEPTH_TEST);
  // Handle lines are two points wide, so 4 pixels at a pixel scale of 2; the width returns to 1
  // before the overlays.
  glLineWidth(float(2 * view->pixelScale));
  view->DrawSelectionHandles(frame);
  glLineWidth(1);
  DrawSceneOverlays(view, frame);
  view->DrawBurnIn(frame, view->window ? 0 : 1);
  // Toolbars come last to lie over everything, and a window-less copy has none.
  if (view->window) DrawPerspectToolbars(view);
}

// Nine numbers of an identity matrix, then three zeros; the view has no influence.
void PerspectGridTransform(Perspect*, Transform* out) { *out = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}; }

void PerspectCommand(Perspect* view, int id, int code) { view->OnCommand(id, code); }

// A function pointer that can be reassigned; until then it picks at the frame the view shows.
Thing* (*PickPerspectThing)(Perspect* view, int x, int y, int level) = [](Perspect* view, int x, int y,
                                                                          int level) -> Thing* {
  return view->PickThing(view->ViewFrame(), POINT{x, y}, nullptr, level);
};

int (*HitPerspectNote)(Perspect* view, int x, int y, int frame) = [](Perspect* view, int x, int y, int frame) {
  return view->HitTestNotes(frame, x, y);
};

int (*HitPerspectHandle)(Perspect* view, int x, int y) = [](Perspect* view, int x, int y) {
  // Hidden handles can't be hit: -1 means none.
  return view->showHandles ? view->PickHandle(view->ViewFrame(), POINT{x, y}) : -1;
};

void (*DragPerspectHandle)(Perspect* view, int kind, int x, int y) = [](Perspect* view, int kind, int x, int y) {
  // Kinds other than 3, 4 and 5 do nothing.
  if (kind == 3) view->DragMove(x, y);
  if (kind == 4) view->DragRotate(x, y);
  if (kind == 5) view->DragScaleEdge(x, y);
};
