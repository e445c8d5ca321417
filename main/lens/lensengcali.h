// SolverLensEngCali: a calibration map over an advanced lens model, mapped
// by the solver's lens engine. Unusable until SetImageAspect builds the
// engine: before, every point maps to (0, 0) and ok is not touched. Lens
// types the engine does not model yet pass points unchanged with ok 1.
#pragma once

#include <memory>

#include "lens/calimap.h"
#include "scene/objaxs.h"

struct SolverLensEng;

class SolverLensEngCali : public CaliMap {
 public:
  // focal = 1 / tan(fov / 2) of the image's horizontal field of view.
  SolverLensEngCali(const LensParams& lens, double focal);
  ~SolverLensEngCali() override;

  bool IsIdentity() override;
  void DistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) override;
  void UndistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) override;
  void SetImageAspect(double a) override;

  LensParams lens;
  double focal;

 private:
  std::unique_ptr<SolverLensEng> engine;
};
