// The viewport's pick of a vertex of the mesh being edited: the vertices it
// shows as dots (every vertex when the mesh shows its vertices, else the
// selected ones), within the line hit tolerance of the point. No item kind
// names a single vertex, so the pick answers with the edited mesh's item,
// as the perspective view selects the mesh of a picked vertex.
#pragma once

#include "core/base/win32.h"

class QilI;
class Map3D;
class Thing;

// A new mesh item for the edited mesh when one of its shown vertices lies
// under the point, else null. `map` maps world points to the view.
Thing* PickMeshVertexInView(QilI* scene, POINT pt, int frame, Map3D* map);
