// Frame pose estimation and the pose polish.
#include "solver/estimcam.h"

#include <cstring>
#include <vector>

#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "core/matrix.h"
#include "solver/camsearch.h"
#include "solver/crank_pvt.h"
#include "solver/estim_pvt.h"
#include "solver/estimdlt.h"
#include "solver/estimtripod.h"
#include "solver/partialens.h"
#include "solver/partials.h"
#include "solver/vrpartials.h"
#include "solver/vrpolish.h"
#include "solver/vrtripod.h"

namespace {

// Turns radians into degrees, for the field of view in the debug trace only.
constexpr double kDeg = 57.29577951308232;
// Rejected trials count towards this limit as well as accepted ones.
constexpr int kPolishIters = 1000;

// One tracker seen at a frame, projected: the camera-space point q (in
// the object's length unit divided by s), the depths and the ideal
// (undistorted) image position.
struct Projected {
  double v[3];  // the vector the rotation acts on (before the rotation)
  double q[3];
  // z divides the horizontal coordinate and z2 the vertical one; they differ only for a near
  // tracker with an anamorphic distance.
  double z, z2;
  double ideal[2];
};

// False when a depth is 0.
bool Project(const CrankObject* ot, int j, const FrameXf& xf, const CrankTracker* pt, double s,
             Projected* p) {
  const CrankCamera* lt = ot->lensTrack;
  const double f = FocalAt(lt, j), a = lt->aspect, d = AnamorphicAt(lt, j);
  // The camera form is R·(X − C), so the centre comes off before the rotation. A far tracker
  // stands for a direction and must not shift with the centre.
  if (ot->kind == OBJ_IS_CAM && !pt->isFar)
    for (int k = 0; k < 3; ++k) p->v[k] = (pt->pos[k] - ot->pos[3 * j + k]) / s;
  else
    for (int k = 0; k < 3; ++k) p->v[k] = pt->pos[k] / s;
  // A camera rotates v directly and leaves xf unread; the other kinds take M, and the translation
  // for near trackers only.
  if (ot->kind == OBJ_IS_CAM) {
    MulVec3(p->q, ot->rot + 9 * j, p->v);
  } else {
    MulVec3(p->q, xf.M, p->v);
    if (!pt->isFar)
      for (int k = 0; k < 3; ++k) p->q[k] += xf.t[k] / s;
  }
  // The view runs along −Z, so a point in front has a positive z. Since q is already divided by s,
  // the anamorphic distance must be divided too.
  p->z = -p->q[2];
  p->z2 = d != 0 && !pt->isFar ? p->z + d / s : p->z;
  if (p->z == 0 || p->z2 == 0) return false;
  // With f = 2, a = 1.5, no anamorphic distance and q = (0.5, 0.25, −1), both depths are 1 and the
  // ideal position is (1, −0.75).
  p->ideal[0] = f * p->q[0] / p->z;
  p->ideal[1] = -f * a * p->q[1] / p->z2;
  return true;
}

// The lens of one evaluation: the camera's PartiaLens when there is one,
// else the lens engine at the frame.
struct FrameLens {
  const CrankCamera* lt;
  EstimLens eng;
  std::vector<double> L;  // the PartiaLens's lens columns, unused here
  FrameLens(const CrankCamera* cam, int j) : lt(cam), L(2 * (cam->nlCol + 32)) {
    // The engine stays unprepared when a PartiaLens exists, because Distort then returns before
    // reaching it.
    if (!lt->pl) eng.Prepare(lt, j);
  }
  // The distorted position and, when J is given, its 2 x 2 derivative.
  void Distort(int j, const double* x, double* out, double* J) {
    if (lt->pl) {
      double Jb[4] = {1, 0, 0, 1}, z[2];
      const MatView Jv{Jb, 2, 2, 2};
      const MatView Lv{L.data(), 2, static_cast<int64_t>(L.size() / 2),
                       static_cast<int64_t>(L.size() / 2)};
      // Jb is handed over as the identity through the view Jv, and is copied out only when the
      // caller wants the derivative.
      lt->pl->Apply(j, out, Jv, Lv, z, x[0], x[1], J ? 0 : 1);
      if (J) std::memcpy(J, Jb, sizeof Jb);
      return;
    }
    eng.Distort(j, x[0], x[1], out);
    if (J) {
      // The engine holds no derivative: a central difference of its map.
      const double h = 1e-7;
      double a[2], b[2];
      // Each pass fills one column of J, which is stored row by row: J[0] and J[2] for x, J[1] and
      // J[3] for y. This costs four more engine calls per tracker.
      for (int c = 0; c < 2; ++c) {
        double xp[2] = {x[0], x[1]}, xm[2] = {x[0], x[1]};
        xp[c] += h;
        xm[c] -= h;
        eng.Distort(j, xp[0], xp[1], a);
        eng.Distort(j, xm[0], xm[1], b);
        J[c] = (a[0] - b[0]) / (2 * h);
        J[2 + c] = (a[1] - b[1]) / (2 * h);
      }
    }
  }
};

bool AllFinite(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// An observation is three floats per frame: u, v and a weight, where weight 0 means not seen.
bool IsUsableAt(const CrankTracker* pt, int j) { return pt->solved && pt->obs[3 * j + 2] != 0; }

// The pose of frame j that a rejected step goes back to.
struct SavedPose {
  double rot[9], ang[3], pos[3], zoom;
  void Take(const CrankObject* ot, int j) {
    std::memcpy(rot, ot->rot + 9 * j, sizeof rot);
    // ang stays unset for an object without stored angles, so Put has to test the same condition.
    if (ot->ang) std::memcpy(ang, ot->ang + 3 * j, sizeof ang);
    std::memcpy(pos, ot->pos + 3 * j, sizeof pos);
    // The focal belongs to the camera but is part of the state a trial may change, so it is saved
    // and restored with the pose.
    zoom = ot->lensTrack->zoom[j];
  }
  void Put(CrankObject* ot, int j) const {
    std::memcpy(ot->rot + 9 * j, rot, sizeof rot);
    if (ot->ang) std::memcpy(ot->ang + 3 * j, ang, sizeof ang);
    std::memcpy(ot->pos + 3 * j, pos, sizeof pos);
    ot->lensTrack->zoom[j] = zoom;
  }
};

// Path and world locks before the polish, with camValid set for the moment.
void ApplyLocksForPolish(Crank* crank, CrankObject* ot, int j) {
  const bool pathLocks = ot->lockBits && ot->lockBits[j] && crank->constrain;
  if (!pathLocks && !ot->worldLocked) return;
  const uint8_t was = ot->camValid[j];
  // Both the valid byte of j and the frame count are put back at the end: EstimCam counts the
  // frame itself, and only after a successful polish.
  const int count = ot->nActFrm;
  ot->camValid[j] = 1;
  if (ot->worldLocked) {
    // A world lock rewrites every valid frame, not just j: the third angle becomes 0 and the
    // rotation is rebuilt from the angles, so stored angles and matrix agree. Path locks are not
    // applied in this case.
    for (int f = 0; f < ot->nframe; ++f) {
      if (!ot->camValid[f]) continue;
      double local[3];
      double* a = ot->ang ? ot->ang + 3 * f : local;
      AnglesFromRotation(a, ot->rot + 9 * f, ot->IsMoving());
      a[2] = 0;
      RotationFromAngles(ot->rot + 9 * f, a, ot->IsMoving());
    }
  } else {
    crank->ApplyPathLocks(ot, j);
  }
  ot->camValid[j] = was;
  ot->nActFrm = count;
}

// The normal equations of one polish step (n <= 7 parameters: rotation,
// position unless tripod, focal when solved), and the locked parameters
// (bit i for parameter i). False with fewer rows than parameters.
bool BuildNormal(Crank* crank, CrankObject* ot, int j, int solveFov, int n, double* N,
                 double* rhs, int* locked) {
  const CrankCamera* lt = ot->lensTrack;
  // Positions are solved in units of posScale: Project divides by s here and ApplyStep multiplies
  // the increment by s again, so the two must use the same value.
  const double s = ot->posScale, a = lt->aspect, f = FocalAt(lt, j);
  const int npos = ot->rotOnly ? 0 : 3;
  // In a lock byte, bits 0 to 2 hold the position axes and bits 3 to 5 the rotation parameters;
  // each group counts only when its seed array exists.
  int posBits = 0, rotBits = 0;
  if (crank->constrain && ot->lockBits) {
    if (ot->seedPos) posBits = ot->lockBits[j] & 7;
    if (ot->seedAng) rotBits = ot->lockBits[j] & 0x38;
  }
  // Inside a hold span the position is one value for the span's frames.
  if (ot->holdBytes && ot->holdBytes[j]) posBits = 7;
  // 32 is the third rotation parameter, the angle that ApplyLocksForPolish set to 0. In the
  // returned mask rotation comes first: rotBits 32 with posBits 7 gives 4 | 56 = 60.
  if (ot->worldLocked) rotBits |= 32;
  *locked = rotBits >> 3 | (npos ? posBits << 3 : 0);
  FrameXf xf;
  GetFrameXf(ot, j, &xf);
  FrameLens lens(lt, j);
  std::memset(N, 0, sizeof(double) * n * n);
  std::memset(rhs, 0, sizeof(double) * n);
  int rows = 0;
  for (const CrankTracker* pt : ot->trk) {
    if (!IsUsableAt(pt, j)) continue;
    Projected p;
    if (!Project(ot, j, xf, pt, s, &p)) continue;
    const float* ob = pt->obs + 3 * j;
    const double w = ob[2];
    double pred[2], Jl[4];
    lens.Distort(j, p.ideal, pred, Jl);
    // ∂ideal/∂q.
    const double du[3] = {f / p.z, 0, f * p.q[0] / (p.z * p.z)};
    const double dv[3] = {0, -f * a / p.z2, -f * a * p.q[1] / (p.z2 * p.z2)};
    double Jq[6];  // ∂pred/∂q, 2 x 3
    for (int c = 0; c < 3; ++c) {
      Jq[c] = Jl[0] * du[c] + Jl[1] * dv[c];
      Jq[3 + c] = Jl[2] * du[c] + Jl[3] * dv[c];
    }
    double row[2][7] = {};
    double dR[9];  // ∂q/∂(rotation parameter k), column k
    // The rotation parameters differentiated here must be the ones ApplyStep applies, or the step
    // would not lower the error.
    RotPartials(ot, j, p.v, dR);
    for (int k = 0; k < 3; ++k) {
      // Skipping a locked parameter leaves its column zero, so it has no influence on the free
      // ones.
      if (rotBits & (8 << k)) continue;
      for (int r = 0; r < 2; ++r)
        row[r][k] = Jq[3 * r] * dR[k] + Jq[3 * r + 1] * dR[3 + k] + Jq[3 * r + 2] * dR[6 + k];
    }
    if (npos && !pt->isFar) {
      // ∂q/∂(position increment in world-size units).
      double dP[9];
      if (ot->kind == OBJ_IS_CAM) {
        // From q = R·(X − C), moving the centre moves q by −R.
        for (int k = 0; k < 9; ++k) dP[k] = -ot->rot[9 * j + k];
      } else if (ot->kind == OBJ_ON_CAM) {
        const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(dP, I, sizeof I);
      } else {
        // The object's position is in world space here, so the host camera's rotation carries its
        // increment into camera space.
        std::memcpy(dP, lt->camTrk->rot + 9 * j, sizeof dP);
      }
      for (int k = 0; k < 3; ++k) {
        if (posBits & (1 << k)) continue;
        for (int r = 0; r < 2; ++r)
          row[r][3 + k] =
              Jq[3 * r] * dP[k] + Jq[3 * r + 1] * dP[3 + k] + Jq[3 * r + 2] * dP[6 + k];
      }
    }
    if (solveFov) {
      // The ideal position is proportional to the per-frame focal.
      const double zoom = lt->zoom[j];
      // The derivative by the focal is therefore ideal / zoom, taken through the lens by Jl; ideal
      // 0.5 at zoom 1.25 gives 0.4. It goes in the last column, 6 with a position and 3 on a
      // tripod.
      for (int r = 0; r < 2; ++r)
        row[r][n - 1] = (Jl[2 * r] * p.ideal[0] + Jl[2 * r + 1] * p.ideal[1]) / zoom;
    }
    // FrameRMS weights the horizontal error by w and the vertical by w / a. Here both are a times
    // larger, a constant factor, so the step minimises the same error that the loop compares.
    const double res[2] = {(ob[0] - pred[0]) * w * a, (ob[1] - pred[1]) * w};
    const double sc[2] = {w * a, w};
    for (int r = 0; r < 2; ++r) {
      double x[7];
      for (int k = 0; k < 7; ++k) x[k] = 0;
      // Rows in parameter order: rotation, position (when free), focal.
      for (int k = 0; k < 3; ++k) x[k] = row[r][k] * sc[r];
      for (int k = 0; k < npos; ++k) x[3 + k] = row[r][3 + k] * sc[r];
      if (solveFov) x[n - 1] = row[r][n - 1] * sc[r];
      // Adds this row to N = JᵀJ and rhs = Jᵀ·res, so no Jacobian has to be stored.
      for (int c = 0; c < n; ++c) {
        rhs[c] += x[c] * res[r];
        for (int d = 0; d < n; ++d) N[c * n + d] += x[c] * x[d];
      }
    }
    rows += 2;
  }
  // Each tracker gives two rows and locked parameters still count in n: seven parameters need four
  // trackers, six need three, and a plain tripod two.
  return rows >= n;
}

// The step from the accepted pose, scaled by alpha.
void ApplyStep(CrankObject* ot, int j, const SavedPose& from, const double* sol, int n,
               int solveFov, double alpha) {
  const double s = ot->posScale;
  double* P = ot->pos + 3 * j;
  double* R = ot->rot + 9 * j;
  if (!ot->rotOnly) {
    DebugLog("Polish xyz %g %g %g adj by %g %g %g\n", from.pos[0], from.pos[1], from.pos[2], sol[3],
             sol[4], sol[5]);
    // Starting from the saved pose, not the current one, makes a smaller alpha shorten the same
    // step instead of adding to a rejected one.
    for (int k = 0; k < 3; ++k) P[k] = from.pos[k] + s * alpha * sol[3 + k];
  }
  const double e[3] = {alpha * sol[0], alpha * sol[1], alpha * sol[2]};
  if (ot->ang) {
    double* A = ot->ang + 3 * j;
    DebugLog("Polish Rca %g %g %g adj by %g %g %g\n", from.ang[0], from.ang[1], from.ang[2], e[0],
             e[1], e[2]);
    // With stored angles they are the master: the increments add to them and the matrix is
    // rebuilt. Without them the increment is a small rotation multiplied on the left of the saved
    // matrix.
    for (int k = 0; k < 3; ++k) A[k] = from.ang[k] + e[k];
    RotationFromAngles(R, A, ot->IsMoving());
  } else {
    DebugLog("Polish Rc by %g %g %g\n", e[0], e[1], e[2]);
    double D[9];
    RotXYZ(D, e[0], e[1], e[2]);
    Mul3(R, D, from.rot);
  }
  if (solveFov) ot->lensTrack->zoom[j] = from.zoom + alpha * sol[n - 1];
}

// Takes the polish's PartiaLens for the time of one call.
struct PolishLens {
  CrankCamera* lt;
  bool made = false;
  explicit PolishLens(CrankCamera* cam) : lt(cam) {
    if (!lt->pl) {
      MakePartiaLens(lt);
      // When none could be made, pl stays null and FrameLens falls back to the engine.
      made = lt->pl != nullptr;
    }
  }
  ~PolishLens() {
    // Only a PartiaLens made by this object is deleted; one the camera already had stays in place.
    if (made) {
      delete lt->pl;
      lt->pl = nullptr;
    }
  }
};

int PolishLoop(Crank* crank, CrankObject* ot, int obj, int j, int solveFov) {
  CrankCamera* lt = ot->lensTrack;
  SavedPose last;
  last.Take(ot, j);
  double fom0 = FrameRMS(crank, obj, j, 1);
  double alpha = 1;
  // From 3 for a tripod with a known focal up to 7 with position and focal.
  const int n = 3 + (ot->rotOnly ? 0 : 3) + (solveFov ? 1 : 0);
  double sol[7] = {};
  int locked = 0;  // bit i: parameter i is locked
  bool rebuild = true;
  // The step's system, made once a polish (at most 7 x 7).
  Matrix Nm(n, n), bm(n, 1), x(n, 1);
  for (int k = 0; k < kPolishIters; ++k) {
    int step;
    if (lt->isVR) {
      step = VRPolishStep(crank, obj, j, rebuild ? 0 : 1, alpha);
      if (step < 0) return 0;
    } else {
      if (rebuild) {
        double N[49], b[7];
        if (!BuildNormal(crank, ot, j, solveFov, n, N, b, &locked)) return 0;
        std::memcpy(Nm.data, N, sizeof(double) * n * n);
        std::memcpy(bm.data, b, sizeof(double) * n);
        // A system that cannot be solved stays that way on the unchanged
        // pose: fail now instead of rebuilding it to the iteration limit.
        if (Matrix::SolveSVD(Nm, x, bm, nullptr, -1e-6) < 0 || !AllFinite(N, n * n) ||
            !AllFinite(b, n) || !AllFinite(x.data, n))
          return 0;
        std::memcpy(sol, x.data, sizeof(double) * n);
        // A locked parameter's column is zero, and its increment exactly 0
        // (the solve leaves rounding there, which would creep in).
        for (int i = 0; i < 6 && i < n; ++i)
          if (locked & (1 << i)) sol[i] = 0;
        rebuild = false;
      }
      ApplyStep(ot, j, last, sol, n, solveFov, alpha);
      double big = 0;
      for (int i = 0; i < n; ++i) big = std::fmax(big, std::fabs(sol[i]));
      // The step is already applied when this test passes, so the last tiny move stays in the
      // pose. Shrinking alpha can also end here: a largest entry of 1e-4 passes after four
      // rejections, as 0.3⁴ · 1e-4 = 8.1e-7.
      step = alpha * big < 1e-6 ? 1 : 0;
    }
    if (step == 1) {
      DebugLog("Polish Converged, %d iter, final fom %lg\n", k, fom0);
      FrameRMS(crank, obj, j, 1);
      return 1;
    }
    const double fom = FrameRMS(crank, obj, j, 0);
    if (fom > fom0) {
      // The same solution is tried again shorter, without a new system. Starting at 1, ten
      // rejections in a row bring alpha to 5.9e-6 and fail, unless the convergence test passes
      // first.
      alpha *= 0.3;
      DebugLog("I%d: Fom increased to %lg from %lg, alpha now %lg\n", k, fom, fom0, alpha);
      if (alpha < 1e-5) {
        DebugLog("Alpha too small, fail\n");
        return 0;
      }
      // Leaves the accepted pose in the frame, also for the case that the iterations run out here.
      last.Put(ot, j);
    } else {
      // An equal error is accepted too. Alpha recovers by doubling but never exceeds the full
      // Gauss-Newton step.
      alpha = std::fmin(1, 2 * alpha);
      DebugLog("I%d: Fom decreased to %lg from %lg, alpha now %lg\n", k, fom, fom0, alpha);
      last.Take(ot, j);
      fom0 = fom;
      rebuild = true;
    }
  }
  return 0;
}

}  // namespace

double FrameRMS(Crank* crank, int obj, int j, int verbose) {
  CrankObject* ot = crank->objTracks[obj];
  const CrankCamera* lt = ot->lensTrack;
  if (lt->isVR) return VRFrameRMS(crank, obj, j, verbose);
  FrameXf xf;
  GetFrameXf(ot, j, &xf);
  FrameLens lens(lt, j);
  const double a = lt->aspect;
  double sum = 0, wsum = 0;
  for (const CrankTracker* pt : ot->trk) {
    if (!IsUsableAt(pt, j)) continue;
    Projected p;
    // A scale of 1 suffices, since dividing all lengths by s does not change the image. A tracker
    // with zero depth is left out of both sums.
    if (!Project(ot, j, xf, pt, 1, &p)) continue;
    const float* ob = pt->obs + 3 * j;
    const double w = ob[2];
    double pred[2];
    lens.Distort(j, p.ideal, pred, nullptr);
    const double du = (ob[0] - pred[0]) * w, dv = (ob[1] - pred[1]) * w / a;
    sum += du * du + dv * dv;
    wsum += w * w;
    if (verbose)
      DebugLog("oi %d frm %d tk %s act %.4lf,%.4lf prd %.4lf,%.4lf del %.4lf,%.4lf\n", obj, j,
               pt->name.Text(), double(ob[0]), double(ob[1]), pred[0], pred[1], du, dv);
  }
  // The weights are squared in both sums, so their overall size cancels. Two trackers of weight 1
  // with horizontal errors 0.003 and 0.004 give √(0.000025 / 2) ≈ 0.0035.
  const double rms = wsum != 0 ? std::sqrt(sum / wsum) : 0;
  if (verbose) DebugLog("net rms %lf\n", rms);
  return rms;
}

int PolishCam(Crank* crank, int obj, int j, int solveFov) {
  CrankObject* ot = crank->objTracks[obj];
  // The locks come first because PolishLoop saves its starting pose on entry and holds locked
  // parameters at that value.
  ApplyLocksForPolish(crank, ot, j);
  PolishLens pl(ot->lensTrack);
  return PolishLoop(crank, ot, obj, j, solveFov);
}

int EstimCam(Crank* crank, int obj, int j, int srcFrame, int fovKnown) {
  CrankObject* ot = crank->objTracks[obj];
  CrankCamera* lt = ot->lensTrack;
  int solveFov = 0;
  switch (lt->lensMode) {
    case -1:
    case 0:
      break;
    case 1:
    case 3:
      solveFov = !fovKnown;
      break;
    case 2:
      // A nonzero lock is a focal length: divided by the base factor it makes FocalAt return
      // exactly the locked value, and the focal is not solved. Without one, this mode solves it
      // whatever fovKnown says.
      if (lt->fovLock && lt->fovLock[j] != 0)
        lt->zoom[j] = lt->fovLock[j] / lt->focal;
      else
        solveFov = 1;
      break;
    default: {
      const int elm = lt->lensMode;
      QM_ASSERT(elm == -1);
    }
  }
  if (srcFrame >= 0) {
    std::memcpy(ot->rot + 9 * j, ot->rot + 9 * srcFrame, 9 * sizeof(double));
    if (ot->ang) std::memcpy(ot->ang + 3 * j, ot->ang + 3 * srcFrame, 3 * sizeof(double));
    std::memcpy(ot->pos + 3 * j, ot->pos + 3 * srcFrame, 3 * sizeof(double));
    // A focal that is not being solved keeps the frame's own value.
    if (solveFov) lt->zoom[j] = lt->zoom[srcFrame];
  } else if (ot->rotOnly && lt->isVR) {
    if (!VRTripodCam(crank, obj, j)) return 0;
  } else if (ot->rotOnly) {
    if (!EstimTripodCam(crank, obj, j, solveFov)) return 0;
  } else if (lt->isVR) {
    if (!EstimVRCam(crank, obj, j)) return 0;
  } else if (!Ch::SearchCamera(crank, obj, j, solveFov)) {
    // The linear transform is the fallback when the direction search finds no pose.
    Matrix P;
    if (!EstimDLT(crank, obj, j, P)) return 0;
    double focal;
    RefineDLT(crank, P, obj, j, &focal, ot->rot + 9 * j, ot->pos + 3 * j);
    // ApplyStep rebuilds the matrix from the angles, so stale ones would throw the new rotation
    // away.
    if (ot->ang) AnglesFromRotation(ot->ang + 3 * j, ot->rot + 9 * j, ot->IsMoving());
    RelativeToStored(ot, j);
    // When the focal is known, the refined one is dropped and the frame's zoom stays.
    if (solveFov) lt->zoom[j] = focal / lt->focal;
  }
  // The focal is in half-width units, so f = 1 prints as 90 degrees.
  DebugLog("Polishing frm %d with fov %lg\n", j, 2 * std::atan(1 / FocalAt(lt, j)) * kDeg);
  if (!PolishCam(crank, obj, j, solveFov)) return 0;
  // The counter rises only when the byte was clear, so estimating a frame again does not count it
  // twice.
  if (!ot->camValid[j]) {
    ot->camValid[j] = 1;
    ++ot->nActFrm;
  }
  if (!lt->lensValid[j]) {
    lt->lensValid[j] = 1;
    ++lt->nLensValid;
  }
  for (LensChannel* c : lt->advChans) c->Activate(j);
  if (lt->anamDist) lt->anamDist->Activate(j);
  if (lt->driver) lt->driver->Activate(j);
  return 1;
}

int PolishAndSquare(Crank* crank, int obj, int j) {
  CrankObject* ot = crank->objTracks[obj];
  RelativeToStored(ot, j);
  const int ok = PolishCam(crank, obj, j, 0);
  // Converts back before the result is tested, so the frame is in relative form after a failure
  // too.
  StoredToRelative(ot, j);
  if (!ok) return 0;
  double* R = ot->rot + 9 * j;
  double* C = ot->pos + 3 * j;
  double S[9];
  // For a rotation of 10° about X the entries 0.985 round to 1 and ±0.174 to 0, giving the
  // identity.
  for (int k = 0; k < 9; ++k) S[k] = R[k] > 0.5 ? 1 : R[k] < -0.5 ? -1 : 0;
  // X' = Sᵀ·R·(X − C) keeps S·X' = R·(X − C): the image does not change.
  double StR[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      StR[r * 3 + c] = S[r] * R[c] + S[3 + r] * R[3 + c] + S[6 + r] * R[6 + c];
  // The trackers must move while R and C still hold the polished pose; both are overwritten right
  // after.
  for (CrankTracker* pt : ot->trk) {
    if (!pt->solved) continue;
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = pt->pos[k] - C[k];
    MulVec3(pt->pos, StR, d);
  }
  std::memcpy(R, S, sizeof S);
  for (int k = 0; k < 3; ++k) C[k] = 0;
  if (ot->ang) AnglesFromRotation(ot->ang + 3 * j, R, ot->IsMoving());
  return 1;
}

void QuarterTurnFrame(Crank* crank, int obj, int j) {
  CrankObject* ot = crank->objTracks[obj];
  const double c = 6.123233995736766e-17;  // cos 90°
  const double Q[9] = {1, 0, 0, 0, c, 1, 0, -1, c};
  double* R = ot->rot + 9 * j;
  // R·Q with Qᵀ·X gives R·Q·Qᵀ·X = R·X, so turning the rotation and the points together cancels
  // out. Qᵀ takes (1, 2, 3) to (1, −3, 2).
  Mul3(R, R, Q);
  MulTVec3(ot->pos + 3 * j, Q, ot->pos + 3 * j);
  for (CrankTracker* pt : ot->trk)
    if (pt->solved) MulTVec3(pt->pos, Q, pt->pos);
  if (ot->ang) AnglesFromRotation(ot->ang + 3 * j, R, ot->IsMoving());
}
