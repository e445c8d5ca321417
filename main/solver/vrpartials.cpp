// The 360-VR observation model: rays, tangents, the blocks of one
// observation and the per-frame RMS.
#include "solver/vrpartials.h"

#include <cmath>
#include <cstring>

#include "core/base/errorlog.h"
#include "solver/crank_pvt.h"
#include "solver/estim_pvt.h"

namespace {

// Both rows of g times column j of a row-major 3 x 3 m.
void RowsTimes(const double* g, const double* m, int j, double* r0, double* r1) {
  *r0 = g[0] * m[j] + g[1] * m[3 + j] + g[2] * m[6 + j];
  *r1 = g[3] * m[j] + g[4] * m[3 + j] + g[5] * m[6 + j];
}

}  // namespace

// Derivative of t·p / |p| with respect to p, which is t/ρ - (t·p)p/ρ³ with 1/ρ³ factored out. For
// p = (0, 0, -2) and t1 = (1, 0, 0) the first row is (0.5, 0, 0). p must not be zero; VRJacobian
// checks that before calling.
void VRDirectionRows(const double* p, const double* t1, const double* t2, double* g) {
  const double rho2 = Dot3(p, p), rho = std::sqrt(rho2);
  const double k = 1 / (rho2 * rho);
  const double* t[2] = {t1, t2};
  for (int r = 0; r < 2; ++r) {
    const double tp = Dot3(t[r], p);
    for (int j = 0; j < 3; ++j) g[3 * r + j] = k * (rho2 * t[r][j] - tp * p[j]);
  }
}

// The centre (0, 0) looks along (0, 0, -1), and y = 1 gives phi = π/2, straight down.
void VRRay(double x, double y, double* d) {
  const double lam = (x + 1) * M_PI - M_PI;
  const double phi = (y + 1) * M_PI / 2 - M_PI / 2;
  d[0] = std::cos(phi) * std::sin(lam);
  d[1] = -std::sin(phi);
  d[2] = -std::cos(phi) * std::cos(lam);
}

void VREquirect(const double* c, double* xy) {
  const double l = std::sqrt(Dot3(c, c));
  xy[0] = std::atan2(c[0], -c[2]) / M_PI;
  // The clamp keeps rounding from pushing the ratio past ±1, where asin returns NaN.
  xy[1] = std::asin(std::fmax(-1.0, std::fmin(1.0, -c[1] / l))) / (M_PI / 2);
}

void VRTangents(const double* d, double* t1, double* t2) {
  const double up[3] = {0, 1, 0}, back[3] = {0, 0, 1};
  // The helper axis must not be near parallel to d: above 0.7 in |d[2]| a unit d has |d[1]| below
  // about 0.72, so up serves; otherwise back does.
  Cross3(t1, d, std::fabs(d[2]) > 0.7 ? up : back);
  Normalize3(t1);
  Cross3(t2, d, t1);
  Normalize3(t2);
}

// Returns 1 with the blocks filled, 0 for an inactive or unobserved tracker, and -1 when the
// camera vector has no usable length.
int VRJacobian(const Crank* crnk, const ObsFrame& fr, int p, ObsJac* out) {
  const CrankObject* ot = fr.ot;
  const CrankTracker* pt = ot->trk[p];
  const int f = fr.f;
  if (!pt->active) return 0;
  const float* ob = pt->obs + 3 * f;
  const double w = ob[2];
  if (w == 0) return 0;  // a NaN weight counts as observed
  double d[3], t1[3], t2[3], c[3];
  VRRay(ob[0], ob[1], d);
  VRTangents(d, t1, t2);
  // c is in units of posScale, as the unknowns are: the direction does not
  // care, and the blocks come out per unknown.
  CameraVector(fr, pt, c);
  const double rho = std::sqrt(Dot3(c, c));
  if (!(rho > 0) || !std::isfinite(rho)) return -1;
  double g[6];
  VRDirectionRows(c, t1, t2, g);
  // A nonzero zwFrm entry masks all three point columns on this frame; otherwise the low three peg
  // bits choose.
  const int mp = ot->zwFrm && ot->zwFrm[f] ? 7 : pt->pegBits & 7;
  int mt, mr;
  LockMasks(crnk, ot, f, &mt, &mr);

  double* Jp = out->Jp;
  double* Jo = out->Jo;
  double free0[3], free1[3];
  for (int j = 0; j < 3; ++j) {
    // The unmasked values are kept because the camera's position columns reuse them, even for a
    // pegged point.
    RowsTimes(g, fr.M, j, &free0[j], &free1[j]);
    const bool masked = (mp >> j) & 1;
    Jp[j] = masked ? 0 : free0[j];
    Jp[3 + j] = masked ? 0 : free1[j];
  }
  const double s = fr.s;
  const double* X = pt->pos;
  double q[3];
  const bool centred = ot->kind == OBJ_IS_CAM && !pt->isFar;
  for (int i = 0; i < 3; ++i) q[i] = s * (centred ? X[i] - ot->pos[3 * f + i] : X[i]);
  double RP[9];
  RotPartials(ot, f, q, RP);
  std::memset(Jo, 0, sizeof out->Jo);
  // Rotation locks sit in bits 3 to 5. Locked columns keep the zeros from the memset.
  for (int j = 0; j < 3; ++j)
    if (!((mr >> (3 + j)) & 1)) RowsTimes(g, RP, j, &Jo[j], &Jo[6 + j]);
  // The second row starts at index 6 even when only three columns are used.
  out->nJo = ot->rotOnly ? 3 : 6;
  static const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (out->nJo == 6)
    for (int j = 0; j < 3; ++j) {
      if ((mt >> j) & 1) continue;
      if (ot->kind == OBJ_IS_CAM) {
        // A far point is only a direction, so moving the camera does not change it.
        if (pt->isFar) continue;
        // Moving the camera one way acts like moving the point the other way, hence the minus
        // sign.
        Jo[3 + j] = -free0[j];
        Jo[9 + j] = -free1[j];
      } else {
        const double* A = ot->kind == OBJ_ON_CAM ? kIdentity : fr.hc->rot + 9 * f;
        RowsTimes(g, A, j, &Jo[3 + j], &Jo[9 + j]);
      }
    }

  out->nJc = 0;
  std::memset(out->Jc, 0, sizeof out->Jc);
  const CrankObject* hc = fr.hc;
  // The host camera gets a block only if it is active, solved on this frame and has a column
  // there; otherwise nJc stays 0.
  if (hc && hc->active && hc->camValid[f] && hc->oCol && hc->oCol[f] >= 0) {
    int mt2, mr2;
    LockMasks(crnk, hc, f, &mt2, &mr2);
    double* Jc = out->Jc;
    out->nJc = hc->rotOnly ? 3 : 6;
    const double* H = hc->rot + 9 * f;
    if (out->nJc == 6)
      for (int j = 0; j < 3; ++j) {
        if ((mt2 >> j) & 1) continue;
        RowsTimes(g, H, j, &Jc[3 + j], &Jc[9 + j]);
        Jc[3 + j] = -Jc[3 + j];
        Jc[9 + j] = -Jc[9 + j];
      }
    double q2[3];
    MulVec3(q2, ot->rot + 9 * f, X);
    // The point is carried into the world by the object's pose and then taken relative to the host
    // camera.
    for (int i = 0; i < 3; ++i) q2[i] = s * (q2[i] + ot->pos[3 * f + i] - hc->pos[3 * f + i]);
    double RPc[9];
    RotPartials(hc, f, q2, RPc);
    for (int j = 0; j < 3; ++j)
      if (!((mr2 >> (3 + j)) & 1)) RowsTimes(g, RPc, j, &Jc[j], &Jc[6 + j]);
  }

  // The weight scales the Jacobian blocks and the residual alike, while pred stays unweighted.
  const double wh = w * ot->objWeight;
  auto weigh = [wh](double* blk, int stride, int ncol) {
    for (int j = 0; j < ncol; ++j) {
      blk[j] *= wh;
      blk[stride + j] *= wh;
    }
  };
  weigh(Jp, 3, 3);
  weigh(Jo, 6, out->nJo);
  if (out->nJc) weigh(out->Jc, 6, out->nJc);
  out->pred[0] = Dot3(t1, c) / rho;
  out->pred[1] = Dot3(t2, c) / rho;
  // The tangents are perpendicular to the observed ray, so the target is 0 and the residual is
  // minus the prediction.
  out->r[0] = -out->pred[0] * wh;
  out->r[1] = -out->pred[1] * wh;
  out->hasZ = 0;
  out->z[0] = out->z[1] = 0;
  return 1;
}

int VRPartials(Crank* crnk, int oi, int f, int p, PartialsAcc* acc) {
  const CrankObject* ot = crnk->objTracks[oi];
  const CrankTracker* pt = ot->trk[p];
  if (!pt->active || pt->obs[3 * f + 2] == 0) return 0;
  ObsFrame fr;
  SetupObsFrame(ot, f, &fr);
  ObsPartials(crnk, fr, p, nullptr, nullptr, acc);
  return 1;
}

double VRFrameRMS(Crank* crnk, int oi, int f, int verbose) {
  const CrankObject* ot = crnk->objTracks[oi];
  ObsFrame fr;
  SetupObsFrame(ot, f, &fr);
  double E = 0, W = 0;
  for (const CrankTracker* pt : ot->trk) {
    const float* ob = pt->obs + 3 * f;
    const double w = ob[2];
    if (!pt->solved || w == 0) continue;
    double d[3], t1[3], t2[3], c[3];
    VRRay(ob[0], ob[1], d);
    VRTangents(d, t1, t2);
    CameraVector(fr, pt, c);
    const double rho = std::sqrt(Dot3(c, c));
    if (rho > 0) {
      // a² + b² is the squared sine of the angle between the observed and predicted directions.
      const double a = Dot3(t1, c) / rho, b = Dot3(t2, c) / rho;
      E += w * w * (a * a + b * b);
    }
    W += w * w;
  }
  // Two unit-weight trackers off by 0.01 and 0.03 give sqrt(0.001 / 2), about 0.022. Without any
  // weight the result is 0.
  const double rms = W > 0 ? std::sqrt(E / W) : 0;
  if (verbose) DebugLog("net rms %lf\n", rms);
  return rms;
}
