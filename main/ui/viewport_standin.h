// Stand-in for what the orthographic viewports use of the mesh vertex
// editing that is not built yet: a pick of one mesh vertex. It is the least
// the viewport needs: nothing picked.
#pragma once

#include "platform/win32.h"

class QilI;
class Map3D;
class Thing;

// A new vertex item for the mesh vertex under the point, or null.
Thing* PickMeshVertexInView(QilI* scene, POINT pt, int frame, Map3D* map);
