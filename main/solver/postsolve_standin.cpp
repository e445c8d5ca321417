// Stand-ins for the post-solve steps: see the header.
#include "solver/postsolve_standin.h"

#include "solver/crank.h"
#include "solver/prealign.h"

int AutoAssignCoordinates(Crank* crank, int objRow) {
  // No constraints are made yet: the camera keeps those it has.
  return PreAlign(crank, objRow);
}
