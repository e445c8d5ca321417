// Stand-in for tracking the selected trackers into the current frame until
// the supervised tracking run is built.
#pragma once

#include "core/tab.h"

class QilI;

// Tracks the selected trackers of the active object onto the current frame
// (backwards 1: from the frame after it), inside the caller's open change;
// the number of trackers that reached an automatic key. The run is not built
// yet: nothing is tracked, the calls are counted and the answer is
// TheTrackTrackersAnswer (0).
int TrackTrackers(QilI* scene, int backwards, int targetFrame, const Tab<int>* trackers);
extern int TheTrackTrackersAnswer;
extern int TheTrackTrackersCalls;
extern int TheTrackTrackersLastBackwards;
extern int TheTrackTrackersInChange;  // a change was open at the last call
