/*
 * Carries points between the image and the rays of the output camera, and fits the lens values
 * this depends on. SetLensType makes the model; the fits then write trial values into the solver
 * and read back the error it reports. ImageToRay removes the centre, then the tilt, applies the
 * model and turns the ray by outRotation, while RayToImage and RayLineToImage run the same steps
 * backwards. The measures at the end are built on ImageToRay.
 */
#include "lens/lenssolver.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "lens/lensmodel.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

double* LensState(QmLensSolver* s, int i) {
  // This is also the order of preserved, whose initial values follow it: the entries 5, 10 and 11
  // start at 1 for lensradius, anavsqz and anavradadj. i must be 0 to 11.
  double* const slots[12] = {&s->uvCenter[0], &s->uvCenter[1], &s->tilt[0],  &s->tilt[1],
                             &s->lensfov,     &s->lensradius,  &s->quadratic, &s->cubic,
                             &s->quartic,     &s->anarot,      &s->anavsqz,  &s->anavradadj};
  return slots[i];
}

// The two-parameter fits of the lens centre and the tilt.
class PointFit : public VarMet {
public:
  PointFit(QmLensSolver* s, double* target, double bound) : s(s), target(target), bound(bound) {}
  double ParamLow(int) override { return -bound; }
  double ParamHigh(int) override { return bound; }
  int DerivMode(int) override { return 2; }
  // Trial values go straight into the solver, because RMSPixels measures the solver as it stands.
  double Evaluate() override {
    target[0] = params[0];
    target[1] = params[1];
    return s->RMSPixels();
  }
  void Run() {
    Setup(2);
    double u[2];
    for (int i = 0; i < 2; ++i) u[i] = halfRange[i] != 0.0 ? (target[i] - centre[i]) / halfRange[i] : 0.0;
    Minimize(u);
    Evaluate();
  }

private:
  QmLensSolver* s;
  double* target;
  double bound;
};

double Dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

QmLensSolver::QmLensSolver() = default;

QmLensSolver::QmLensSolver(QilI* s, int obj) : scene(s), object(obj) { ReadScene(); }

QmLensSolver::~QmLensSolver() {
  delete lensModel;
  delete outline;
}

void QmLensSolver::ReadScene() {
  QilI* s = scene;
  if (!s || object < 0 || object >= s->GetSafeCount(A_OBJ)) return;
  shot = s->GetInt(A_OBJ, object, ObjF::Shot);
  if (shot < 0 || shot >= s->GetSafeCount(A_SHOT)) return;
  shotStart = s->GetInt(A_SHOT, shot, ShotF::Start);
  refFrame = s->currentFrame;
  if (s->GetSafeType(A_SHOT, shot, ShotF::ImageAspect) == DT_DBL) {
    const double a = s->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
    // A zero, negative or non-finite aspect keeps the default, as its inverse would be unusable as
    // a factor.
    if (a > 0.0 && std::isfinite(a)) imageAspect = a, invImageAspect = 1.0 / a;
  }
  if (s->GetSafeType(A_SHOT, shot, ShotF::Squeeze) == DT_DBL) {
    const double q = s->GetDouble(A_SHOT, shot, ShotF::Squeeze);
    if (q > 0.0 && std::isfinite(q)) squeeze = q, invSqueeze = 1.0 / q;
  }
  if (ShotImages* im = s->GetShotImages(shot)) {
    const int w = im->GetWidth();
    if (w > 0) imageWidth = w;
  }
  // Needs shot and refFrame from above; the result may be null.
  outline = ReadShotOutline(s, shot, refFrame);
}

void QmLensSolver::Preserve() {
  for (int i = 0; i < 12; ++i) preserved[i] = *LensState(this, i);
}

void QmLensSolver::Rollback() {
  for (int i = 0; i < 12; ++i) *LensState(this, i) = preserved[i];
  // Comes after the values are restored, so that the model's parameters agree with the solver
  // again.
  if (lensModel) lensModel->LoadParams();
}

int QmLensSolver::SetLensType(int type, int flags) {
  delete lensModel;
  // Cleared at once, so an unknown type leaves no dangling pointer for the destructor to delete
  // again.
  lensModel = nullptr;
  lenstype = type;
  switch (type) {
    case 1: lensModel = new QmLinearLens(this, flags); break;
    case 2: lensModel = new QmInvLinearLens(this, flags); break;
    case 3: lensModel = new QmAnamorphicLens(this, flags); break;
    case 4: lensModel = new QmFisheyeLens(this, flags); break;
    case 5: lensModel = new QmEquiSolidLens(this, flags); break;
    case 6: lensModel = new QmOrthoLens(this, flags); break;
    case 7: lensModel = new QmStereographicLens(this, flags); break;
    default: return 0;
  }
  return 1;
}

int QmLensSolver::DistoType() const { return lensModel ? lensModel->flags : 0; }

double QmLensSolver::UpdateLens() {
  if (!lensModel) return -1.0;
  QmLensModel& m = *lensModel;
  m.LoadParams();
  if (m.n == 0) return m.Evaluate();
  std::vector<double> u(m.n);
  // Into the minimiser's units: with centre 70.25 and half range 69.75 degrees, 90 degrees becomes
  // 0.283. A zero half range gives 0 instead of a division by zero.
  for (int i = 0; i < m.n; ++i) u[i] = m.halfRange[i] != 0.0 ? (m.params[i] - m.centre[i]) / m.halfRange[i] : 0.0;
  m.VarMet::Minimize(u.data());
  iter = m.iteration;
  // The result is in u, and the last trial need not be the best one, so params are set from u and
  // evaluated once more to leave the fitted values in the solver.
  for (int i = 0; i < m.n; ++i) m.params[i] = m.halfRange[i] * u[i] + m.centre[i];
  return m.Evaluate();
}

void QmLensSolver::UpdateCenter() {
  PointFit fit(this, uvCenter, 1.0);
  fit.Run();
}

void QmLensSolver::UpdateTilt() {
  PointFit fit(this, tilt, 0.1);
  fit.Run();
}

void QmLensSolver::SetOutFov(double radians) {
  // At 180 degrees the frame has no edge; NaN would spread everywhere.
  if (std::isnan(radians)) return;
  // Limited first, so that outFocal follows the stored angle and stays above zero: 3.2 is held at
  // 179.9 degrees, with outFocal about 0.00087.
  outfov = std::min(radians, kLensMaxOutFov);
  outFocal = 1.0 / std::tan(outfov * 0.5);
}

void QmLensSolver::SetMaxOutFov(double radians) {
  if (std::isnan(radians)) return;
  maxoutfov = std::min(radians, kLensMaxOutFov);
}

void QmLensSolver::SetOutAspect(double a) {
  if (std::isnan(a)) return;
  outaspect = std::clamp(a, kLensMinOutAspect, kLensMaxOutAspect);
}

void QmLensSolver::SetOutAim(double ax, double ay) {
  outaim[0] = ax;
  outaim[1] = ay;
  const double sa = std::sin(ax), ca = std::cos(ax), sb = std::sin(ay), cb = std::cos(ay);
  // Takes lens rays into the output camera's axes: with ax 0 and ay 10 degrees the lens axis (0,
  // 0, -1) becomes (0.174, 0, -0.985), right of centre for a camera aimed left.
  const double r[9] = {cb, 0.0, -sb, sa * sb, ca, sa * cb, ca * sb, -sa, ca * cb};
  std::copy(r, r + 9, outRotation);
}

bool QmLensSolver::ImageToRay(const double p[2], double v[3]) const {
  if (!lensModel) return false;
  double cu = p[0] - uvCenter[0], cv = p[1] - uvCenter[1];
  if (tiltOn) {
    // The exact opposite of the tilt step in RayToImage: with tilt (0.1, 0), cu = 0.5 becomes 0.5
    // / 0.95 = 0.5263, and there 0.5263 / 1.0526 gives 0.5 again.
    const double k = 1.0 - cu * tilt[0] - cv * tilt[1];
    cu /= k, cv /= k;
  }
  double d[3];
  lensModel->MapForward(cu, cv, d);
  for (int i = 0; i < 3; ++i) v[i] = Dot3(&outRotation[3 * i], d);
  return true;
}

bool QmLensSolver::RayToImage(const double v[3], double p[2], int* inDomain, int addCentre) const {
  if (!lensModel) return false;
  const double* R = outRotation;
  // Multiplying by the transpose undoes the rotation of ImageToRay.
  const double d[3] = {R[0] * v[0] + R[3] * v[1] + R[6] * v[2], R[1] * v[0] + R[4] * v[1] + R[7] * v[2],
                       R[2] * v[0] + R[5] * v[1] + R[8] * v[2]};
  double cu = 0, cv = 0;
  int ok = 0;
  lensModel->MapBack(d, &cu, &cv, &ok);
  if (tiltOn) {
    const double k = 1.0 + cu * tilt[0] + cv * tilt[1];
    cu /= k, cv /= k;
  }
  p[0] = addCentre ? cu + uvCenter[0] : cu;
  p[1] = addCentre ? cv + uvCenter[1] : cv;
  // The method returns true for a point outside the domain too; only this flag tells them apart.
  if (inDomain) *inDomain = ok;
  return true;
}

bool QmLensSolver::RayLineToImage(const double o[3], const double step[3], int n, double* u, double* v,
                                  uint8_t* in) const {
  if (!lensModel) return false;
  // The rotation is linear, so the rotated rays are a line again.
  const double* R = outRotation;
  double ro[3], rs[3];
  for (int j = 0; j < 3; ++j) {
    ro[j] = R[j] * o[0] + R[3 + j] * o[1] + R[6 + j] * o[2];
    rs[j] = R[j] * step[0] + R[3 + j] * step[1] + R[6 + j] * step[2];
  }
  // The tilt comes between the model and the centre.
  const double none[2] = {0.0, 0.0};
  lensModel->MapBackLine(ro, rs, n, tiltOn ? none : uvCenter, u, v, in);
  if (!tiltOn) return true;
  for (int i = 0; i < n; ++i) {
    const double k = 1.0 + u[i] * tilt[0] + v[i] * tilt[1];
    u[i] = u[i] / k + uvCenter[0], v[i] = v[i] / k + uvCenter[1];
  }
  return true;
}

double QmLensSolver::TrueFOV() const {
  double a[2] = {-1.0, 0.0}, b[2] = {1.0, 0.0};
  // An image circle narrower than the frame sets the span, clipped to the frame edges.
  if (lensradius < 1.0) {
    a[0] = std::max(uvCenter[0] - lensradius, -1.0), a[1] = uvCenter[1];
    b[0] = std::min(uvCenter[0] + lensradius, 1.0), b[1] = uvCenter[1];
  }
  double va[3], vb[3];
  if (!ImageToRay(a, va) || !ImageToRay(b, vb)) return 0.0;
  // Rounding can push the product of two unit rays just past 1, where acos gives NaN. The angle
  // between two rays never exceeds 180 degrees, however wide the lens is.
  return std::acos(std::clamp(Dot3(va, vb), -1.0, 1.0)) * kLensDegPerRad;
}

double QmLensSolver::Quantum() const {
  // The centred point one pixel right of the lens centre.
  const double p[2] = {uvCenter[0] + ((uvCenter[0] + 2.0 / imageWidth) - uvCenter[0]), uvCenter[1]};
  double v[3];
  if (!ImageToRay(p, v) || v[2] == 0.0) return 0.0;
  return std::sqrt(v[0] * v[0] + v[1] * v[1]) / std::fabs(v[2]);
}

// The size of one image pixel at the lens centre in output pixels, for an output as wide as the
// image. A linear 90 degree lens without distortion, tilt or aim gives 1 at an output field of
// view of 90 degrees and 1.73 at 60.
double QmLensSolver::RezRat() const {
  const double c[2] = {uvCenter[0], uvCenter[1]};
  const double p[2] = {uvCenter[0] + ((uvCenter[0] + 2.0 / imageWidth) - uvCenter[0]), uvCenter[1]};
  double a[3], b[3];
  if (!ImageToRay(c, a) || !ImageToRay(p, b)) return 0.0;
  const double dx = outFocal * b[0] / -b[2] - outFocal * a[0] / -a[2];
  const double dy = outaspect * outFocal * b[1] / b[2] - outaspect * outFocal * a[1] / a[2];
  return 0.5 * imageWidth * std::sqrt(dx * dx + (dy * invImageAspect) * (dy * invImageAspect));
}

// Half the distance on the output plane between the left and right edge points of the image. The
// output frame spans -1 to 1 there, so an undistorted, unaimed 90 degree linear lens gives 1 at 90
// degrees out.
double QmLensSolver::HPlate() const {
  const double l[2] = {-1.0, 0.0}, r[2] = {1.0, 0.0};
  double a[3], b[3];
  if (!ImageToRay(l, a) || !ImageToRay(r, b)) return 0.0;
  return 0.5 * (outFocal * a[0] / a[2] - outFocal * b[0] / b[2]);
}
