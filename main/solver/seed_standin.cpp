// Stand-ins for the estimation and alignment steps of seeding: see the
// header.
#include "solver/seed_standin.h"

#include "solver/crank.h"
#include "solver/crank_pvt.h"
#include "solver/solverlog.h"

namespace {

bool HasConstraints(const CrankObject* o) {
  for (const CrankTracker* t : o->trk)
    if ((t->lockBits & 7) || t->linkObj >= 0) return true;
  if (o->lockBits)
    for (int j = 0; j < o->nframe; ++j)
      if (o->lockBits[j]) return true;
  return false;
}

}  // namespace


int SeedPreAlign(Crank* crank, int objRow, int kind) {
  if (!HasConstraints(crank->objTracks[objRow])) return 1;
  // Said in the solver output: a seeding that stops here would otherwise end
  // "Scene not solved." without a reason.
  (void)kind;
  SolverLogf(QilOf(crank->Scene()), "%s: Aligning to its coordinate constraints is not available yet.",
             crank->objTracks[objRow]->name.Text());
  return 0;
}
