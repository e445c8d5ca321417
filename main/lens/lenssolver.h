// QmLensSolver: the lens master calibration tool and the base of the lens
// calibration solvers (the grid solver among them). One solver describes
// the lens of one camera or moving object: a projection model with radial
// distortion, the lens centre, a tilt correction and anamorphic settings,
// and a rectilinear output camera with its own field of view, aspect and
// aim. The subclasses supply the error the fits minimise and the trackers
// they work on; scripts reach the solver through the subclasses' handles
// (main/script/lenssolverthing.*).
//
// Image points are normalised: u from -1 (left) to 1 (right), v from -1
// (top) to 1 (bottom). Rays are camera-space unit vectors, the camera
// looking along -z with y up. All operations run on the thread of the
// script that calls them; the map and tracker tasks only read the solver.
#pragma once
#include <cstdint>
#include <vector>

#include "core/base/str.h"
#include "lens/lensoutline.h"

class QilI;
class QmLensModel;

class QmLensSolver {
public:
  // A solver without a scene (the lens models' own tests): the shot values
  // keep their defaults.
  QmLensSolver();
  // Reads the object's shot (image width and aspect, squeeze, first frame),
  // the scene's current frame and the outline of the shot's last roto
  // spline.
  QmLensSolver(QilI* scene, int object);
  virtual ~QmLensSolver();
  QmLensSolver(const QmLensSolver&) = delete;
  QmLensSolver& operator=(const QmLensSolver&) = delete;

  virtual void Preserve();
  virtual void Rollback();
  // The tracker rows the solver works on, in its order.
  virtual void GetTrackers(std::vector<int>* rows) { rows->clear(); }
  // The error over all frames, in pixels and in normalised units.
  virtual void RMSErr(double* pixels, double* normalised) {
    *pixels = 0.0;
    *normalised = 0.0;
  }
  double RMSPixels();

  // lenstype 1 linear, 2 inverse linear, 3 anamorphic, 4 fisheye, 5
  // equisolid, 6 orthographic, 7 stereographic; the previous model is
  // deleted first. Any other type is stored and leaves no model (0).
  int SetLensType(int lenstype, int distotype);
  // The model's parameter flags, 0 without a model.
  int DistoType() const;
  // Minimises the solver's error over the model's parameters and leaves the
  // values of the last evaluation in the solver; returns the final error
  // (normalised), or -1 without a model.
  double UpdateLens();
  void UpdateCenter();
  void UpdateTilt();

  // Output field of view in radians, kept below 180 degrees: outFocal
  // follows it.
  void SetOutFov(double radians);
  void SetMaxOutFov(double radians);
  void SetOutAspect(double aspect);
  // outRotation from the aim angles (radians, up and to the left).
  void SetOutAim(double ax, double ay);

  // Image point to output-camera ray; false without a lens model.
  bool ImageToRay(const double p[2], double v[3]) const;
  // Output-camera ray back to the image point; *inDomain from the model.
  // False without a lens model. `addCentre` 0 leaves the point centred.
  bool RayToImage(const double v[3], double p[2], int* inDomain, int addCentre = 1) const;
  // RayToImage, centre added, for the rays o + i * step (i = 0 .. n - 1, of
  // any length) of one row, through the model's row form: u, v and the
  // domain flags 0 or 1. False without a lens model.
  bool RayLineToImage(const double o[3], const double step[3], int n, double* u, double* v, uint8_t* in) const;

  // Measures (need a lens model; 0 without).
  double TrueFOV() const;  // degrees
  double Quantum() const;
  double RezRat() const;
  double HPlate() const;

  // Output framings (lenssolverframe.cpp), radians. The searches need a
  // lens model.
  bool Inscribed(double fov) const;
  int Bounded(double fov) const;
  double Grow(double fov) const;
  double Shrink(double fov) const;
  double MaxInscribe() const;
  double MinBounding() const;
  double MaxAimedInscribe();
  double MinAimedBounding();

  void AddRef() { ++refCount; }
  // Deletes the solver when the last reference goes.
  void Release() {
    if (--refCount <= 0) delete this;
  }

  QilI* scene = nullptr;
  int refCount = 1;
  int object = -1;
  int shot = -1;
  int imageWidth = 1920;
  int shotStart = 0;
  int refFrame = 0;
  double imageAspect = 16.0 / 9.0, invImageAspect = 9.0 / 16.0;
  double squeeze = 1.0, invSqueeze = 1.0;
  int mesh = -1;
  int lenstype = 0;
  QmLensModel* lensModel = nullptr;
  int doLens = 1;  // models made afterwards fit lensfov
  int tiltOn = 0;
  int anamode = 0;
  // The lens state: twelve doubles from uvCenter to anavradadj, in order.
  double uvCenter[2] = {0.0, 0.0};
  double tilt[2] = {0.0, 0.0};
  double lensfov = 0.0;  // radians
  double lensradius = 1.0;
  double quadratic = 0.0, cubic = 0.0, quartic = 0.0;
  double anarot = 0.0;  // radians
  double anavsqz = 1.0;
  double anavradadj = 1.0;  // s * |s| of the script's value s
  double preserved[12] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1};
  int iter = 0;
  double alpha = 1.0;
  double outfov = 1.0471975511965976;  // 60 degrees
  double outaspect = 16.0 / 9.0;
  double fixedadj = 1.0;
  double outaim[2] = {0.0, 0.0};
  double maxoutfov = 2.792526803190927;  // 160 degrees
  double outFocal = 1.7320508075688774;  // 1 / tan(30 degrees)
  double padcomp = 1.0;
  double outRotation[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  LensOutline* outline = nullptr;
  int overrangeOK = 0;

private:
  void ReadScene();
  // The aim search: moves the aim while Test holds and Improve finds a
  // better field of view.
  template <class Test, class Improve, class Better>
  double AimSearch(double result, Test test, Improve improve, Better better);
};

// The solver's error in pixels, for results and lens files.
inline double QmLensSolver::RMSPixels() {
  double px = 0.0, nm = 0.0;
  RMSErr(&px, &nm);
  return px;
}

// Degrees per radian, as the scripts convert.
constexpr double kLensDegPerRad = 57.29577951308232;
// Output fields of view stay below this (radians, 179.9 degrees): at 180 the
// focal factor is 0 and the frame has no edge.
constexpr double kLensMaxOutFov = 179.9 / kLensDegPerRad;
constexpr double kLensMinOutAspect = 0.01, kLensMaxOutAspect = 100.0;
