// See phase/tests/genshots.h.
#include "phase/tests/genshots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "core/matrix.h"
#include "phase/solvescene.h"
#include "solver/crank.h"
#include "solver/hwire.h"
#include "solver/nail.h"
#include "solver/vrpartials.h"
#include "tracker/cleanup.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The equirectangular coordinates of camera-space direction cc turned by an
// angle of (n1, n2) along its two tangents.
void NoisyEquirect(const double* cc, double n1, double n2, double* xy) {
  const double l = std::sqrt(cc[0] * cc[0] + cc[1] * cc[1] + cc[2] * cc[2]);
  const double d[3] = {cc[0] / l, cc[1] / l, cc[2] / l};
  double t1[3], t2[3];
  VRTangents(d, t1, t2);
  const double moved[3] = {d[0] + n1 * t1[0] + n2 * t2[0], d[1] + n1 * t1[1] + n2 * t2[1],
                           d[2] + n1 * t1[2] + n2 * t2[2]};
  VREquirect(moved, xy);
}

// A point 6 to 14 from the middle of the path in a random direction: a
// 360-VR camera sees every side.
void AroundPoint(std::mt19937& gen, double* X) {
  std::normal_distribution<double> g(0, 1);
  std::uniform_real_distribution<double> r(6, 14);
  double d[3] = {g(gen), g(gen), g(gen)};
  const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const double radius = r(gen);
  const double mid[3] = {0, -9.75, 0};
  for (int k = 0; k < 3; ++k) X[k] = mid[k] + radius * d[k] / l;
}

// The normalised image position of X on frame f of the generated path,
// false behind the camera.
bool Project(const Truth& t, const std::vector<double>& focal, double aspect, int f, const double* X,
             double* uv) {
  const double* R = &t.rot[9 * f];
  double d[3], cc[3];
  for (int k = 0; k < 3; ++k) d[k] = X[k] - t.centre[3 * f + k];
  for (int k = 0; k < 3; ++k) cc[k] = R[3 * k] * d[0] + R[3 * k + 1] * d[1] + R[3 * k + 2] * d[2];
  if (!(cc[2] < 0)) return false;
  uv[0] = focal[f] * cc[0] / -cc[2];
  uv[1] = -focal[f] * aspect * cc[1] / -cc[2];
  return true;
}

// The point a tracker on X jumps onto at shot.jumpAt: half as far again
// from the camera and 9 px right and 6.3 px down of X there. False unless
// both stay within 0.8 of the middle (in normalised units) on every frame
// from the jump on, far from the border.
bool JumpTarget(const Shot& shot, const Truth& t, const std::vector<double>& focal, double aspect,
                const double* X, double* Y) {
  const int j = shot.jumpAt;
  const double* R = &t.rot[9 * j];
  double d[3], cc[3];
  for (int k = 0; k < 3; ++k) d[k] = X[k] - t.centre[3 * j + k];
  for (int k = 0; k < 3; ++k) cc[k] = 1.5 * (R[3 * k] * d[0] + R[3 * k + 1] * d[1] + R[3 * k + 2] * d[2]);
  // A pixel is 1/960 of u and aspect/960 of v; v grows downwards.
  const double depth = -cc[2];
  cc[0] += 9.0 / 960 * depth / focal[j];
  cc[1] -= 6.3 / 960 * depth / focal[j];
  for (int k = 0; k < 3; ++k) Y[k] = t.centre[3 * j + k] + R[k] * cc[0] + R[3 + k] * cc[1] + R[6 + k] * cc[2];
  for (int f = j; f < shot.frames; ++f)
    for (const double* P : {X, static_cast<const double*>(Y)}) {
      double uv[2];
      if (!Project(t, focal, aspect, f, P, uv) || std::fabs(uv[0]) > 0.8 || std::fabs(uv[1]) > 0.8) return false;
    }
  return true;
}

// The last screenLocked · points tracks are held still on the image.
bool HeldStill(const Shot& shot, int i) { return i >= shot.points - shot.screenLocked * shot.points; }

}  // namespace

// A camera moving to the right past points 8 to 16 ahead (or turning on a
// short path for a pan), tracked on every frame where they are in view.
Truth MakeShot(CrankScene& s, const Shot& shot, uint32_t seed) {
  QilI& q = s.scene;
  s.SetShotRange(0, shot.frames - 1);
  q.SetInt(shot.decimate, A_SHOT, 0, ShotF::Decimate);
  q.SetInt(shot.tripod ? kModeTripod : kModeAutomatic, A_OBJ, s.cam.row, ObjF::SolverMode);
  q.SetInt(shot.lensMode, A_OBJ, s.cam.row, ObjF::LensMode);
  q.SetDouble(10, A_OBJ, s.cam.row, ObjF::WorldSize);
  if (shot.vr) q.SetInt(1, A_SHOT, 0, ShotF::VrMode);
  const double aspect = q.GetDouble(A_SHOT, 0, ShotF::ImageAspect);
  std::mt19937 gen(seed);
  std::normal_distribution<double> noise(0, shot.noisePx / 960);  // px to half-width units
  std::normal_distribution<double> angle(0, shot.noisePx * 2 * kPi / 1920);
  std::uniform_real_distribution<double> unit(0, 1);
  Truth t;
  std::vector<std::vector<double>> rot(shot.frames);
  std::vector<double> focal(shot.frames);
  for (int f = 0; f < shot.frames; ++f) {
    const double s01 = f / double(shot.frames - 1);
    const double still = shot.tripod ? 0 : 1;
    const double c[3] = {still * shot.travel * (s01 - 0.5), -10 + still * 0.5 * s01,
                         still * 0.3 * std::sin(2 * s01)};
    const double turn = shot.pan ? 0.6 : 0.16;
    const double angles[3] = {0.02 * s01, -turn / 2 + turn * s01, 0.01};  // tilt, pan, roll
    rot[f].resize(9);
    RotationFromAngles(rot[f].data(), angles, 0);
    t.centre.insert(t.centre.end(), c, c + 3);
    t.rot.insert(t.rot.end(), rot[f].begin(), rot[f].end());
    focal[f] = (1 + shot.zoom * s01) / std::tan(shot.fovDeg * kPi / 360);
    t.fov.push_back(2 * std::atan(1 / focal[f]) * 180 / kPi);
    if (shot.lensMode == 0) q.SetObjSeedFOV(s.cam, f, 2, t.fov[f] * kPi / 180);
  }
  const double spread = shot.pan ? 9 : 5;
  std::uniform_real_distribution<double> ux(-spread, spread), uy(-2, 6), uz(-2.5, 2.5);
  for (int i = 0; i < shot.points; ++i) {
    double X[3] = {ux(gen), uy(gen), uz(gen)};
    if (shot.vr) AroundPoint(gen, X);
    t.points.insert(t.points.end(), X, X + 3);
    const int r = s.AddTracker(s.cam, 0, shot.frames - 1);
    t.rows.push_back(r);
    if (shot.autoRun || shot.automatic)
      q.SetInt(0, A_TRACKER, r, TrkF::BlipSource);  // automatic, which the clean-up takes
    double Y[3];
    const bool jumps = shot.jumpAt > 0 && t.jumper < 0 && !shot.vr && JumpTarget(shot, t, focal, aspect, X, Y);
    if (jumps) t.jumper = i;
    const bool erratic = i < shot.erratic * shot.points;
    const bool outlier = i < shot.outlier * shot.points;
    const bool locked = HeldStill(shot, i);
    double lockedAt[2] = {0, 0};  // drawn only for held tracks: other shots keep their draws
    if (locked)
      for (double& c : lockedAt) c = 1.8 * unit(gen) - 0.9;
    int gapLeft = 0;
    for (int f = 0; f < shot.frames; ++f) {
      const double* R = rot[f].data();
      double d[3], cc[3];
      const double* P = jumps && f >= shot.jumpAt ? Y : X;
      for (int k = 0; k < 3; ++k) d[k] = P[k] - t.centre[3 * f + k];
      if (outlier) d[0] += 2.0 * f / (shot.frames - 1);
      for (int k = 0; k < 3; ++k) cc[k] = R[3 * k] * d[0] + R[3 * k + 1] * d[1] + R[3 * k + 2] * d[2];
      double u, v;
      if (shot.vr) {
        double xy[2];
        NoisyEquirect(cc, angle(gen), angle(gen), xy);
        u = xy[0], v = xy[1];
        cc[2] = -1;  // in view on every side
      } else {
        u = focal[f] * cc[0] / -cc[2] + noise(gen);
        v = -focal[f] * aspect * cc[1] / -cc[2] + noise(gen) * aspect;
      }
      if (erratic && f % 7 == 3) u += 20.0 / 960, v -= 20.0 * aspect / 960;
      if (locked) {
        u = lockedAt[0] + noise(gen);
        v = lockedAt[1] + noise(gen) * aspect;
        cc[2] = -1;  // on the image on every frame
      }
      if (gapLeft == 0 && unit(gen) < shot.gap) gapLeft = 1 + static_cast<int>(unit(gen) * 5);
      const bool gapped = gapLeft > 0;
      if (gapped) --gapLeft;
      const bool in = !gapped && cc[2] < 0 && std::fabs(u) < 1 && std::fabs(v) < 1;
      if (in && shot.wild > 0 && unit(gen) < shot.wild) u += 1e6 / 960;
      t.markers += in && f % shot.decimate == 0;
      TrackerHist e{in ? 4 : 0, static_cast<float>(u), static_cast<float>(v), 1};
      q.Set(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, r, TrkF::Track, f);
    }
  }
  return t;
}

double SimilarityFit(const std::vector<double>& a, const std::vector<double>& b,
                     std::vector<double>* fitted) {
  const int n = static_cast<int>(a.size() / 3);
  double ma[3] = {}, mb[3] = {};
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) ma[k] += a[3 * i + k] / n, mb[k] += b[3 * i + k] / n;
  Matrix S(3, 3), U(3, 3), D(3, 1), V(3, 3);
  double va = 0;
  for (int i = 0; i < n; ++i)
    for (int r = 0; r < 3; ++r) {
      va += (a[3 * i + r] - ma[r]) * (a[3 * i + r] - ma[r]) / n;
      for (int c = 0; c < 3; ++c) S.At(r, c) += (b[3 * i + r] - mb[r]) * (a[3 * i + c] - ma[c]) / n;
    }
  if (Matrix::SVD(S, U, D, V) != -1) return 1e30;
  // A proper rotation: a reflection flips the direction of the smallest
  // singular value (a nearly straight path leaves that one undetermined).
  auto rotation = [&](double* R) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        R[3 * r + c] = U.At(r, 0) * V.At(c, 0) + U.At(r, 1) * V.At(c, 1) + U.At(r, 2) * V.At(c, 2);
    return R[0] * (R[4] * R[8] - R[5] * R[7]) - R[1] * (R[3] * R[8] - R[5] * R[6]) +
           R[2] * (R[3] * R[7] - R[4] * R[6]);
  };
  double R[9];
  double trace = D.At(0, 0) + D.At(1, 0) + D.At(2, 0);
  if (rotation(R) < 0) {
    int k = 0;
    for (int i = 1; i < 3; ++i)
      if (D.At(i, 0) < D.At(k, 0)) k = i;
    for (int r = 0; r < 3; ++r) U.At(r, k) = -U.At(r, k);
    trace -= 2 * D.At(k, 0);
    rotation(R);
  }
  const double scale = trace / va;
  double err = 0;
  fitted->assign(a.size(), 0);
  for (int i = 0; i < n; ++i)
    for (int r = 0; r < 3; ++r) {
      double x = mb[r];
      for (int c = 0; c < 3; ++c) x += scale * R[3 * r + c] * (a[3 * i + c] - ma[c]);
      (*fitted)[3 * i + r] = x;
      err += (x - b[3 * i + r]) * (x - b[3 * i + r]);
    }
  return std::sqrt(err / n);
}

namespace {

// The angle in degrees of the turn from frame 0 to frame f (9 each) in a
// against the same turn in b: a turn of the whole world leaves it alone.
double TurnErrorDeg(const double* a0, const double* af, const double* b0, const double* bf) {
  double ra[9], rb[9];  // af·a0ᵀ and bf·b0ᵀ
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      ra[3 * r + c] = rb[3 * r + c] = 0;
      for (int k = 0; k < 3; ++k) {
        ra[3 * r + c] += af[3 * r + k] * a0[3 * c + k];
        rb[3 * r + c] += bf[3 * r + k] * b0[3 * c + k];
      }
    }
  double trace = 0;  // of ra·rbᵀ
  for (int k = 0; k < 9; ++k) trace += ra[k] * rb[k];
  return std::acos(std::fmax(-1.0, std::fmin(1.0, (trace - 1) / 2))) * 180 / kPi;
}

// The generated point of a tracker row (TrackerN is point N - 1; a
// clean-up deletes rows), -1 for any other.
int GeneratedPoint(CrankScene& s, const Shot& shot, int row) {
  Str name;
  s.scene.GetString(&name, A_TRACKER, row, TrkF::Name);
  int n = 0;
  if (std::sscanf(name.Text(), "Tracker%d", &n) != 1 || n < 1 || n > shot.points) return -1;
  return n - 1;
}

double FovErrorDeg(CrankScene& s, const Shot& shot, const Truth& t) {
  double worst = 0;
  for (int f = 0; f < shot.frames; f += shot.decimate) {
    double fov = 0;
    if (s.scene.GetObjFOV(s.cam, f, &fov)) worst = std::max(worst, std::fabs(fov * 180 / kPi - t.fov[f]));
  }
  return worst;
}

std::vector<double> TrackerErrorsHpix(CrankScene& s, const Shot& shot) {
  std::vector<double> err(shot.points, -1);
  const double halfWidth = 0.5 * s.scene.GetShotWidth(0);
  for (int r = 0; r < s.scene.GetCount(A_TRACKER); ++r) {
    const int n = GeneratedPoint(s, shot, r);
    if (n >= 0 && s.scene.GetInt(A_TRACKER, r, TrkF::SolveState) != 0)
      err[n] = s.scene.GetDouble(A_TRACKER, r, TrkF::Error) * halfWidth;
  }
  return err;
}

// As a user would: Clean up trackers, then a refine of the camera. With
// hpix above 0 only its high-error fix at that total-error threshold, else
// with the scene's own settings.
void CleanUpAndRefine(CrankScene& s, double hpix) {
  CleanupState state(&s.scene);
  if (hpix > 0) {
    state.params.fixes = kFixHighError;
    state.params.totalErrThres = hpix;
    state.params.badFraction = 2;  // no share of bad frames makes a tracker high-error
  } else {
    state.params.LoadFromScene(&s.scene);
  }
  state.Analyse(s.cam.row);
  state.ApplyFixes();
  s.scene.SetInt(kModeRefine, A_OBJ, s.cam.row, ObjF::SolverMode);
  ResetJiggleRandom();
  ResetNailRandom();
  SolveScene(&s.scene);
}

}  // namespace

Outcome SolveShot(const Shot& shot) {
  CrankScene s;
  s.scene.batchJob = 1;
  s.scene.SetInt(200, A_SCENE, ScnF::MaxIters);
  const Truth t = MakeShot(s, shot, shot.seed);
  if (shot.autoRun) {
    s.scene.solveAutoRun = 1;
    s.scene.SetInt(1, A_SCENE, ScnF::AutoClean);
    s.scene.SetInt(0, A_SCENE, ScnF::AutoPlace);
  }
  s.lines.clear();
  Outcome out;
  // The preferences' fuzz draws from the program's generators, which run on
  // from solve to solve: each solve here starts them afresh.
  ResetJiggleRandom();
  ResetNailRandom();
  if (shot.autoRun) {  // the run's undo units are real ones, as in the program
    s.scene.mondoDepth--;
    s.scene.Begin(QM_BEGIN_TAG);
  }
  out.result = SolveScene(&s.scene);
  if (shot.autoRun) {
    s.scene.Accept("3-D solver");
    s.scene.mondoDepth++;
  }
  if (!shot.vr) out.firstFovErrDeg = FovErrorDeg(s, shot, t);
  out.firstErrHpix = TrackerErrorsHpix(s, shot);
  out.firstLines = s.lines;
  out.jumper = t.jumper;
  if (shot.cleanupHpix > 0 || shot.cleanupAsSet) CleanUpAndRefine(s, shot.cleanupAsSet ? 0 : shot.cleanupHpix);
  out.lines = s.lines;
  std::vector<double> centres, truthCentres;
  double first[9];
  int firstFrame = -1;
  for (int f = 0; f < shot.frames; f += shot.decimate) {
    ++out.solveFrames;
    HexKey k{};
    if (!s.scene.GetObjPathKey(s.cam, f, &k, kPathSolved)) continue;
    double fov = 0;
    s.scene.GetObjFOV(s.cam, f, &fov);
    if (!shot.vr) {  // a 360-VR shot has no field of view
      out.fovErrDeg = std::max(out.fovErrDeg, std::fabs(fov * 180 / kPi - t.fov[f]));
      const double focalRatio = std::tan(t.fov[f] * kPi / 360) / std::tan(fov / 2);
      out.focalErr = std::max(out.focalErr, std::fabs(focalRatio - 1));
    }
    ++out.solvedFrames;
    centres.insert(centres.end(), {k.x, k.y, k.z});
    truthCentres.insert(truthCentres.end(), t.centre.begin() + 3 * f, t.centre.begin() + 3 * f + 3);
    out.values.insert(out.values.end(), {k.x, k.y, k.z, k.tilt, k.pan, k.roll});
    const double angles[3] = {k.tilt, k.pan, k.roll};
    double R[9];
    RotationFromAngles(R, angles, 0);
    if (firstFrame < 0) std::copy(R, R + 9, first), firstFrame = f;
    out.turnErrDeg = std::max(out.turnErrDeg, TurnErrorDeg(first, R, &t.rot[9 * firstFrame], &t.rot[9 * f]));
  }
  if (out.solvedFrames < 3) return out;
  std::vector<double> fitted;
  if (!shot.tripod) out.ate = SimilarityFit(centres, truthCentres, &fitted);  // no path to fit
  for (size_t i = 3; i < truthCentres.size(); i += 3)
    out.pathLength += std::hypot(truthCentres[i] - truthCentres[i - 3],
                                 truthCentres[i + 1] - truthCentres[i - 2],
                                 truthCentres[i + 2] - truthCentres[i - 1]);
  // Trackers by their names (a clean-up deletes rows).
  std::vector<double> pts, truthPts;
  for (int r = 0; r < s.scene.GetCount(A_TRACKER); ++r) {
    const int n = GeneratedPoint(s, shot, r) + 1;
    if (n == 0) continue;
    ++out.trackersLeft;
    out.pointsLeft.push_back(n - 1);
    out.outliersLeft += n - 1 < shot.outlier * shot.points;
    out.lockedLeft += HeldStill(shot, n - 1);
    if (s.scene.GetInt(A_TRACKER, r, TrkF::SolveState) == 0) continue;
    Vector p;
    s.scene.Get(DT_VECTOR, &p, sizeof p, A_TRACKER, r, TrkF::SolvedPos);
    pts.insert(pts.end(), {p.x, p.y, p.z});
    truthPts.insert(truthPts.end(), t.points.begin() + 3 * (n - 1), t.points.begin() + 3 * n);
    out.values.insert(out.values.end(), {p.x, p.y, p.z});
  }
  if (pts.size() >= 9) out.pointErr = SimilarityFit(pts, truthPts, &fitted);
  const ObjRef cam = s.cam;
  out.rmsHpix = s.scene.GetDouble(A_OBJ, cam.row, ObjF::RmsErr);
  // The noise floor of the reprojection RMS: sigma·√2·√(1 - p/2m) with p
  // parameters (six a frame, three a point, one lens or one a frame for a
  // zoom, none in a 360-VR shot; a tripod three a frame and two a point)
  // and m markers.
  const double lens = shot.vr ? 0 : shot.lensMode == 2 ? out.solveFrames : 1;
  const double p = shot.tripod ? 3.0 * out.solveFrames + 2.0 * shot.points + lens
                               : 6.0 * out.solveFrames + 3.0 * shot.points + lens;
  out.floor = shot.noisePx * std::sqrt(2.0) * std::sqrt(1 - p / (2.0 * t.markers));
  return out;
}

