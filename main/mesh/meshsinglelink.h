// Tying a mesh to solved trackers one at a time: moving it so its selected
// vertex lands on the selected tracker, with earlier links as anchors;
// punching a tracker into the face its camera ray hits; and linking a
// tracker to a card's corners. Writes belong to the caller's hold.
#pragma once

class QilI;
class Str;

// The mesh's one selected vertex onto the tracker at the frame: the first
// link translates the mesh, the second also scales and turns it about the
// first, the third turns it about the line through the first two (and is
// kept as a link to the triangle of the three vertices). False with
// *message set ("Must have set an edit mesh", "Needs to be exactly one
// tracker selected", the lock text, ...) and nothing changed; links on
// points too close together to give a turn or scale are refused too.
bool AlignMeshByLinking(QilI* scene, int mesh, int tracker, int frame, Str* message);

// Splits the face hit by the ray from the tracker's camera (or object)
// through the tracker into three round a new vertex at the tracker's 3-D
// position; the vertex takes the texture coordinate and colour of the hit
// point and the face's normal, is selected, and is linked to the tracker
// when the mesh has links. False (nothing changed) for an unsolved tracker,
// a miss or a face without area.
bool PunchTrackerIntoMesh(QilI* scene, int mesh, int tracker, int frame);

// Links the solved tracker to the card's corner vertices 0, nx and
// ny·(nx + 1) (nx, ny its segment counts) by its weights on them at the
// frame. False for an unsolved tracker or a card without those corners.
bool LinkTrackerToCard(QilI* scene, int mesh, int tracker, int frame);
