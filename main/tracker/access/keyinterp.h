// The key interpolation of hand-animated spans sits with the tracking, above
// the tracker accessors: start-up installs it (InstallTrackerSearch), and
// TrackerAccess::SetKey calls it after every key it sets.
#pragma once

class QilI;

// Re-derives the hand-animated span at f from the keys, or the spans that
// take f as an anchor; null until installed (nothing is re-derived).
extern void (*TheKeyInterpolation)(QilI* scene, int t, int f);
