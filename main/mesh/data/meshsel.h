// Selection of whole meshes (the scene's ascending list of selected meshes,
// field 63, together with the single current selection item) and of the
// vertices and faces inside one mesh.
//
// Inside a mesh each selection has two forms that always agree: the
// strictly ascending list of numbers (vertices field 17, faces 19) and the
// per-item flags (18, 20; 1 selected), which may be shorter than the items
// (a read past the end is 0, a write pads with zeros).
//
// Changes belong to the caller's hold; every mesh-level change bumps the
// selection serial.
#pragma once

#include "scene/types/datatypes.h"

class QilI;

// Whether the mesh is the current selection item or in the selected list
// (a bisection: views ask for every mesh as they draw).
bool IsMeshSelected(QilI* scene, int mesh);
// Adds the mesh to the ascending list or takes it out; either way a current
// single selection item is cleared.
void SetMeshSelectedState(QilI* scene, int mesh, bool on);
// The selected list becomes every mesh that was not in it; the single item
// is left.
void InvertMeshSelection(QilI* scene);

// Select or deselect one vertex or face. A number outside the mesh's
// vertices or faces is refused (false, nothing changes).
bool SetMeshVertexSelected(QilI* scene, int mesh, int vertex, bool on);
bool SetMeshFaceSelected(QilI* scene, int mesh, int face, bool on);
// Every flag of the list goes to 0 (the flag list keeps its length), then
// the list is emptied.
void ClearMeshVertexSelection(QilI* scene, int mesh);
void ClearMeshFaceSelection(QilI* scene, int mesh);
// The face selection becomes exactly the faces whose three vertices are
// selected; their number.
int SelectFacesOfSelectedVertices(QilI* scene, int mesh);
// Deletes a face and renumbers the face selection; false (nothing changes)
// for a face outside the mesh.
bool DeleteMeshFace(QilI* scene, int mesh, int face);
// Deletes every selected face; vertices stay.
void DeleteSelectedFaces(QilI* scene, int mesh);
// The mean of the selected vertices in the mesh's drawing-cache coordinates
// at the frame (scaled, deformed); (0, 0, 0) with none selected. Runs on the
// pool for large selections.
Vector GetSelectedVerticesCenter(QilI* scene, int mesh, int frame);
