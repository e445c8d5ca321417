// The per-frame projection table of one camera or moving object: the solved
// camera of every frame of the shot folded into a transform, so projecting
// a solved tracker position at a frame is a matrix product, a division and
// (for a distorting lens) one lens call. Built on the calling thread, then
// read-only: any number of threads project through it.
#pragma once

#include <vector>

#include "scene/lens/lenseng.h"
#include "scene/objaxs.h"

class QilI;

struct ProjectionEntry {
  bool valid = false;   // the camera has a solved pose at the frame
  double T[12] = {};    // rows T[0..2], T[3..5], T[6..8]; translation T[9..11]
  double centre[3] = {};  // the camera centre in the object's coordinates
  double fov = 0;
  double scale = 0;     // 1 / tan(fov / 2)
  double anamorphic = 0;
};

class ProjectionTable {
public:
  // Which builder: the clean-up's takes 360-VR shots as they are; the
  // coalescing one falls back to the shot's saved image size.
  enum Use { kCleanup, kCoalesce };

  // Fills the table for object `object` over its camera's shot.
  void Build(QilI* scene, ObjRef object, Use use);

  // The image point of X (object coordinates) at frame f; false when it is
  // behind the camera (also at frames without a pose). Perspective shots.
  bool Project(const double X[3], int f, bool far, double* x, double* y) const;
  // The reprojection error of X against the tracked (u, v) at f in hpix;
  // false when X is behind the camera.
  bool Error(const double X[3], int f, bool far, double u, double v, double* e) const;

  const ProjectionEntry* At(int f) const;

  int start = 0, stop = -1;
  std::vector<ProjectionEntry> entries;
  int width = 0, height = 0;
  double aspect = 1, invAspect = 1, invAspect2 = 1, halfWidth = 0;
  bool spherical = false;
  SolverLensEng lens;  // the camera's lens at frame 0; identity until built
  // One per frame from `start` when the camera's advanced lens is animated;
  // empty when `lens` serves every frame.
  std::vector<SolverLensEng> frameLenses;
};
