// Stand-ins for the post-solve steps whose subsystems are not built yet:
// the automatic coordinate system and textures.
// Each does what an honest placeholder can (see each); the write-back calls
// them only through these functions.
#pragma once

struct Crank;
class QilI;

// The automatic coordinate system of a camera: until its ground-plane
// search is built, the camera is only pre-aligned to the constraints it
// already has (PreAlign's result).
int AutoAssignCoordinates(Crank* crank, int objRow);
// The textures of every mesh: 1 done (there are no textured meshes yet),
// 0 when a stop was requested.
int RecomputeTextures(Crank* crank);
