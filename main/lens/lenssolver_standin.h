// QmLensSolver: the base of the scriptable lens calibration solvers, kept to
// what the lens models and the grid solver use until the lens master tool
// arrives: the lens values (by their script names), the image geometry, the
// model chosen with SetLensType, the optimiser drive and the reference count
// shared by the script values that refer to a solver.
#pragma once
#include <vector>

class QmLensModel;

class QmLensSolver {
public:
  QmLensSolver() = default;
  virtual ~QmLensSolver();
  QmLensSolver(const QmLensSolver&) = delete;
  QmLensSolver& operator=(const QmLensSolver&) = delete;

  // lenstype 1 linear, 2 inverse linear, 3 anamorphic, 4 fisheye, 5
  // equisolid, 6 orthographic, 7 stereographic; the previous model is
  // deleted first. Any other type is refused (0) and leaves no model.
  int SetLensType(int lenstype, int distotype);
  // Minimises the solver's error over the model's parameters and leaves the
  // best values in the solver; returns the final error (the model's
  // objective), or -1 without a model.
  double UpdateLens();

  // The tracker rows the solver works on, in its order.
  virtual void GetTrackers(std::vector<int>* rows) { rows->clear(); }
  // The error over all frames, in pixels and in normalised units.
  virtual void RMSErr(double* pixels, double* normalised) {
    *pixels = 0.0;
    *normalised = 0.0;
  }

  void AddRef() { ++refs; }
  // Deletes the solver when the last reference goes.
  void Release() {
    if (--refs <= 0) delete this;
  }

  // Lens values (radians, half image widths).
  double lensfov = 1.0471975511965976;  // 60 degrees
  double lensradius = 1.0;
  double quadratic = 0.0, cubic = 0.0, quartic = 0.0;
  double uvCenter[2] = {0.0, 0.0};
  double tilt[2] = {0.0, 0.0};
  int tiltOn = 0;
  int doLens = 1;  // models made afterwards fit lensfov
  int anamode = 0;
  double anarot = 0.0, anavsqz = 1.0, anavradadj = 0.0;
  // Image geometry: aspect A (width over height), squeeze Sq, width in pixels.
  double aspect = 16.0 / 9.0, invAspect = 9.0 / 16.0;
  double squeeze = 1.0, invSqueeze = 1.0;
  int imageWidth = 1920;
  int lenstype = 0, distotype = 0;
  QmLensModel* model = nullptr;
  int refs = 1;
};
