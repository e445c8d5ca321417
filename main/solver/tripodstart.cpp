// The tripod solve start; see tripodstart.h.
#include "solver/tripodstart.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/str.h"
#include "phase/interface/phase.h"
#include "scene/qili.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"
#include "solver/estimcam.h"
#include "solver/initframe.h"
#include "solver/solverlenseng.h"
#include "solver/solverlog.h"
#include "solver/tripodfar.h"

namespace {

// Seeds a tripod solve by choosing a start frame, placing the trackers seen there as far points
// and marking that frame solved. TripodSolveStart picks the path from isVR: the spherical one
// reads directions straight from one frame, while the perspective one runs Trial for each
// candidate field of view and keeps the lowest figure of merit. Results are left in the trackers
// and in the shared camera and object arrays. Both paths convert trackers to far first, then place
// points, and anchor the frame last, since anchoring works on the placed coordinates.
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;
// Must stay above kUnbeaten: a failed trial at 2e30 then cannot pass the "less than best" test
// that starts from 1e30, and if all trials fail the search reports failure.
constexpr double kNoSolution = 2e30;
constexpr double kUnbeaten = 1e30;

// A missing list or a zero entry both mean that the frame's lens is not known.
bool Known(const CrankCamera* cam, int j) { return cam->fovLock && cam->fovLock[j] != 0; }
bool AnyKnown(const CrankCamera* cam) {
  for (int j = 0; cam->fovLock && j < cam->nframe; ++j)
    if (cam->fovLock[j] != 0) return true;
  return false;
}

// Frames past the tracker's own frameCount weigh 0, so callers may loop over all frames of the
// object.
float Weight(const CrankTracker* t, int j) { return j < t->frameCount ? t->obs[3 * j + 2] : 0; }

QilI* OutputOf(Crank* crank) { return static_cast<QilI*>(crank->Scene()); }

// Marks solve frame j as the solved start: its lens and pose (identity, at
// the origin) valid, the placed trackers' camera coordinates of that frame
// turned into the axis-aligned world the solve grows from.
void AnchorStartFrame(Crank* crank, int obj, int j) {
  CrankObject* o = crank->objTracks[obj];
  CrankCamera* cam = o->lensTrack;
  // The counters rise only when the flag was clear, so a frame that is already valid is not
  // counted twice.
  if (!cam->lensValid[j]) ++cam->nLensValid;
  cam->lensValid[j] = 1;
  ActivateLensAt(cam, j);
  static const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::copy(identity, identity + 9, o->rot + 9 * j);
  std::fill(o->pos + 3 * j, o->pos + 3 * j + 3, 0.0);
  if (!o->camValid[j]) ++o->nActFrm;
  o->camValid[j] = 1;
  QuarterTurnFrame(crank, obj, j);
}

// Sets isFar on fillers too, which ConvertTrackersToFar leaves alone.
void Place(CrankTracker* t, const double p[3], int j) {
  for (int k = 0; k < 3; ++k) t->pos[k] = p[k];
  t->isFar = 1;
  t->solved = 1;
  t->refFrm = j;
}

bool SphericalStart(Crank* crank, int obj) {
  CrankObject* o = crank->objTracks[obj];
  CrankCamera* cam = o->lensTrack;
  QilI* qi = OutputOf(crank);
  const char* name = o->name.Text();
  int start = -1;
  double best = 0;
  for (int j = 0; j < o->nframe; ++j) {
    double sum = 0;
    for (const CrankTracker* t : o->trk) sum += Weight(t, j);
    // The strict test keeps the earliest of equally weighted frames, and leaves start at -1 when
    // no frame has positive weight.
    if (sum > best) best = sum, start = j;
  }
  if (start < 0) {
    SolverLogf(qi, "%s: No valid trackers? Can't solve.", name);
    return false;
  }
  const int offset = qi->GetShotFrameUIOffset(cam->shotRow);
  Str frame;
  frame.Printf("%d", o->frames[start] + offset);
  SolverLogf(qi, "%s: Using frame %s for starting", name, frame.Text());
  const ObjRef self{o->row};
  // The last frame pairs with the one before it. With a single frame next becomes -1, which the
  // max below turns into 0.
  const int next = start + 1 < o->nframe ? start + 1 : start - 1;
  crank->phase->SetSolveBegin(&self, o->frames[start]);
  crank->phase->SetSolveEnd(&self, o->frames[std::max(0, next)]);
  ConvertTrackersToFar(crank, o);
  const double D = o->posScale;
  for (CrankTracker* t : o->trk) {
    if (Weight(t, start) == 0) continue;
    // Maps x from [-1, 1] to a longitude in [-π, π], and y to a latitude in [-π/2, π/2]. An
    // observation at (0.5, 0) gives lambda = π/2 and phi = 0, so the point lands at (D, 0, 0) up
    // to rounding; (0, 0) lands straight ahead at (0, 0, -D).
    const double lambda = (t->obs[3 * start] + 1) * kPi - kPi;
    const double phi = (t->obs[3 * start + 1] + 1) * kPi / 2 - kPi / 2;
    const double p[3] = {D * std::cos(phi) * std::sin(lambda), -D * std::sin(phi),
                         -D * std::cos(phi) * std::cos(lambda)};
    Place(t, p, start);
  }
  // This path estimates no field of view; it stores a fixed 45 degree lens, 1 / tan(22.5°) ≈
  // 2.414.
  cam->focal = 1 / std::tan(kPi / 8);
  cam->zoom[start] = 1;
  AnchorStartFrame(crank, obj, start);
  return true;
}

// The rotation taking the first frame's rays a1, b1 onto the second's a2,
// b2: a1 onto a2 exactly, b1 as near b2 as that allows (row by row).
void AlignRays(const double a1[3], const double b1[3], const double a2[3], const double b2[3], double R[9]) {
  // Builds an orthonormal basis from a, the normal of the plane of a and b, and the in-plane
  // direction m, which points to b's side of a. It needs a of unit length, which Ray provides.
  auto frame = [](const double a[3], const double b[3], double M[9]) {
    double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // This also happens with a single pair, where the leftmost and rightmost rays are the same
    // one.
    if (l == 0) {  // parallel rays: any normal of a
      // Picks an axis well away from a. When |a[0]| is at least 0.9, a unit vector has |a[1]| of
      // at most about 0.44, so the cross product with the y axis cannot vanish.
      const double t[3] = {std::fabs(a[0]) < 0.9 ? 1.0 : 0.0, std::fabs(a[0]) < 0.9 ? 0.0 : 1.0, 0};
      n[0] = a[1] * t[2] - a[2] * t[1], n[1] = a[2] * t[0] - a[0] * t[2], n[2] = a[0] * t[1] - a[1] * t[0];
      l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    for (double& x : n) x /= l;
    const double m[3] = {n[1] * a[2] - n[2] * a[1], n[2] * a[0] - n[0] * a[2], n[0] * a[1] - n[1] * a[0]};
    for (int i = 0; i < 3; ++i) M[3 * i] = a[i], M[3 * i + 1] = n[i], M[3 * i + 2] = m[i];  // columns
  };
  double M1[9], M2[9];
  frame(a1, b1, M1);
  frame(a2, b2, M2);
  // R = M2·M1ᵀ; the transpose serves as the inverse because M1 is orthonormal.
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k)
      R[3 * i + k] = M2[3 * i] * M1[3 * k] + M2[3 * i + 1] * M1[3 * k + 1] + M2[3 * i + 2] * M1[3 * k + 2];
}

// U is the half-width of the view at unit depth, 1 / focal. The sign of v flips because image v
// runs down while Y points up. With U = 1, u = 1 and v = 0 the ray is (1, 0, -1) / √2, 45 degrees
// off axis.
void Ray(double u, double v, double U, double a, double out[3]) {
  out[0] = u * U, out[1] = -v * U / a, out[2] = -1;
  const double l = std::sqrt(out[0] * out[0] + out[1] * out[1] + 1);
  for (int k = 0; k < 3; ++k) out[k] /= l;
}

// One field-of-view trial: the initial rotation from the leftmost and
// rightmost pairs, then the minimiser. FOM 2e30 when nothing can be said.
TripodConfig Trial(TripodPairs* pairs, double fovDeg, double ratio, bool zoomFree) {
  TripodConfig k;
  k.focal = 1 / std::tan(fovDeg * kPi / 180 * 0.5);
  k.zoom = ratio;
  k.fom = kNoSolution;
  const int n = pairs->Count();
  if (n == 0) return k;
  int left = 0, right = 0;
  // The extremes are chosen on the first frame only, and the same indices are used on the second
  // so that the rays correspond.
  for (int i = 1; i < n; ++i) {
    if (pairs->uv1[2 * i] < pairs->uv1[2 * left]) left = i;
    if (pairs->uv1[2 * i] > pairs->uv1[2 * right]) right = i;
  }
  const double a = pairs->aspect;
  const double* l1 = &pairs->uv1[2 * left];
  const double* r1 = &pairs->uv1[2 * right];
  const double* l2 = &pairs->uv2[2 * left];
  const double* r2 = &pairs->uv2[2 * right];
  if (zoomFree) {
    // The first zoom guess is the ratio of the two spans, with u multiplied by the aspect to match
    // v's units. Spans of 0.8 and 1.0 give 1.25. A zero span, as with one pair, keeps the ratio
    // passed in.
    const double d1 = std::hypot((r1[0] - l1[0]) * a, r1[1] - l1[1]);
    const double d2 = std::hypot((r2[0] - l2[0]) * a, r2[1] - l2[1]);
    if (d1 > 0) k.zoom = d2 / d1;
  }
  double A1[3], B1[3], A2[3], B2[3], R[9];
  Ray(l1[0], l1[1], 1 / k.focal, a, A1);
  Ray(r1[0], r1[1], 1 / k.focal, a, B1);
  Ray(l2[0], l2[1], 1 / (k.focal * k.zoom), a, A2);
  Ray(r2[0], r2[1], 1 / (k.focal * k.zoom), a, B2);
  AlignRays(A1, B1, A2, B2, R);
  TripodAngles(R, &k.tilt, &k.pan, &k.roll);
  const double start = TripodFarFOM(pairs, k);
  // Written as a negation so that NaN is rejected along with huge values; k still carries
  // kNoSolution here.
  if (!(start <= kUnbeaten)) return k;
  FarMet met(pairs, k.focal, k.zoom, zoomFree);
  TripodConfig got = met.Run(k);
  DebugLog("Far opt fom %lf head %.1lf alt %.1lf rot %.1lf %.1lf %.1lf fov %.1lf\n", got.fom, 0.0, 0.0,
           got.tilt / kDeg, got.pan / kDeg, got.roll / kDeg, 2 * std::atan(1 / got.focal) / kDeg);
  if (!(got.fom == got.fom)) got.fom = kNoSolution;  // not a number: no solution
  return got;
}

bool PerspectiveStart(Crank* crank, int obj) {
  CrankObject* o = crank->objTracks[obj];
  CrankCamera* cam = o->lensTrack;
  QilI* qi = OutputOf(crank);
  const char* name = o->name.Text();
  int f1 = -1, f2 = -1;
  if (!InitialFrameChoice(crank, obj, &f1, &f2)) {
    SolverLogf(qi, "%s: Can't locate satisfactory starting frames", name);
    return false;
  }
  const int offset = qi->GetShotFrameUIOffset(cam->shotRow);
  Str n1, n2;
  n1.Printf("%d", o->frames[f1] + offset);
  n2.Printf("%d", o->frames[f2] + offset);
  SolverLogf(qi, "%s: Using frames %s and %s for starters", name, n1.Text(), n2.Text());

  const bool knownList = AnyKnown(cam);
  if (knownList) {
    // f1 becomes the reference frame, and the lens choice below looks at Known(cam, f1), so a
    // known frame is moved there if only one of the two is known.
    if (Known(cam, f2) && !Known(cam, f1)) std::swap(f1, f2);
    for (int j : {f1, f2})
      if (Known(cam, j)) cam->zoom[j] = cam->fovLock[j] / cam->focal;
  }
  SolverLensEng eng;
  const bool undistort = SetupSeedLens(&eng, cam);

  std::vector<double> fovs;
  double F1 = 1, F2 = 1, ratio = 1;
  const ObjRef self{o->row};
  // A usable focal length means a single trial; F1 = 1, for example, gives 90 degrees.
  if (cam->lensMode == 0 || Known(cam, f1)) {
    F1 = cam->focal * cam->zoom[f1];
    fovs = {2 * std::atan(1 / F1) / kDeg};
    // If a list exists but lacks f2, the second focal is unknown, so it starts equal to the first
    // and ratio stays 1.
    if (!knownList || Known(cam, f2)) {
      ratio = cam->zoom[f2] / cam->zoom[f1];
      F2 = F1 * ratio;
    } else {
      F2 = F1;
    }
  } else if (cam->lensMode == 3) {
    F1 = F2 = cam->seedFocal;
    fovs = {2 * std::atan(1 / cam->seedFocal) / kDeg};
  } else if (crank->phase->GetSlowSure(&self)) {
    fovs = {2.5, 5, 10, 15, 20, 30, 40, 50, 60, 80, 90};
  } else {
    fovs = {10, 25, 30, 40, 65};
  }
  const bool zoomFree = cam->lensMode == 2 && !(Known(cam, f1) && Known(cam, f2));
  ConvertTrackersToFar(crank, o);

  TripodPairs pairs;
  pairs.aspect = cam->aspect;
  pairs.invAspect = 1 / cam->aspect;
  pairs.worldSize = o->posScale;
  for (int i = 0; i < o->trk.Count(); ++i) {
    const CrankTracker* t = o->trk[i];
    // Both frames must have the tracker, or there is no ray pair to align.
    if (Weight(t, f1) == 0 || Weight(t, f2) == 0) continue;
    double p[4] = {t->obs[3 * f1], t->obs[3 * f1 + 1], t->obs[3 * f2], t->obs[3 * f2 + 1]};
    if (undistort) {
      double q[2];
      int ok = 0;
      eng.Undistort(&ok, p[0], p[1], F1, q);
      // When undistortion fails the raw coordinates are kept, so the pair still takes part.
      if (ok) p[0] = q[0], p[1] = q[1];
      eng.Undistort(&ok, p[2], p[3], F2, q);
      if (ok) p[2] = q[0], p[3] = q[1];
    }
    // The list index i is stored because skipped trackers make pair numbers differ from list
    // positions; the tracker list must not be reordered before the points are placed.
    pairs.Add(i, p[0], p[1], p[2], p[3]);
  }

  TripodConfig best;
  best.fom = kUnbeaten;
  for (double fov : fovs) {
    const TripodConfig got = Trial(&pairs, fov, ratio, zoomFree);
    DebugLog("Tried FOV %lf got fom %lg\n", fov, got.fom);
    if (got.fom < best.fom) best = got;
  }
  // With no pairs every trial returns kNoSolution, so that case ends here as well.
  if (!(best.fom < kUnbeaten)) {
    SolverLogf(qi, "%s: Can't locate satisfactory initial configuration", name);
    SolverLogf(qi, "Are there enough trackers?");
    return false;
  }
  // Evaluated again for its side effect: pairs.pts holds the points of the last configuration
  // evaluated, which need not be the best one.
  TripodFarFOM(&pairs, best);
  for (int i = 0; i < pairs.Count(); ++i) Place(o->trk[pairs.tracker[i]], &pairs.pts[3 * i], f1);
  SolverLogf(qi, "%s: Completed point estimation, best fom %lg", name, best.fom);
  DebugLog("Completed point estimation, best fom %lg\n", best.fom);

  const int mode = cam->lensMode;
  // Lens mode 0, and mode 2 with a known f1, keep their stored focal and zoom. Otherwise
  // best.focal is the full focal length of f1, so that frame's zoom must be 1.
  if (mode == 1 || mode == 3 || (mode == 2 && !(knownList && Known(cam, f1)))) {
    cam->focal = best.focal;
    cam->zoom[f1] = 1;
  }
  AnchorStartFrame(crank, obj, f1);
  return true;
}

}  // namespace

int ConvertTrackersToFar(Crank* crank, CrankObject* o) {
  int changed = 0;
  for (CrankTracker* t : o->trk) {
    // Trackers that are already far are skipped, so a repeated call returns 0 and does not notify
    // the phase again.
    if (t->isFar || t->filler) continue;
    t->isFar = 1;
    crank->phase->SetWantFar(&t->row, 1);
    ++changed;
  }
  if (changed) DebugLog("***: %d trackers changed to FAR for tripod mode\n", changed);
  return changed;
}

bool TripodSolveStart(Crank* crank, int obj) {
  CrankObject* o = crank->objTracks[obj];
  QilI* qi = OutputOf(crank);
  const char* name = o->name.Text();
  if (o->trk.Count() == 0) {
    SolverLogf(qi, "%s: No trackers, please fix or set its solving mode to Disabled", name);
    return false;
  }
  SolverLogf(qi, "%s: Beginning tripod estimation", name);
  DebugLog("Beginning tripod estimation\n");
  return o->lensTrack->isVR ? SphericalStart(crank, obj) : PerspectiveStart(crank, obj);
}
