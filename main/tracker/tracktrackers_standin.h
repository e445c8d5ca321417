// Stand-in for tracking a set of trackers into a frame, until the tracking
// driver lands: a serial loop over the trackers.
#pragma once

#include "core/tab.h"

class QilI;

// Tracks the trackers of `list` (the selected trackers of the active object
// when null) into `targetFrame` (the current frame when -1), one by one.
void TrackTrackers(QilI* scene, int backwards, int targetFrame, const Tab<int>* list);
