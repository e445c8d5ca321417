// Shared by the viewport's drawing, hit test and mouse handling.
#pragma once

class QilI;

// Whether tracker t is shown in the viewports now: its own flag, "only
// selected" and "only the active object's".
bool VptTrackerShown(QilI* scene, int t);
// A tracker of the active object that is a seed or has an axis lock.
bool VptSeedLike(QilI* scene, int t);
