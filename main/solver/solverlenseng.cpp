// The solver's lens descriptions.
#include "solver/solverlenseng.h"

#include <algorithm>

// Copies the camera's values into a separate description, so callers can alter the result without
// touching the camera.
LensParams CameraLensParams(const CrankCamera* cam) {
  const CrankCamera::LensBlock& b = cam->lens;
  LensParams p;
  p.quadratic = b.quad;
  p.cubic = b.cubic;
  p.quartic = b.quartic;
  p.center = {b.centerX, b.centerY};
  p.eccentricityTerm = b.eccen;
  p.squashTerm = b.squashFocal;
  p.squashSlope = b.squashSlope;
  p.zoomAffects = b.normByFocal;
  p.type = cam->lensModel;
  // Exactly 23 advanced values are copied; both arrays must hold at least that many.
  std::copy(b.adv, b.adv + 23, p.params);
  p.squeeze = cam->squeeze;
  return p;
}

bool SetupSeedLens(SolverLensEng* eng, const CrankCamera* cam) {
  LensParams p = CameraLensParams(cam);
  // Only the local copy is zeroed. Eccentricity, squash and the advanced values stay in effect
  // even when all four flags are set.
  if (cam->solveTerm[0]) p.quadratic = 0;
  if (cam->solveTerm[1]) p.cubic = 0;
  if (cam->solveTerm[2]) p.quartic = 0;
  if (cam->solveTerm[3]) p.center = {0, 0};
  SolverLensEng::Init(eng, p, cam->aspect);
  return !eng->identity;
}
