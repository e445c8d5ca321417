// Moves the 2-D tracking data of a lens solver's trackers from the shot
// image into the solver's output view: rectilinear output coordinates, or
// equirectangular ones for a 360-degree shot. Locked trackers are changed
// and locked again; one snapshot of each whole tracker row is the undo.
#pragma once

class QmLensSolver;

// Nothing happens without a lens model or without trackers.
void ApplyLensToTrackers(QmLensSolver& s);
