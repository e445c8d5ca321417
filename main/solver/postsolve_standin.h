// Stand-in for the post-solve step whose subsystem is not built yet: the
// automatic coordinate system.
// It does what an honest placeholder can; the write-back calls it only
// through this function.
#pragma once

struct Crank;
class QilI;

// The automatic coordinate system of a camera: until its ground-plane
// search is built, the camera is only pre-aligned to the constraints it
// already has (PreAlign's result).
int AutoAssignCoordinates(Crank* crank, int objRow);
