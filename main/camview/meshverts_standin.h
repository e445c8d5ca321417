// Stand-in for the views' drawing of the edited mesh's selected vertices,
// until the mesh vertex editing draws them itself: each selected vertex of
// the scene's edit mesh as a square dot in "Selected Mesh", placed by the
// mesh's world transform and scale at the frame.
#pragma once

#include "core/base/win32.h"

class Map3D;
class QilI;

// Into the current OpenGL context (pixel centres on whole coordinates);
// dots are 5 × `pointScale` backing pixels.
void DrawSelectedMeshVerticesGL(QilI* scene, int frame, Map3D* map, float pointScale = 1);
// Into a device context, 5 × 5 pixel boxes.
void DrawSelectedMeshVertices(QilI* scene, int frame, HDC dc, Map3D* map);
