/*
 * Gives both calls empty bodies, so the scene stays untouched.
 */
#include "tracker/trkops_standin.h"

void UpdateTrackerMixing(QilI*, int, int) {}
void CarryTrackerOffset(QilI*, int, int) {}
