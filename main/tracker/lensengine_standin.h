// Stand-in for the lens engine until lens distortion is built: the two
// operations the tracker's projections need of it. Prepared lenses are
// distortion-free; a one-term radial lens lets callers check the path
// through a real distortion.
#pragma once

class LensEngine {
public:
  virtual ~LensEngine() = default;
  virtual bool IsIdentity() const { return true; }
  // Distorts a normalised image point seen through a projection scale s
  // (1 / tan(fov / 2)).
  virtual void Distort(double* x, double* y, double s) const { (void)x, (void)y, (void)s; }
};

// x, y scaled by 1 + k r², r the distance from the centre in units of the
// half field (r² = (x² + y²) / s² measured on the unit focal plane).
class RadialLensEngine : public LensEngine {
public:
  explicit RadialLensEngine(double k) : k_(k) {}
  bool IsIdentity() const override { return k_ == 0; }
  void Distort(double* x, double* y, double s) const override {
    const double r2 = (*x * *x + *y * *y) / (s * s);
    *x *= 1 + k_ * r2;
    *y *= 1 + k_ * r2;
  }

private:
  double k_;
};

class QilI;
struct ObjRef;
// The prepared lens of a camera (at frame 0, or at `frame` for an animated
// lens): the identity until distortion is built.
const LensEngine* PrepareLensEngine(QilI* scene, ObjRef camera, int frame);
