// Deleting mesh vertices while everything numbered by vertex follows: the
// faces, the per-vertex lists (vertices always; normals, texture
// coordinates and colours when not empty; each original-number list only
// while it holds one entry per vertex) and the tracker links.
//
// A vertex map has one entry per old vertex: its new number (kept vertices
// keep their order) or -1 for a removed one. Bounding boxes are left to the
// caller. Writes belong to the caller's hold.
#pragma once

#include <cstdint>
#include <vector>

class QilI;

// Removes every vertex no face uses; both selections end empty.
void DeleteUnusedMeshVertices(QilI* scene, int mesh);
// Removes the selected vertices and every face using one of them; both
// selections end empty. Nothing changes when no vertex is selected.
void DeleteSelectedMeshVertices(QilI* scene, int mesh);
// Removes entry `vertex` from each per-vertex list; faces, selections and
// links are left as they are, so later vertex numbers move down by one.
void DeleteMeshVertex(QilI* scene, int mesh, int vertex);
// One per-vertex list replaced by a new list of `kept` entries, entry i
// moving to map[i] (one undo record).
void RebuildMeshVertexList(QilI* scene, int mesh, int field, const std::vector<int>& map, int kept);
// Tracker links follow the map; a link to a removed vertex goes, as does a
// tracker-triangle link with any corner removed.
void RenumberLinkVertices(QilI* scene, int mesh, const std::vector<int>& map);

// The GeoH vertex sets of a mesh's parent object (and its descendants)
// follow the deletions; the GeoH tracking sits above the meshes, so
// start-up installs it. Until then the sets are left as they are.
using GeoHVertexRemapFn = void (*)(QilI* scene, int parent, int mesh, const int32_t* map, int mapCount, int newCount);
void InstallGeoHVertexRemap(GeoHVertexRemapFn fn);
