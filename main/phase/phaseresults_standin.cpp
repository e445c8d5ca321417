/*
 * Logs one debug line and touches neither scene nor phase.
 */
#include "phase/phaseresults_standin.h"

#include "core/errorlog.h"

void StorePhaseResults(QilScene*, Phase*) {
  DebugLog("Phase results not stored: the phase graph operations are not built yet\n");
}
