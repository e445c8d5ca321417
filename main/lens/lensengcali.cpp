// The advanced-lens map over the solver's lens engine.
#include "lens/lensengcali.h"

#include <algorithm>

#include "lens/lensparams_standin.h"
#include "solver/solverlenseng.h"

SolverLensEngCali::SolverLensEngCali(const LensParams& lens, double focal) : lens(lens), focal(focal) {}

SolverLensEngCali::~SolverLensEngCali() = default;

bool SolverLensEngCali::IsIdentity() { return !IsDistorting(lens); }

void SolverLensEngCali::SetImageAspect(double a) {
  engine = std::make_unique<SolverLensEng>();
  engine->Init(a);
  CrankCamera::LensBlock& b = engine->lens;
  b.quad = lens.quadratic;
  b.cubic = lens.cubic;
  b.quartic = lens.quartic;
  b.centerX = lens.center.x;
  b.centerY = lens.center.y;
  b.eccen = lens.eccentricityTerm;
  b.squashFocal = lens.squashTerm;
  b.squashSlope = lens.squashSlope;
  std::copy(lens.params, lens.params + 23, engine->adv);
  std::copy(lens.params, lens.params + 23, b.adv);
  engine->model = lens.type;
  engine->squeeze = lens.squeeze;
  modelled = engine->Setup();
}

void SolverLensEngCali::DistortPoint(int* ok, double x, double y, double, double* ox, double* oy) {
  if (!engine) {
    *ox = *oy = 0;
    return;
  }
  if (!modelled || engine->noDistort) {
    *ox = x;
    *oy = y;
    if (ok) *ok = 1;
    return;
  }
  double out[2];
  engine->Distort(x, y, focal, out);
  *ox = out[0];
  *oy = out[1];
  if (ok) *ok = 1;
}

void SolverLensEngCali::UndistortPoint(int* ok, double x, double y, double, double* ox, double* oy) {
  if (!engine) {
    *ox = *oy = 0;
    return;
  }
  if (ok) *ok = 1;
  if (!modelled || engine->noDistort) {
    *ox = x;
    *oy = y;
    return;
  }
  double out[2] = {x, y};
  const bool settled = engine->Undistort(x, y, focal, out);
  *ox = out[0];
  *oy = out[1];
  if (ok && !settled) *ok = 0;
}
