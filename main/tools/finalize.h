// Finalize Trackers: the selected trackers' 2-D tracks are smoothed with a
// Blackman window that never reaches across a missing frame, short gaps are
// filled from quadratic fits through the neighbouring positions, and each
// tracker ends locked ("done"). Main thread, inside the caller's hold.
#pragma once

#include <vector>

class QilI;

struct FinalizeKey {
  int frame;
  double u, v;
};

struct FinalizeSettings {
  int filterFrames = 0;   // F: the filter's largest half-width, frames (0 none)
  double strength = 0;    // s: 0 keeps the positions, 1 the full average
  int maxGap = 0;         // G: keys up to G frames apart are joined (below 2 none)
  int gapWindow = 1;      // W: frames either side whose keys fit a gap
  int first = 0, last = -1;  // frames collected; first > last collects none
};

// Keys in increasing frame order. Each key is blended by `strength` towards
// the Blackman-weighted mean of the keys up to `filterFrames` either side,
// the half-width shrunk to the run of consecutive frames on both sides.
std::vector<FinalizeKey> FinalizeFilterKeys(const std::vector<FinalizeKey>& keys, int filterFrames,
                                            double strength);
// The keys with every gap of 1 to maxGap - 1 missing frames filled from a
// least-squares quadratic in time through the keys within gapWindow frames
// of its ends (a straight line when only the two ends are there).
std::vector<FinalizeKey> FinalizeFillGaps(const std::vector<FinalizeKey>& keys, int maxGap, int gapWindow);

// Unlocks, bakes the enable track into, filters, gap-fills, writes back and
// locks tracker t.
void FinalizeTracker(QilI* scene, int t, const FinalizeSettings& settings);
// Stores F, G, W and s in the active object, then finalizes its selected
// trackers in selection order; returns how many.
int FinalizeSelectedTrackers(QilI* scene, const FinalizeSettings& settings);
