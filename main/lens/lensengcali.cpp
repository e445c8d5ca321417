// The advanced-lens map over the lens engine.
#include "lens/lensengcali.h"

#include "scene/lens/lenseng.h"

SolverLensEngCali::SolverLensEngCali(const LensParams& lens, double focal) : lens(lens), focal(focal) {}

SolverLensEngCali::~SolverLensEngCali() = default;

// Judged from lens alone, so it answers even before an engine exists.
bool SolverLensEngCali::IsIdentity() { return !IsDistorting(lens); }

// Replaces the whole engine, so nothing carries over from an earlier aspect. focal is not part of
// this: it goes along with each mapping call, so a change to it counts from the next point.
void SolverLensEngCali::SetImageAspect(double a) {
  engine = std::make_unique<SolverLensEng>();
  SolverLensEng::Init(engine.get(), lens, a);
}

void SolverLensEngCali::DistortPoint(int* ok, double x, double y, double, double* ox, double* oy) {
  if (!engine) {
    *ox = *oy = 0;
    return;
  }
  double out[2];
  engine->Distort(ok, x, y, focal, out);
  *ox = out[0];
  *oy = out[1];
}

void SolverLensEngCali::UndistortPoint(int* ok, double x, double y, double, double* ox, double* oy) {
  if (!engine) {
    *ox = *oy = 0;
    return;
  }
  double out[2];
  engine->Undistort(ok, x, y, focal, out);
  *ox = out[0];
  *oy = out[1];
}
