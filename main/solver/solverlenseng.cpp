// The solver's lens engine for the standard model.
#include "solver/solverlenseng.h"

#include <cmath>
#include <cstring>

#include "solver/partialens.h"

void SolverLensEng::Init(double imageAspect) {
  std::memset(this, 0, sizeof *this);
  lens.eccen = 1;
  lens.squashFocal = std::sqrt(3.0);  // 1/tan 30°
  lens.squashSlope = 1;
  model = 1;
  squeeze = 1;
  aspect = imageAspect;
  noDistort = 1;
}

bool SolverLensEng::Setup() {
  advanced = model != 1;
  if (advanced) return false;
  noDistort = lens.quad == 0 && lens.cubic == 0 && lens.quartic == 0 && lens.centerX == 0 &&
              lens.centerY == 0 && lens.squashSlope == 1;
  return true;
}

void SolverLensEng::Distort(double x, double y, double Fz, double* out) const {
  if (noDistort) {
    out[0] = x;
    out[1] = y;
    return;
  }
  StdLensTerms t;
  StdLensForward(lens, aspect * aspect, Fz, lens.cubic != 0, x, y, out, &t);
}

bool SolverLensEng::Undistort(double x, double y, double Fz, double* out) const {
  double u = x, v = y;
  for (int it = 0; it < 200; ++it) {
    double d[2];
    Distort(u, v, Fz, d);
    const double du = x - d[0], dv = y - d[1];
    if (!std::isfinite(du) || !std::isfinite(dv)) return false;
    // The fixed point x = (xd - cx) / D(x, y), y likewise through the
    // squash: each pass divides the centred observation by the radial
    // factor (and squash) of the present estimate.
    const double su = d[0] - lens.centerX, sv = d[1] - lens.centerY;
    const double kx = u != 0 ? su / u : 1, ky = v != 0 ? sv / v : 1;
    u += du / (kx != 0 ? kx : 1);
    v += dv / (ky != 0 ? ky : 1);
    if (std::fabs(du) + std::fabs(dv) < 1e-15) {
      out[0] = u;
      out[1] = v;
      return true;
    }
  }
  return false;
}

bool SetupSeedLens(SolverLensEng* eng, const CrankCamera* cam) {
  eng->Init(cam->aspect);
  eng->lens = cam->lens;
  if (cam->solveTerm[0]) eng->lens.quad = 0;
  if (cam->solveTerm[1]) eng->lens.cubic = 0;
  if (cam->solveTerm[2]) eng->lens.quartic = 0;
  if (cam->solveTerm[3]) eng->lens.centerX = eng->lens.centerY = 0;
  eng->squeeze = cam->squeeze;
  return eng->Setup() && !eng->noDistort;
}
