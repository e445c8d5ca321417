/*
 * Defines the two selection counters, which start equal, so no change is pending.
 */
#include "tracker/selection_standin.h"

uint64_t SelectionSerial = 0;
uint64_t SelectionSerialReported = 0;
