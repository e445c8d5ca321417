// The alpha painting modes of the perspective view: "Paint Alpha" paints a
// freehand stroke (or a closed loop) on the one selected mesh while the
// mouse drags, "Pen Alpha" adds one stroke point per click, and "Paint
// Parameters" drags the brush size, density or sharpness on its toolbar
// button. A stroke is a header (the brush it was made with) over a run of
// texture points (mesh/meshstroke.h); the texture code turns the strokes
// into the texture's alpha. Main thread only.
#pragma once

#include "persp/permode.h"
#include "scene/types/datatypes.h"

class QilI;

// What the modes need of the mesh floor, installed at start-up; an unset
// pick finds nothing and an unset paint does nothing.
struct PerspPaintOps {
  double (*intersectRay)(QilI* scene, int mesh, int frame, int camera, const Vector& origin, const Vector& direction,
                         Vector* normal, int* face) = nullptr;
  int (*solveBarycentric)(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& point,
                          double weights[3]) = nullptr;
  int (*addStrokePoint)(QilI* scene, int mesh, const Point& point) = nullptr;
  // The last stroke drawn into the texture image as a preview; every
  // stroke replayed onto the texture's own alpha.
  int (*paintLastStroke)(QilI* scene, int mesh) = nullptr;
  int (*updateTextureAlpha)(QilI* scene, int mesh) = nullptr;
  void (*deleteStroke)(QilI* scene, int mesh, int index) = nullptr;
  void (*deleteAllStrokes)(QilI* scene, int mesh) = nullptr;
};
extern PerspPaintOps ThePerspPaintOps;

// Set when a paint or pen stroke is started; while it is set (and one
// mesh with strokes is selected) the brush controls edit that mesh's last
// stroke instead of the brush. Cleared when a painting mode is chosen.
extern int TheLastStrokeAdjustable;

constexpr int kPaintSizeButton = 40382, kPaintDensityButton = 40381, kPaintSharpButton = 40383;
constexpr int kPerspOpaqueCommand = 40389, kPerspTranspCommand = 40390;

// The texture point (u, v) of the mesh under the view pixel, with the hit
// point and the facet's world normal; false when the pixel's ray misses the
// mesh or the facet has no area.
bool PickMeshTexturePoint(Perspect* view, int mesh, int x, int y, Point* uv, Vector* hitPoint, Vector* hitNormal);
// The one selected mesh, else -1; the same when it also has a stroke and
// the last stroke is adjustable.
int PaintTargetMesh(QilI* scene);
int AdjustableStrokeMesh(QilI* scene);
// The brush buttons' texts: "Size: %.3lf%s" (size x 1000), "Density: ...",
// "Sharpness: ..."; "*" and the last stroke's values while it is adjustable.
void UpdatePaintParamButtons(Perspect* view);
// "Opaque" (+1) and "Transparent" (-1): the last stroke's density as one
// step "Set Density" while it is adjustable, else the brush's.
void SetBrushDensity(Perspect* view, double value);
// The stroke buttons: the selected mesh's last stroke (or all its strokes)
// deleted and its alpha recomputed, one step "Delete all strokes"; nothing
// unless exactly one mesh is selected.
void DeletePaintStrokes(Perspect* view, bool all);
// A view command choosing a painting mode: the last stroke stops being
// adjustable, and a pen chosen by its command starts a new stroke.
void NotePaintModeCommand(int id);

class PaintPMode : public PerspectMode {
 public:
  explicit PaintPMode(int loop = 0) : loop(loop) {}
  const char* GetName() override { return "Paint Alpha"; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;

  int loop;  // 1: the stroke is kept closed on its first point
};

class PenPMode : public PerspectMode {
 public:
  explicit PenPMode(int keyt = 1) : keyt(keyt) {}
  const char* GetName() override { return "Pen Alpha"; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;

  int newStroke = 1;
  int keyt;  // 1 straight, 0 smooth

 private:
  int madeHeader = 0;
};

class PaintParamPMode : public PerspectMode {
 public:
  explicit PaintParamPMode(int param) : param(param) {}
  // One name and variant for the three: the saved mode finds the last.
  const char* GetName() override { return "Paint Parameters"; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;

  int param;  // the button: kPaintSizeButton, kPaintDensityButton or kPaintSharpButton
  double saved = 0;

 private:
  int holdOpen = 0;
};
