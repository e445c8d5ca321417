// The GL passes of the GeoH drawing in a perspective view (geohdraw.h has
// what they draw). Run during a paint or pick with the view's context
// current; they leave the GL state as they found it.
#pragma once

class Perspect;

// One GeoH mesh in place of its ordinary drawing; root is its parent object.
void DrawGeoHMesh(Perspect* view, int frame, int mesh, int root);
// The bones and the axis handle of one object; while the view picks, the
// bone lines (kind 7, the object) and the handle's axes are hit-tested
// instead of drawn.
void DrawGeoHBones(Perspect* view, int frame, int object);
// Installs DrawGeoHMesh as the perspective view's GeoH mesh drawing.
void InstallGeoHDrawing();
