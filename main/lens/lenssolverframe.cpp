// The output framings: the widest view the shot image (and the outline's
// inside) fills, the narrowest view that shows the whole outline, with and
// without turning the output camera.
#include <cmath>

#include "lens/lenssolver.h"

namespace {

constexpr double kDeg = 1.0 / kLensDegPerRad;
// Grow and Shrink halve from 1 degree and stop below this: the 14th halving, 0.000061 degrees,
// ends them.
constexpr double kStepEnd = 0.0001 * kDeg;
// The aim steps run 1, 1/2 .. 1/64 degree; 1/128 is already below this.
constexpr double kAimEnd = 0.01 * kDeg;

}  // namespace

// Samples only the border of the output frame: 51 points along the top and bottom, 31 along each
// side. Each becomes a ray that must land in the image and inside the outline, if there is one.
bool QmLensSolver::Inscribed(double f) const {
  const double F = 1.0 / std::tan(f * 0.5);
  const double sy = F * outaspect * fixedadj;
  auto fails = [&](double x, double y) {
    double v[3] = {x / F, -y / sy, -1.0};
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + 1.0);
    for (double& c : v) c /= len;
    double p[2];
    if (!RayToImage(v, p, nullptr)) return true;
    // NaN fails as well.
    if (!(std::fabs(p[0]) <= 1.0) || !(std::fabs(p[1]) <= 1.0)) return true;
    return outline && !outline->Contains(p[0] * imageAspect, p[1]);
  };
  for (int i = 0; i <= 100; i += 2)
    if (fails(i / 50.0 - 1.0, -1.0) || fails(i / 50.0 - 1.0, 1.0)) return false;
  for (int i = 0; i <= 60; i += 2)
    if (fails(-1.0, i / 30.0 - 1.0) || fails(1.0, i / 30.0 - 1.0)) return false;
  return true;
}

// Three answers: 1 when all sampled outline points are in view, 0 when one falls outside, -1
// without an outline or model or when a point's ray points away from the output camera.
int QmLensSolver::Bounded(double f) const {
  if (!outline || !lensModel) return -1;
  const double S = outline->Length();
  // A length of 1 at aspect 16/9 and width 1920 gives 170.67, so 171 samples.
  const double count = std::rint(S * imageAspect * imageWidth / 20.0);
  if (!(count > 0.0)) return 1;
  const double F = 1.0 / std::tan(f * 0.5);
  // Limited while still a double, so the conversion to int cannot overflow.
  const int n = static_cast<int>(std::fmin(count, 1e7));
  for (int i = 0; i < n; ++i) {
    double x = 0, y = 0;
    outline->PointAt(i * S / n, &x, &y);
    const double p[2] = {x * invImageAspect, y};
    double v[3];
    ImageToRay(p, v);
    if (!(v[2] < 0.0)) return -1;
    const double ox = F * v[0] / -v[2], oy = F * outaspect * fixedadj * -v[1] / -v[2];
    if (std::fabs(ox) > 1.0 || std::fabs(oy) > 1.0) return 0;
  }
  return 1;
}

// f itself is not tested: when nothing wider passes, it comes back unchanged. The last step may
// carry it past maxoutfov.
double QmLensSolver::Grow(double f) const {
  double step = kDeg;
  while (maxoutfov > f) {
    if (Inscribed(f + step)) f += step;
    else step *= 0.5;
    if (step < kStepEnd) break;
  }
  return f;
}

double QmLensSolver::Shrink(double f) const {
  double step = kDeg;
  while (step >= kStepEnd) {
    // Halving here keeps the tested field above zero, where the tangent in Bounded can be
    // inverted.
    if (f - step <= 0.0) {
      step *= 0.5;
      continue;
    }
    const int r = Bounded(f - step);
    // Whether a ray points away does not depend on the field, so a narrower view cannot cure it.
    if (r < 0) return -1.0;
    if (r > 0) f -= step;
    else step *= 0.5;
  }
  return f;
}

double QmLensSolver::MaxInscribe() const {
  if (!lensModel) return 0.0;
  return Grow(0.1 * kDeg);
}

double QmLensSolver::MinBounding() const {
  if (!outline || !lensModel) return -1.0;
  return Shrink(179.0 * kDeg);
}

template <class Test, class Improve, class Better>
double QmLensSolver::AimSearch(double result, Test test, Improve improve, Better better) {
  static const int kMoves[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (double b = kDeg; b >= kAimEnd; b *= 0.5) {
    for (int m = 0; m < 4; ++m) {
      // Kept so that a move whose view fails the test at the current result can be taken back. A
      // move that passes stays even without a gain, since the result still holds at that aim.
      const double was[2] = {outaim[0], outaim[1]};
      SetOutAim(was[0] + kMoves[m][0] * b, was[1] + kMoves[m][1] * b);
      if (!test(result)) {
        SetOutAim(was[0], was[1]);
        continue;
      }
      const double g = improve(result);
      if (better(g, result)) {
        result = g;
        m = -1;  // the moves start again at +x
      }
    }
  }
  return result;
}

double QmLensSolver::MaxAimedInscribe() {
  if (!lensModel) return 0.0;
  const double start = Grow(0.1 * kDeg);
  return AimSearch(
      start, [this](double f) { return Inscribed(f); }, [this](double f) { return Grow(f); },
      [](double g, double r) { return g > r; });
}

double QmLensSolver::MinAimedBounding() {
  if (!outline || !lensModel) return -1.0;
  const double start = Shrink(179.0 * kDeg);
  if (start < 0.0) return -1.0;
  // Only an answer above 0 passes, as -1 would count as true; likewise a -1 from Shrink must not
  // win as the smaller field.
  return AimSearch(
      start, [this](double f) { return Bounded(f) > 0; }, [this](double f) { return Shrink(f); },
      [](double g, double r) { return g >= 0.0 && g < r; });
}
