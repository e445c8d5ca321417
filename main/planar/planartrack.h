// Tracking a planar tracker into one frame, and what start-up installs of
// the planar tracker in the floors below.
#pragma once

class QilI;

// Tracks the planar tracker into the frame and writes the result: 15 for a
// keyed frame (hand key or automatic key), 7 tracked, 1 lost or disabled;
// a done tracker answers its stored flags and nothing changes. Every
// attempt (not keyed, not disabled) adds one usage record to
// ThePlanarTrackStats. Runs on the tracking command's thread, never on a
// pool worker. `newKeys` (may be null) goes up by one for an automatic key.
int TrackPlanarFrame(QilI* scene, int tracker, int frame, int* newKeys);

// The search region at the frame: the keyed search corners, else the box
// of the 2-D or 3-D search set-up (TL, TR, BL, BR as eight doubles); 0 when
// the set-up fails.
int GetPlanarSearchCorners(QilI* scene, int tracker, int frame, double out[8]);

// The names the usage record gives a motion type, channel and detail.
const char* PlanarMotionName(int motionType);

// Installs the planar step into frame tracking, the tile view's pictures
// and the planar trackers' mean colour.
void InstallPlanarTracking();
