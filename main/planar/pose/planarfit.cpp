/*
 * Three bounded least-squares fits share one pattern: the constructor copies the corners as a
 * fixed reference, Evaluate turns params into residuals for the NonLin solver, and a run method
 * calls Solve repeatedly while the conditions tighten. The first holds field of view and aspect as
 * constants and steps them to their targets, the second searches for one corner's displacement,
 * and the third fits them as parameters pulled by growing weights. Each run ends with another
 * Evaluate, because the projected corners and residuals belong to whichever params were evaluated
 * last. The functions at the end build a new fit object per call and turn a result of -1 into 0.
 */
#include "planar/pose/planarfit.h"

#include <cmath>

#include "core/base/errorlog.h"
#include "core/nonlin.h"
#include "planar/pose/planarpose.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The weights of the successive passes, about half a decade apart.
constexpr double kAdjWeights[] = {
    0.0316225438428108, 0.09999950930060851, 0.3162269901520244, 1,
    3.162285418835551,  10.000049070179935,  31.623009362270015, 100.0009814060066};
// Starts higher than the list above and has six entries, matching the six passes of the apex fit;
// the loops index these tables directly, so pass counts and lengths must change together.
constexpr double kApexWeights[] = {0.3162269901520244, 1,
                                   3.162285418835551,  10.000049070179935,
                                   31.623009362270015, 100.0009814060066};

// A pose from the first six fit parameters (x, y, pitch, yaw, roll, height).
PlanarPose PoseOf(const Matrix& params, double recaspect, double rscale) {
  PlanarPose p;
  p.x = params.At(0, 0);
  p.y = params.At(1, 0);
  p.pitch = params.At(2, 0);
  p.yaw = params.At(3, 0);
  p.roll = params.At(4, 0);
  p.height = params.At(5, 0);
  p.recaspect = recaspect;
  p.rscale = rscale;
  return p;
}

// Averages over all rows, including those set to 0 because their condition is off, and includes
// whatever weights the residuals carry. An empty matrix gives 0.
double Rms(const Matrix& r) {
  double sum = 0;
  for (int64_t i = 0; i < r.m; ++i) sum += r.At(i, 0) * r.At(i, 0);
  return r.m > 0 ? std::sqrt(sum / r.m) : 0;
}

// Projected corners minus the target corners, vertical ones in square units.
void CornerResiduals(const PlanarPose& p, const double* target, double a, double* proj, Matrix* r) {
  // Writes rows 0 to 7 only, and leaves the projected corners in proj for the caller. Dividing by
  // a makes an error count alike in both directions: at a = 1.5, a miss of 0.03 in v counts as
  // 0.02.
  double rec[12];
  PlanarCornersFromPose(p, rec, proj, a);
  for (int i = 0; i < 4; ++i) {
    r->At(2 * i, 0) = proj[2 * i] - target[2 * i];
    r->At(2 * i + 1, 0) = (proj[2 * i + 1] - target[2 * i + 1]) / a;
  }
}

// The pose refitted to target corners with the field of view and aspect
// held at targets that are moved towards the wanted values in stages.
class ZSetFOVNonLin : public NonLin {
 public:
  ZSetFOVNonLin(const double* corners, double a) : a_(a) {
    for (int i = 0; i < 8; ++i) target_[i] = corners[i];
    Setup(6, 8);
  }
  void Evaluate() override {
    ++evals_;
    CornerResiduals(PoseOf(params, recaspect_, rscale_), target_, a_, proj_, &residuals);
  }
  double ParamLow(int i) override { return kLow[i]; }
  double ParamHigh(int i) override { return kHigh[i]; }
  int DerivMode(int) override { return 2; }
  int MaxIterations() override { return 120; }
  double DerivStep() override { return 1e-4; }
  double SVDThreshold() override { return 0.001; }

  // The final rms, or -1 when the corners have no pose; the corners are
  // replaced by the fitted pose's.
  double RunStaged(double* corners, double fov, double aspect) {
    PlanarPose p;
    // The failure return comes before anything is written, so the caller's corners stay as they
    // were.
    if (PlanarPoseFromCorners(target_, a_, &p) == kPoseNone) return -1;
    const double start[6] = {p.x, p.y, p.pitch, p.yaw, p.roll, p.height};
    for (int i = 0; i < 6; ++i) params.At(i, 0) = start[i];
    const double fov0 = 2 * std::atan(p.rscale);
    // Here 0 and negative arguments act alike: both hold the value recovered from the corners.
    const double fovT = fov > 0 ? fov : fov0, aspectT = aspect > 0 ? aspect : p.recaspect;
    const double d = fov0 - fovT;
    for (int stage = 2; stage >= 0; --stage) {
      // The field of view is stepped as an angle and then turned into a tangent. From 0.9 to a
      // target of 0.6, d is 0.3 and the stages use 0.8, 0.7 and 0.6; stage 0 lands exactly on the
      // target. Small steps keep each solve close to the pose the previous one left in params.
      rscale_ = std::tan((fovT + stage * d / 3) / 2);
      recaspect_ = aspectT + stage * (p.recaspect - aspectT) / 3;
      Solve();
      DebugLog("stage %d : %lg %lg %lg %lg %lg %lg iters %d evals %d\n", stage, params.At(0, 0),
               params.At(1, 0), params.At(2, 0), params.At(3, 0), params.At(4, 0), params.At(5, 0),
               iteration, evals_);
    }
    // Brings proj_ and residuals in line with the final params before they are read.
    Evaluate();
    for (int i = 0; i < 8; ++i) corners[i] = proj_[i];
    return Rms(residuals);
  }

 private:
  // Limits in the parameter order of PoseOf: x, y, pitch, yaw, roll, height.
  static constexpr double kLow[6] = {-2, -2, -kPi / 2, -kPi / 2, -3 * kPi / 2, 0};
  static constexpr double kHigh[6] = {2, 2, kPi / 2, kPi / 2, 3 * kPi / 2, 2.5};
  double target_[8];
  double a_;
  double rscale_ = 1, recaspect_ = 1;
  double proj_[8] = {};
  // Never reset, so the logged count adds up over the stages.
  int evals_ = 0;
};

// One corner's displacement that brings the pose to the wanted field of
// view and aspect.
class ZAdjFOVNonLin : public NonLin {
 public:
  // Two unknowns, the corner's shift in u and v, against two residuals, one for rscale and one for
  // recaspect.
  ZAdjFOVNonLin(int k, const double* corners, double a) : k_(k), a_(a) {
    for (int i = 0; i < 8; ++i) corners_[i] = corners[i];
    Setup(2, 2);
  }
  void Evaluate() override {
    ++evals_;
    double c[8];
    for (int i = 0; i < 8; ++i) c[i] = corners_[i];
    // The shift is always applied to the stored corners, so params holds the total displacement
    // and not a step per pass.
    c[2 * k_] += params.At(0, 0);
    c[2 * k_ + 1] += params.At(1, 0);
    PlanarPose p;
    if (PlanarPoseFromCorners(c, a_, &p) == kPoseNone) {
      // Corners without a pose get a fixed large error, which steers the solver back towards
      // shapes that have one.
      residuals.At(0, 0) = residuals.At(1, 0) = 10;
    } else {
      residuals.At(0, 0) = fovOn_ ? (p.rscale - rscale_) * weight_ : 0;
      residuals.At(1, 0) = aspectOn_ ? (p.recaspect - recaspect_) * weight_ : 0;
    }
    DebugLog("duv %lg %lg err %lg %lg\n", params.At(0, 0), params.At(1, 0), residuals.At(0, 0),
             residuals.At(1, 0));
  }
  // The corner may move at most 0.1 image units along either axis, so the conditions may be only
  // partly met.
  double ParamLow(int) override { return -0.1; }
  double ParamHigh(int) override { return 0.1; }
  int DerivMode(int) override { return 2; }
  int MaxIterations() override { return 120; }
  double DerivStep() override { return 1e-4; }
  double SVDThreshold() override { return 0.001; }

  double Run(double* corners, double fov, double aspect) {
    PlanarPose p;
    if (PlanarPoseFromCorners(corners_, a_, &p) == kPoseNone) return -1;
    // Zero switches a condition off and its residual stays 0; a negative argument makes the
    // current value the target, so that moving the corner for one condition does not disturb the
    // other.
    fovOn_ = fov != 0;
    rscale_ = fov < 0 ? p.rscale : std::tan(fov / 2);
    aspectOn_ = aspect != 0;
    recaspect_ = aspect < 0 ? p.recaspect : aspect;
    params.At(0, 0) = params.At(1, 0) = 0;
    for (int pass = 0; pass < 8; ++pass) {
      weight_ = kAdjWeights[pass];
      DebugLog("Pass %d fovwei %lg\n", pass, weight_);
      Solve();
    }
    Evaluate();
    // The total shift is added once, to the caller's copy of the same starting corners.
    corners[2 * k_] += params.At(0, 0);
    corners[2 * k_ + 1] += params.At(1, 0);
    return Rms(residuals);
  }

 private:
  int k_;
  double corners_[8];
  double a_;
  bool fovOn_ = false, aspectOn_ = false;
  double rscale_ = 0, recaspect_ = 0, weight_ = 1;
  int evals_ = 0;
};

// All eight pose values refitted to the corners, optionally to an apex
// position, and to wanted field-of-view and aspect values.
class ZMoveApexNonLin : public NonLin {
 public:
  ZMoveApexNonLin(const double* apex, const double* corners, double a)
      : apexOn_(apex != nullptr), a_(a) {
    if (apex) {
      apex_[0] = apex[0];
      apex_[1] = apex[1];
    }
    for (int i = 0; i < 8; ++i) corners_[i] = corners[i];
    for (int& m : modes_) m = 2;
    // Eight pose values against twelve residuals: eight for the corners, two for the apex, one for
    // recaspect and one for rscale.
    Setup(8, 12);
  }
  void Evaluate() override {
    ++evals_;
    pose_ = PoseOf(params, params.At(6, 0), params.At(7, 0));
    CornerResiduals(pose_, corners_, a_, proj_, &residuals);
    double apex[2] = {0, 0};
    if (apexOn_) PlanarPoseApex(pose_, nullptr, a_, apex);
    // The factor 10 makes an apex miss of 0.01 count like a corner miss of 0.1. Without an apex
    // both rows stay 0.
    residuals.At(8, 0) = apexOn_ ? (apex[0] - apex_[0]) * 10 : 0;
    residuals.At(9, 0) = apexOn_ ? (apex[1] - apex_[1]) / a_ * 10 : 0;
    // A stored target of 0 means no condition. With a miss of 0.1 this row is about 0.03 in the
    // first pass and 10 in the last, so the corners lead at first and the targets take over.
    residuals.At(10, 0) = recaspect_ != 0 ? (pose_.recaspect - recaspect_) * weight_ : 0;
    residuals.At(11, 0) = rscale_ != 0 ? (pose_.rscale - rscale_) * weight_ : 0;
  }
  double ParamLow(int i) override { return kLow[i]; }
  double ParamHigh(int i) override { return kHigh[i]; }
  int DerivMode(int i) override { return modes_[i]; }
  int MaxIterations() override { return 120; }
  double DerivStep() override { return 1e-5; }
  double SVDThreshold() override { return 0.001; }

  double Run(double* corners, PlanarPose* pose, double fov, double aspect) {
    if (aspect > 0) recaspect_ = aspect;
    // A negative argument freezes the parameter at the pose's value: mode 0 takes it out of the
    // fit, and its residual stays 0. The modes are not set back, so an object serves one Run.
    if (aspect < 0) {
      recaspect_ = pose->recaspect;
      modes_[6] = 0;
    }
    if (fov > 0) rscale_ = std::tan(fov / 2);
    if (fov < 0) {
      rscale_ = pose->rscale;
      modes_[7] = 0;
    }
    const double start[8] = {pose->x,    pose->y,      pose->pitch,     pose->yaw,
                             pose->roll, pose->height, pose->recaspect, pose->rscale};
    for (int i = 0; i < 8; ++i) params.At(i, 0) = start[i];
    LogStart();
    for (int pass = 0; pass < 6; ++pass) {
      weight_ = kApexWeights[pass];
      DebugLog("Pass %d fovwei %lg\n", pass, weight_);
      Solve();
      LogPass("ZMoveApex :");
    }
    Evaluate();
    // The pose is assigned only on success, so Fail can still rebuild the corners from the values
    // it came in with.
    if (Negative()) return Fail(corners, *pose);
    if (aspect > 0 || fov > 0) {
      // Post-jam: the wanted values exactly, the rest fitted once more.
      if (aspect > 0) {
        // The weighted passes only come close to the target; writing it into the parameter and
        // freezing it makes it exact, and the other values then absorb the small change.
        params.At(6, 0) = aspect;
        modes_[6] = 0;
      }
      if (fov > 0) {
        params.At(7, 0) = rscale_;
        modes_[7] = 0;
      }
      // Params were changed by hand, so residuals and pose_ are refreshed before the solver goes
      // on.
      Evaluate();
      Solve();
      Evaluate();
      if (Negative()) return Fail(corners, *pose);
      LogPass("ZMoveApex post-jam optim:");
    }
    *pose = pose_;
    for (int i = 0; i < 8; ++i) corners[i] = proj_[i];
    return Rms(residuals);
  }

 private:
  bool Negative() const { return params.At(6, 0) < 0 || params.At(7, 0) < 0; }
  double Fail(double* corners, const PlanarPose& pose) const {
    double rec[12];
    PlanarCornersFromPose(pose, rec, corners, a_);
    return -1;
  }
  void LogStart() {
    const Matrix& p = params;
    DebugLog("ZMoveApex : %lg %lg %lg %lg %lg %lg %lg %lg @ start\n", p.At(0, 0), p.At(1, 0),
             p.At(2, 0), p.At(3, 0), p.At(4, 0), p.At(5, 0), p.At(6, 0), p.At(7, 0));
  }
  void LogPass(const char* head) {
    const Matrix& p = params;
    DebugLog("%s %lg %lg %lg %lg %lg %lg %lg %lg iters %d evals %d\n", head, p.At(0, 0), p.At(1, 0),
             p.At(2, 0), p.At(3, 0), p.At(4, 0), p.At(5, 0), p.At(6, 0), p.At(7, 0), iteration,
             evals_);
    const Matrix& r = residuals;
    DebugLog("   pt errs: %lg,%lg %lg,%lg %lg,%lg %lg,%lg\n", r.At(0, 0), r.At(1, 0), r.At(2, 0),
             r.At(3, 0), r.At(4, 0), r.At(5, 0), r.At(6, 0), r.At(7, 0));
    DebugLog("   errs: apex %lg,%lg recasp %lg rscale %lg\n", r.At(8, 0), r.At(9, 0), r.At(10, 0),
             r.At(11, 0));
  }
  // The first six limits are those of the staged fit; the last two keep recaspect and rscale above
  // 0.
  static constexpr double kLow[8] = {-2, -2, -kPi / 2, -kPi / 2, -3 * kPi / 2, 0, 0.01, 0.001};
  static constexpr double kHigh[8] = {2, 2, kPi / 2, kPi / 2, 3 * kPi / 2, 2.5, 100, 10};
  bool apexOn_;
  double apex_[2] = {0, 0};
  double corners_[8];
  double a_;
  double recaspect_ = 0, rscale_ = 0, weight_ = 1;
  int modes_[8];
  PlanarPose pose_;
  double proj_[8] = {};
  int evals_ = 0;
};

}  // namespace

int PlanarSetFOVAspect(double* corners, double fov, double aspect, double a) {
  ZSetFOVNonLin fit(corners, a);
  // An rms is never negative, so the test fails only on the -1 for corners without a pose; a poor
  // fit still returns 1.
  return fit.RunStaged(corners, fov, aspect) >= 0;
}

int PlanarAdjustFOVByCorner(int k, double* corners, double fov, double aspect, double a) {
  // k indexes the corner array, so other values are refused before a fit is built.
  if (k < 0 || k > 3) return 0;
  ZAdjFOVNonLin fit(k, corners, a);
  return fit.Run(corners, fov, aspect) >= 0;
}

int PlanarMoveApex(const double* apex, double* corners, PlanarPose* pose, double fov, double aspect,
                   double a) {
  ZMoveApexNonLin fit(apex, corners, a);
  return fit.Run(corners, pose, fov, aspect) >= 0;
}

// The null apex leaves residual rows 8 and 9 at 0. With fov and aspect also 0, only the eight
// corner residuals guide the eight pose values.
int PlanarRefitPose(double* corners, PlanarPose* pose, double fov, double aspect, double a) {
  ZMoveApexNonLin fit(nullptr, corners, a);
  return fit.Run(corners, pose, fov, aspect) >= 0;
}
