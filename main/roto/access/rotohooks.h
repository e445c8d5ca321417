// What the roto accessor needs from the floors above the scene: a shot's
// image size, a spline's outline and clearing the single selection. The roto
// layers install them at start-up (InstallRotoHooks, roto/rotolayer.h);
// without them the image is taken as infinitely fine, outlines evaluate to
// (0, 0) and the selection is left alone.
#pragma once

#include <vector>

class QilI;

struct RotoHooks {
  void (*imageSize)(QilI* scene, int shot, int* width, int* height) = nullptr;
  // The outline point at the parameter (by control point) or at the
  // fraction of its length; false when there is none.
  bool (*outlinePoint)(QilI* scene, int spline, int frame, bool byFraction, double x, double* u, double* v) = nullptr;
  void (*clearSelection)(QilI* scene) = nullptr;
  // The outline's samples at the tolerance as u, v pairs, and each one's
  // parameter (rising along them); nothing for an outline of no vertex.
  void (*outline)(QilI* scene, int spline, int frame, double tolerance, std::vector<double>* uv,
                  std::vector<double>* params) = nullptr;
};

void SetRotoHooks(const RotoHooks& hooks);
const RotoHooks& GetRotoHooks();
