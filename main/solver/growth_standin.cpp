/*
 * Optimises the crank once; the world size is left alone and only traced.
 */
#include "solver/growth_standin.h"

#include "core/errorlog.h"
#include "solver/bundlestep.h"
#include "solver/crank.h"

int GrowAndOptimize(Crank* crank) { return Optimize(crank); }

void UpdateWorldSize(Crank*, int objRow) {
  DebugLog("World size of object %d kept: growth is not built yet\n", objRow);
}
