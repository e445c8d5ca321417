// The three PartiaLens classes and their life cycle.
#include "solver/partialens.h"

#include <cmath>

#include "core/base/assert.h"

// Squashes y by S, forms the squared radius rho and scales both coordinates by the polynomial D
// before adding the centre. The intermediate values stay in k so that the derivatives use the same
// numbers. S depends on d: with H = 2, I = 2 and d = 1 it is 2 / 3, and at d = H it is 1.
void StdLensForward(const CrankCamera::LensBlock& lens, double alpha2, double d, bool root,
                    double x, double y, double* out, StdLensTerms* k) {
  const double H = lens.squashFocal, I = lens.squashSlope;
  k->S = I != 1 ? H / (I * (H - d) + d) : 1;
  k->ys = k->S * y;
  k->n = lens.normByFocal ? d * d : 1;
  k->rho = (alpha2 * x * x + lens.eccen * k->ys * k->ys) / k->n;
  k->t = k->u = 0;
  // The square root is needed for the cubic term alone; without it t and u stay 0 and drop out of
  // the sums.
  if (root) {
    k->t = std::sqrt(k->rho);
    k->u = k->rho * k->t;
  }
  k->D = 1 + lens.quad * k->rho + lens.cubic * k->u + lens.quartic * k->rho * k->rho;
  out[0] = x * k->D + lens.centerX;
  out[1] = k->ys * k->D + lens.centerY;
}

PartiaLens::PartiaLens(CrankCamera* owner)
    : lt(owner), lens(owner->lens), alpha(owner->aspect), alpha2(owner->aspect * owner->aspect) {}

// J must be filled in first, because the change of the ideal position passes through it. With
// focal 2 and zoom 1.5, the focal column gets jx / 2 + 1.5 dd[0] and the zoom entry jx / 1.5 + 2
// dd[0]. Columns that are not solved for, and zrow then, are left untouched.
void PartiaLens::FocalZoom(int f, const MatView& J, const MatView& L, double* zrow, double x,
                           double y, const double* dd) const {
  // The ideal position is proportional to d = focal·zoom: ∂(x, y)/∂focal =
  // (x, y)/focal, and d itself moves the lens by dd per unit.
  const double* j0 = J.data;
  const double* j1 = J.data + J.stride;
  const double jx = j0[0] * x + j0[1] * y;
  const double jy = j1[0] * x + j1[1] * y;
  const double zoom = lt->zoom[f];
  if (lt->focalCol >= 0) {
    L.data[lt->focalCol] = jx / lt->focal + zoom * dd[0];
    L.data[L.stride + lt->focalCol] = jy / lt->focal + zoom * dd[1];
  }
  if (lt->zooming && lt->zCol && lt->zCol[f] >= 0) {
    zrow[0] = jx / zoom + lt->focal * dd[0];
    zrow[1] = jy / zoom + lt->focal * dd[1];
  }
}

void MaxiPartiaLens::Apply(int f, double* out, const MatView& J, const MatView& L, double* zrow,
                           double x, double y, int mode) const {
  const double d = lt->focal * lt->zoom[f];
  const double H = lens.squashFocal, I = lens.squashSlope, E = lens.eccen;
  const double k2 = lens.quad, k3 = lens.cubic, k4 = lens.quartic;
  StdLensTerms m;
  // A cubic coefficient that is solved for needs u in its derivative even while its value is 0, so
  // the column is tested along with the value.
  StdLensForward(lens, alpha2, d, k3 != 0 || lt->cubicCol >= 0, x, y, out, &m);
  if (mode == 1) return;
  const double S = m.S, ys = m.ys, n = m.n, rho = m.rho, t = m.t, u = m.u, D = m.D;

  // The factor 2 comes from the derivative of rho, such as 2 alpha2 x / n for x, and is folded in
  // here so the matrix entries need no extra constant.
  const double G = 2 * k2 + 4 * k4 * rho + 3 * k3 * t;  // 2·dD/dρ
  const double Gn = G / n;
  double* j0 = J.data;
  double* j1 = J.data + J.stride;
  j0[0] = D + Gn * alpha2 * x * x;
  j0[1] = Gn * E * ys * x * S;
  j1[0] = Gn * alpha2 * x * ys;
  j1[1] = S * (D + Gn * E * ys * ys);

  // ∂out/∂S at fixed (x, y), and ∂S/∂d.
  const double Px = y * Gn * E * ys * x;
  const double Py = y * (D + Gn * E * ys * ys);
  const double Q = I * (H - d) + d;
  // A zero denominator turns the derivatives of S into 0 instead of dividing by it.
  const double K = Q != 0 ? 1 / (Q * Q) : 0;
  const double R = H * (I - 1) * K;
  double dd[2] = {R * Px, R * Py};
  if (lens.normByFocal) {  // ∂ρ/∂d = −2ρ/d
    dd[0] -= x * G * rho / d;
    dd[1] -= ys * G * rho / d;
  }
  FocalZoom(f, J, L, zrow, x, y, dd);

  double* l0 = L.data;
  double* l1 = L.data + L.stride;
  // A negative column means the parameter is not being solved, and nothing is written for it.
  auto put = [&](int c, double a, double b) {
    if (c < 0) return;
    l0[c] = a;
    l1[c] = b;
  };
  put(lt->quadCol, x * rho, ys * rho);
  put(lt->cubicCol, x * u, ys * u);
  put(lt->quartCol, x * rho * rho, ys * rho * rho);
  if (lt->centerCol >= 0) {
    // The centre is added after distortion, so its derivatives are exactly 1 and 0, in two
    // adjacent columns.
    put(lt->centerCol, 1, 0);
    put(lt->centerCol + 1, 0, 1);
  }
  if (lt->eccCol >= 0) {
    const double g = 0.5 * G * ys * ys / n;  // dD/dρ · ∂ρ/∂E
    put(lt->eccCol, x * g, ys * g);
  }
  if (lt->squashCol >= 0) {
    const double N = H * (d - H) * K;  // ∂S/∂I
    put(lt->squashCol, N * Px, N * Py);
  }
  if (lt->squashFocalCol >= 0) {
    const double N = d * (1 - I) * K;  // ∂S/∂H
    put(lt->squashFocalCol, N * Px, N * Py);
  }
}

// The general lens with S and the eccentricity fixed at 1 and no higher terms. Without focal
// normalisation, alpha2 = 1, quad = 0.1 and the point (0.5, 0) give rho = 0.25 and D = 1.025, so x
// becomes 0.5125 before the centre.
void QuadPartiaLens::Apply(int f, double* out, const MatView& J, const MatView& L, double* zrow,
                           double x, double y, int mode) const {
  const double d = lt->focal * lt->zoom[f];
  const double k2 = lens.quad;
  const double n = lens.normByFocal ? d * d : 1;
  const double rho = (alpha2 * x * x + y * y) / n;
  const double D = 1 + k2 * rho;
  out[0] = x * D + lens.centerX;
  out[1] = y * D + lens.centerY;
  if (mode == 1) return;
  const double G = 2 * k2;
  const double Gn = G / n;
  double* j0 = J.data;
  double* j1 = J.data + J.stride;
  j0[0] = D + Gn * alpha2 * x * x;
  j0[1] = Gn * x * y;
  j1[0] = Gn * alpha2 * x * y;
  j1[1] = D + Gn * y * y;
  double dd[2] = {0, 0};
  if (lens.normByFocal) {
    dd[0] = -x * G * rho / d;
    dd[1] = -y * G * rho / d;
  }
  FocalZoom(f, J, L, zrow, x, y, dd);
  if (lt->quadCol >= 0) {
    L.data[lt->quadCol] = x * rho;
    L.data[L.stride + lt->quadCol] = y * rho;
  }
  if (lt->centerCol >= 0) {
    L.data[lt->centerCol] = 1;
    L.data[lt->centerCol + 1] = 0;
    L.data[L.stride + lt->centerCol] = 0;
    L.data[L.stride + lt->centerCol + 1] = 1;
  }
}

void NullPartiaLens::Apply(int f, double* out, const MatView& J, const MatView& L, double* zrow,
                           double x, double y, int mode) const {
  out[0] = x;
  out[1] = y;
  if (mode == 1) return;
  J.data[0] = 1;
  J.data[1] = 0;
  J.data[J.stride] = 0;
  J.data[J.stride + 1] = 1;
  // The identity lens does not change with d, so focal and zoom act through the ideal position
  // alone.
  const double none[2] = {0, 0};
  FocalZoom(f, J, L, zrow, x, y, none);
}

// The cheapest class that covers both the current values and the solved columns is chosen: a
// coefficient at its neutral value still needs its derivative if it is being solved. Squash focal
// is tested by column alone, as its value has no effect at slope 1. The caller must have freed any
// earlier lens.
void MakePartiaLens(CrankCamera* lt) {
  QM_ASSERT(!lt->pl);
  if (lt->isVR || lt->lensModel != 1) return;
  const CrankCamera::LensBlock& p = lt->lens;
  const bool maxi = lt->squashCol >= 0 || lt->squashFocalCol >= 0 || lt->eccCol >= 0 ||
                    lt->quartCol >= 0 || lt->cubicCol >= 0 || p.squashSlope != 1 ||
                    p.eccen != 1 || p.quartic != 0 || p.cubic != 0;
  const bool quad = lt->quadCol >= 0 || lt->centerCol >= 0 || p.quad != 0 || p.centerX != 0 ||
                    p.centerY != 0;
  if (maxi)
    lt->pl = new MaxiPartiaLens(lt);
  else if (quad)
    lt->pl = new QuadPartiaLens(lt);
  else
    lt->pl = new NullPartiaLens(lt);
}

// A camera that is itself inactive still needs its lens when one of its objects is active.
bool LensInUse(const CrankCamera* lt) {
  if (lt->active) return true;
  for (int i = 0; i < lt->objs.Count(); ++i)
    if (lt->objs[i]->active) return true;
  return false;
}

void MakePartiaLenses(Crank* crnk) {
  for (int c = 0; c < crnk->lensTracks.Count(); ++c) {
    CrankCamera* lt = crnk->lensTracks[c];
    if (LensInUse(lt) && !lt->isVR) MakePartiaLens(lt);
  }
}

// All cameras are visited, in use or not; deleting a null pl does nothing, and the reset prevents
// a second delete.
void FreePartiaLenses(Crank* crnk) {
  for (int c = 0; c < crnk->lensTracks.Count(); ++c) {
    CrankCamera* lt = crnk->lensTracks[c];
    delete lt->pl;
    lt->pl = nullptr;
  }
}
