/*
 * Turns four image corners into the rectangle's position, angles, size and focal length, and
 * projects such a pose back to corners. PlanarPoseFromCorners takes corner depths from DepthRatio,
 * the focal length from the right angle between two edges and the angles from their directions;
 * PlanarCornersFromPose goes the other way, using the axes of PlanarPoseAxes. PlanarPoseAcceptable
 * runs both to see that each corner lies in front of the camera, and ZCleanup3DPose searches with
 * that test for the smallest move of one corner. No state is kept between calls.
 */
#include "planar/pose/planarpose.h"

#include <cmath>

#include "core/base/errorlog.h"
#include "core/transform.h"

namespace {

constexpr double kDegPerRad = 57.29577951308232;

double Len(double x, double y) { return std::sqrt(x * x + y * y); }
double Len3(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Self-crossing quads: the mean position, size and edge direction, no tilt.
void FlatPose(const double* x, const double* y, PlanarPose* p) {
  p->x = (x[0] + x[1] + x[2] + x[3]) / 4;
  p->y = (y[0] + y[1] + y[2] + y[3]) / 4;
  p->pitch = p->yaw = 0;
  // Direction from the centre to the midpoint of the right side, TR to BR; atan2 keeps the
  // quadrant, so an upside-down quad gets a roll near pi.
  p->roll = std::atan2((y[1] + y[3]) / 2 - p->y, (x[1] + x[3]) / 2 - p->x);
  p->height = (Len(x[0] - x[2], y[0] - y[2]) + Len(x[1] - x[3], y[1] - y[3])) / 2;
  p->recaspect = (Len(x[0] - x[1], y[0] - y[1]) + Len(x[2] - x[3], y[2] - y[3])) / 2 / p->height;
  p->rscale = 1;
}

// Depth of corner `i` (TR or BL) relative to TL, from TL + BR = TR + BL in
// space; `o` is the other of the two. A zero denominator gives 0.
double DepthRatio(const double* x, const double* y, int i, int o) {
  // With TL (0, 0), TR (1, 0), BL (0, 1) and BR (0.5, 1), corner BL gives -1 / -0.5 = 2 and TR
  // gives 0.5 / 0.5 = 1: the bottom edge, half as long in the image, is twice as far away.
  const double F = x[0] * y[3] - x[3] * y[0];
  const double num = F + (x[3] - x[0]) * y[o] + (y[0] - y[3]) * x[o];
  const double den = (y[i] - y[3]) * x[o] + (x[3] - x[i]) * y[o] + (x[i] * y[3] - x[3] * y[i]);
  return den == 0 ? 0 : num / den;
}

bool AllFinite(const PlanarPose& p) {
  const double v[] = {p.x, p.y, p.pitch, p.yaw, p.roll, p.recaspect, p.rscale};
  for (double d : v)
    if (!std::isfinite(d)) return false;
  return true;
}

void LogPose(const PlanarPose& p) {
  DebugLog(
      "Pose: xy %lg %lg roll %.3lf pitch %.3lf yaw %.3lf height %lg recaspect %lg rscale %lg\n",
      p.x, p.y, p.roll * kDegPerRad, p.pitch * kDegPerRad, p.yaw * kDegPerRad, p.height,
      p.recaspect, p.rscale);
}

}  // namespace

// The rows of the pitch, yaw, roll rotation are the plane's u, v and normal axes.
void PlanarPoseAxes(const PlanarPose& p, double* ru, double* rv, double* rn) {
  const double angles[3] = {p.pitch, p.yaw, p.roll};
  Transform r;
  XformFromAngles(&r, angles);
  for (int i = 0; i < 3; ++i) {
    ru[i] = r.m[i];
    rv[i] = r.m[3 + i];
    rn[i] = r.m[6 + i];
  }
}

void PlanarCornersFromPose(const PlanarPose& p, double* rec, double* image, double a) {
  double ru[3], rv[3], rn[3];
  PlanarPoseAxes(p, ru, rv, rn);
  const double o = p.height / 2, t = o * p.recaspect, g = p.rscale;
  static const int kSigns[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (int c = 0; c < 4; ++c) {
    const double su = kSigns[c][0] * t, sv = kSigns[c][1] * o;
    const double X = p.x + su * ru[0] + sv * rv[0];
    const double Y = a * (p.y + su * ru[1] + sv * rv[1]);
    // The centre is at depth 1 / g, so an offset s in depth gives (1 / g + s) / (1 / g) = 1 + g s.
    const double W = 1 + g * (su * ru[2] + sv * rv[2]);
    rec[3 * c] = X;
    rec[3 * c + 1] = Y;
    rec[3 * c + 2] = W;
    if (!image) continue;
    image[2 * c] = W > 0 ? X / W : X;
    image[2 * c + 1] = W > 0 ? Y / W : Y;
  }
}

int PlanarPoseFromCorners(const double* corners, double a, PlanarPose* out) {
  double x[4], y[4];
  for (int i = 0; i < 4; ++i) {
    x[i] = corners[2 * i];
    y[i] = corners[2 * i + 1] / a;
  }
  const double l2 = DepthRatio(x, y, 2, 1), l1 = DepthRatio(x, y, 1, 2);
  const double G1 = l1 - 1, G2 = l2 - 1;
  const double J1 = l1 * x[1] - x[0], J2 = l2 * x[2] - x[0];
  const double I1 = l1 * y[1] - y[0], I2 = l2 * y[2] - y[0];

  double f = 1;
  int code = kPoseParallel;
  // The product is near zero as soon as one of the two edges keeps its depth, so one pair of
  // parallel sides is enough to leave f at 1; the division below needs both to change.
  if (std::fabs(G1 * G2) >= 1e-8) {
    // The edges TL-TR and TL-BL meet at a right angle in space.
    const double f2 = -(J1 * J2 + I1 * I2) / (G1 * G2);
    if (f2 < 0) {
      FlatPose(x, y, out);
      return kPoseNone;
    }
    f = std::sqrt(f2);
    code = kPosePerspective;
  }
  // The two edge vectors in camera units with TL at depth 1: a point at image x and depth z has
  // camera x = x z / f.
  const double A[3] = {J1 / f, I1 / f, G1}, B[3] = {J2 / f, I2 / f, G2};
  const double lenA = Len3(A), lenB = Len3(B);
  // Negated comparisons, so that a NaN length is turned away as well as a zero one.
  if (!(lenA * lenA > 0) || !(lenB * lenB > 0)) return kPoseNone;

  // TL sits at depth 1; k moves the centre to depth f.
  const double k = f / (1 + (G1 + G2) / 2);
  PlanarPose p;
  p.x = (x[0] / f + (A[0] + B[0]) / 2) * k;
  p.y = (y[0] / f + (A[1] + B[1]) / 2) * k;
  p.height = lenB * k;
  p.recaspect = lenA / lenB;
  p.rscale = 1 / f;
  const double U[3] = {A[0] / lenA, A[1] / lenA, A[2] / lenA};
  const double V[3] = {B[0] / lenB, B[1] / lenB, B[2] / lenB};
  const double r = Len(U[0], U[1]);
  // U is (cos yaw cos roll, cos yaw sin roll, -sin yaw) and r is not negative, which keeps yaw
  // within a quarter turn either way.
  p.yaw = std::atan2(-U[2], r);
  // With yaw at a quarter turn, pitch and roll turn about the same axis and cannot be told apart;
  // pitch is set to 0 and V alone gives the roll.
  if (r < 1e-8) {
    p.pitch = 0;
    p.roll = std::atan2(-V[0], V[1]);
  } else {
    p.pitch = std::atan2(V[2], U[0] * V[1] - V[0] * U[1]);
    p.roll = std::atan2(U[1], U[0]);
  }
  *out = p;
  // The pose has been stored by now even when the result is kPoseNone, so callers must go by the
  // code and not by the contents of out.
  return AllFinite(p) ? code : kPoseNone;
}

void PlanarPoseToTransform(const PlanarPose& p, Transform* out) {
  PlanarPoseAxes(p, out->m, out->m + 3, out->m + 6);
  out->m[9] = p.x;
  out->m[10] = p.y;
  out->m[11] = 1 / p.rscale;
}

void PlanarPoseApex(const PlanarPose& p, double* centre, double a, double* apex) {
  double ru[3], rv[3], rn[3];
  PlanarPoseAxes(p, ru, rv, rn);
  const double d = 0.35 * p.height * std::sqrt(p.recaspect);
  const double q = 1 - p.rscale * d * rn[2];
  apex[0] = (p.x - d * rn[0]) / q;
  apex[1] = a * (p.y - d * rn[1]) / q;
  if (centre) {
    centre[0] = p.x;
    centre[1] = a * p.y;
  }
}

bool PlanarPoseAcceptable(const double* corners, double a) {
  PlanarPose p;
  if (PlanarPoseFromCorners(corners, a, &p) == kPoseNone) return false;
  double rec[12];
  PlanarCornersFromPose(p, rec, nullptr, a);
  for (int c = 0; c < 4; ++c)
    if (!(rec[3 * c + 2] > 0)) return false;
  return true;
}

namespace {

struct Offset {
  // 1e10 is far beyond the squared distances searched and doubles as the mark for nothing found.
  double dx = 0, dy = 0, d2 = 1e10;
};

// Corner k moved by (dx, a dy) gives an acceptable pose.
bool AcceptableWith(const double* corners, int k, double a, double dx, double dy) {
  double c[8];
  for (int i = 0; i < 8; ++i) c[i] = corners[i];
  c[2 * k] += dx;
  c[2 * k + 1] += a * dy;
  return PlanarPoseAcceptable(c, a);
}

// A square grid around `best`, keeping strictly nearer acceptable offsets;
// the steps accumulate, as the ranges' ends assume.
void Refine(const double* corners, int k, double a, double half, double end, double step,
            Offset* best) {
  const Offset around = *best;
  for (double dy = around.dy - half; dy <= around.dy + end; dy += step)
    for (double dx = around.dx - half; dx <= around.dx + end; dx += step) {
      const double d2 = dx * dx + dy * dy;
      if (d2 < best->d2 && AcceptableWith(corners, k, a, dx, dy)) *best = Offset{dx, dy, d2};
    }
}

}  // namespace

int ZCleanup3DPose(double* c, int k, double a) {
  DebugLog("ZCleanup3DPose[%d] %lg,%lg %lg,%lg %lg,%lg %lg,%lg\n", k, c[0], c[1], c[2], c[3], c[4],
           c[5], c[6], c[7]);
  PlanarPose pose;
  if (PlanarPoseAcceptable(c, a)) {
    PlanarPoseFromCorners(c, a, &pose);
    LogPose(pose);
    return 1;
  }
  Offset best;
  for (double dy = -0.2; dy <= 0.2; dy += 0.002)
    for (double dx = -0.2; dx <= 0.2; dx += 0.002) {
      // The distance tests come before the costly one, as the grid has some 40,000 points and
      // AcceptableWith works out a full pose. The limit cuts the square to a disc; its corners lie
      // 0.28 away.
      const double d2 = dx * dx + dy * dy;
      if (d2 < best.d2 && d2 < 0.04000000000000001 && AcceptableWith(c, k, a, dx, dy))
        best = Offset{dx, dy, d2};
    }
  if (best.d2 == 1e10) {
    DebugLog("*** COULDN'T FIND VALID POSE ***\n");
    return 0;
  }
  DebugLog("Best first dist %lg delta %lg,%lg\n", best.d2, best.dx, best.dy);
  // The half-width covers one and a half coarse steps, and the end lies half a fine step further
  // so that rounding in the summed steps cannot drop the last sample. The second pass is ten times
  // finer, down to 2e-5.
  Refine(c, k, a, 0.003, 0.0031, 2e-4, &best);
  Refine(c, k, a, 3e-4, 3.1e-4, 2e-5, &best);
  c[2 * k] += best.dx;
  c[2 * k + 1] += a * best.dy;
  if (PlanarPoseFromCorners(c, a, &pose) == kPoseNone) DebugLog("*** Redo failed! ***\n");
  LogPose(pose);
  double rec[12];
  PlanarCornersFromPose(pose, rec, nullptr, a);
  for (int i = 0; i < 4; ++i)
    DebugLog("Vector[%d] %lg %lg %lg\n", i, rec[3 * i], rec[3 * i + 1], rec[3 * i + 2]);
  return 1;
}
