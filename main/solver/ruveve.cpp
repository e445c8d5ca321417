// The pinning solve: see the header.
#include "solver/ruveve.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// R(A, B, C): A tilts about x, B about y, C rolls about the view axis.
Transform TiltRoll(double a, double b, double c) {
  // With row vectors the roll acts first, then A, then B. All angles 0 give the identity, so the
  // fit begins exactly at the start rotation.
  const double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c),
               cc = std::cos(c);
  return Transform{{sa * sb * sc + cb * cc, ca * sc, sa * cb * sc - cc * sb,  //
                    sa * sb * cc - sc * cb, ca * cc, sb * sc + sa * cb * cc,  //
                    ca * sb, -sa, ca * cb,                                    //
                    0, 0, 0}};
}

}  // namespace

// The three lists stay parallel: index i is the same parameter in each.
void Ruveve::AddParam(double* field, double lo, double hi) {
  addresses.Add(field);
  low.Add(lo);
  high.Add(hi);
}

// Two equations per pin; each parameter is added only while equations are
// left for it.
void Ruveve::ChooseParams() {
  // g is the number of equations still unused, so the order below is the priority. Three pins with
  // roll and tilts free: dx, dy and roll leave 3, k leaves 2, the tilts 0, and a free fov is not
  // added.
  const int pins = pinCount;
  if (pins >= 1) {
    AddParam(&dx, -6, 6);
    AddParam(&dy, -6, 6);
  }
  int g;
  if (pinFlags & kPinRollFree) {
    if (pins < 2) return;  // one pin (or none) cannot show a roll
    AddParam(&roll, -kPi, kPi);
    g = 2 * pins - 3;
  } else {
    g = 2 * pins - 2;
  }
  const int scaleBits = pinFlags & (kPinScaleX | kPinScaleY | kPinScaleZ);
  const bool allScales = scaleBits == (kPinScaleX | kPinScaleY | kPinScaleZ);
  // With all three scales free, k stays 1: growing the mesh and its distance together leaves the
  // image unchanged.
  if (!allScales) {
    if (g < 1) return;
    AddParam(&k, 0.1, 10);
    g -= 1;
  }
  // One uniform scale stands in when three do not fit. Two pins without roll or tilts have g = 2
  // and get s; three have g = 4 and get sx, sy, sz.
  if (allScales && g > 0 && g - ((pinFlags & kPinTiltsFree) ? 2 : 0) <= 2) {
    AddParam(&s, 0.1, 10);
    g -= 1;
  }
  if (pinFlags & kPinTiltsFree) {
    if (g < 2) return;
    AddParam(&tiltA, -70 * kDeg, 70 * kDeg);
    AddParam(&tiltB, -70 * kDeg, 70 * kDeg);
    g -= 2;
  }
  const int scales = ((scaleBits & kPinScaleX) ? 1 : 0) + ((scaleBits & kPinScaleY) ? 1 : 0) +
                     ((scaleBits & kPinScaleZ) ? 1 : 0);
  if (scales) {
    const int needed = scales == 1 ? 1 : scales;
    if (g < needed) {
      if (scales >= 2) return;
    } else {
      if (scaleBits & kPinScaleX) AddParam(&sx, 0.25, 4);
      if (scaleBits & kPinScaleY) AddParam(&sy, 0.25, 4);
      if (scaleBits & kPinScaleZ) AddParam(&sz, 0.25, 4);
      g -= scales;
      scalesFree = 1;
    }
  }
  if ((pinFlags & kPinFovFree) && g > 0) {
    AddParam(&fov, 1 * kDeg, 120 * kDeg);
    fovFree = 1;
  }
}

double Ruveve::Evaluate() {
  for (int i = 0; i < addresses.Count(); ++i) *addresses[i] = params[i];
  if (fovFree) {
    fUsed = 1 / std::tan(fov / 2);
    fa = -fUsed * aspect;
  }
  // Only the rotation is turned; the position is rebuilt from dx, dy, dz.
  Transform rot = start;
  rot.m[9] = rot.m[10] = rot.m[11] = 0;
  const Transform r = TiltRoll(tiltA, tiltB, roll);
  XformMul(&current, &rot, &r);
  // Normalising keeps the distance at startDistance·k whatever dx and dy are, so direction and
  // distance are fitted apart.
  const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
  const double scale = len > 0 ? startDistance * k / len : 0;
  current.m[9] = dx * scale, current.m[10] = dy * scale, current.m[11] = dz * scale;
  const double* m = current.m;
  double sum = 0;
  for (int i = 0; i < pinCount; ++i) {
    const double qx = points[i].x * sx * s, qy = points[i].y * sy * s, qz = points[i].z * sz * s;
    const double cx = qx * m[0] + qy * m[3] + qz * m[6] + m[9];
    const double cy = qx * m[1] + qy * m[4] + qz * m[7] + m[10];
    const double cz = qx * m[2] + qy * m[5] + qz * m[8] + m[11];
    const double w = -cz;
    const double iw = w == 0 ? 1 : 1 / w;
    const double u = fUsed * cx * iw, v = fa * cy * iw;
    // aspect brings u to the unit of v, half the image height, so errors weigh alike both ways.
    const double ru = (u - marks[i].u) * aspect, rv = v - marks[i].v;
    sum += ru * ru + rv * rv;
  }
  return sum;
}

int Ruveve::Solve() {
  pinCount = marks.Count() < points.Count() ? marks.Count() : points.Count();
  const double x = start.m[9], y = start.m[10], z = start.m[11];
  startDistance = std::sqrt(x * x + y * y + z * z);
  // The origin's direction is kept as (x, y) over |z|: a start in the
  // camera's z = 0 plane has none, and dividing would poison every value.
  if (z == 0) return 0;
  // A start at (2, 0, -10) gives (0.2, 0, -1), which Evaluate scales back to the same place with k
  // = 1.
  dx = x / std::fabs(z), dy = y / std::fabs(z), dz = z / std::fabs(z);
  k = 1, s = 1, sx = sy = sz = 1;
  tiltA = tiltB = roll = 0;
  fovFree = 0, scalesFree = 0;
  fKept = fUsed = 1 / std::tan(fov / 2);
  fa = -fUsed * aspect;
  minusOne = -1;
  low.Clear(), high.Clear(), addresses.Clear();
  low.Reserve(10), high.Reserve(10), addresses.Reserve(10);
  ChooseParams();
  const int n = addresses.Count();
  // 0 here means nothing to fit; `current` is still filled.
  if (n == 0) {
    current = start;
    return 0;
  }
  Setup(n);
  Tab<double> u;
  for (int i = 0; i < n; ++i) u.Add(halfRange[i] != 0 ? (*addresses[i] - centre[i]) / halfRange[i] : 0);
  const int result = Minimize(u.Items());
  // Evaluated again so that the fields, `current` and fval belong to the returned point, not to
  // the last trial.
  for (int i = 0; i < n; ++i) params[i] = centre[i] + halfRange[i] * u[i];
  fval = Evaluate();
  return result;
}
