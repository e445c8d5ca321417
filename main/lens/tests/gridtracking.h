// What the tracker search needs once per process, for the tests that
// refine grid trackers.
#pragma once

#include "tracker/tests/searchsetup.h"

inline void SetUpGridTracking() { SetUpTrackerSearch(); }
