// Stand-ins for the estimation and alignment steps of seeding: see the
// header.
#include "solver/seed_standin.h"

#include "core/errorlog.h"
#include "solver/crank.h"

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
  DebugLog("Seeding: pre-alignment (kind %d) to constraints not available, object %d\n", kind,
           objRow);
  return 0;
}
