// QmLensModel: a lens projection (rectilinear, fisheye, ...) combined with
// the solver's radial distortion polynomial, and at the same time the bounded
// optimiser of the solver's lens values. The model keeps pointers into its
// QmLensSolver and never owns the values; every LoadParams or StoreParams
// re-prepares it, so its undistortion table always matches the coefficients.
//
// Image points are in half image widths (x) and half image heights (y) from
// the lens centre; rays are unit vectors in camera space (X right, Y up, the
// camera looking along -Z).
#pragma once
#include <cstdint>
#include <vector>

#include "core/varmet.h"
#include "scene/lens/quinticinv.h"

class QmLensSolver;

// distotype bits.
enum : int {
  kLensOptCenter = 0x01,
  kLensOptTilt = 0x02,
  kLensRadial = 0x10,
  kLensOptQuadratic = 0x20,
  kLensOptCubic = 0x40,
  kLensOptQuartic = 0x80,
};

class QmLensModel : public VarMet {
public:
  QmLensModel(QmLensSolver* solver, int flags) : solver(solver), flags(flags) {}

  double ParamLow(int i) override { return lows[i]; }
  double ParamHigh(int i) override { return highs[i]; }
  int DerivMode(int) override { return 2; }
  // Stores the parameters into the solver and answers its normalised error.
  double Evaluate() override;
  double DerivStep() override { return 2.5e-7; }

  virtual void MapForward(double x, double y, double ray[3]) = 0;
  virtual void MapBack(const double ray[3], double* x, double* y, int* ok) = 0;
  // MapBack of the rays o + i * step (i = 0 .. n - 1, of any length) of one
  // row with `offset` added to the points, ok 0 or 1 per ray. A model's row
  // form may differ from MapBack in the last bits; this one normalises each
  // ray and calls MapBack.
  virtual void MapBackLine(const double o[3], const double step[3], int n, const double offset[2], double* x,
                           double* y, uint8_t* ok);
  void LoadParams();
  // A value below a lower bound that is not negative is raised to it.
  void StoreParams();
  double RadialDistort(double r) const;
  // The ideal radius whose distorted radius is rd; beyond the peak of the
  // curve, the peak ideal radius. Changes nothing, so pool threads may call
  // it at once; past the table's end it walks on from the last entry.
  double RadialUndistort(double rd) const;
  // The model's own constants, then the table and the peak.
  virtual void Prepare() { PrepareTable(); }
  // The radius in [a, b] (fa <= target <= fb) at which RadialDistort gives
  // target.
  double SolveRadius(double a, double b, double target) const;

  int ParamCount() const { return static_cast<int>(vars.size()); }

  QmLensSolver* solver;
  std::vector<double> table;  // entry k: the ideal radius of distorted radius k * 0.01
  double peakIdeal = 1e10;
  double peakDistorted = 1e10;
  int peakKnown = 0;
  int flags;
  std::vector<double*> vars;
  std::vector<double> lows, highs;

protected:
  // The parameter list of the flags, then lensfov within [fovLow, fovHigh]
  // when the solver optimises it.
  void AddCommonParams(double fovLow, double fovHigh);
  void AddParam(double* value, double low, double high);
  // Sets the optimiser up for the list and loads the solver's values; called
  // last by each model's constructor, so Prepare is the model's own.
  void Finish();
  void PrepareTable();

private:
  // Where the curve stops rising: its ideal and distorted radius.
  struct Peak {
    int known = 0;
    double ideal = 1e10, distorted = 1e10;
  };
  // Walks the curve forward from the ideal radius `from` in steps of 0.005
  // until it reaches target: 1 with the bracket, 0 when the curve stopped
  // rising first (the peak is then located into *peak).
  int WalkTo(double from, double target, double* a, double* b, Peak* peak) const;
  Peak LocatePeak(double from) const;
};

// Rectilinear; F = 1 / tan(lensfov / 2).
class QmLinearLens : public QmLensModel {
public:
  QmLinearLens(QmLensSolver* solver, int flags);
  void MapForward(double x, double y, double ray[3]) override;
  void MapBack(const double ray[3], double* x, double* y, int* ok) override;
  // Vectorised where the polynomial is applied forward.
  void MapBackLine(const double o[3], const double step[3], int n, const double offset[2], double* x, double* y,
                   uint8_t* ok) override;
  void Prepare() override;
  double F = 1.0, T = 1.0;

protected:
  QmLinearLens(QmLensSolver* solver, int flags, int inverse);
  int inverse = 0;
};

// Rectilinear with the polynomial applied the other way round.
class QmInvLinearLens : public QmLinearLens {
public:
  QmInvLinearLens(QmLensSolver* solver, int flags);
};

class QmAnamorphicLens : public QmLensModel {
public:
  QmAnamorphicLens(QmLensSolver* solver, int flags);
  void MapForward(double x, double y, double ray[3]) override;
  void MapBack(const double ray[3], double* x, double* y, int* ok) override;
  void Prepare() override;
  double F = 1.0, T = 1.0;
  double c = 1.0, s = 0.0;
  QuinticInverse P, Q;
  int useQ = 0;
};

// The four projections by angle, told apart by their radial mapping.
class QmAngularLens : public QmLensModel {
public:
  void MapForward(double x, double y, double ray[3]) override;
  void MapBack(const double ray[3], double* x, double* y, int* ok) override;
  double K = 1.0;

protected:
  QmAngularLens(QmLensSolver* solver, int flags) : QmLensModel(solver, flags) {}
  // Angle off the axis of the ideal radius u (scaled by K), and back.
  virtual double AngleOf(double u) const = 0;
  virtual double RadiusOf(double theta) const = 0;
  virtual int BehindFails() const { return 0; }
};

class QmFisheyeLens : public QmAngularLens {
public:
  QmFisheyeLens(QmLensSolver* solver, int flags);
  void Prepare() override;

protected:
  double AngleOf(double u) const override { return K * u; }
  double RadiusOf(double theta) const override { return theta / K; }
};

class QmEquiSolidLens : public QmAngularLens {
public:
  QmEquiSolidLens(QmLensSolver* solver, int flags);
  void Prepare() override;

protected:
  double AngleOf(double u) const override;
  double RadiusOf(double theta) const override;
};

class QmOrthoLens : public QmAngularLens {
public:
  QmOrthoLens(QmLensSolver* solver, int flags);
  void MapForward(double x, double y, double ray[3]) override;
  void Prepare() override;

protected:
  double AngleOf(double u) const override;
  double RadiusOf(double theta) const override;
  int BehindFails() const override { return 1; }
};

class QmStereographicLens : public QmAngularLens {
public:
  QmStereographicLens(QmLensSolver* solver, int flags);
  void Prepare() override;

protected:
  double AngleOf(double u) const override;
  double RadiusOf(double theta) const override;
};
