// Helpers of the tracker operations (the operations themselves are
// TrackerAccess members, trackeraxs.h).
#pragma once

// Reads an automatic tracker name, "Tracker" followed by a number as a %d
// conversion would read it; false when the name has no number or the
// number does not fit below INT_MAX (so one more still fits an int).
bool ReadAutoTrackerNumber(const char* name, int* out);
