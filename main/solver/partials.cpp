// Projection partials of every observation, their assembly into the normal
// equations (serial and pooled), and the soft-lock and distance-lock terms.
#include "solver/partials.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/base/assert.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "scene/lens/advlens.h"
#include "solver/crank_pvt.h"
#include "solver/estim_pvt.h"
#include "solver/partialens.h"
#include "solver/vrpartials.h"

namespace {

// A rotation about one axis (0 x, 1 y, 2 z) by t, or its derivative by t.
void AxisRot(double* m, int axis, double t, bool derivative) {
  // The derivative form swaps cos t for -sin t and sin t for cos t and clears the axis's own
  // diagonal 1, which doesn't depend on t.
  const double c = derivative ? -std::sin(t) : std::cos(t);
  const double s = derivative ? std::cos(t) : std::sin(t);
  const double one = derivative ? 0 : 1;
  double r[9] = {};
  // Taking a and b cyclically after the axis gives the right sign of s for each axis. For axis 1,
  // a = 2 and b = 0, so -s lands at row 2, column 0 and s at row 0, column 2, the usual y
  // rotation.
  const int a = (axis + 1) % 3, b = (axis + 2) % 3;
  r[axis * 3 + axis] = one;
  r[a * 3 + a] = c;
  r[a * 3 + b] = -s;
  r[b * 3 + a] = s;
  r[b * 3 + b] = c;
  std::memcpy(m, r, sizeof r);
}

// The product of three axis rotations (axis, sign·angle) with the factor
// `which` replaced by its derivative by its angle (times the sign).
void RotChain(double* out, const int* axes, const double* angles, const double* signs, int which) {
  // The product is built left to right, so axes[0] is the leftmost factor and acts last on a
  // vector. m is both an input and the output of Mul3, so Mul3 must not overwrite its inputs
  // before it has read them.
  double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 3; ++i) {
    double r[9];
    AxisRot(r, axes[i], signs[i] * angles[i], i == which);
    // Chain rule: the factor is a rotation by sign·angle, so its derivative by the angle carries
    // the sign once more.
    if (i == which)
      for (double& e : r) e *= signs[i];
    Mul3(m, m, r);
  }
  std::memcpy(out, m, sizeof m);
}

// Without a pool, or for a Crank whose work was made without threads.
int Threads(const Crank* crnk) { return crnk->work ? crnk->work->workThreads : 0; }

// A Matrix header over caller storage, for the channel routines that take a
// Matrix; it never frees the storage.
struct MatOver {
  Matrix m;
  MatOver(double* data, int rows, int cols) {
    m.data = data;
    m.m = rows;
    m.n = cols;
    m.alloc = int64_t(rows) * cols;
  }
  // The body runs before the member m is destroyed, so the Matrix destructor sees a null pointer.
  // The caller's array has to outlive this object.
  ~MatOver() { m.data = nullptr; }
};

void ZeroMatrix(Matrix& M) {
  if (M.data && M.m * M.n > 0) std::memset(M.data, 0, sizeof(double) * M.m * M.n);
}

// Sized from the params array of LensParams, so the stack buffer in AdvancedLensStep grows with
// that array.
constexpr int kMaxAdvParams = static_cast<int>(std::size(LensParams{}.params));

// The lens step of an advanced model: the engine's distortion with its
// derivatives by (u, v) and by each parameter; a parameter's column goes to
// the keys its value comes from, or to the frame's own group for a channel
// solved on every frame. The ideal point scales with the frame's focal
// factor, so focal and zoom move the prediction by J·(u, v) over their
// values; the fisheyes map the ray's angle, which no focal changes.
void AdvancedLensStep(const ObsFrame& fr, double u, double v, double* J, ObsJac* out, bool hasQ) {
  const CrankCamera* lt = fr.lt;
  const int f = fr.f;
  // Two rows, for the distorted x and y, with one column per lens parameter. Column i belongs to
  // advChans[i], an order the loop below depends on.
  double d[2 * kMaxAdvParams] = {};
  fr.eng->DistortDerivs(out->pred, LensMatrix{J, 2}, LensMatrix{d, kMaxAdvParams}, u, v, fr.Fz);
  MatOver D(d, 2, kMaxAdvParams);
  const int n = std::min(lt->advChans.Count(), kMaxAdvParams);
  for (int i = 0; i < n; ++i) lt->advChans[i]->AddKeyDerivs(f, D.m, i, *out->L);
  if (hasQ) lt->AddPerFrameLensDerivs(f, D.m, *out->Q);
  // The focal and zoom entries can be left alone here because ObsJacobian zeroed L and z before
  // the call.
  if (AdvLensIgnoresFocal(lt->lensModel)) return;
  // u and v are proportional to focal·zoom, so their derivative by either factor is the value
  // divided by that factor. With focal 2, zoom 1.5 and u = 0.3, ∂u/∂focal is 0.15 and ∂u/∂zoom is
  // 0.2; J then carries this through the distortion.
  const double Ju[2] = {J[0] * u + J[1] * v, J[2] * u + J[3] * v};
  if (lt->focalCol >= 0)
    for (int r = 0; r < 2; ++r) out->L->At(r, lt->focalCol) = Ju[r] / lt->focal;
  if (out->hasZ)
    for (int r = 0; r < 2; ++r) out->z[r] = Ju[r] / lt->zoom[f];
}

}  // namespace

// Reduces the three kinds of object track to one form for the frame: camera vector = M·(s·x) + t,
// which CameraVector evaluates for each point. Call it again for every new frame or object, since
// all the fields depend on both.
void SetupObsFrame(const CrankObject* ot, int f, ObsFrame* fr, EstimLens* lens) {
  const CrankCamera* lt = ot->lensTrack;
  fr->ot = ot;
  fr->lt = lt;
  fr->hc = nullptr;
  fr->f = f;
  // Positions enter the projection divided by posScale. The translation and point columns are
  // derivatives by these scaled positions, and the lock terms divide their errors by posScale to
  // match.
  fr->s = 1 / ot->posScale;
  fr->Fz = lt->focal * lt->zoom[f];
  fr->alpha = lt->aspect;
  const double* R = ot->rot + 9 * f;
  const double* T = ot->pos + 3 * f;
  fr->C = T;
  if (ot->kind == OBJ_IS_CAM) {
    std::memcpy(fr->M, R, sizeof fr->M);
    // t stays zero for a camera track because CameraVector subtracts the centre from the point
    // before rotating.
    fr->t[0] = fr->t[1] = fr->t[2] = 0;
  } else if (ot->kind == OBJ_ON_CAM) {
    std::memcpy(fr->M, R, sizeof fr->M);
    for (int i = 0; i < 3; ++i) fr->t[i] = fr->s * T[i];
  } else {
    // An object moving in the world is seen through the host camera: Wh·(R·x + T - Ch) splits into
    // M = Wh·R and t = Wh·(T - Ch), the latter scaled by s.
    const CrankObject* hc = lt->camTrk;
    fr->hc = hc;
    const double* Wh = hc->rot + 9 * f;
    const double* Ch = hc->pos + 3 * f;
    Mul3(fr->M, Wh, R);
    double d[3] = {T[0] - Ch[0], T[1] - Ch[1], T[2] - Ch[2]};
    MulVec3(fr->t, Wh, d);
    for (double& e : fr->t) e *= fr->s;
  }
  fr->hasAnam = lt->anamDist != nullptr;
  fr->anam = fr->hasAnam ? lt->anamDist->ValueAt(f) : 0;
  fr->eng = nullptr;
  // The engine is needed when neither a PartiaLens nor the VR path handles the lens. fr->eng
  // points into the caller's EstimLens, so that object must outlive fr.
  if (lens && !lt->pl && !lt->isVR) {
    lens->Prepare(lt, f);
    fr->eng = &lens->eng;
  }
}

void CameraVector(const ObsFrame& fr, const CrankTracker* pt, double* c) {
  double sx[3];
  // A far point of a camera track is treated as a direction: the camera centre is not subtracted,
  // so moving the camera doesn't move its image.
  const bool centred = fr.ot->kind == OBJ_IS_CAM && !pt->isFar;
  for (int i = 0; i < 3; ++i) sx[i] = fr.s * (centred ? pt->pos[i] - fr.C[i] : pt->pos[i]);
  MulVec3(c, fr.M, sx);
  for (int i = 0; i < 3; ++i) c[i] += fr.t[i];
}

bool ProjectIdeal(const ObsFrame& fr, const CrankTracker* pt, double* h, double* uv) {
  double c[3];
  CameraVector(fr, pt, c);
  // h is diag(Fz, -Fz·alpha, -1) times the camera vector. With Fz = 2, alpha = 1.5 and c = (1, 1,
  // -4), h = (2, -3, 4) and, without the anamorphic shift, uv = (0.5, -0.75). ObsJacobian's S
  // repeats these three factors, so the two must change together.
  h[0] = fr.Fz * c[0];
  h[1] = -fr.Fz * fr.alpha * c[1];
  h[2] = -c[2];
  // The anamorphic distance shifts the depth that divides the y row and leaves the x row's depth
  // alone. Far points take no shift.
  const double dv = fr.hasAnam && !pt->isFar ? h[2] + fr.s * fr.anam : h[2];
  // A zero depth in either row has no image; ObsJacobian turns this result into -1.
  if (h[2] == 0 || dv == 0) return false;
  uv[0] = h[0] / h[2];
  uv[1] = h[1] / dv;
  return std::isfinite(uv[0]) && std::isfinite(uv[1]);
}

// Estimates the track's motion in image units per frame by a one-sided difference between
// neighbouring frames, for the rolling shutter term. g is zero when neither neighbour is observed.
void ImageVelocity(const CrankTracker* pt, int f, int frmCount, double* g) {
  const float* o = pt->obs + 3 * f;
  auto back = [&]() {
    // Each observation is three floats, x, y and weight, so o[-1] is the previous frame's weight
    // and o[5] the next one's. The frame test comes first so that nothing outside the track is
    // read.
    if (f < 1 || o[-1] == 0) return false;
    g[0] = double(o[0]) - o[-3];
    g[1] = double(o[1]) - o[-2];
    return true;
  };
  auto fwd = [&]() {
    if (f + 1 >= frmCount || o[5] == 0) return false;
    g[0] = double(o[3]) - o[0];
    g[1] = double(o[4]) - o[1];
    return true;
  };
  g[0] = g[1] = 0;
  // The sign of y picks which neighbour is tried first, and the other is the fallback. If x is
  // 0.10, 0.14 and 0.20 on three frames, the middle one gets g[0] = 0.04 for a negative y and 0.06
  // otherwise.
  if (o[1] < 0) {
    if (!back()) fwd();
  } else if (!fwd()) {
    back();
  }
}

// Fills out so that column k is the derivative of the rotated q by rotation unknown k. With an
// angle array the unknowns are the three stored angles; without one they are the components of a
// small rotation applied on the left of the current rotation.
void RotPartials(const CrankObject* ot, int f, const double* q, double* out) {
  double m[9];
  if (ot->ang) {
    QM_ASSERT(ot->kind != OBJ_ON_CAM && "is_object == OBJ_IN_WLD");
    const double* a = ot->ang + 3 * f;
    for (int k = 0; k < 3; ++k) {
      double d[9], col[3];
      if (ot->kind == OBJ_IS_CAM) {
        // W = Rx(-90°)·Ry(a2)·Rx(-a0)·Rz(-a1).
        const int axes[3] = {1, 0, 2};
        const double ang[3] = {a[2], a[0], a[1]}, sg[3] = {1, -1, -1};
        // Maps stored angle k to its place in the product. The columns follow the order of ang,
        // not of the factors, because LockMasks and the angle locks index them as ang does.
        const int which = k == 0 ? 1 : k == 1 ? 2 : 0;
        RotChain(d, axes, ang, sg, which);
        double F[9];
        // The fixed -90° turn doesn't depend on the angles, so it simply multiplies the derivative
        // from the left.
        AxisRot(F, 0, -M_PI / 2, false);
        Mul3(d, F, d);
      } else {
        // R = Rz(a1)·Rx(a0)·Ry(a2), seen through the host camera.
        const int axes[3] = {2, 0, 1};
        const double ang[3] = {a[1], a[0], a[2]}, sg[3] = {1, 1, 1};
        const int which = k == 0 ? 1 : k == 1 ? 0 : 2;
        RotChain(d, axes, ang, sg, which);
        Mul3(d, ot->lensTrack->camTrk->rot + 9 * f, d);
      }
      MulVec3(col, d, q);
      for (int i = 0; i < 3; ++i) m[i * 3 + k] = col[i];
    }
  } else {
    double r[3];
    MulVec3(r, ot->rot + 9 * f, q);
    // With r the rotated vector, a small left rotation w moves it by w × r, and this matrix times
    // w is that cross product. Column 0 is (0, -r[2], r[1]).
    const double x[9] = {0, r[2], -r[1], -r[2], 0, r[0], r[1], -r[0], 0};
    std::memcpy(m, x, sizeof m);
    // The small rotation acts in the world, before the host camera's own rotation, so the columns
    // are turned by the host afterwards.
    if (ot->kind == OBJ_IN_WLD) Mul3(m, ot->lensTrack->camTrk->rot + 9 * f, m);
  }
  std::memcpy(out, m, sizeof m);
}

// Gives the pose unknowns that must not move: bits 0 to 2 of mt for position, bits 3 to 5 of mr
// for rotation. With constraints on and both seeds present, hardBits 0x2A gives mt = 0x02 and mr =
// 0x28, which freezes position axis 1 and angles 0 and 2.
void LockMasks(const Crank* crnk, const CrankObject* ot, int f, int* mt, int* mr) {
  *mt = *mr = 0;
  if (crnk->constrain && ot->hardBits) {
    if (ot->seedPos) *mt = ot->hardBits[f] & 7;
    if (ot->seedAng) *mr = ot->hardBits[f] & 0x38;
  }
  // The third rotation unknown is frozen here even when constraints are off.
  if (ot->noRoll) *mr |= 0x20;
}

// Returns 1 with out filled and weighted, 0 when there is no observation to use, and -1 when the
// point has no finite projection. After 0 or -1 the contents of out must not be used; ObsPartials
// counts the -1 cases.
int ObsJacobian(const Crank* crnk, const ObsFrame& fr, int p, ObsJac* out) {
  const CrankObject* ot = fr.ot;
  const CrankCamera* lt = fr.lt;
  const CrankTracker* pt = ot->trk[p];
  const int f = fr.f;
  if (!pt->active) return 0;
  const float* ob = pt->obs + 3 * f;
  const double w = ob[2];
  if (w == 0) return 0;  // a NaN weight counts as observed
  // Frozen point axes keep their columns with zeros in them, so the layout stays at three columns
  // per point.
  const int mp = ot->zwFrm && ot->zwFrm[f] ? 7 : pt->pegBits & 7;
  int mt, mr;
  LockMasks(crnk, ot, f, &mt, &mr);
  const double wh = w * ot->objWeight;

  double h[3], uv[2];
  if (!ProjectIdeal(fr, pt, h, uv)) return -1;
  const bool anam = fr.hasAnam && !pt->isFar;
  const double k = 1 / h[2];
  const double P = anam ? 1 / (h[2] + fr.s * fr.anam) : k;
  const double u = uv[0], v = uv[1];
  // Derivative of (u, v) by the anamorphic distance a: v = h[1] / (h[2] + s·a), so ∂v/∂a =
  // -s·P²·h[1], while u doesn't depend on a.
  double acol[2] = {0, anam ? -fr.s * P * P * h[1] : 0};
  // The image rows of a column e = ∂h/∂θ.
  auto rows = [&](const double* e, double* r0, double* r1) {
    *r0 = k * e[0] - k * u * e[2];
    *r1 = P * e[1] - P * v * e[2];
  };
  const double S[3] = {fr.Fz, -fr.Fz * fr.alpha, -1};
  auto scaled = [&](const double* m3, int j, double* e) {  // column j of S·m3
    for (int i = 0; i < 3; ++i) e[i] = S[i] * m3[i * 3 + j];
  };

  double* Jp = out->Jp;
  double* Jo = out->Jo;
  // The unmasked columns are kept as well, because the camera position columns below are their
  // negatives. A pegged point must still be able to move the camera.
  double free0[3], free1[3];
  for (int j = 0; j < 3; ++j) {
    double e[3];
    scaled(fr.M, j, e);
    rows(e, &free0[j], &free1[j]);
    const bool masked = (mp >> j) & 1;
    Jp[j] = masked ? 0 : free0[j];
    Jp[3 + j] = masked ? 0 : free1[j];
  }
  const double s = fr.s;
  const double* X = pt->pos;
  // q is the part of the scaled point that the track's rotation acts on. The centre belongs inside
  // it for a camera, while an object's own translation is added after its rotation and so has no
  // part in the rotation columns.
  double q[3];
  if (ot->kind == OBJ_IS_CAM && !pt->isFar) {
    const double* C = ot->pos + 3 * f;
    for (int i = 0; i < 3; ++i) q[i] = s * (X[i] - C[i]);
  } else {
    for (int i = 0; i < 3; ++i) q[i] = s * X[i];
  }
  double RP[9];
  RotPartials(ot, f, q, RP);
  // Jo has a row stride of 6: rotation in columns 0 to 2, position in 3 to 5, second row from
  // index 6. Locked unknowns are skipped below and keep the zeros set here.
  std::memset(Jo, 0, sizeof out->Jo);
  for (int j = 0; j < 3; ++j) {
    if ((mr >> (3 + j)) & 1) continue;
    double e[3];
    scaled(RP, j, e);
    rows(e, &Jo[j], &Jo[6 + j]);
  }
  out->nJo = ot->rotOnly ? 3 : 6;
  if (out->nJo == 6)
    for (int j = 0; j < 3; ++j) {
      if ((mt >> j) & 1) continue;
      double r0 = 0, r1 = 0;
      // The position column depends on how T enters the camera vector: as -M·T for a camera,
      // directly for an object fixed to the camera, and through the host's rotation for an object
      // in the world. A far point gives a camera's position no pull.
      if (ot->kind == OBJ_IS_CAM) {
        if (!pt->isFar) {
          r0 = -free0[j];
          r1 = -free1[j];
        }
      } else if (ot->kind == OBJ_ON_CAM) {
        double e[3] = {0, 0, 0};
        e[j] = S[j];
        rows(e, &r0, &r1);
      } else {
        double e[3];
        scaled(fr.hc->rot + 9 * f, j, e);
        rows(e, &r0, &r1);
      }
      Jo[3 + j] = r0;
      Jo[9 + j] = r1;
    }

  // Lens: the prediction, J = ∂(xd, yd)/∂(u, v), the lens block and zoom.
  QM_ASSERT((lt->pl != nullptr || fr.eng != nullptr) && "a lens for the observation");
  Matrix& L = *out->L;
  // L and Q are scratch shared by successive observations, so the entries of the last one have to
  // go before the lens step writes its own.
  ZeroMatrix(L);
  const bool hasQ = lt->pfCol && lt->pfCol[f] >= 0 && lt->nPfLens > 0;
  if (hasQ) ZeroMatrix(*out->Q);
  double J[4];
  out->z[0] = out->z[1] = 0;
  out->hasZ = lt->zooming && lt->zCol && lt->zCol[f] >= 0;
  if (lt->pl) {
    const MatView Jv{J, 2, 2, 2};
    const MatView Lv{L.data, 2, L.n, L.n};
    // Mode 0 asks for the derivatives along with the prediction. They are taken at the ideal (u,
    // v) and are exactly what the chain step below needs.
    lt->pl->Apply(f, out->pred, Jv, Lv, out->z, u, v, 0);
  } else {
    AdvancedLensStep(fr, u, v, J, out, hasQ);
  }
  // A focal lock with weight 0 is a hard one: this frame may not pull on focal or zoom. Locks with
  // a nonzero weight are added as soft terms by SoftLockTerms.
  if (lt->fovLock && lt->fovLock[f] != 0 && lt->fovLockWt[f] == 0) {
    if (lt->focalCol >= 0) L.At(0, lt->focalCol) = L.At(1, lt->focalCol) = 0;
    out->z[0] = out->z[1] = 0;
  }
  double r[2] = {ob[0] - out->pred[0], ob[1] - out->pred[1]};

  // The anamorphic distance moves the ideal point, so its column goes through J here. It then
  // lands on the channel's keys or, for a channel solved per frame, in its column of Q, scaled by
  // the driver.
  if (fr.hasAnam) {
    double a[2] = {J[0] * acol[0] + J[1] * acol[1], J[2] * acol[0] + J[3] * acol[1]};
    const LensChannel* ch = lt->anamDist;
    if (ch->pfCol < 0) {
      MatOver D(a, 2, 1);
      ch->AddKeyDerivs(f, D.m, 0, L);
    } else if (hasQ) {
      const double g = ch->DriverScale(f);
      out->Q->At(0, ch->pfCol) += g * a[0];
      out->Q->At(1, ch->pfCol) += g * a[1];
    }
  }
  if (lt->rsCol >= 0) {
    double g[2];
    ImageVelocity(pt, f, lt->nframe, g);
    // The rolling shutter offset counts as part of the prediction: it is subtracted from the
    // residual, and its derivative enters L with a plus sign. With rollShutter 0.5, g = (0.04,
    // 0.08) and y = 0.5, beta is 1.02 and r[0] drops by 0.005 / 1.02, about 0.0049.
    const double half = 0.5 * lt->rollShutter;
    const double beta = 1 + half * g[1];
    const double y = ob[1];
    r[0] -= half * y * g[0] / beta;
    r[1] -= half * y * g[1] / beta;
    // d/dρ of (ρ/2)·y/β(ρ) is (y/2)/β².
    const double Z = 0.5 * y / (beta * beta);
    L.At(0, lt->rsCol) = g[0] * Z;
    L.At(1, lt->rsCol) = g[1] * Z;
  }

  out->nJc = 0;
  std::memset(out->Jc, 0, sizeof out->Jc);
  const CrankObject* hc = fr.hc;
  // fr.hc is set just for objects moving in the world. Their image depends on the host camera's
  // pose too, so the host gets its own columns where it is solved on this frame.
  if (hc && hc->active && hc->camValid[f] && hc->oCol && hc->oCol[f] >= 0) {
    int mt2, mr2;
    LockMasks(crnk, hc, f, &mt2, &mr2);
    double* Jc = out->Jc;
    out->nJc = hc->rotOnly ? 3 : 6;
    const double* Wh = hc->rot + 9 * f;
    if (out->nJc == 6)
      for (int j = 0; j < 3; ++j) {
        if ((mt2 >> j) & 1) continue;
        double e[3];
        scaled(Wh, j, e);
        rows(e, &Jc[3 + j], &Jc[9 + j]);
        // The host's centre enters the camera vector as -Ch, hence the sign.
        Jc[3 + j] = -Jc[3 + j];
        Jc[9 + j] = -Jc[9 + j];
      }
    double q2[3];
    // The host rotates the whole offset from its centre to the point, so q2 is s·(R·X + T - Ch),
    // not the object-space q used above.
    MulVec3(q2, ot->rot + 9 * f, X);
    const double* T = ot->pos + 3 * f;
    const double* Ch = hc->pos + 3 * f;
    for (int i = 0; i < 3; ++i) q2[i] = s * (q2[i] + T[i] - Ch[i]);
    double RPc[9];
    RotPartials(hc, f, q2, RPc);
    for (int j = 0; j < 3; ++j) {
      if ((mr2 >> (3 + j)) & 1) continue;
      double e[3];
      scaled(RPc, j, e);
      rows(e, &Jc[j], &Jc[6 + j]);
    }
  }

  // Chain the lens onto the geometric columns, then weigh: both rows in
  // half-width units, as the RMS evaluation measures them.
  auto chain = [&](double* blk, int stride, int ncol) {
    // Both old values are read before either is overwritten, since the product is formed in place.
    // L, Q and z are not passed through here: they already are derivatives of the distorted
    // position.
    for (int j = 0; j < ncol; ++j) {
      const double e0 = blk[j], e1 = blk[stride + j];
      blk[j] = J[0] * e0 + J[1] * e1;
      blk[stride + j] = J[2] * e0 + J[3] * e1;
    }
  };
  chain(Jp, 3, 3);
  chain(Jo, 6, out->nJo);
  if (out->nJc) chain(out->Jc, 6, out->nJc);
  // Both rows in half-heights, as the lock and constraint terms are weighed.
  const double w0 = wh * fr.alpha, w1 = wh;
  // The columns and the residual get the same row factors, so the normal equations carry their
  // squares. With observation weight 0.5, objWeight 2 and alpha 1.5, the x row is scaled by 1.5
  // and the y row by 1.
  auto weigh = [&](double* blk, int stride, int ncol) {
    for (int j = 0; j < ncol; ++j) {
      blk[j] *= w0;
      blk[stride + j] *= w1;
    }
  };
  weigh(Jp, 3, 3);
  weigh(Jo, 6, out->nJo);
  if (out->nJc) weigh(out->Jc, 6, out->nJc);
  if (L.n > 0) weigh(L.data, static_cast<int>(L.n), static_cast<int>(L.n));
  if (hasQ) weigh(out->Q->data, static_cast<int>(out->Q->n), static_cast<int>(out->Q->n));
  weigh(out->z, 1, 1);
  out->r[0] = r[0] * w0;
  out->r[1] = r[1] * w1;
  return 1;
}

// Adds one observation's JᵀJ and Jᵀr. list1 holds unknowns local to block b, P the point, and
// list2 the shared unknowns at or past colL. Products involving list1 go to the block's own
// matrices, the rest to D and its right-hand side, or to acc when several threads are adding.
void AddObsToNormal(Crank* crnk, int b, const ObsBlockRef* list1, int len1, const double* Jp,
                    int pcol, const ObsBlockRef* list2, int len2, const double* r,
                    PartialsAcc* acc) {
  CrankWork& W = *crnk->work;
  Matrix& A = W.blkA[b];
  Matrix& B = W.blkB[b];
  Matrix& Lb = W.blkL[b];
  Matrix& R = W.blkR[b];
  const int colL = W.colL;
  // blkB stores point columns counted from the block's first one: with pcol = 12 and blkCol0 = 6,
  // the point starts at column 6 of blkB.
  const int bcol = pcol - W.blkCol0[b];
  auto dot = [](const ObsBlockRef& x, int j, const ObsBlockRef& y, int l) {
    return x.data[j] * y.data[l] + x.data[x.stride + j] * y.data[y.stride + l];
  };
  const ObsBlockRef P{Jp, 3, 3, pcol};
  for (int i = 0; i < len1; ++i) {
    const ObsBlockRef& Bi = list1[i];
    for (int j = 0; j < Bi.ncol; ++j) {
      for (int l = 0; l < Bi.ncol; ++l) A.At(Bi.col + j, Bi.col + l) += dot(Bi, j, Bi, l);
      // Starting at i + 1 visits each pair of different entries once, and both halves of the
      // symmetric matrix are written from it.
      for (int k = i + 1; k < len1; ++k) {
        const ObsBlockRef& Bk = list1[k];
        for (int l = 0; l < Bk.ncol; ++l) {
          const double v = dot(Bi, j, Bk, l);
          A.At(Bi.col + j, Bk.col + l) += v;
          A.At(Bk.col + l, Bi.col + j) += v;
        }
      }
      for (int l = 0; l < 3; ++l) B.At(Bi.col + j, bcol + l) += dot(Bi, j, P, l);
      for (int k = 0; k < len2; ++k) {
        const ObsBlockRef& Ck = list2[k];
        // Columns of blkL are counted from colL, whereas list2 carries columns of D.
        for (int l = 0; l < Ck.ncol; ++l) Lb.At(Bi.col + j, Ck.col - colL + l) += dot(Bi, j, Ck, l);
      }
      R.data[Bi.col + j] += Bi.data[j] * r[0] + Bi.data[Bi.stride + j] * r[1];
    }
  }
  // With a record, nothing shared is written: D and rhsD are reached by all blocks, and direct
  // adds from several threads would race.
  double* Y = acc ? acc->rhs.data : W.rhsD.data;
  // D(i, j) for i, j at or past colL, or a point row i with j past colL.
  auto addD = [&](int i, int j, double v) {
    if (!acc)
      DAt(W, i, j) += v;
    else if (i >= colL)
      acc->ll.At(i - colL, j - colL) += v;
    else
      acc->ptL.At(i, j - colL) += v;
  };
  for (int j = 0; j < 3; ++j) {
    for (int l = 0; l < 3; ++l) {
      const double v = dot(P, j, P, l);
      // The record keeps just the points' diagonal 3 x 3 blocks, side by side in three rows, so
      // the row is j and the column stays global.
      if (acc)
        acc->ptDiag.At(j, pcol + l) += v;
      else
        DAt(W, pcol + j, pcol + l) += v;
    }
    for (int k = 0; k < len2; ++k) {
      const ObsBlockRef& Ck = list2[k];
      // Only the point-row half is added here; Mirror copies it to the other half when the pass
      // ends.
      for (int l = 0; l < Ck.ncol; ++l) addD(pcol + j, Ck.col + l, dot(P, j, Ck, l));
    }
    Y[pcol + j] += Jp[j] * r[0] + Jp[3 + j] * r[1];
  }
  for (int i = 0; i < len2; ++i) {
    const ObsBlockRef& Ci = list2[i];
    for (int j = 0; j < Ci.ncol; ++j) {
      for (int l = 0; l < Ci.ncol; ++l) addD(Ci.col + j, Ci.col + l, dot(Ci, j, Ci, l));
      for (int k = i + 1; k < len2; ++k) {
        const ObsBlockRef& Ck = list2[k];
        for (int l = 0; l < Ck.ncol; ++l) {
          const double v = dot(Ci, j, Ck, l);
          addD(Ci.col + j, Ck.col + l, v);
          addD(Ck.col + l, Ci.col + j, v);
        }
      }
      Y[Ci.col + j] += Ci.data[j] * r[0] + Ci.data[Ci.stride + j] * r[1];
    }
  }
}

void ObsPartials(Crank* crnk, const ObsFrame& fr, int p, Matrix* L, Matrix* Q, PartialsAcc* acc) {
  const CrankObject* ot = fr.ot;
  const CrankCamera* lt = fr.lt;
  const int f = fr.f;
  // A negative block means the frame's pose is not being solved, so the observation adds nothing
  // and is not counted as skipped.
  if (!ot->oBlk || ot->oBlk[f] < 0) return;
  ObsJac j;
  j.L = L;
  j.Q = Q;
  const bool vr = lt->isVR != 0;
  const int rc = vr ? VRJacobian(crnk, fr, p, &j) : ObsJacobian(crnk, fr, p, &j);
  if (rc < 0) {
    if (acc)
      acc->skipped += 1;
    else
      crnk->work->skippedPartials += 1;
  }
  if (rc <= 0) return;
  // The sizes are the worst case: own pose, host pose, zoom and per-frame lens in l1; own
  // position, host position and lens block in l2. Another kind of unknown needs more room.
  ObsBlockRef l1[4], l2[3];
  int n1 = 0, n2 = 0;
  auto pose = [&](const double* blk, int ncol, const CrankObject* owner) {
    // When the position has columns in D, just the rotation stays in the frame's block. The stride
    // of 6 still finds the second row from blk + 3.
    const int pc = owner->posColD ? owner->posColD[f] : -1;
    if (ncol == 6 && pc >= 0) {
      l1[n1++] = {blk, 6, 3, owner->oCol[f]};
      l2[n2++] = {blk + 3, 6, 3, pc};
    } else {
      l1[n1++] = {blk, 6, ncol, owner->oCol[f]};
    }
  };
  pose(j.Jo, j.nJo, ot);
  if (j.nJc) pose(j.Jc, j.nJc, fr.hc);
  if (j.hasZ) l1[n1++] = {j.z, 1, 1, lt->zCol[f]};
  if (!vr && lt->pfCol && lt->pfCol[f] >= 0 && lt->nPfLens > 0)
    l1[n1++] = {Q->data, static_cast<int>(Q->n), lt->nPfLens, lt->pfCol[f]};
  if (!vr && lt->lensBlkCol >= 0) l2[n2++] = {L->data, static_cast<int>(L->n), lt->nlCol, lt->lensBlkCol};
  // All of l1 is added to the block of the object's own frame, so the columns of the host, the
  // zoom and the per-frame lens must be positions within that same block.
  AddObsToNormal(crnk, ot->oBlk[f], l1, n1, j.Jp, ot->trk[p]->col, l2, n2, j.r, acc);
}

namespace {

// Must be called whenever the lens track changes, because ObsJacobian uses the column counts of L
// and Q as their row strides.
void SizeScratch(const CrankCamera* lt, Matrix* L, Matrix* Q) {
  L->ResizeGrowOnly(2, lt->nlCol);
  Q->ResizeGrowOnly(2, lt->nPfLens);
}

void FramePoints(Crank* crnk, const CrankObject* ot, int f, Matrix* L, Matrix* Q, EstimLens* lens,
                 PartialsAcc* acc) {
  ObsFrame fr;
  SetupObsFrame(ot, f, &fr, lens);
  for (int p = 0; p < ot->trk.Count(); ++p) ObsPartials(crnk, fr, p, L, Q, acc);
}

// The L rows' point columns from the point rows' L columns; the parts of
// the frames' form hold both in one place.
void Mirror(CrankWork& W) {
  if (W.dParts) return;
  Matrix& D = W.matD;
  for (int i = W.colL; i < W.tBcol; ++i)
    for (int j = 0; j < W.colL; ++j) D.At(i, j) = D.At(j, i);
}

class PartialsTask final : public ParallelTask {
 public:
  PartialsTask(Crank* c, int q) : crnk(c), quantum(q) {}
  // Chunk k of the blocks sums into record k, whichever thread runs it.
  void Run(int first, int count, int) override {
    CrankWork& W = *crnk->work;
    // Works only if quantum is the chunk size given to the pool: with quantum 8, the chunk
    // starting at block 16 uses record 2. There may be no more chunks than records.
    PartialsAcc& acc = W.partAcc[first / quantum];
    // Records are cleared on first use, so one that gets no chunk stays unused and the merge
    // passes over it.
    if (!acc.used) {
      acc.used = 1;
      Matrix* parts[] = {&acc.ll, &acc.rhs, &acc.ptDiag, &acc.ptL};
      for (Matrix* m : parts)
        if (m->data && m->alloc > 0) std::memset(m->data, 0, sizeof(double) * m->alloc);
    }
    EstimLens lens;  // the advanced lenses' engine, prepared as the frames need
    for (int b = first; b < first + count; ++b) {
      // A block belongs to a single chunk, so its matrices can be cleared and filled here without
      // locking.
      ZeroMatrix(W.blkA[b]);
      ZeroMatrix(W.blkB[b]);
      ZeroMatrix(W.blkL[b]);
      ZeroMatrix(W.blkR[b]);
      const CrankCamera* prev = nullptr;
      const BlockEntries& e = W.blkObs[b];
      for (int i = 0; i < e.count; ++i) {
        // An entry packs the object's index in the low 32 bits and the frame in the high 32: frame
        // 7 of object 2 is 7·2^32 + 2.
        const int oi = static_cast<int>(e.items[i] & 0xffffffffu);
        const int f = static_cast<int>(e.items[i] >> 32);
        const CrankObject* ot = crnk->objTracks[oi];
        if (!ot->active) continue;
        if (ot->lensTrack != prev) {
          prev = ot->lensTrack;
          SizeScratch(prev, &acc.lensScratch, &acc.pfScratch);
        }
        if (ot->camValid[f])
          FramePoints(crnk, ot, f, &acc.lensScratch, &acc.pfScratch, &lens, &acc);
      }
    }
  }

 private:
  Crank* crnk;
  int quantum;
};

}  // namespace

// Has to run before a pass, since both the serial and the pooled one add to D and its right-hand
// side without clearing them. D may be held whole or in three parts; ZeroMatrix passes over
// whichever has no storage.
void ZeroNormalEquations(Crank* crnk) {
  CrankWork& W = *crnk->work;
  ZeroMatrix(W.matD);
  for (Matrix* M : {&W.dPt, &W.dPL, &W.dLL}) ZeroMatrix(*M);
  ZeroMatrix(W.rhsD);
  for (int b = 0; b < W.nblk; ++b) {
    ZeroMatrix(W.blkA[b]);
    ZeroMatrix(W.blkB[b]);
    ZeroMatrix(W.blkL[b]);
    ZeroMatrix(W.blkR[b]);
  }
}

void SerPartials(Crank* crnk) {
  CrankWork& W = *crnk->work;
  W.skippedPartials = 0;
  Matrix L, Q;
  EstimLens lens;
  for (int c = 0; c < crnk->lensTracks.Count(); ++c) {
    const CrankCamera* lt = crnk->lensTracks[c];
    if (!lt->active) continue;
    SizeScratch(lt, &L, &Q);
    // Mode 2 goes frame by frame over all the objects and leaves out frames with an invalid lens.
    // The other modes go object by object and test camValid alone.
    if (lt->lensMode == 2) {
      for (int f = 0; f < lt->nframe; ++f) {
        if (!lt->lensValid[f]) continue;
        for (int i = 0; i < lt->objs.Count(); ++i) {
          const CrankObject* ot = lt->objs[i];
          if (ot->active && ot->trk.Count() > 0 && ot->camValid[f])
            FramePoints(crnk, ot, f, &L, &Q, &lens, nullptr);
        }
      }
    } else {
      for (int i = 0; i < lt->objs.Count(); ++i) {
        const CrankObject* ot = lt->objs[i];
        if (!ot->active) continue;
        for (int f = 0; f < lt->nframe; ++f)
          if (ot->camValid[f]) FramePoints(crnk, ot, f, &L, &Q, &lens, nullptr);
      }
    }
  }
  Mirror(W);
}

void ParPartials(Crank* crnk) {
  CrankWork& W = *crnk->work;
  // The per-thread records were made for the pool of the Crank's set-up; a
  // larger pool (or none) runs the serial pass.
  const int T = Threads(crnk);
  // Records are indexed by chunk and exist for T threads, so the pooled path is taken only when
  // they cover the pool.
  if (T == 0 || !ThePool || ThePool->threads > T) {
    SerPartials(crnk);
    return;
  }
  for (int t = 0; t < T; ++t) {
    W.partAcc[t].used = 0;
    W.partAcc[t].skipped = 0;
  }
  // One record per chunk of blocks, summed in chunk order.
  const int quantum = StepChunkBlocks(W.nblk, T);
  PartialsTask task(crnk, quantum);
  ParallelPool::Run(ThePool, &task, 0, W.nblk, quantum);
  const int colL = W.colL, tLcol = W.tLcol, tBcol = W.tBcol;
  W.skippedPartials = 0;
  // The merge runs on the calling thread after all chunks are done. Adding the records in index
  // order keeps the rounding independent of which thread finished first.
  for (int t = 0; t < T; ++t) {
    PartialsAcc& acc = W.partAcc[t];
    if (!acc.used) continue;
    W.skippedPartials += acc.skipped;
    for (int i = 0; i < tLcol; ++i)
      for (int j = 0; j < tLcol; ++j) DAt(W, colL + i, colL + j) += acc.ll.At(i, j);
    for (int i = 0; i < tBcol; ++i) W.rhsD.data[i] += acc.rhs.data[i];
    if (colL >= 1 && tLcol >= 1)
      for (int i = 0; i < colL; ++i)
        for (int j = 0; j < tLcol; ++j) DAt(W, i, colL + j) += acc.ptL.At(i, j);
  }
  if (colL >= 1)
    for (int t = 0; t < T; ++t) {
      PartialsAcc& acc = W.partAcc[t];
      if (!acc.used) continue;
      // Point unknowns come in triples from column 0, so colL is a multiple of 3: with colL = 6
      // the blocks start at 0 and 3.
      for (int a = 0; a < colL; a += 3)
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) DAt(W, a + i, a + j) += acc.ptDiag.At(i, a + j);
    }
  Mirror(W);
}

// ---------------------------------------------------------------------------
// Soft locks and distance locks.

namespace {

// Adds v to the diagonal and v·e to the right-hand side of one unknown,
// or v and v·e² to the sums.
struct LockSink {
  Crank* crnk;
  double* err;
  double* wt;
  double e2 = 0, w2 = 0;
  // Both pointers are needed for evaluation; with either one null the terms go into the matrices
  // instead.
  bool Eval() const { return err && wt; }
  void Add(Matrix* A, Matrix* R, int row, double v, double e) {
    if (Eval()) {
      w2 += v;
      e2 += v * e * e;
      return;
    }
    // For a row m·x = m·e the normal equations get m² on the diagonal and m²·e on the right, which
    // is why callers pass m·m as v.
    SysAt(*crnk->work, *A, row, row) += v;
    R->data[row] += v * e;
  }
  void Finish() {
    if (!Eval()) return;
    *err += e2;
    *wt += w2;
  }
};

}  // namespace

void SoftLockTerms(Crank* crnk, double* errSum, double* wtSum) {
  LockSink sink{crnk, errSum, wtSum};
  CrankWork* W = crnk->work;
  if (crnk->constrain) {
    for (int i = 0; i < crnk->objTracks.Count(); ++i) {
      CrankObject* ot = crnk->objTracks[i];
      if (!ot->active || !ot->lockBits) continue;
      for (int f = 0; f < ot->nframe; ++f) {
        if (!ot->camValid[f]) continue;
        // A hard lock already has its column zeroed through LockMasks, so a soft term for it is
        // left out. lockBits 0x07 with hardBits 0x02 leaves 0x05, axes 0 and 2.
        const int soft = ot->lockBits[f] & ~(ot->hardBits ? ot->hardBits[f] : 0);
        const int b = ot->oBlk ? ot->oBlk[f] : -1;
        const int c = ot->oCol ? ot->oCol[f] : -1;
        if (ot->seedPos && (soft & 7)) {
          const int g = ot->posColD ? ot->posColD[f] : -1;
          const double* p = ot->pos + 3 * f;
          // Frames of a held span share one position unknown, so the error is measured from the
          // span's position, and the locks of its frames add up on the same three columns of D.
          if (g >= 0 && ot->holdSpanOf && ot->holdSpanOf[f] >= 0)
            p = ot->holdSpans[ot->holdSpanOf[f]]->pos;
          for (int k = 0; k < 3; ++k) {
            if (!((soft >> k) & 1)) continue;
            const double m = ot->lockMul * ot->lockWt[k][f];
            // The error is in the solver's scaled units: seed 10, position 8 and posScale 4 give
            // 0.5.
            const double e = (ot->seedPos[3 * f + k] - p[k]) / ot->posScale;
            if (sink.Eval())
              sink.Add(nullptr, nullptr, 0, m * m, e);
            else if (g >= 0)
              sink.Add(&W->matD, &W->rhsD, g + k, m * m, e);
            else if (b >= 0)
              sink.Add(&W->blkA[b], &W->blkR[b], c + 3 + k, m * m, e);
          }
        }
        // Angle locks need the stored angles as unknowns, so a track without ang takes none. They
        // sit in the block's columns c to c + 2, ahead of the position at c + 3.
        if (ot->seedAng && ot->ang && (soft & 0x38)) {
          for (int k = 0; k < 3; ++k) {
            if (!((soft >> (3 + k)) & 1)) continue;
            const double m = ot->lockMul * ot->lockWt[3 + k][f];
            const double e = ot->seedAng[3 * f + k] - ot->ang[3 * f + k];  // no wrapping
            if (sink.Eval())
              sink.Add(nullptr, nullptr, 0, m * m, e);
            else if (b >= 0)
              sink.Add(&W->blkA[b], &W->blkR[b], c + k, m * m, e);
          }
        }
      }
    }
    for (int c = 0; c < crnk->lensTracks.Count(); ++c) {
      CrankCamera* lt = crnk->lensTracks[c];
      if (!lt->active || !lt->zooming || !lt->fovLock) continue;
      for (int f = 0; f < lt->nframe; ++f) {
        if (!lt->lensValid[f] || lt->fovLock[f] == 0 || lt->fovLockWt[f] == 0) continue;
        const double m = lt->fovLockWt[f] * lt->fovLockMul;
        // fovLock is a target for focal·zoom, so dividing by focal gives the zoom wanted: with
        // lock 3, focal 2 and zoom 1.4 the error is 0.1.
        const double e = lt->fovLock[f] / lt->focal - lt->zoom[f];
        if (sink.Eval())
          sink.Add(nullptr, nullptr, 0, m * m, e);
        else if (lt->zCol && lt->zCol[f] >= 0)
          sink.Add(&W->blkA[lt->lBlk[f]], &W->blkR[lt->lBlk[f]], lt->zCol[f], m * m, e);
      }
    }
  }
  // The sums reach the caller here, so an early return added above would lose them.
  sink.Finish();
}

void DistLockTerms(Crank* crnk, double* errSum, double* wtSum) {
  const bool eval = errSum && wtSum;
  double e2 = 0, w2 = 0;
  CrankWork* W = crnk->work;
  if (crnk->constrain)
    for (int i = 0; i < crnk->objTracks.Count(); ++i) {
      CrankObject* ot = crnk->objTracks[i];
      if (!ot->active || ot->rotOnly || !ot->distTarget || !ot->distWt || ot->nframe == 0)
        continue;
      for (int f = 0; f < ot->nframe; ++f) {
        // Unlike the soft locks, a frame without a block is left out of the evaluation sums as
        // well.
        const int b = ot->oBlk ? ot->oBlk[f] : -1;
        const double m = ot->lockMul * ot->distWt[f];
        if (!ot->camValid[f] || b < 0 || m == 0) continue;
        const double t = ot->distTarget[f] / ot->posScale;
        double g[3];
        for (int k = 0; k < 3; ++k) {
          g[k] = ot->pos[3 * f + k];
          // For an object in the world the distance is taken from the host camera's position on
          // the same frame; for the other kinds it is the length of the track's own position.
          if (ot->kind == OBJ_IN_WLD) g[k] -= ot->lensTrack->camTrk->pos[3 * f + k];
          g[k] /= ot->posScale;
        }
        const double e = (t - std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2])) / 2;
        if (eval) {
          w2 += m * m;
          e2 += m * m * e * e;
          continue;
        }
        // The three position columns are either the shared ones in D or the last three of the
        // frame's six in its block, after the rotation.
        const int pc = ot->posColD ? ot->posColD[f] : -1;
        Matrix& A = pc >= 0 ? W->matD : W->blkA[b];
        double* R = pc >= 0 ? W->rhsD.data : W->blkR[b].data;
        const int c0 = pc >= 0 ? pc : ot->oCol[f] + 3;
        for (int r = 0; r < 3; ++r) {
          // The term is the outer product of the row m·g. With target 3 and g = (0, 0, 2), e is
          // 0.5, so the third diagonal entry gains 4·m² and the right-hand side m².
          for (int c = 0; c < 3; ++c) SysAt(*W, A, c0 + r, c0 + c) += m * m * g[r] * g[c];
          R[c0 + r] += m * m * e * g[r];
        }
      }
    }
  if (eval) {
    *errSum += e2;
    *wtSum += w2;
  }
}
