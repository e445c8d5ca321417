// The lasso selection modes: "Lasso Trackers" selects the active object's
// trackers, "Lasso Meshes" whole meshes by their box centre. The lasso is a
// free outline or, with "Rectangular selections", the rectangle from the
// press to the cursor, kept in the view's lasso list on the plane one unit
// in front of its camera. A plain lasso replaces the selection, Shift adds,
// Control removes; the selection is recomputed on every move and the whole
// lasso is one undo step.
#pragma once

#include <vector>

#include "persp/permode.h"

// The client pixel's position on the plane one unit in front of the view's
// camera (through the 2-D zoom and pan).
void LassoPlanePoint(Perspect* view, int x, int y, double out[2]);
// The same for a point between pixel centres (brush circles).
void LassoPlanePointAt(Perspect* view, double x, double y, double out[2]);
// A world point on that plane at the frame; false when it is not in front
// of the camera.
bool LassoPlaneOfWorld(Perspect* view, int frame, const double world[3], double out[2]);
// Appends (x, y) to the (x, y) pair list; with `rectangular`, a list that
// held one or four points becomes the rectangle from its first point to
// the new one.
void AddLassoPoint(std::vector<double>* points, double x, double y, bool rectangular);
// Whether (x, y) lies inside the closed outline (nonzero winding number);
// fewer than three points contain nothing.
bool LassoContains(const std::vector<double>& points, double x, double y);

class SelectPMode : public PerspectMode {
 public:
  const char* GetName() override { return "Lasso Trackers"; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;
  int HidesCursor() override { return 1; }

 private:
  int selectFlag = 1;
};

class SelectMeshMode : public PerspectMode {
 public:
  const char* GetName() override { return "Lasso Meshes"; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;
  int HidesCursor() override { return 1; }

 private:
  int selectFlag = 1;
};
