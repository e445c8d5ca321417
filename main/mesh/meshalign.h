// Placing a mesh by its tracker links: fitting a rotation, translation and
// optionally a uniform or per-axis scale so its linked points (vertices, and
// points on triangles) land on their solved trackers at a frame, or moving
// the camera or moving object instead; and moving the linked vertices onto
// their trackers. Writes belong to the caller's hold.
#pragma once

class QilI;
class Str;

// Option bits of AlignMeshViaLinks, as the "Align Via Links" dialog sets them.
enum : int {
  kAlignUniformScale = 1,  // fit one scale for all axes
  kAlignAxisScale = 2,     // then refine the scale per axis; implies uniform
  kAlignStoreLocks = 4,    // write the aligned points into the trackers as locked positions
  kAlignMoveWorld = 8,     // move the given object rather than the mesh (the dialog's choice)
};

// One fit at the frame: the linked points (those whose tracker is solved)
// carried onto the trackers' world positions by s·(p − cA)·R + cB. Without
// an object (< 0) the mesh's scale and world transform take the fit; with
// one, the object is moved by the inverse so its trackers meet the mesh.
// One link only translates. False with *message "Must have a valid mesh",
// "Need at least 3 solved and linked trackers for this operation" (none or
// two links), or empty when the rotation could not be solved; nothing then
// changes. Linked points that all coincide keep the scale.
bool FitMeshToLinks(QilI* scene, int mesh, int frame, Str* message, int options, int object);

// The whole operation: the fit, then the per-axis refinement (up to 50 fits,
// until every axis's factor is within 1e-7 of 1) and the tracker locks the
// options ask for; with an object only the fit (bits 2 and 4 are cleared).
// A locked mesh that would move is refused first: false with the lock text.
bool AlignMeshViaLinks(QilI* scene, int mesh, int frame, Str* message, int options, int object);

// shot < 0: each linked vertex whose tracker is solved, not far and of the
// mesh's parent (a camera's when the mesh has none) moves to the tracker's
// solved position in the mesh's own axes, divided by its scale. shot >= 0:
// the links of that shot, to the trackers' world positions at the frame.
// The bounding box follows when a vertex moved; the count moved.
int UpdateMeshVerticesFromLinks(QilI* scene, int mesh, int frame, int shot);
