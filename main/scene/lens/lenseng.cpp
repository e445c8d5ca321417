#include "scene/lens/lenseng.h"

#include <cmath>

#include "core/errorlog.h"
#include "scene/shotaxs.h"

namespace {

bool KnownModel(int model) { return model >= 1 && model <= 12; }

// The zoom squash's scale of the ideal y at focal F (1 at F = S).
double SquashScale(const LensParams& lens, double focal) {
  const double s = lens.squashTerm;
  return s / (lens.squashSlope * (s - focal) + focal);
}

}  // namespace

int IsDistorting(const LensParams& lens) {
  if (lens.type == 1)
    return lens.quadratic != 0 || lens.cubic != 0 || lens.quartic != 0 || lens.center.x != 0 ||
           lens.center.y != 0 || lens.squashSlope != 1;
  if (lens.type >= 9 && lens.type <= 12) return 1;
  if (lens.type < 2 || lens.type > 12) {
    DebugLog("Lens model %d is unknown: taken as no lens\n", lens.type);
    return 0;
  }
  const int n = AdvLensParamCount(lens.type);
  for (int i = 0; i < n && i < 23; i++)
    if (!(lens.params[i] == AdvLensNeutral(lens.type, i))) return 1;
  return 0;
}

void SolverLensEng::Init(SolverLensEng* eng, const LensParams& lens, double aspect) {
  eng->lens = lens;
  eng->aspect = aspect;
  eng->identity = !IsDistorting(lens);
  eng->advanced = lens.type != 1;
  eng->simple = eng->simpleCentered = 0;
  if (lens.type == 1 && lens.cubic == 0 && lens.quartic == 0 && lens.eccentricityTerm == 1) {
    eng->simple = lens.squashSlope == 1;
    eng->simpleCentered = eng->simple && lens.center.x == 0 && lens.center.y == 0;
  }
  eng->Setup();
}

void SolverLensEng::Setup() {
  inverse.Reset();
  inverseNeg.Reset();
  twoTables = 0;
  distort = undistort = &SolverLensEng::IdentityConvert;
  distortDerivs = &SolverLensEng::NoDerivs;
  if (!KnownModel(lens.type)) {
    DebugLog("Lens model %d is unknown: its points pass unchanged\n", lens.type);
    return;
  }
  if (lens.type == 1) {
    SetupClassic();
    return;
  }
  const double d = std::sqrt(aspect * aspect + 1);
  normX = aspect / d;
  normY = -1 / d;
  denormX = d / aspect;
  denormY = -d;
  if (lens.type >= 9) {
    simple = lens.params[0] == 0 && lens.params[1] == 0 && lens.params[2] == 0 && lens.params[3] == 0;
  }
}

void SolverLensEng::SetupClassic() {
  distort = &SolverLensEng::ClassicDistort;
  undistort = &SolverLensEng::ClassicUndistort;
  const double e = lens.eccentricityTerm;
  const double corner = std::sqrt(aspect * aspect + std::fmax(e, 0.0));
  inverse.polish = inverseNeg.polish = 1;
  if (e < 0 && (lens.quadratic != 0 || lens.cubic != 0 || lens.quartic != 0)) {
    // r^2 may be negative: r^3 has no meaning there, so neither table has it.
    twoTables = 1;
    inverse.quadratic = lens.quadratic;
    inverse.quartic = lens.quartic;
    inverse.SetRange(corner);
    inverseNeg.quadratic = -lens.quadratic;
    inverseNeg.quartic = lens.quartic;
    inverseNeg.SetRange(std::sqrt(-e));
    inverse.BuildTable(0);
    inverseNeg.BuildTable(0);
    return;
  }
  inverse.quadratic = lens.quadratic;
  inverse.cubic = lens.cubic;
  inverse.quartic = lens.quartic;
  inverse.SetRange(corner);
  inverse.BuildTable(0);
}

void SolverLensEng::IdentityConvert(int* valid, double x, double y, double, double* out) const {
  out[0] = x;
  out[1] = y;
  if (valid) *valid = 1;
}

void SolverLensEng::NoDerivs(int, double*, LensMatrix, LensMatrix, double, double, double) const {}

void SolverLensEng::ClassicDistort(int* valid, double x, double y, double focal, double* out) const {
  int ok = 1;
  if (identity) {
    out[0] = x;
    out[1] = y;
  } else if (simple) {
    double r2 = (aspect * x) * (aspect * x) + y * y;
    if (lens.zoomAffects) r2 /= focal * focal;
    const double g = 1 + lens.quadratic * r2;
    ok = !(lens.quadratic < 0 && g < 2.0 / 3);
    out[0] = g * x + lens.center.x;
    out[1] = g * y + lens.center.y;
  } else {
    if (lens.squashSlope != 1) y *= SquashScale(lens, focal);
    double r2 = (aspect * x) * (aspect * x) + lens.eccentricityTerm * y * y;
    if (lens.zoomAffects) r2 /= focal * focal;
    double g = 1 + r2 * (lens.quadratic + lens.quartic * r2);
    if (twoTables) {
      // Both tables leave the cubic out, so the distortion does too, or the
      // undistortion would not give the point back.
      ok = r2 < 0 ? -r2 <= inverseNeg.limitSq : r2 <= inverse.limitSq;
    } else {
      ok = r2 <= inverse.limitSq;
      if (lens.cubic != 0) g += lens.cubic * r2 * std::sqrt(r2);
    }
    out[0] = g * x + lens.center.x;
    out[1] = g * y + lens.center.y;
  }
  if (valid) *valid = ok;
}

void SolverLensEng::ClassicUndistort(int* valid, double x, double y, double focal, double* out) const {
  if (valid) *valid = 1;
  if (identity) {
    out[0] = x;
    out[1] = y;
    return;
  }
  x -= lens.center.x;
  y -= lens.center.y;
  out[0] = x;
  out[1] = y;
  const double k2 = lens.quadratic;
  if (simple) {
    double rho = std::sqrt((aspect * x) * (aspect * x) + y * y);
    if (lens.zoomAffects) rho /= focal;
    if (k2 == 0 || rho == 0) return;
    double l = rho;
    const double turn = k2 < 0 ? std::sqrt(-1 / (3 * k2)) : 0;
    if (k2 < 0 && rho >= 0.99 * turn * (1 + k2 * turn * turn)) {
      l = turn;
    } else {
      for (int it = 0; it < 20; it++) {
        const double d = rho - l * (1 + k2 * l * l);
        l += d / (1 + 3 * k2 * l * l);
        if (std::fabs(d) < 1e-10) break;
      }
    }
    out[0] = x * l / rho;
    out[1] = y * l / rho;
    return;
  }
  double r2 = (aspect * x) * (aspect * x) + lens.eccentricityTerm * y * y;
  if (lens.zoomAffects) r2 /= focal * focal;
  if (r2 == 0) return;
  double g = 1;
  if (r2 > 0)
    inverse.Invert(&g, std::sqrt(r2));
  else if (twoTables)
    inverseNeg.Invert(&g, std::sqrt(-r2));
  out[0] = x * g;
  out[1] = y * g;
  if (lens.squashSlope != 1) out[1] /= SquashScale(lens, focal);
}
