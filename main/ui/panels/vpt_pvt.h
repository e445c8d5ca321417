// Shared by the viewport's drawing, hit test and mouse handling.
#pragma once

class QilI;
class Thing;

// Whether tracker t is shown in the viewports now: its own flag, "only
// selected" and "only the active object's".
bool VptTrackerShown(QilI* scene, int t);
// Whether object k's path shows: "Show Object Paths" all, or only for the
// selected camera or object (and, with 3, its hierarchy descendants).
bool VptPathShown(QilI* scene, Thing* selection, int k);
// A tracker of the active object that is a seed or has an axis lock.
bool VptSeedLike(QilI* scene, int t);
// The world corners of planar tracker t's rectangle at the frame, in
// outline order: (-w/2, -h/2), (w/2, -h/2), (w/2, h/2), (-w/2, h/2) in its
// pose's plane. False for a tracker that is not planar or has no planar
// pose there.
bool VptPlanarCorners(QilI* scene, int t, int frame, double corners[4][3]);

// The user-interface colours the viewports draw with (preference colour
// numbers).
enum VptColour : int {
  kVptBackground = 2,       // "3DOd Background"
  kVptGrid = 3,             // "3DOd Grid Lines"
  kVptMajorGrid = 4,        // "3DOd Major Grid Lines"
  kVptAxes = 5,             // "3DOd 3-D Axes"
  kVptLabels = 6,           // "Viewport Labels"
  kVptPaths = 7,            // "Persp Camera/Object Paths"
  kVptPathKeys = 8,         // "Persp Keys on Path"
  kVptSelectedTrackers = 12,
  kVptTrackers = 13,        // exported supervised trackers
  kVptOtherTrackers = 14,
  kVptSeeds = 15,
  kVptSelectedObject = 17,  // "3DOd Selected Cam/Obj"
  kVptPivot = 20,
  kVptSelectedMesh = 21,
  kVptLinkedTarget = 77,
  kVptFlashOn = 78,
  kVptFlashOff = 79,
  kVptNotExported = 98,
  kVptZwtTrackers = 114,
  kVptAutoTrackers = 115,
  kVptFlashOutline = 199,
};

// The directions of the shown X, Y and Z in internal axes for the scene's
// axis mode (1: Y up as Z, Z toward -Y; 2: Y up as Z, Z toward +Y). A mode
// from a file outside 0 to 2 is drawn as 0.
void VptTriadAxes(int axisMode, double axes[3][3]);
