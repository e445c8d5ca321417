// The advanced lens models' conversions. Each model is one polynomial stage
// M between linear stages (lens centre, half-diagonal units, squeeze,
// rotation, axis scales). The closed direction runs the stages as they
// stand; the other peels the linear stages off directly and inverts M by a
// damped Newton iteration. Derivatives of the Newton directions follow from
// the closed form at the solution by the implicit-function rule.
#include <cmath>

#include "scene/lens/lenseng.h"

namespace {

// The largest parameter count, that of models 3 and 7. It is also the row length of each pd array:
// the x derivative of parameter i is at pd[i], the y derivative at pd[23 + i].
constexpr int kMaxParams = 23;

// Row i: the derivative of the expanded anamorphic factor in coefficient i
// (K02, K22, K04, K24, K44, K06, K26, K46, K66) over the monomials X², Y²,
// X⁴, X²Y², Y⁴, X⁶, X⁴Y², X²Y⁴, Y⁶; 1 + Σ Kkl·r^k·cos(lφ) written in X, Y.
const double kAnamorphicWeights[9][9] = {
    {1, 1, 0, 0, 0, 0, 0, 0, 0},    {1, -1, 0, 0, 0, 0, 0, 0, 0},     {0, 0, 1, 2, 1, 0, 0, 0, 0},
    {0, 0, 1, 0, -1, 0, 0, 0, 0},   {0, 0, 1, -6, 1, 0, 0, 0, 0},     {0, 0, 0, 0, 0, 1, 3, 3, 1},
    {0, 0, 0, 0, 0, 1, 1, -1, -1},  {0, 0, 0, 0, 0, 1, -5, -5, 1},    {0, 0, 0, 0, 0, 1, -15, 15, -1},
};

void Expand(const double* k, double* e) {
  for (int j = 0; j < 9; j++) {
    e[j] = 0;
    for (int i = 0; i < 9; i++) e[j] += k[i] * kAnamorphicWeights[i][j];
  }
}

// The polynomial stage at (X, Y): value, Jacobian (row-major, d m0/dX first)
// and the factors that must stay positive.
struct Stage {
  double m[2];
  double J[4];
  double fx, fy;
};

// The first index of the centre pair and of HSCL (-1 none).
struct Layout {
  // VSCL follows HSCL and ROT follows VSCL, so the code below uses scale + 1 and scale + 2 for
  // them.
  int centre, scale;
};

// These indices repeat the parameter order of the tables in advlens.cpp and must change with it.
Layout LayoutOf(int model) {
  switch (model) {
    case 3:
    case 7:
      return {18, 20};
    case 5:
    case 8:
      return {9, 11};
    case 4:
      return {5, -1};
    default:
      return {6, -1};
  }
}

// pd (2 × kMaxParams, rows x then y), when given, receives dM/dp for the
// polynomial parameters; other entries are left as they are.
void RadialStage(const double* p, double X, double Y, Stage* s, double* pd) {
  const double C2 = p[0], U2 = p[1], V2 = p[2], C4 = p[3], U4 = p[4], V4 = p[5];
  // g is the radial factor and gr its derivative in r². With C2 = 0.1 alone, X = 0.5 and Y = 0: r2
  // = 0.25, g = 1.025, m[0] = 0.5125 and J[0] = 1.025 + 0.05 = 1.075.
  const double r2 = X * X + Y * Y, g = 1 + r2 * (C2 + C4 * r2), gr = C2 + 2 * C4 * r2;
  // t, w and xy2 are the tangential terms: U2 and U4 go with (t, xy2), V2 and V4 with (xy2, w).
  // The fourth-order pair is gathered in qx and qy and multiplied by r2 once more.
  const double t = r2 + 2 * X * X, w = r2 + 2 * Y * Y, xy2 = 2 * X * Y;
  const double qx = U4 * t + V4 * xy2, qy = V4 * w + U4 * xy2;
  s->m[0] = X * g + U2 * t + V2 * xy2 + r2 * qx;
  s->m[1] = Y * g + V2 * w + U2 * xy2 + r2 * qy;
  s->J[0] = g + 2 * X * X * gr + 6 * U2 * X + 2 * V2 * Y + 2 * X * qx + r2 * (6 * U4 * X + 2 * V4 * Y);
  s->J[1] = xy2 * gr + 2 * U2 * Y + 2 * V2 * X + 2 * Y * qx + r2 * (2 * U4 * Y + 2 * V4 * X);
  s->J[2] = xy2 * gr + 2 * V2 * X + 2 * U2 * Y + 2 * X * qy + r2 * (2 * V4 * X + 2 * U4 * Y);
  s->J[3] = g + 2 * Y * Y * gr + 6 * V2 * Y + 2 * U2 * X + 2 * Y * qy + r2 * (6 * V4 * Y + 2 * U4 * X);
  // The sign test in Outward sees the radial factor alone; the tangential terms count only in its
  // second test, which compares two evaluated points.
  s->fx = s->fy = g;
  if (!pd) return;
  double* py = pd + kMaxParams;
  // One row per parameter in the order C2, U2, V2, C4, U4, V4. The stage is linear in each of
  // them, so the derivatives do not contain the coefficients.
  const double d[6][2] = {{X * r2, Y * r2}, {t, xy2}, {xy2, w}, {X * r2 * r2, Y * r2 * r2}, {r2 * t, r2 * xy2},
                          {r2 * xy2, r2 * w}};
  for (int i = 0; i < 6; i++) {
    pd[i] = d[i][0];
    py[i] = d[i][1];
  }
}

// g·(X, Y), s = X² + Eccentricity·Y²; the cubic term is 0 where s <= 0.
void SquashStage(const double* p, double X, double Y, Stage* s, double* pd) {
  const double Q = p[0], Cu = p[1], Qr = p[2], E = p[3];
  // A negative Eccentricity can make r2 negative. The root is then taken as 0, which drops the
  // cubic term and avoids the square root of a negative number.
  const double r2 = X * X + E * Y * Y, root = r2 > 0 ? std::sqrt(r2) : 0;
  // gs is the derivative of g in r2. The chain rule below multiplies it by sx and sy, the
  // derivatives of r2 in X and Y.
  double g = 1 + Q * r2 + Qr * r2 * r2, gs = Q + 2 * Qr * r2;
  if (Cu != 0) {
    g += Cu * r2 * root;
    gs += 1.5 * Cu * root;
  }
  const double sx = 2 * X, sy = 2 * E * Y;
  s->m[0] = g * X;
  s->m[1] = g * Y;
  s->J[0] = g + X * gs * sx;
  s->J[1] = X * gs * sy;
  s->J[2] = Y * gs * sx;
  s->J[3] = g + Y * gs * sy;
  s->fx = s->fy = g;
  if (!pd) return;
  double* py = pd + kMaxParams;
  // The fourth entry is the effect of Eccentricity, which changes r2 by Y² per unit. VScale is not
  // handled here because it acts on the stage's input; SquashDistortDerivs adds its column.
  const double d[4] = {r2, r2 * root, r2 * r2, gs * Y * Y};
  for (int i = 0; i < 4; i++) {
    pd[i] = d[i] * X;
    py[i] = d[i] * Y;
  }
}

// (X·Ax, Y·Ay); merged models use one factor for both axes.
void AnamorphicStage(const SolverLensEng& e, bool merged, double X, double Y, Stage* s, double* pd) {
  const double X2 = X * X, Y2 = Y * Y;
  // The monomials must stand in the column order of kAnamorphicWeights, since Expand stored coefX
  // and coefY in that order. mx and my are their derivatives in X and in Y.
  const double m[9] = {X2, Y2, X2 * X2, X2 * Y2, Y2 * Y2, X2 * X2 * X2, X2 * X2 * Y2, X2 * Y2 * Y2, Y2 * Y2 * Y2};
  const double mx[9] = {2 * X, 0, 4 * X2 * X, 2 * X * Y2, 0, 6 * X2 * X2 * X, 4 * X2 * X * Y2, 2 * X * Y2 * Y2, 0};
  const double my[9] = {0, 2 * Y, 0, 2 * X2 * Y, 4 * Y2 * Y, 0, 2 * X2 * X2 * Y, 4 * X2 * Y2 * Y, 6 * Y2 * Y2 * Y};
  // SetupAdvanced leaves coefY at zero for the merged models, so the vertical factor has to come
  // from coefX there.
  const double* cy = merged ? e.coefX : e.coefY;
  double ax = 1, axX = 0, axY = 0, ay = 1, ayX = 0, ayY = 0;
  for (int j = 0; j < 9; j++) {
    ax += e.coefX[j] * m[j];
    axX += e.coefX[j] * mx[j];
    axY += e.coefX[j] * my[j];
    ay += cy[j] * m[j];
    ayX += cy[j] * mx[j];
    ayY += cy[j] * my[j];
  }
  s->m[0] = X * ax;
  s->m[1] = Y * ay;
  s->J[0] = ax + X * axX;
  s->J[1] = X * axY;
  s->J[2] = Y * ayX;
  s->J[3] = ay + Y * ayY;
  s->fx = ax;
  s->fy = ay;
  if (!pd) return;
  double* py = pd + kMaxParams;
  for (int i = 0; i < 9; i++) {
    double dA = 0;
    // Derivatives are wanted for the original coefficients, not the expanded ones, so the
    // monomials are summed with row i of the weights.
    for (int j = 0; j < 9; j++) dA += kAnamorphicWeights[i][j] * m[j];
    // In the separate models coefficient i moves x only and coefficient 9 + i moves y only. Their
    // other entries are not written, so the caller must pass pd filled with zeros.
    pd[i] = X * dA;
    (merged ? py[i] : py[9 + i]) = Y * dA;
  }
}

void EvalStage(const SolverLensEng& e, double X, double Y, Stage* s, double* pd) {
  switch (e.lens.type) {
    case 2:
    case 6:
      RadialStage(e.lens.params, X, Y, s, pd);
      break;
    case 4:
      SquashStage(e.lens.params, X, Y, s, pd);
      break;
    // Takes models 3, 5, 7 and 8. The fisheyes have no such stage and must not come here.
    default:
      AnamorphicStage(e, e.lens.type == 5 || e.lens.type == 8, X, Y, s, pd);
      break;
  }
}

// Solves M(U) = target from half the target; 1 when it converged.
int SolveStage(const SolverLensEng& e, const double target[2], int maxSteps, double U[2]) {
  U[0] = target[0] / 2;
  U[1] = target[1] / 2;
  // Larger than an ordinary first residual, so the test for a growing error starts to matter at
  // the second step.
  double previous = 1e10;
  for (int step = 0; step < maxSteps; step++) {
    Stage s;
    EvalStage(e, U[0], U[1], &s, nullptr);
    const double h0 = target[0] - s.m[0], h1 = target[1] - s.m[1], err = h0 * h0 + h1 * h1;
    // A residual that grows means the iteration is running away. U then keeps its last value and
    // the result is 0.
    if (err > previous) return 0;
    previous = err;
    if (std::fabs(s.J[0]) < 1e-8 && std::fabs(s.J[1]) < 1e-8 && std::fabs(s.J[2]) < 1e-8 &&
        std::fabs(s.J[3]) < 1e-8)
      return 1;
    const double det = s.J[0] * s.J[3] - s.J[1] * s.J[2];
    if (det == 0) return 0;
    // The Newton step d solves J·d = h, written out with the inverse of the 2 × 2 Jacobian.
    double d0 = (s.J[3] * h0 - s.J[1] * h1) / det, d1 = (s.J[0] * h1 - s.J[2] * h0) / det;
    const double big = std::fmax(std::fabs(d0), std::fabs(d1));
    // Limits the larger component to 0.1 and shrinks the other in proportion, which keeps the
    // direction: (0.4, 0.2) becomes (0.1, 0.05). In 25 steps U can therefore move at most 2.5
    // units along an axis.
    if (big > 0.1) {
      d0 *= 0.1 / big;
      d1 *= 0.1 / big;
    }
    U[0] += d0;
    U[1] += d1;
    // Convergence is judged by the length of the step, after it has been added.
    if (std::fabs(d0) < 1e-8 && std::fabs(d1) < 1e-8) return 1;
  }
  return 0;
}

void Mul(const double a[4], const double b[4], double out[4]) {
  // Computed in a local first, so out may be one of the factors; the chains of products below rely
  // on that.
  const double r[4] = {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
                       a[2] * b[1] + a[3] * b[3]};
  for (int i = 0; i < 4; i++) out[i] = r[i];
}

void Apply(const double a[4], const double v[2], double out[2]) {
  // Both results are formed before either is stored, so v and out may be the same array.
  const double r0 = a[0] * v[0] + a[1] * v[1], r1 = a[2] * v[0] + a[3] * v[1];
  out[0] = r0;
  out[1] = r1;
}

// The factors are positive and the stage, followed by the linear map L,
// still moves outward: scaling the input by 1.0001 moves the result away
// from the centre.
int Outward(const SolverLensEng& e, double X, double Y, const Stage& s, const double L[4]) {
  // Written as a negated comparison so that a factor that is not a number is refused too.
  if (!(s.fx > 0 && s.fy > 0)) return 0;
  Stage t;
  EvalStage(e, 1.0001 * X, 1.0001 * Y, &t, nullptr);
  double a[2], b[2];
  Apply(L, s.m, a);
  Apply(L, t.m, b);
  // The dot product of the small movement with the position itself. At the centre both are zero
  // and the point passes. The lens centre must not be part of L, since distance is measured from
  // the origin here.
  return (b[0] - a[0]) * a[0] + (b[1] - a[1]) * a[1] >= 0;
}

// The answer where a zero scale would have to be divided by: the point stays as it was and is
// marked invalid.
void Unchanged(int* valid, double x, double y, double* out) {
  out[0] = x;
  out[1] = y;
  if (valid) *valid = 0;
}

// Rows lie stride elements apart, which may be more than the number of columns. The matrix is
// passed by value, but v still points at the caller's elements.
double& At(LensMatrix m, int row, int col) { return m.v[row * m.stride + col]; }

// The point unchanged with a unit Jacobian and no parameter effect.
void UnchangedDerivs(double* point, LensMatrix J, LensMatrix P, int n, double x, double y) {
  point[0] = x;
  point[1] = y;
  At(J, 0, 0) = At(J, 1, 1) = 1;
  At(J, 0, 1) = At(J, 1, 0) = 0;
  // The centre columns are cleared too: an unchanged point does not depend on any parameter.
  for (int i = 0; i < n; i++) At(P, 0, i) = At(P, 1, i) = 0;
}

void PutJacobian(LensMatrix J, const double a[4]) {
  At(J, 0, 0) = a[0];
  At(J, 0, 1) = a[1];
  At(J, 1, 0) = a[2];
  At(J, 1, 1) = a[3];
}

// P's columns from the stage's parameter derivatives through L; the centre
// columns are the unit vectors.
void PutStageParams(LensMatrix P, int n, const double L[4], const double* pd, int centre) {
  // L takes stage output to image coordinates. Columns the stage did not fill arrive as zeros in
  // pd and leave as zeros, so a caller with further parameters sets them in pd before this call or
  // in P after it.
  for (int i = 0; i < n; i++) {
    const double d[2] = {pd[i], pd[kMaxParams + i]};
    double o[2];
    Apply(L, d, o);
    At(P, 0, i) = o[0];
    At(P, 1, i) = o[1];
  }
  // Written after the loop, which has just put zeros in these two columns.
  At(P, 0, centre) = 1;
  At(P, 1, centre) = 0;
  At(P, 0, centre + 1) = 0;
  At(P, 1, centre + 1) = 1;
}

// The derivatives of the inverse of a closed form u(point, p) at the point:
// J = A⁻¹ with A = du/dpoint, P = -A⁻¹·du/dp (the columns of P, already
// holding du/dp). The centre columns are the unit vectors; a singular A
// leaves J and the other columns 0.
void Implicit(LensMatrix J, LensMatrix P, int n, int centre, const double A[4]) {
  const double det = A[0] * A[3] - A[1] * A[2];
  double inv[4] = {0, 0, 0, 0};
  // With a determinant of 0 the zero inverse stays, so neither a division by zero nor an infinite
  // derivative reaches the caller.
  if (det != 0) {
    inv[0] = A[3] / det;
    inv[1] = -A[1] / det;
    inv[2] = -A[2] / det;
    inv[3] = A[0] / det;
  }
  PutJacobian(J, inv);
  for (int i = 0; i < n; i++) {
    const double b[2] = {At(P, 0, i), At(P, 1, i)};
    double o[2];
    Apply(inv, b, o);
    At(P, 0, i) = -o[0];
    At(P, 1, i) = -o[1];
  }
  // The closed form takes point - centre, so du/dcentre is -A and -A⁻¹·(-A) is the unit matrix. It
  // is written directly because the loop has multiplied the unit columns left by PutStageParams.
  At(P, 0, centre) = 1;
  At(P, 1, centre) = 0;
  At(P, 0, centre + 1) = 0;
  At(P, 1, centre + 1) = 1;
}

// The rotation R(X, Y) = (cX + sY, cY - sX), its inverse and their
// derivatives in the angle.
struct Rotation {
  double R[4], Rinv[4], dR[4], dRinv[4];
  explicit Rotation(const SolverLensEng& e) {
    // Taken from the values SetupAdvanced stored, so ROT costs no trigonometry per point. At 90° R
    // takes (1, 0) to (0, -1).
    const double c = e.rotCos, s = e.rotSin;
    const double r[4] = {c, s, -s, c}, ri[4] = {c, -s, s, c}, dr[4] = {-s, c, -c, -s}, dri[4] = {-s, -c, c, -s};
    for (int i = 0; i < 4; i++) {
      R[i] = r[i];
      Rinv[i] = ri[i];
      dR[i] = dr[i];
      dRinv[i] = dri[i];
    }
  }
};

// The anamorphic models' squeeze, HSCL and VSCL; 0 when one of them is 0.
bool AnamorphicScales(const SolverLensEng& e, double* q, double* hs, double* vs) {
  // For the anamorphic models only: elsewhere the layout gives -1, which would read before the
  // parameters.
  const int k = LayoutOf(e.lens.type).scale;
  *q = e.lens.squeeze;
  *hs = e.lens.params[k];
  *vs = e.lens.params[k + 1];
  // The callers divide by all three, so they have to test this result first.
  return *q != 0 && *hs != 0 && *vs != 0;
}

// --- fisheyes ---

double FisheyePoly(const double* p, double phi) {
  // 1 + C2·φ² + C4·φ⁴ + C6·φ⁶ + C8·φ⁸, nested so that only φ² is needed.
  const double f2 = phi * phi;
  return 1 + f2 * (p[0] + f2 * (p[1] + f2 * (p[2] + f2 * p[3])));
}

// d(φ·P(φ))/dφ.
double FisheyeSlope(const double* p, double phi) {
  const double f2 = phi * phi;
  // The product rule: P plus φ·P'. With C2 = 0.1 alone and φ = 1, P is 1.1 and the slope 1.3.
  return FisheyePoly(p, phi) + f2 * (2 * p[0] + f2 * (4 * p[1] + f2 * (6 * p[2] + f2 * 8 * p[3])));
}

// φ·P(φ) = θ from 0.6·θ; 1 when it converged.
int SolveAngle(const double* p, double theta, int maxSteps, double* phi) {
  // A Newton iteration in one variable with steps of at most 0.1 rad. With zero coefficients and θ
  // = 1 it starts at 0.6, takes four full steps and ends with one of nearly zero length. The
  // caller receives the last angle even when the result is 0.
  double f = 0.6 * theta, previous = 1e10;
  int ok = 0;
  for (int step = 0; step < maxSteps; step++) {
    const double err = theta - f * FisheyePoly(p, f);
    if (std::fabs(err) > previous) break;
    previous = std::fabs(err);
    const double d = FisheyeSlope(p, f);
    if (std::fabs(d) < 1e-8) {
      ok = 1;
      break;
    }
    double step1 = err / d;
    if (std::fabs(step1) > 0.1) step1 = step1 > 0 ? 0.1 : -0.1;
    f += step1;
    if (std::fabs(step1) < 1e-8) {
      ok = 1;
      break;
    }
  }
  *phi = f;
  return ok;
}

// The fisheye radius ρ of the nominal angle φ, with its derivatives in φ,
// Scale and AngFac; 0 when the projection degenerates (Scale 0, AngFac 0).
struct FisheyeRadius {
  double rho = 0, dPhi = 0, dScale = 0, dAngFac = 0;
};

FisheyeRadius RadiusOf(int model, double phi, double scale, double angFac) {
  FisheyeRadius r;
  // A radius of 0 with zero derivatives puts the point on the lens centre and keeps the divisions
  // below from failing.
  if (scale == 0) return r;
  if (model == 9 || model == 11) {
    if (angFac == 0) return r;
    // At φ = 1 with Scale and AngFac 1 the radii are 1.093 for model 9, 1 for model 10, 0.959 for
    // model 11 and 0.841 for model 12.
    const double u = phi / (2 * angFac);
    if (model == 9) {
      const double sec2 = 1 / (std::cos(u) * std::cos(u));
      r.rho = 2 * std::tan(u) / scale;
      r.dPhi = sec2 / (angFac * scale);
      r.dAngFac = -sec2 * phi / (angFac * angFac * scale);
    } else {
      r.rho = 2 * std::sin(u) / scale;
      r.dPhi = std::cos(u) / (angFac * scale);
      r.dAngFac = -std::cos(u) * phi / (angFac * angFac * scale);
    }
  } else if (model == 10) {
    // Models 10 and 12 do not use AngFac, so its derivative stays 0 for them.
    r.rho = phi / scale;
    r.dPhi = 1 / scale;
  } else {
    r.rho = std::sin(phi) / scale;
    r.dPhi = std::cos(phi) / scale;
  }
  // All four radii are proportional to 1 / Scale, so one formula serves them.
  r.dScale = -r.rho / scale;
  return r;
}

// The nominal angle of the fisheye radius ρ. Beyond the image circle of the
// equisolid and orthographic projections the angle is the circle's, which
// lies at or past the horizon, so the point reads as invalid rather than
// not a number.
double AngleOf(int model, double rho, double scale, double angFac) {
  switch (model) {
    case 9:
      return 2 * angFac * std::atan(scale * rho / 2);
    case 10:
      return scale * rho;
    case 11:
      return 2 * angFac * std::asin(std::fmin(scale * rho / 2, 1.0));
    default:
      // With Scale 1 a radius of 1.2 is cut to 1 and gives 90°. Unless the polynomial lowers that
      // angle, FisheyeUndistort then refuses the point.
      return std::asin(std::fmin(scale * rho, 1.0));
  }
}

}  // namespace

// Prepares everything the conversions read besides lens and aspect: unit factors, expanded
// coefficients, the cosine and sine of ROT, and the three method pointers. It has to run again
// after a change of type, aspect or parameters, or the stored values no longer belong to the lens.
void SolverLensEng::SetupAdvanced() {
  // Half-diagonal units: with aspect 4/3, d is 5/3 and normX and normY are 0.8 and -0.6, so the
  // corner (1, 1) becomes (0.8, -0.6), of length 1. The minus sign turns the vertical axis over,
  // and denormY turns it back.
  const double d = std::sqrt(aspect * aspect + 1);
  normX = aspect / d;
  normY = -1 / d;
  denormX = d / aspect;
  denormY = -d;
  const double* p = lens.params;
  simple = 0;
  switch (lens.type) {
    case 2:
      distort = &SolverLensEng::Radial4Distort;
      undistort = &SolverLensEng::Radial4Undistort;
      distortDerivs = &SolverLensEng::Radial4DistortDerivs;
      break;
    case 6:
      distort = &SolverLensEng::StdRadial4Distort;
      undistort = &SolverLensEng::StdRadial4Undistort;
      distortDerivs = &SolverLensEng::StdRadial4DistortDerivs;
      break;
    case 4:
      distort = &SolverLensEng::SquashDistort;
      undistort = &SolverLensEng::SquashUndistort;
      distortDerivs = &SolverLensEng::SquashDistortDerivs;
      break;
    case 3:
    case 5:
    case 7:
    case 8: {
      const bool merged = lens.type == 5 || lens.type == 8;
      Expand(p, coefX);
      if (merged)
        for (int j = 0; j < 9; j++) coefY[j] = 0;
      else
        Expand(p + 9, coefY);
      // ROT is the last parameter, index 13 of 14 in the merged models and 22 of 23 in the others.
      const double rot = p[merged ? 13 : 22];
      rotCos = std::cos(rot);
      rotSin = std::sin(rot);
      // Models 7 and 8 have the same parameters as 3 and 5 but evaluate the polynomial directly
      // when undistorting, where 3 and 5 do so when distorting. Models 2 and 6 differ in the same
      // way.
      const bool standard = lens.type >= 7;
      distort = standard ? &SolverLensEng::StdAnamorphic6Distort : &SolverLensEng::Anamorphic6Distort;
      undistort = standard ? &SolverLensEng::StdAnamorphic6Undistort : &SolverLensEng::Anamorphic6Undistort;
      distortDerivs =
          standard ? &SolverLensEng::StdAnamorphic6DistortDerivs : &SolverLensEng::Anamorphic6DistortDerivs;
      break;
    }
    default:
      // With all four coefficients 0 the polynomial is 1, so φ equals θ and the distorting
      // direction can skip SolveAngle.
      simple = p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
      distort = &SolverLensEng::FisheyeDistort;
      undistort = &SolverLensEng::FisheyeUndistort;
      distortDerivs = &SolverLensEng::FisheyeDistortDerivs;
      break;
  }
}

// --- models 2 and 6 ---

void SolverLensEng::Radial4Distort(int* valid, double x, double y, double, double* out) const {
  // The closed direction of model 2: into half-diagonal units, through the stage, back to image
  // units, and only then shifted by the centre, which is therefore given in image units.
  const double* p = lens.params;
  const double X = x * normX, Y = y * normY;
  Stage s;
  RadialStage(p, X, Y, &s, nullptr);
  out[0] = s.m[0] * denormX + p[6];
  out[1] = s.m[1] * denormY + p[7];
  static const double kUnit[4] = {1, 0, 0, 1};
  if (valid) *valid = Outward(*this, X, Y, s, kUnit);
}

void SolverLensEng::Radial4Undistort(int* valid, double x, double y, double, double* out) const {
  const double* p = lens.params;
  // The steps of Radial4Distort in reverse: the centre comes off first, then the units, and the
  // polynomial is inverted last.
  const double target[2] = {(x - p[6]) * normX, (y - p[7]) * normY};
  double U[2];
  const int ok = SolveStage(*this, target, 25, U);
  // The point is written whether or not the iteration converged; valid alone tells the caller.
  out[0] = U[0] * denormX;
  out[1] = U[1] * denormY;
  if (valid) *valid = ok;
}

void SolverLensEng::Radial4DistortDerivs(int, double* point, LensMatrix J, LensMatrix P, double x, double y,
                                         double) const {
  const double* p = lens.params;
  const double X = x * normX, Y = y * normY;
  Stage s;
  // Zeroed because the stage fills six of the eight columns that PutStageParams reads.
  double pd[2 * kMaxParams] = {};
  RadialStage(p, X, Y, &s, pd);
  point[0] = s.m[0] * denormX + p[6];
  point[1] = s.m[1] * denormY + p[7];
  // Unit factors around the stage's Jacobian. On the diagonal they cancel to 1; the others are -1
  // / aspect for J[1] and -aspect for J[2], which is -0.75 and -1.333 at 4:3.
  const double jac[4] = {denormX * s.J[0] * normX, denormX * s.J[1] * normY, denormY * s.J[2] * normX,
                         denormY * s.J[3] * normY};
  PutJacobian(J, jac);
  const double L[4] = {denormX, 0, 0, denormY};
  PutStageParams(P, 8, L, pd, 6);
}

void SolverLensEng::StdRadial4Undistort(int* valid, double x, double y, double, double* out) const {
  const double* p = lens.params;
  // The closed direction of model 6. The polynomial works on the distorted point, so the centre is
  // taken off before the stage rather than added after it.
  const double X = (x - p[6]) * normX, Y = (y - p[7]) * normY;
  Stage s;
  RadialStage(p, X, Y, &s, nullptr);
  out[0] = s.m[0] * denormX;
  out[1] = s.m[1] * denormY;
  static const double kUnit[4] = {1, 0, 0, 1};
  if (valid) *valid = Outward(*this, X, Y, s, kUnit);
}

void SolverLensEng::StdRadial4Distort(int* valid, double x, double y, double, double* out) const {
  const double* p = lens.params;
  // The point to distort is the polynomial's output here, so the stage has to be inverted; the
  // centre is added to the solution.
  const double target[2] = {x * normX, y * normY};
  double U[2];
  const int ok = SolveStage(*this, target, 25, U);
  out[0] = U[0] * denormX + p[6];
  out[1] = U[1] * denormY + p[7];
  if (valid) *valid = ok;
}

void SolverLensEng::StdRadial4DistortDerivs(int, double* point, LensMatrix J, LensMatrix P, double x, double y,
                                            double) const {
  const double* p = lens.params;
  const double target[2] = {x * normX, y * normY};
  double U[2];
  // Up to 13 steps instead of the 25 of the plain conversion. The point and the derivatives below
  // are both taken at the U this leaves.
  SolveStage(*this, target, 13, U);
  point[0] = U[0] * denormX + p[6];
  point[1] = U[1] * denormY + p[7];
  Stage s;
  double pd[2 * kMaxParams] = {};
  RadialStage(p, U[0], U[1], &s, pd);
  // The Jacobian of the undistorting direction at the solution; Implicit inverts it. With C2 = 0.1
  // alone and U = (0.5, 0) its first element is 1.075, so the distorting derivative is 0.930.
  const double A[4] = {denormX * s.J[0] * normX, denormX * s.J[1] * normY, denormY * s.J[2] * normX,
                       denormY * s.J[3] * normY};
  const double L[4] = {denormX, 0, 0, denormY};
  // Must come before Implicit, which expects P to hold the closed form's parameter derivatives and
  // replaces them by those of its inverse.
  PutStageParams(P, 8, L, pd, 6);
  Implicit(J, P, 8, 6, A);
}

// --- model 4 ---

void SolverLensEng::SquashDistort(int* valid, double x, double y, double, double* out) const {
  const double* p = lens.params;
  if (p[4] == 0) return Unchanged(valid, x, y, out);
  // VScale divides the input and is not put back afterwards: with the three polynomial
  // coefficients 0 and VScale 2, y = 0.6 comes out as 0.3 plus the centre.
  const double X = x * normX, Y = y * normY / p[4];
  Stage s;
  SquashStage(p, X, Y, &s, nullptr);
  out[0] = s.m[0] * denormX + p[5];
  out[1] = s.m[1] * denormY + p[6];
  static const double kUnit[4] = {1, 0, 0, 1};
  if (valid) *valid = Outward(*this, X, Y, s, kUnit);
}

void SolverLensEng::SquashUndistort(int* valid, double x, double y, double, double* out) const {
  const double* p = lens.params;
  if (p[4] == 0) return Unchanged(valid, x, y, out);
  const double target[2] = {(x - p[5]) * normX, (y - p[6]) * normY};
  double U[2];
  const int ok = SolveStage(*this, target, 25, U);
  out[0] = U[0] * denormX;
  // Solving gives the stage's input, which SquashDistort had divided by VScale, so it is
  // multiplied back here.
  out[1] = U[1] * denormY * p[4];
  if (valid) *valid = ok;
}

void SolverLensEng::SquashDistortDerivs(int, double* point, LensMatrix J, LensMatrix P, double x, double y,
                                        double) const {
  const double* p = lens.params;
  if (p[4] == 0) return UnchangedDerivs(point, J, P, 7, x, y);
  const double vs = p[4], X = x * normX, Y = y * normY / vs;
  Stage s;
  double pd[2 * kMaxParams] = {};
  SquashStage(p, X, Y, &s, pd);
  point[0] = s.m[0] * denormX + p[5];
  point[1] = s.m[1] * denormY + p[6];
  const double jac[4] = {denormX * s.J[0] * normX, denormX * s.J[1] * normY / vs, denormY * s.J[2] * normX,
                         denormY * s.J[3] * normY / vs};
  PutJacobian(J, jac);
  // VScale divides the stage's vertical input.
  pd[4] = -s.J[1] * Y / vs;
  pd[kMaxParams + 4] = -s.J[3] * Y / vs;
  const double L[4] = {denormX, 0, 0, denormY};
  PutStageParams(P, 7, L, pd, 5);
}

// --- models 3 and 5 ---

void SolverLensEng::Anamorphic6Distort(int* valid, double x, double y, double, double* out) const {
  double q, hs, vs;
  if (!AnamorphicScales(*this, &q, &hs, &vs)) return Unchanged(valid, x, y, out);
  const Layout k = LayoutOf(lens.type);
  const Rotation rot(*this);
  const double x1[2] = {x * normX, y * normY};
  double X[2];
  // The point is turned into the lens's own axes before the scales act, so HSCL and VSCL work
  // along the turned axes.
  Apply(rot.R, x1, X);
  X[0] /= q * hs;
  X[1] /= vs;
  Stage s;
  EvalStage(*this, X[0], X[1], &s, nullptr);
  // The squeeze is divided out before the stage and multiplied in after it, while HSCL and VSCL
  // are not restored. With zero coefficients and ROT 0, HSCL 1.25 takes x = 0.5 to 0.4 plus the
  // centre.
  const double Dn[4] = {denormX * q, 0, 0, denormY};
  double L[4], o[2];
  Mul(Dn, rot.Rinv, L);
  Apply(L, s.m, o);
  out[0] = lens.params[k.centre] + o[0];
  out[1] = lens.params[k.centre + 1] + o[1];
  // Receives L, so the outward test is made in image coordinates, after squeeze and rotation.
  if (valid) *valid = Outward(*this, X[0], X[1], s, L);
}

void SolverLensEng::Anamorphic6Undistort(int* valid, double x, double y, double, double* out) const {
  double q, hs, vs;
  if (!AnamorphicScales(*this, &q, &hs, &vs)) return Unchanged(valid, x, y, out);
  const Layout k = LayoutOf(lens.type);
  const Rotation rot(*this);
  // Peels off centre, units and squeeze, then the back rotation by applying R, which leaves the
  // stage's output as the target.
  const double x2[2] = {(x - lens.params[k.centre]) * normX / q, (y - lens.params[k.centre + 1]) * normY};
  double target[2], U[2];
  Apply(rot.R, x2, target);
  const int ok = SolveStage(*this, target, 25, U);
  // U is the stage's input after the division by q·HSCL and VSCL, so both are multiplied back
  // before the rotation is undone.
  const double X0[2] = {U[0] * q * hs, U[1] * vs};
  double x1[2];
  Apply(rot.Rinv, X0, x1);
  out[0] = x1[0] * denormX;
  out[1] = x1[1] * denormY;
  if (valid) *valid = ok;
}

void SolverLensEng::Anamorphic6DistortDerivs(int, double* point, LensMatrix J, LensMatrix P, double x, double y,
                                             double) const {
  // The number of columns in P: 23 with separate factors for x and y, 14 for the merged model.
  const int n = lens.type == 3 ? 23 : 14;
  double q, hs, vs;
  if (!AnamorphicScales(*this, &q, &hs, &vs)) return UnchangedDerivs(point, J, P, n, x, y);
  const Layout k = LayoutOf(lens.type);
  const Rotation rot(*this);
  const double x1[2] = {x * normX, y * normY};
  double X[2];
  Apply(rot.R, x1, X);
  X[0] /= q * hs;
  X[1] /= vs;
  Stage s;
  double pd[2 * kMaxParams] = {};
  EvalStage(*this, X[0], X[1], &s, pd);
  const double Dn[4] = {denormX * q, 0, 0, denormY};
  double L[4], o[2];
  Mul(Dn, rot.Rinv, L);
  Apply(L, s.m, o);
  point[0] = lens.params[k.centre] + o[0];
  point[1] = lens.params[k.centre + 1] + o[1];
  // J = L·JM·S·R·N.
  const double S[4] = {1 / (q * hs), 0, 0, 1 / vs}, N[4] = {normX, 0, 0, normY};
  double jac[4];
  Mul(L, s.J, jac);
  Mul(jac, S, jac);
  Mul(jac, rot.R, jac);
  Mul(jac, N, jac);
  PutJacobian(J, jac);
  // HSCL and VSCL divide the stage's inputs.
  pd[k.scale] = -s.J[0] * X[0] / hs;
  pd[kMaxParams + k.scale] = -s.J[2] * X[0] / hs;
  pd[k.scale + 1] = -s.J[1] * X[1] / vs;
  pd[kMaxParams + k.scale + 1] = -s.J[3] * X[1] / vs;
  PutStageParams(P, n, L, pd, k.centre);
  // ROT turns both rotations: Dn·(dRinv·M + Rinv·JM·S·dR·x1).
  double inner[4], a[2], b[2];
  // The part of ROT that acts through the stage's input: the change of R moves the input, and S
  // and the stage's Jacobian pass it on. The vector b below is the part from turning the output
  // back.
  Mul(s.J, S, inner);
  Mul(inner, rot.dR, inner);
  Apply(inner, x1, a);
  Apply(rot.Rinv, a, a);
  Apply(rot.dRinv, s.m, b);
  const double sum[2] = {a[0] + b[0], a[1] + b[1]};
  Apply(Dn, sum, o);
  // Stored after PutStageParams, which has written zeros into this column.
  At(P, 0, k.scale + 2) = o[0];
  At(P, 1, k.scale + 2) = o[1];
}

// --- models 7 and 8 ---

void SolverLensEng::StdAnamorphic6Undistort(int* valid, double x, double y, double, double* out) const {
  double q, hs, vs;
  if (!AnamorphicScales(*this, &q, &hs, &vs)) return Unchanged(valid, x, y, out);
  const Layout k = LayoutOf(lens.type);
  const Rotation rot(*this);
  // The closed direction of models 7 and 8: centre, units and squeeze come off first, and the
  // polynomial then works on the distorted point in the lens's own axes.
  const double x1[2] = {(x - lens.params[k.centre]) * normX / q, (y - lens.params[k.centre + 1]) * normY};
  double X[2];
  Apply(rot.R, x1, X);
  Stage s;
  EvalStage(*this, X[0], X[1], &s, nullptr);
  const double Dn[4] = {denormX, 0, 0, denormY}, Sout[4] = {q * hs, 0, 0, vs};
  double L[4];
  // Built from right to left: the stage's output is scaled by q·HSCL and VSCL, turned back, and
  // taken to image units. The same L serves the point and the outward test.
  Mul(rot.Rinv, Sout, L);
  Mul(Dn, L, L);
  Apply(L, s.m, out);
  if (valid) *valid = Outward(*this, X[0], X[1], s, L);
}

void SolverLensEng::StdAnamorphic6Distort(int* valid, double x, double y, double, double* out) const {
  double q, hs, vs;
  if (!AnamorphicScales(*this, &q, &hs, &vs)) return Unchanged(valid, x, y, out);
  const Layout k = LayoutOf(lens.type);
  const Rotation rot(*this);
  const double x1[2] = {x * normX, y * normY};
  double target[2], U[2];
  Apply(rot.R, x1, target);
  // Undoes the output scales of StdAnamorphic6Undistort, which gives the value the stage must
  // produce.
  target[0] /= q * hs;
  target[1] /= vs;
  const int ok = SolveStage(*this, target, 25, U);
  double back[2];
  Apply(rot.Rinv, U, back);
  // The closed direction divides by the squeeze before it rotates, so here the factor q comes
  // after the rotation is undone.
  out[0] = back[0] * q * denormX + lens.params[k.centre];
  out[1] = back[1] * denormY + lens.params[k.centre + 1];
  if (valid) *valid = ok;
}

void SolverLensEng::StdAnamorphic6DistortDerivs(int, double* point, LensMatrix J, LensMatrix P, double x,
                                                double y, double) const {
  const int n = lens.type == 7 ? 23 : 14;
  double q, hs, vs;
  if (!AnamorphicScales(*this, &q, &hs, &vs)) return UnchangedDerivs(point, J, P, n, x, y);
  const Layout k = LayoutOf(lens.type);
  const Rotation rot(*this);
  const double xin[2] = {x * normX, y * normY};
  double target[2], U[2];
  Apply(rot.R, xin, target);
  target[0] /= q * hs;
  target[1] /= vs;
  SolveStage(*this, target, 13, U);
  double x1[2];
  // This is also the closed form's input before R, that is N'·(point - centre), and is used again
  // for the ROT term.
  Apply(rot.Rinv, U, x1);
  point[0] = x1[0] * q * denormX + lens.params[k.centre];
  point[1] = x1[1] * denormY + lens.params[k.centre + 1];
  // The closed form u = L·M(R·N'·(point - centre)), L = Dn·Rinv·Sout.
  Stage s;
  double pd[2 * kMaxParams] = {};
  EvalStage(*this, U[0], U[1], &s, pd);
  const double Dn[4] = {denormX, 0, 0, denormY}, Sout[4] = {q * hs, 0, 0, vs};
  const double Nq[4] = {normX / q, 0, 0, normY};
  double L[4], A[4];
  Mul(rot.Rinv, Sout, L);
  Mul(Dn, L, L);
  // Extends L to the whole derivative of the undistorted point in the distorted one: stage, then
  // rotation, then units and squeeze.
  Mul(L, s.J, A);
  Mul(A, rot.R, A);
  Mul(A, Nq, A);
  PutStageParams(P, n, L, pd, k.centre);
  // HSCL and VSCL scale the stage's outputs.
  double DnR[4], o[2];
  Mul(Dn, rot.Rinv, DnR);
  // The scaled outputs are q·HSCL·m[0] and VSCL·m[1], so the derivatives are q·m[0] and m[1], each
  // along one axis before the turn back.
  const double dh[2] = {q * s.m[0], 0}, dv[2] = {0, s.m[1]};
  Apply(DnR, dh, o);
  At(P, 0, k.scale) = o[0];
  At(P, 1, k.scale) = o[1];
  Apply(DnR, dv, o);
  At(P, 0, k.scale + 1) = o[0];
  At(P, 1, k.scale + 1) = o[1];
  // ROT: Dn·(dRinv·Sout·M + Rinv·Sout·JM·dR·x1).
  double sm[2], a[2], b[2], inner[4];
  Apply(Sout, s.m, sm);
  Apply(rot.dRinv, sm, b);
  Mul(rot.Rinv, Sout, inner);
  Mul(inner, s.J, inner);
  Mul(inner, rot.dR, inner);
  Apply(inner, x1, a);
  const double sum[2] = {a[0] + b[0], a[1] + b[1]};
  Apply(Dn, sum, o);
  At(P, 0, k.scale + 2) = o[0];
  At(P, 1, k.scale + 2) = o[1];
  // Comes last because it converts every column of P; the scale and ROT columns must already hold
  // the undistorting direction's derivatives.
  Implicit(J, P, n, k.centre, A);
}

// --- models 9 to 12 ---

void SolverLensEng::FisheyeUndistort(int* valid, double x, double y, double focal, double* out) const {
  const double* p = lens.params;
  const double X = (x - p[6]) * normX, Y = (y - p[7]) * normY;
  const double rho = std::sqrt(X * X + Y * Y);
  // The image radius gives the nominal angle, the polynomial corrects it to the ray's angle θ, and
  // tan θ gives the distance from the axis on a flat image at unit focal.
  const double phi = AngleOf(lens.type, rho, p[4], p[5]);
  const double poly = FisheyePoly(p, phi), theta = phi * poly;
  // On the axis the direction is undefined; k = 0 returns (0, 0) and avoids dividing by zero.
  const double k = rho > 0 ? std::tan(theta) / rho : 0;
  out[0] = focal * k * X;
  out[1] = -focal * aspect * k * Y;
  // Three conditions: a positive polynomial, a ray less than 90° from the axis, and an angle that
  // still grows with φ. Past a turning point two radii would give the same ray.
  if (valid) *valid = poly > 0 && std::fabs(theta) < M_PI / 2 && FisheyeSlope(p, phi) >= 0;
}

void SolverLensEng::FisheyeDistort(int* valid, double x, double y, double focal, double* out) const {
  const double* p = lens.params;
  // Removes focal and aspect, so rt is the tangent of the ray's angle; neither factor may be 0.
  // With focal 1, aspect 4/3, x = 1 and y = 0, θ is 0.785, and model 10 with neutral parameters
  // gives x = 1.25 · 0.785 = 0.982.
  const double tx = x / focal, ty = -y / (focal * aspect);
  const double rt = std::sqrt(tx * tx + ty * ty), theta = std::atan(rt);
  double phi = theta;
  const int ok = simple ? 1 : SolveAngle(p, theta, 25, &phi);
  const double rho = RadiusOf(lens.type, phi, p[4], p[5]).rho;
  const double h = rt > 0 ? rho / rt : 0;
  out[0] = p[6] + denormX * h * tx;
  out[1] = p[7] + denormY * h * ty;
  if (valid) *valid = ok;
}

void SolverLensEng::FisheyeDistortDerivs(int, double* point, LensMatrix J, LensMatrix P, double x, double y,
                                         double focal) const {
  const double* p = lens.params;
  const double tx = x / focal, ty = -y / (focal * aspect);
  const double rt = std::sqrt(tx * tx + ty * ty), theta = std::atan(rt);
  double phi = theta;
  // On the axis φ is 0 whatever the coefficients are, so nothing has to be solved.
  if (!simple && rt > 0) SolveAngle(p, theta, 13, &phi);
  const FisheyeRadius r = RadiusOf(lens.type, phi, p[4], p[5]);
  const double dPhi = 1 / FisheyeSlope(p, phi);  // dφ/dθ
  // The derivatives of tx and ty in x and y; the minus sign belongs to the turned vertical axis.
  const double T[2] = {1 / focal, -1 / (focal * aspect)};
  const double Dn[2] = {denormX, denormY};
  // Cleared at the start because the axis case returns early. There the radius is 0, so only the
  // centre moves the point and the other six columns are rightly zero.
  for (int i = 0; i < 8; i++) At(P, 0, i) = At(P, 1, i) = 0;
  At(P, 0, 6) = At(P, 1, 7) = 1;
  if (rt == 0) {
    // ρ/ρt tends to dρ/dφ·dφ/dθ at the axis.
    const double h0 = r.dPhi * dPhi;
    point[0] = p[6];
    point[1] = p[7];
    const double jac[4] = {Dn[0] * h0 * T[0], 0, 0, Dn[1] * h0 * T[1]};
    PutJacobian(J, jac);
    return;
  }
  // h scales the ray's tangent vector to the image radius. Its limit on the axis is handled above,
  // because rho / rt would be 0 / 0.
  const double t[2] = {tx, ty}, h = r.rho / rt;
  point[0] = p[6] + Dn[0] * h * tx;
  point[1] = p[7] + Dn[1] * h * ty;
  // d h / d ρt, through θ = atan ρt.
  const double dh = (r.dPhi * dPhi / (1 + rt * rt) - h) / rt;
  double jac[4];
  for (int row = 0; row < 2; row++)
    for (int col = 0; col < 2; col++)
      jac[2 * row + col] = Dn[row] * ((row == col ? h : 0) + t[row] * dh * t[col] / rt) * T[col];
  PutJacobian(J, jac);
  // φ·P(φ) = θ: dφ/dC = -φ^(2k+3) / (d(φ·P)/dφ).
  double power = phi * phi * phi;
  // The power starts at φ³ for C2 and gains φ² each round, ending at φ⁹ for C8.
  for (int i = 0; i < 4; i++, power *= phi * phi) {
    const double dRho = r.dPhi * (-power * dPhi);
    // A coefficient changes only the radius, so the point moves along the unit direction (tx, ty)
    // / rt. Scale and AngFac use the same direction below.
    At(P, 0, i) = Dn[0] * tx / rt * dRho;
    At(P, 1, i) = Dn[1] * ty / rt * dRho;
  }
  At(P, 0, 4) = Dn[0] * tx / rt * r.dScale;
  At(P, 1, 4) = Dn[1] * ty / rt * r.dScale;
  At(P, 0, 5) = Dn[0] * tx / rt * r.dAngFac;
  At(P, 1, 5) = Dn[1] * ty / rt * r.dAngFac;
}
