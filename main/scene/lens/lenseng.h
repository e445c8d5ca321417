// The lens engine: one camera's or object's lens at one frame, prepared for
// converting many points between ideal pinhole coordinates and the distorted
// image. Built from a LensParams (ObjectAccess::GetObjLens) and the image
// aspect; after Init it holds no mutable state, so one engine may be read by
// several threads at once.
//
// Image coordinates: u from -1 to 1 across the width, v from -1 to 1 down the
// height, so a·u and v are in half-heights; the focal argument is
// F = 1 / tan(hfov / 2) in half-widths.
#pragma once

#include "scene/lens/advlensneutral.h"
#include "scene/lens/quinticinv.h"
#include "scene/objaxs.h"

// A derivative matrix of a conversion: row 0 holds the x' derivatives, row 1
// (one stride further) the y' ones.
struct LensMatrix {
  double* v;
  int stride;
};

struct SolverLensEng;
// distort (ideal to image) and undistort (image to ideal): *valid (when not
// null) is 1 where the model is invertible and monotonic; the point is the
// model's answer either way.
using LensConvertSlot = void (SolverLensEng::*)(int* valid, double x, double y, double focal,
                                                double* out) const;
// The distorted point, its Jacobian in (x, y) and its derivatives in each
// model parameter.
using LensDerivsSlot = void (SolverLensEng::*)(int unused, double* point, LensMatrix jacobian,
                                               LensMatrix params, double x, double y, double focal) const;

struct SolverLensEng {
  LensParams lens;
  double aspect = 1;
  int advanced = 0;        // the model is not the classic one
  int identity = 1;        // the lens moves no point: callers skip the slots
  int simple = 0;          // classic: quadratic term only; fisheyes: no polynomial terms
  int simpleCentered = 0;  // classic: simple, with the lens centre at (0, 0)
  int twoTables = 0;       // classic: inverseNeg is in use (negative eccentricity)
  QuinticInverse inverse;     // classic: r^2 >= 0
  QuinticInverse inverseNeg;  // classic: r^2 < 0
  LensConvertSlot distort = &SolverLensEng::IdentityConvert;
  LensConvertSlot undistort = &SolverLensEng::IdentityConvert;
  LensDerivsSlot distortDerivs = &SolverLensEng::NoDerivs;
  // From image units to half-diagonal units with v turned up, and back.
  double normX = 0, normY = 0, denormX = 0, denormY = 0;
  double coefX[9] = {};
  double coefY[9] = {};
  double rotCos = 1, rotSin = 0;

  // Copies the lens, sets the flags and prepares the model (Setup). Tables of
  // an earlier Init are dropped first, so an engine may be re-used.
  static void Init(SolverLensEng* eng, const LensParams& lens, double aspect);
  // Installs the model's slots and prepares their state; callers that change
  // `lens` in place call it again.
  void Setup();

  void Distort(int* valid, double x, double y, double focal, double* out) const {
    (this->*distort)(valid, x, y, focal, out);
  }
  void Undistort(int* valid, double x, double y, double focal, double* out) const {
    (this->*undistort)(valid, x, y, focal, out);
  }

  // The slots.
  void IdentityConvert(int* valid, double x, double y, double focal, double* out) const;
  void NoDerivs(int unused, double* point, LensMatrix jacobian, LensMatrix params, double x, double y,
                double focal) const;
  void ClassicDistort(int* valid, double x, double y, double focal, double* out) const;
  void ClassicUndistort(int* valid, double x, double y, double focal, double* out) const;

 private:
  void SetupClassic();
};

// 1 when the lens moves points: classic, any radial term, lens centre or
// squash slope (the eccentricity alone moves nothing); models 2 to 8, any
// parameter off its neutral value; fisheyes always. Unknown models: 0.
int IsDistorting(const LensParams& lens);

