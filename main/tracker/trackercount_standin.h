// Stand-in for the tracker coverage colours of the time bar until the
// tracker-count analysis is built.
#pragma once

#include "core/tab.h"

class QilI;

// The colour index of each frame first..last by how many trackers cover it,
// from `kinds` (off the end, bad, at the edge, safe, OK). The analysis is not
// built yet: the list stays empty, so every frame shows as not covered.
void GetTrackerCountColours(QilI* scene, int first, int last, const int kinds[5], Tab<int>* out);
