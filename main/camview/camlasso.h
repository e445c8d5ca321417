// Lasso selection in the camera view: while a left drag that began on empty
// space draws a lasso (mouse modes 8 and 88), the trackers of the view's
// object, the control points of the selected roto spline (roto panel) or
// the meshes inside it become selected. Each step starts again from the
// selection the press left (the scene's sub-start), so shrinking the lasso
// deselects what left it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/parallel.h"
#include "core/base/tab.h"
#include "core/base/win32.h"
#include "scene/types/datatypes.h"

class CamView;
class Map3DCamView;
class QilI;

constexpr int kLassoMode = 8;
constexpr int kLassoCtrlMode = 88;  // with Control: solved 3-D positions count too

// With rect < 0 the scene's rectangle setting decides. For a rectangle lasso
// of 2 or 5 points, the points become the corners of the rectangle from the
// first to the last: (x0, y0), (x0, y1), (x1, y1), (x1, y0).
void LassoToRect(QilI* scene, Tab<Point>* pts, int rect);
// The same for the client pixels of a viewport's lasso.
void LassoToRect(QilI* scene, std::vector<POINT>* pts, int rect);

// Which trackers of the object lie inside the closed lasso: entry i of
// `inside` becomes 1 for position i of the object's tracker list. Chunks
// write only their own entries.
class CamLassoTask : public ParallelTask {
 public:
  CamLassoTask(QilI* scene, Map3DCamView* map, int object, bool onlyVisible3D, int mouseMode,
               const Tab<Point>* closedLasso, uint8_t* inside);
  void Run(int first, int count, int threadIndex) override;

 private:
  bool Inside(double u, double v) const;

  QilI* scene_;
  Map3DCamView* map_;
  int object_;
  bool onlyVisible3D_;
  int mouseMode_;
  const Tab<Point>* lasso_;
  uint8_t* inside_;
};

// Selects the view object's trackers inside the closed lasso.
void LassoTrackers(CamView* view, Map3DCamView* map, int mouseMode, const Tab<Point>& closedLasso);
// The selected spline's control points from the third on: mode 0 replaces
// their selection by "inside", 1 adds, 2 removes.
void LassoSplinePoints(QilI* scene, const Tab<Point>& closedLasso, int mode);
// Selects every shown mesh whose bounding-box centre projects inside.
void LassoMeshes(CamView* view, Map3DCamView* map, const Tab<Point>& closedLasso);

// The meshes' selection is written through a hook that the mesh subsystem
// installs at start-up.
using CamMeshSelect = void (*)(QilI* scene, int mesh);
void InstallCamMeshSelect(CamMeshSelect select);

// One step of the lasso drag at the client point: the point joins the lasso
// and the selection is made again from the press's. `mouseMode` becomes 88
// when Control is down; `keys` are MK_ flags of the mouse message.
void CamLassoStep(CamView* view, POINT mouse, int* mouseMode, WPARAM keys);
