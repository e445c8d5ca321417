// Stand-ins for the post-solve steps: see the header.
#include "solver/postsolve_standin.h"

#include "core/errorlog.h"
#include "solver/crank.h"
#include "solver/seed_standin.h"

int AutoAssignCoordinates(Crank* crank, int objRow) {
  // Without constraints there is nothing to assign beyond the default
  // placement; the pre-alignment stand-in answers exactly that.
  return SeedPreAlign(crank, objRow, 0);
}

int SolveFlexes(Crank*) {
  DebugLog("Post-solve: flex solving is not available\n");
  return 0;
}

int RecomputeTextures(Crank* crank) { return *crank->abortFlag == 0; }
