/*
 * Keeps no state here: each query asks platform/endsignal.h afresh, without caching.
 */
#include "platform/termwatch.h"

#include "platform/endsignal.h"

void WatchTermination() {}

bool TerminationSeen() { return EndSignalArrived(); }
