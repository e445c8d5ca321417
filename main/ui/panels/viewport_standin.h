// Stand-in for what the orthographic viewports use of mesh vertex picking:
// nothing picked. The pick must hand back a selection item for the vertex,
// and no item kind names a mesh vertex (the perspective view keeps its
// picked vertex on the view and selects the mesh instead), so the viewport
// cannot select one yet.
#pragma once

#include "core/base/win32.h"

class QilI;
class Map3D;
class Thing;

// A new vertex item for the mesh vertex under the point, or null.
Thing* PickMeshVertexInView(QilI* scene, POINT pt, int frame, Map3D* map);
