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

#include "scene/lens/advlens.h"
#include "scene/lens/quinticinv.h"
#include "scene/objaxs.h"

class QilI;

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
  LensDerivsSlot distortDerivs = &SolverLensEng::IdentityDerivs;
  // From image units to half-diagonal units with v turned up, and back.
  double normX = 0, normY = 0, denormX = 0, denormY = 0;
  double coefX[9] = {};
  double coefY[9] = {};
  double rotCos = 1, rotSin = 0;

  // Copies the lens, sets the flags and prepares the model (Setup). Tables of
  // an earlier Init are dropped first, so an engine may be re-used.
  static void Init(SolverLensEng* eng, const LensParams& lens, double aspect);
  // The same for an engine whose tables were never built (a fresh or
  // zero-filled one): nothing to drop first.
  static void InitPrezeroed(SolverLensEng* eng, const LensParams& lens, double aspect);
  // Installs the model's slots and prepares their state; callers that change
  // `lens` in place call it again.
  void Setup();

  void Distort(int* valid, double x, double y, double focal, double* out) const {
    (this->*distort)(valid, x, y, focal, out);
  }
  void Undistort(int* valid, double x, double y, double focal, double* out) const {
    (this->*undistort)(valid, x, y, focal, out);
  }
  void DistortDerivs(double* point, LensMatrix jacobian, LensMatrix params, double x, double y,
                     double focal) const {
    (this->*distortDerivs)(0, point, jacobian, params, x, y, focal);
  }

  // The slots.
  void IdentityConvert(int* valid, double x, double y, double focal, double* out) const;
  // The point, a unit Jacobian; no parameters.
  void IdentityDerivs(int unused, double* point, LensMatrix jacobian, LensMatrix params, double x, double y,
                      double focal) const;
  void ClassicDistort(int* valid, double x, double y, double focal, double* out) const;
  void ClassicUndistort(int* valid, double x, double y, double focal, double* out) const;
  // Writes nothing: the solver forms the classic derivatives itself.
  void ClassicDistortDerivs(int unused, double* point, LensMatrix jacobian, LensMatrix params, double x,
                            double y, double focal) const;
  // The advanced models (advlensmodels.cpp). The closed forms run from
  // ideal to image for models 2 to 5 and from image to ideal for the
  // standard models 6 to 8 and the fisheyes; the other direction is a damped
  // Newton iteration.
  void Radial4Distort(int* valid, double x, double y, double focal, double* out) const;
  void Radial4Undistort(int* valid, double x, double y, double focal, double* out) const;
  void Radial4DistortDerivs(int unused, double* point, LensMatrix jacobian, LensMatrix params, double x,
                            double y, double focal) const;
  void StdRadial4Distort(int* valid, double x, double y, double focal, double* out) const;
  void StdRadial4Undistort(int* valid, double x, double y, double focal, double* out) const;
  void StdRadial4DistortDerivs(int unused, double* point, LensMatrix jacobian, LensMatrix params, double x,
                               double y, double focal) const;
  void SquashDistort(int* valid, double x, double y, double focal, double* out) const;
  void SquashUndistort(int* valid, double x, double y, double focal, double* out) const;
  void SquashDistortDerivs(int unused, double* point, LensMatrix jacobian, LensMatrix params, double x,
                           double y, double focal) const;
  // Models 3 and 5 (one merged factor for both axes).
  void Anamorphic6Distort(int* valid, double x, double y, double focal, double* out) const;
  void Anamorphic6Undistort(int* valid, double x, double y, double focal, double* out) const;
  void Anamorphic6DistortDerivs(int unused, double* point, LensMatrix jacobian, LensMatrix params, double x,
                                double y, double focal) const;
  // Models 7 and 8.
  void StdAnamorphic6Distort(int* valid, double x, double y, double focal, double* out) const;
  void StdAnamorphic6Undistort(int* valid, double x, double y, double focal, double* out) const;
  void StdAnamorphic6DistortDerivs(int unused, double* point, LensMatrix jacobian, LensMatrix params,
                                   double x, double y, double focal) const;
  // Models 9 to 12.
  void FisheyeDistort(int* valid, double x, double y, double focal, double* out) const;
  void FisheyeUndistort(int* valid, double x, double y, double focal, double* out) const;
  void FisheyeDistortDerivs(int unused, double* point, LensMatrix jacobian, LensMatrix params, double x,
                            double y, double focal) const;

 private:
  static void SetFlags(SolverLensEng* eng, const LensParams& lens, double aspect);
  void SetupClassic();
  void SetupAdvanced();
};

// The bounding box of a rectangle's image through an object's lens at a
// frame: under undistort (the domain: the ideal region an image rectangle
// covers) or under distort (the range). `reset` lists parameter indices set
// to their neutral values first (indices outside the model are ignored);
// rect is (min x, min y, max x, max y), null for the whole image. Samples
// the slots report invalid are skipped; box is (min x, min y, max x, max y),
// starting at (1e30, 1e30, -1e30, -1e30).
void ComputeLensImageDomain(double box[4], QilI* scene, ObjRef object, int frame, const int* reset,
                            int resetCount, const double* rect);
void ComputeLensImageRange(double box[4], QilI* scene, ObjRef object, int frame, const int* reset,
                           int resetCount, const double* rect);

// 1 when the lens moves points: classic, any radial term, lens centre or
// squash slope (the eccentricity alone moves nothing); models 2 to 8, any
// parameter off its neutral value; fisheyes always. Unknown models: 0.
int IsDistorting(const LensParams& lens);

