// "Create mesh object": the perspective view hands the mouse to the creation
// tool, which asks the view for positions through a CreaCreator.
#pragma once

#include "persp/permode.h"
#include "ui/ocreator.h"

// The creation geometry of one perspective view at its frame: a pixel's ray
// from the view's camera (through the view's 2-D pan and zoom, as drawn)
// meets the construction grid's plane.
class CreaCreator : public OCreator {
 public:
  explicit CreaCreator(Perspect* view) : view(view) {}
  // The grid's transform with its origin moved to where the ray meets the
  // grid plane; a ray along the plane (or one that meets it nowhere finite)
  // keeps the grid's own origin rather than an infinite one.
  void PlaceAt(int x, int y, Transform* out) override;
  // The same, false (and the grid's own origin) when the ray runs along
  // the plane, meets it behind the eye or nowhere finite.
  bool PlaceHit(int x, int y, Transform* out);
  Vector PointAt(int x, int y) override;
  double PixelsPerUnit(int x, int y) override;
  HWND GetWindow() override;

  // The camera's position and the unit-free direction of the ray through
  // client pixel (x, y), in world coordinates.
  void Ray(int x, int y, double origin[3], double direction[3]);

  Perspect* view;
};

class CreatePMode : public PerspectMode {
 public:
  explicit CreatePMode(int which = 0) : which(which) {}
  const char* GetName() override { return "Create mesh object"; }
  int GetWhich() override { return which; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  // Between stages (the button up, the view keeping the capture) a pointer
  // outside the view's client area changes nothing (0) and its release
  // finishes nothing (-1).
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  // 1 when the creation is finished, -1 while a further stage follows (the
  // view keeps the drag going without the button).
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;

 private:
  int which;
};

// The view's creation commands: "Create mesh object" (40123) toggles the
// mode; a creation object of the "Creation Object" submenu (fixed or a
// custom mesh) turns the mode on and goes on to the main window, which makes
// it the scene's creation object. False for any other command.
bool PerspectCreationCommand(Perspect* view, int id);
