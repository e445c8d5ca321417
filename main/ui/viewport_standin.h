// Stand-ins for what the orthographic viewports use of subsystems that are
// not built yet: the 3-D drawing support's mesh drawing and surface hits,
// the camera view's light and mesh-vertex picks and rectangular lasso.
// Each is the least
// the viewport needs: nothing drawn, hits by bounding box, the rest
// nothing.
#pragma once

#include <vector>

#include "core/transform.h"
#include "mesh/meshgeom.h"  // GetMeshBox
#include "mesh/meshrow.h"   // GetMeshWorldTransform
#include "platform/win32.h"

class QilI;
class Map3D;
class Thing;

// Meshes: drawn unselected first, through the scene's view renderer when
// "Use software mesh render" is on, else with pens. The hit is the first
// shown mesh, selected ones first, whose bounding box's projected corners
// span the point; -1 none.
void DrawSceneMeshes(QilI* scene, int frame, HDC dc, Map3D* map);
int HitTestSceneMeshes(QilI* scene, int frame, POINT pt, Map3D* map);

// Lights and mesh vertices: nothing picked. The hit part, or -1 for no hit.
int ProjectLightToView(QilI* scene, POINT pt, int light, int frame, Map3D* map);
Thing* PickMeshVertexInView(QilI* scene, POINT pt, int frame, Map3D* map);
// The lasso's points as drawn: with the rectangular lasso the two corners
// become the rectangle's four.
void LassoToRect(QilI* scene, std::vector<POINT>* points);
