// The solver's use of the lens engine for the routines that have no
// PartiaLens (the camera estimation and the pose polish, among others): a
// camera's lens as a lens description, and the lens of the seeding searches.
#pragma once

#include "scene/lens/lenseng.h"
#include "solver/crank.h"

// The camera's standard block, lens model, advanced values and squeeze.
LensParams CameraLensParams(const CrankCamera* cam);

// The engine a seeding search undistorts its start frames with: the
// camera's lens without the terms this solve calculates. True when it
// moves positions at all.
bool SetupSeedLens(SolverLensEng* eng, const CrankCamera* cam);
