// The solver's lens engine: distortion and undistortion of image positions
// at a frame's focal factor for the routines that have no PartiaLens (the
// camera estimation and the pose polish, among others). It holds the
// standard polynomial model only; the advanced lens types are refused by
// SolverLensEng::Setup until their models exist.
#pragma once

#include "solver/crank.h"

struct SolverLensEng {
  CrankCamera::LensBlock lens;  // the standard model's block
  int model;                    // lens type, 1 the standard model
  double adv[23];               // advanced parameter values
  double squeeze;
  double aspect;
  int advanced;   // model is not 1
  int noDistort;  // the block leaves every position where it is

  // The neutral state: no distortion, unit scales, the squash focal factor
  // of a 60-degree field of view, model 1, squeeze 1, the given aspect.
  void Init(double imageAspect);
  // False for a lens type the engine cannot model.
  bool Setup();
  // The distorted position of the ideal (x, y) at focal factor Fz.
  void Distort(double x, double y, double Fz, double* out) const;
  // The ideal position of the observed (x, y), by fixed-point iteration of
  // the distortion; false when it does not settle (no finite inverse).
  bool Undistort(double x, double y, double Fz, double* out) const;
};

// The engine a seeding search undistorts its start frames with: the
// camera's lens without the terms this solve calculates. True when it
// moves positions at all (a lens it can model that distorts).
bool SetupSeedLens(SolverLensEng* eng, const CrankCamera* cam);
