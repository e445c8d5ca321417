// Placing a mesh by its tracker links: fitting its transform (and scale) so
// the linked vertices land on their solved trackers, and moving the linked
// vertices onto their trackers. Writes belong to the caller's hold; the
// transform and scale writes refuse a locked mesh (mesh/meshrow.h).
#pragma once

class QilI;
class Str;

// Mode bits of AlignMeshViaLinks.
enum : int {
  kAlignUniformScale = 1,  // one scale factor for all axes may be fitted
  kAlignAxisScale = 2,     // a scale per axis may be fitted
};

// Fits a rotation and translation (and the scale the mode allows) carrying
// every linked vertex whose tracker is solved, not far and belongs to the
// mesh's parent (to a camera when the mesh has none) onto the tracker's
// solved position, and stores it as the mesh's local transform and scale.
// True on success; else *message says why ("Must have a valid mesh", "Need
// at least 3 solved and linked trackers for this operation") and nothing
// changes.
bool AlignMeshViaLinks(QilI* scene, int mesh, int mode, Str* message);

// shot < 0: each linked vertex whose tracker qualifies as above moves to the
// tracker's solved position in the mesh's own axes, divided by its scale.
// shot >= 0: the links of that shot, to the trackers' world positions at the
// frame. The bounding box follows when a vertex moved; the count moved.
int UpdateMeshVerticesFromLinks(QilI* scene, int mesh, int frame, int shot);
