// The seven projection models of QmLensModel.
#include <cmath>

#include "lens/lensmodel.h"
#include "lens/lenssolver.h"
#include "lens/linearlensline.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

// y in half heights to half widths, the radius and its direction ((x, y1)
// unchanged at the centre).
struct Polar {
  double x, y1, r, dx, dy;
};

// Both axes end up in half widths, so equal radii are circles on the image: at aspect 16/9 the
// bottom edge y = 1 becomes y1 = 0.5625. At radius 0 the division is skipped, as it would give
// NaN.
Polar ToPolar(double x, double y, double invAspect) {
  Polar p;
  p.x = x;
  p.y1 = y * invAspect;
  p.r = std::sqrt(x * x + p.y1 * p.y1);
  p.dx = p.r != 0.0 ? x / p.r : x;
  p.dy = p.r != 0.0 ? p.y1 / p.r : p.y1;
  return p;
}

void PlaneRay(double vx, double vy, double ray[3]) {
  const double n = std::sqrt(vx * vx + vy * vy + 1.0);
  ray[0] = vx / n;
  ray[1] = vy / n;
  ray[2] = -1.0 / n;
}

}  // namespace

// Finish is left to the constructors that delegate here, so it runs once, after the parameters are
// added.
QmLinearLens::QmLinearLens(QmLensSolver* solver, int flags, int inverse)
    : QmLensModel(solver, flags), inverse(inverse) {
  AddCommonParams(0.5 * kDeg, 140.0 * kDeg);
}

QmLinearLens::QmLinearLens(QmLensSolver* solver, int flags) : QmLinearLens(solver, flags, 0) { Finish(); }

QmInvLinearLens::QmInvLinearLens(QmLensSolver* solver, int flags) : QmLinearLens(solver, flags, 1) { Finish(); }

// T is the slope of the ray at undistorted radius 1 and F its inverse; at 90 degrees both are 1.
// Both maps read them, so a changed lensfov takes effect only after this has run.
void QmLinearLens::Prepare() {
  F = 1.0 / std::tan(solver->lensfov * 0.5);
  T = 1.0 / F;
  PrepareTable();
}

// Scales the point along its own direction by ru / r. The inverse lens swaps the two radial
// functions here and in MapBack, which keeps the pair opposite. y changes sign because image v
// runs down and camera y runs up.
void QmLinearLens::MapForward(double x, double y, double ray[3]) {
  const Polar p = ToPolar(x, y, solver->invImageAspect);
  double px = p.x, py = p.y1;
  if (p.r != 0.0) {
    const double ru = inverse ? RadialDistort(p.r) : RadialUndistort(p.r);
    px = p.x * ru / p.r;
    py = p.y1 * ru / p.r;
  }
  PlaneRay(px * T, -py * T, ray);
}

void QmLinearLens::MapBack(const double ray[3], double* x, double* y, int* ok) {
  const double s = -F / ray[2];
  double px = s * ray[0], py = -s * ray[1];
  const double r = std::sqrt(px * px + py * py);
  if (r != 0.0) {
    const double f = (inverse ? RadialUndistort(r) : RadialDistort(r)) / r;
    px *= f;
    py *= f;
  }
  // The limit must belong to the radius that went into the polynomial: r is ideal for the linear
  // lens, distorted for the inverse one.
  const double peak = inverse ? peakDistorted : peakIdeal;
  *ok = peakKnown && r > peak ? 0 : ray[2] < 0.0;
  *x = px;
  *y = py * solver->imageAspect;
}

void QmLinearLens::MapBackLine(const double o[3], const double step[3], int n, const double offset[2], double* x,
                               double* y, uint8_t* ok) {
  if (inverse) return QmLensModel::MapBackLine(o, step, n, offset, x, y, ok);
  const QmLensSolver& sv = *solver;
  LinearLensLine l = {};
  for (int j = 0; j < 3; ++j) l.o[j] = o[j], l.step[j] = step[j];
  l.F = F;
  // Without the polynomial every radius passes unchanged.
  const bool radial = (flags & kLensRadial) != 0;
  l.quadratic = radial ? sv.quadratic : 0.0;
  l.cubic = radial ? sv.cubic : 0.0;
  l.quartic = radial ? sv.quartic : 0.0;
  l.peak = peakIdeal, l.peakKnown = peakKnown;
  l.aspect = sv.imageAspect;
  l.offset[0] = offset[0], l.offset[1] = offset[1];
  MapBackLinear(l, n, x, y, ok);
}

QmAnamorphicLens::QmAnamorphicLens(QmLensSolver* solver, int flags) : QmLensModel(solver, flags) {
  AddCommonParams(0.5 * kDeg, 140.0 * kDeg);
  // Each bit of anamode adds one parameter to the fit: 5 fits anarot and anavradadj and leaves
  // anavsqz as it is. The bits are read only here, so they must be set before the model is made.
  if (solver->anamode & 0x1) AddParam(&solver->anarot, -10.0 * kDeg, 10.0 * kDeg);
  if (solver->anamode & 0x2) AddParam(&solver->anavsqz, 0.5, 1.5);
  if (solver->anamode & 0x4) AddParam(&solver->anavradadj, -10.0, 10.0);
  Finish();
}

void QmAnamorphicLens::Prepare() {
  const QmLensSolver& sv = *solver;
  F = 1.0 / std::tan(sv.lensfov * 0.5);
  T = 1.0 / F;
  c = std::cos(sv.anarot);
  s = std::sin(sv.anarot);
  // The radius of the frame corner without squeeze or rotation: with anavradadj 1 and aspect 16/9
  // it is sqrt(1.3164) = 1.147. A negative anavradadj only lowers h, so the range is then 1.
  const double range = std::sqrt(std::fmax(sv.anavradadj / (sv.imageAspect * sv.imageAspect), 0.0) + 1.0);
  useQ = 0;
  P.Reset();
  Q.Reset();
  // A NaN coefficient counts as non-zero.
  const int curved = !(sv.quadratic == 0.0) || !(sv.cubic == 0.0) || !(sv.quartic == 0.0);
  // With a negative anavradadj the signed square h can fall below zero, where Q takes over on
  // sqrt(-h). Its quadratic changes sign so that both halves follow 1 + quadratic * h + quartic *
  // h * h: a quadratic of 0.1 alone gives 0.95 at h = -0.5. The cubic term would need the root of
  // h, so it is dropped from both.
  if (sv.anavradadj < 0.0 && curved) {
    useQ = 1;
    P.quadratic = sv.quadratic, P.cubic = 0.0, P.quartic = sv.quartic;
    Q.quadratic = -sv.quadratic, Q.cubic = 0.0, Q.quartic = sv.quartic;
    P.polish = Q.polish = 1;
    P.SetRange(range);
    P.BuildTable(0);
    Q.SetRange(std::sqrt(-sv.anavradadj));
    Q.BuildTable(0);
  } else {
    P.quadratic = sv.quadratic, P.cubic = sv.cubic, P.quartic = sv.quartic;
    P.polish = 1;
    P.SetRange(range);
    P.BuildTable(0);
  }
  PrepareTable();
}

void QmAnamorphicLens::MapForward(double x, double y, double ray[3]) {
  const QmLensSolver& sv = *solver;
  const double x1 = x * sv.invSqueeze, y1 = y * sv.invImageAspect;
  // The rotation works on unsqueezed coordinates, so the squeeze comes off x before it and goes
  // back on u after it. MapBack undoes these steps in reverse.
  const double u = c * x1 + s * y1, v = c * y1 - s * x1;
  const double g = u * sv.squeeze;
  const double h = g * g + sv.anavradadj * v * v;
  double f = 1.0;
  if (h > 0.0)
    P.Invert(&f, std::sqrt(h));
  else if (h < 0.0)
    Q.Invert(&f, std::sqrt(-h));  // only with a negative anavradadj
  const double gg = g * f, vv = v * f / sv.anavsqz;
  const double t = c * gg - s * vv, w = -(c * vv + s * gg);
  PlaneRay(t * T, w * T, ray);
}

void QmAnamorphicLens::MapBack(const double ray[3], double* x, double* y, int* ok) {
  const QmLensSolver& sv = *solver;
  const double s0 = -F / ray[2];
  const double px = s0 * ray[0], py = -s0 * ray[1];
  const double u = c * px + s * py;
  const double v = (c * py - s * px) * sv.anavsqz;
  double h = u * u + sv.anavradadj * v * v;
  double k;
  if (useQ && h < 0.0) {
    h = -h;
    *ok = !(h > Q.limitSq);
    k = Q.quadratic + Q.quartic * h;
  } else {
    *ok = !(h > P.limitSq);
    k = P.quadratic + P.quartic * h;
    // Without useQ, h is negative only when the coefficients are all zero; this test then keeps it
    // away from the root.
    if (P.cubic != 0.0) k += P.cubic * std::sqrt(h);
  }
  const double d = 1.0 + k * h;
  // The limit tests above are negated, so a NaN h passes them; a ray at depth 0 is still refused
  // here.
  if (*ok) *ok = ray[2] < 0.0;
  *x = sv.squeeze * (c * u * d * sv.invSqueeze - s * v * d);
  *y = sv.imageAspect * (c * v * d + s * u * d * sv.invSqueeze);
}

void QmAngularLens::MapForward(double x, double y, double ray[3]) {
  const Polar p = ToPolar(x, y, solver->invImageAspect);
  // theta is the angle off the lens axis. Past 90 degrees its cosine turns negative and the ray
  // points behind the camera.
  const double theta = AngleOf(RadialUndistort(p.r));
  const double st = std::sin(theta);
  ray[0] = st * p.dx;
  ray[1] = -st * p.dy;
  ray[2] = -std::cos(theta);
}

void QmAngularLens::MapBack(const double ray[3], double* x, double* y, int* ok) {
  const double rho = std::sqrt(ray[0] * ray[0] + ray[1] * ray[1]);
  *ok = BehindFails() ? ray[2] < 0.0 : 1;
  if (rho == 0.0) {
    *x = ray[0];
    *y = -ray[1] * solver->imageAspect;
    return;
  }
  // atan2 covers 0 to 180 degrees for a ray of any length; an arcsine of rho would fold rays
  // behind the camera onto those in front.
  const double theta = std::atan2(rho, -ray[2]);
  const double rd = RadialDistort(RadiusOf(theta));
  *x = rd * ray[0] / rho;
  *y = -rd * ray[1] / rho * solver->imageAspect;
}

QmFisheyeLens::QmFisheyeLens(QmLensSolver* solver, int flags) : QmAngularLens(solver, flags) {
  AddCommonParams(1.0 * kDeg, 360.0 * kDeg);
  Finish();
}

void QmFisheyeLens::Prepare() {
  // Half the field of view over lensradius, which must not be zero: 180 degrees and radius 1 give
  // 1.5708.
  K = solver->lensfov * 0.5 / solver->lensradius;
  PrepareTable();
}

QmEquiSolidLens::QmEquiSolidLens(QmLensSolver* solver, int flags) : QmAngularLens(solver, flags) {
  AddCommonParams(1.0 * kDeg, 360.0 * kDeg);
  Finish();
}

void QmEquiSolidLens::Prepare() {
  // Makes AngleOf(lensradius) half the field of view: at 180 degrees and radius 1, K is 0.7071 and
  // 2 * asin(0.7071) is 90 degrees.
  K = std::sin(solver->lensfov * 0.25) / solver->lensradius;
  PrepareTable();
}

double QmEquiSolidLens::AngleOf(double u) const { return 2.0 * std::asin(K * u); }
double QmEquiSolidLens::RadiusOf(double theta) const { return std::sin(theta * 0.5) / K; }

QmOrthoLens::QmOrthoLens(QmLensSolver* solver, int flags) : QmAngularLens(solver, flags) {
  // The sine rises only up to 90 degrees off the axis, so this projection ends at a field of view
  // of 180.
  AddCommonParams(1.0 * kDeg, 180.0 * kDeg);
  Finish();
}

void QmOrthoLens::Prepare() {
  K = std::sin(solver->lensfov * 0.5) / solver->lensradius;
  PrepareTable();
}

// Past the image circle (s > 1) the root is NaN; the depth is then -0.
void QmOrthoLens::MapForward(double x, double y, double ray[3]) {
  const Polar p = ToPolar(x, y, solver->invImageAspect);
  // K times the radius is already the sine of the angle, so AngleOf is not needed.
  const double sn = K * RadialUndistort(p.r);
  ray[0] = sn * p.dx;
  ray[1] = -sn * p.dy;
  ray[2] = sn > 1.0 ? -0.0 : -std::sqrt(1.0 - sn * sn);
}

double QmOrthoLens::AngleOf(double u) const { return std::asin(K * u); }
double QmOrthoLens::RadiusOf(double theta) const { return std::sin(theta) / K; }

QmStereographicLens::QmStereographicLens(QmLensSolver* solver, int flags) : QmAngularLens(solver, flags) {
  AddCommonParams(1.0 * kDeg, 360.0 * kDeg);
  Finish();
}

void QmStereographicLens::Prepare() {
  K = std::tan(solver->lensfov * 0.25) / solver->lensradius;
  PrepareTable();
}

// The arctangent takes any radius, so unlike the arcsine models this one has no image circle where
// the angle becomes NaN.
double QmStereographicLens::AngleOf(double u) const { return 2.0 * std::atan(K * u); }
double QmStereographicLens::RadiusOf(double theta) const { return std::tan(theta * 0.5) / K; }
