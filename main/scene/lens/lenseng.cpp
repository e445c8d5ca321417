/*
 * Prepares a lens engine for one lens and aspect, and maps image points between their ideal and
 * distorted positions. SetFlags stores the lens and picks the shortcuts; Setup must follow, as it
 * reads that stored lens to choose the conversion slots and fill the inverse tables. Distorting
 * the classic model is a direct formula, while undistorting it takes Newton steps or a table. The
 * box functions at the end build an engine from scene data and send a rectangle's outline through
 * one of the slots.
 */
#include "scene/lens/lenseng.h"

#include <cmath>

#include "core/base/errorlog.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shotaxs.h"

namespace {

bool KnownModel(int model) { return model >= 1 && model <= 12; }

// The zoom squash's scale of the ideal y at focal F (1 at F = S).
double SquashScale(const LensParams& lens, double focal) {
  const double s = lens.squashTerm;
  // A slope of 1 gives s / s = 1 at any focal. With s = 2, slope 0.5 and focal 1 it is 2 / 1.5 =
  // 1.33.
  return s / (lens.squashSlope * (s - focal) + focal);
}

}  // namespace

// The eccentricity alone does not count for type 1: it only shapes r^2, which has no effect while
// all three coefficients are 0.
int IsDistorting(const LensParams& lens) {
  if (lens.type == 1)
    return lens.quadratic != 0 || lens.cubic != 0 || lens.quartic != 0 || lens.center.x != 0 ||
           lens.center.y != 0 || lens.squashSlope != 1;
  // These types count as distorting even when their parameters are neutral.
  if (lens.type >= 9 && lens.type <= 12) return 1;
  if (lens.type < 2 || lens.type > 12) {
    DebugLog("Lens model %d is unknown: taken as no lens\n", lens.type);
    return 0;
  }
  return !AdvLensParamsAreNeutral(lens.type, lens.params);
}

void SolverLensEng::SetFlags(SolverLensEng* eng, const LensParams& lens, double aspect) {
  eng->lens = lens;
  eng->aspect = aspect;
  eng->identity = !IsDistorting(lens);
  eng->advanced = lens.type != 1;
  eng->simple = eng->simpleCentered = 0;
  // The short formulas know only the quadratic term and a plain radius, so a cubic, a quartic, an
  // eccentricity other than 1 or a squash rules them out. A shifted center still allows simple,
  // but not simpleCentered.
  if (lens.type == 1 && lens.cubic == 0 && lens.quartic == 0 && lens.eccentricityTerm == 1) {
    eng->simple = lens.squashSlope == 1;
    eng->simpleCentered = eng->simple && lens.center.x == 0 && lens.center.y == 0;
  }
}

void SolverLensEng::Init(SolverLensEng* eng, const LensParams& lens, double aspect) {
  SetFlags(eng, lens, aspect);
  eng->Setup();
}

void SolverLensEng::InitPrezeroed(SolverLensEng* eng, const LensParams& lens, double aspect) {
  SetFlags(eng, lens, aspect);
  eng->Setup();
}

void SolverLensEng::Setup() {
  inverse.Reset();
  inverseNeg.Reset();
  twoTables = 0;
  // Set before the model check, so that an engine of an unknown model still has slots that can be
  // called.
  distort = undistort = &SolverLensEng::IdentityConvert;
  distortDerivs = &SolverLensEng::IdentityDerivs;
  if (!KnownModel(lens.type)) {
    DebugLog("Lens model %d is unknown: its points pass unchanged\n", lens.type);
    return;
  }
  if (lens.type == 1)
    SetupClassic();
  else
    SetupAdvanced();
}

void SolverLensEng::SetupClassic() {
  distort = &SolverLensEng::ClassicDistort;
  undistort = &SolverLensEng::ClassicUndistort;
  distortDerivs = &SolverLensEng::ClassicDistortDerivs;
  const double e = lens.eccentricityTerm;
  // The largest r in the frame, at x = y = 1: aspect 1.5 and e = 1 give sqrt(3.25) = 1.80. A
  // negative e only lowers r^2, so then the maximum is at y = 0 and equals the aspect.
  const double corner = std::sqrt(aspect * aspect + std::fmax(e, 0.0));
  inverse.polish = inverseNeg.polish = 1;
  if (e < 0 && (lens.quadratic != 0 || lens.cubic != 0 || lens.quartic != 0)) {
    // r^2 may be negative: r^3 has no meaning there, so neither table has it.
    twoTables = 1;
    inverse.quadratic = lens.quadratic;
    inverse.quartic = lens.quartic;
    inverse.SetRange(corner);
    // With r^2 = -n^2 the factor is 1 - quadratic * n^2 + quartic * n^4, so only the quadratic
    // changes sign. The largest n in the frame is sqrt(-e), at x = 0, y = 1.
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

void SolverLensEng::IdentityDerivs(int, double* point, LensMatrix jacobian, LensMatrix, double x, double y,
                                   double) const {
  point[0] = x;
  point[1] = y;
  jacobian.v[0] = jacobian.v[jacobian.stride + 1] = 1;
  jacobian.v[1] = jacobian.v[jacobian.stride] = 0;
}

void SolverLensEng::ClassicDistortDerivs(int, double*, LensMatrix, LensMatrix, double, double, double) const {}

void SolverLensEng::ClassicDistort(int* valid, double x, double y, double focal, double* out) const {
  int ok = 1;
  if (identity) {
    out[0] = x;
    out[1] = y;
  } else if (simple) {
    double r2 = (aspect * x) * (aspect * x) + y * y;
    if (lens.zoomAffects) r2 /= focal * focal;
    const double g = 1 + lens.quadratic * r2;
    // With a negative quadratic, r * g stops growing where 1 + 3 * quadratic * r^2 = 0, which is
    // where g = 2/3. Beyond it two radii share one image, so the point is marked invalid, though
    // out is still filled.
    ok = !(lens.quadratic < 0 && g < 2.0 / 3);
    out[0] = g * x + lens.center.x;
    out[1] = g * y + lens.center.y;
  } else {
    // The squash comes before r^2 and the center shift after the scaling; ClassicUndistort takes
    // them back in reverse order.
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
  // The early returns below leave this point, with only the center taken off, as the answer.
  out[0] = x;
  out[1] = y;
  const double k2 = lens.quadratic;
  if (simple) {
    double rho = std::sqrt((aspect * x) * (aspect * x) + y * y);
    if (lens.zoomAffects) rho /= focal;
    if (k2 == 0 || rho == 0) return;
    double l = rho;
    // The radius where the distorted radius peaks: for k2 = -0.1 it is 1.826, and the peak is
    // 1.826 * 2/3 = 1.217.
    const double turn = k2 < 0 ? std::sqrt(-1 / (3 * k2)) : 0;
    // Near or past the peak the slope that Newton divides by goes to 0 or no solution exists, so
    // the radius is held at the turn. For k2 = -0.1 this starts at rho = 1.205.
    if (k2 < 0 && rho >= 0.99 * turn * (1 + k2 * turn * turn)) {
      l = turn;
    } else {
      // Newton's method on l * (1 + k2 * l^2) = rho, starting from rho. For k2 = 0.1 and rho = 1.1
      // the first step gives 1.0024, close to the root 1.
      for (int it = 0; it < 20; it++) {
        const double d = rho - l * (1 + k2 * l * l);
        l += d / (1 + 3 * k2 * l * l);
        if (std::fabs(d) < 1e-10) break;
      }
    }
    // Both l and rho are in the focal-scaled unit, so their ratio applies to x and y without
    // multiplying the focal back.
    out[0] = x * l / rho;
    out[1] = y * l / rho;
    return;
  }
  double r2 = (aspect * x) * (aspect * x) + lens.eccentricityTerm * y * y;
  if (lens.zoomAffects) r2 /= focal * focal;
  if (r2 == 0) return;
  // Stays 1 for a negative r^2 without a second table: Setup omits that table only when all
  // coefficients are 0, and then distortion scales by 1 too.
  double g = 1;
  if (r2 > 0)
    inverse.Invert(&g, std::sqrt(r2));
  else if (twoTables)
    inverseNeg.Invert(&g, std::sqrt(-r2));
  out[0] = x * g;
  out[1] = y * g;
  if (lens.squashSlope != 1) out[1] /= SquashScale(lens, focal);
}

namespace {

// One side sampled at `count` points from `from` towards `to`, through the
// slot; invalid answers are skipped.
void WidenBySide(double box[4], const SolverLensEng& eng, LensConvertSlot slot, double focal, const double from[2],
                 const double to[2]) {
  const double dx = to[0] - from[0], dy = to[1] - from[1], a = eng.aspect;
  int count = 100;
  // Long horizontal sides get more samples on wide images, other sides more on tall ones: aspect
  // 1.78 gives 178 and 100, aspect 0.5 gives 100 and 200.
  if (std::fabs(dx) > 0.5)
    count = static_cast<int>(std::lround(100 * std::fmax(a, 1.0)));
  else if (a > 0 && a < 1)
    count = static_cast<int>(std::lround(100 / a));
  for (int i = 0; i < count; i++) {
    // t stops short of 1, so the end point is left to the next side, which starts there.
    const double t = static_cast<double>(i) / count;
    double p[2] = {from[0] + t * dx, from[1] + t * dy};
    if (!eng.identity) {
      int valid = 1;
      double out[2];
      (eng.*slot)(&valid, p[0], p[1], focal, out);
      if (!valid) continue;
      p[0] = out[0];
      p[1] = out[1];
    }
    // fmin and fmax return the other argument when one is NaN, so a NaN coordinate leaves the box
    // unchanged.
    box[0] = std::fmin(box[0], p[0]);
    box[1] = std::fmin(box[1], p[1]);
    box[2] = std::fmax(box[2], p[0]);
    box[3] = std::fmax(box[3], p[1]);
  }
}

void MappedBox(double box[4], QilI* scene, ObjRef object, int frame, const int* reset, int resetCount,
               const double* rect, bool domain) {
  LensParams lens;
  scene->GetObjLens(object, frame, &lens);
  double fov = 0;
  scene->GetObjFOV(object, frame, &fov);
  // The field of view is in radians: a right angle gives a focal of 1.
  const double focal = 1 / std::tan(fov / 2);
  if (lens.type != 1) {
    const int n = AdvLensParamCount(lens.type);
    // Must come before Init, which copies the lens and decides from its parameters whether it
    // distorts. Indices outside the model's parameters are skipped.
    for (int k = 0; k < resetCount; k++)
      if (reset[k] >= 0 && reset[k] < n) lens.params[reset[k]] = AdvLensParamDefault(lens.type, reset[k]);
  }
  SolverLensEng eng;
  const int shot = scene->GetSafeType(A_OBJ, object.row, ObjF::Shot) == DT_INT ? scene->GetInt(A_OBJ, object.row, ObjF::Shot) : 0;
  const double aspect = scene->GetSafeType(A_SHOT, shot, ShotF::ImageAspect) == DT_DBL
                            ? scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect)
                            : 1;
  SolverLensEng::Init(&eng, lens, aspect);
  const double whole[4] = {-1, -1, 1, 1};
  const double* r = rect ? rect : whole;
  // Starts inside out so that the first valid sample sets all four bounds. If no sample is valid,
  // the minimum stays above the maximum.
  box[0] = box[1] = 1e30;
  box[2] = box[3] = -1e30;
  const double corners[4][2] = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
  // The domain is found by undistorting the outline, the range by distorting it. Only the four
  // sides are sampled, never the interior.
  const LensConvertSlot slot = domain ? eng.undistort : eng.distort;
  for (int side = 0; side < 4; side++) WidenBySide(box, eng, slot, focal, corners[side], corners[(side + 1) % 4]);
}

}  // namespace

void ComputeLensImageDomain(double box[4], QilI* scene, ObjRef object, int frame, const int* reset,
                            int resetCount, const double* rect) {
  MappedBox(box, scene, object, frame, reset, resetCount, rect, true);
}

void ComputeLensImageRange(double box[4], QilI* scene, ObjRef object, int frame, const int* reset,
                           int resetCount, const double* rect) {
  MappedBox(box, scene, object, frame, reset, resetCount, rect, false);
}
