// Links between a mesh and the trackers of a shot: vertex-tracker records
// (field 44), kept strictly ascending by (shot, vertex) so that each vertex
// has at most one tracker per shot, and tracker-triangle records (field 51)
// in the order they were made. The shot of a tracker is the shot of its
// owner object.
//
// Writes belong to the caller's hold; nothing here opens one.
#pragma once

#include "core/base/tab.h"

class QilI;

// The tracker vertex `vertex` is tied to in `shot`, -1 none.
int FindLinkedTracker(QilI* scene, int mesh, int vertex, int shot);
// Ties the vertex to the tracker in the tracker's shot, replacing the
// vertex's earlier tracker of that shot.
void LinkVertexToTracker(QilI* scene, int mesh, int vertex, int tracker);
void DeleteAllLinks(QilI* scene, int mesh);
// The vertex's record in one shot; tracker-triangle links are kept.
void UnlinkVertexInShot(QilI* scene, int mesh, int vertex, int shot);
// The vertex's records in every shot and every tracker-triangle link
// naming it.
void UnlinkVertex(QilI* scene, int mesh, int vertex);
// Both kinds of link of the shot, in one mesh or (mesh < 0) in all.
void UnlinkShot(QilI* scene, int shot, int mesh);
// The tracker's links of both kinds in every mesh.
void UnlinkTracker(QilI* scene, int tracker);
// After trackers were deleted: map[t] is the new row of tracker t or -1;
// links to a deleted tracker go, the others follow their tracker.
void RenumberLinkTrackers(QilI* scene, const Tab<int>& map);
// After shot `shot` was deleted: its links go from every mesh and links
// of the later shots move down one with their shots.
void RemoveDeletedShotLinks(QilI* scene, int shot);
