// Every shown mesh of a viewport, drawn and picked in one fixed order: a
// mesh shows in the viewports whenever its show setting is non-zero (2
// keeps it out of the camera view only). Drawing takes unselected meshes
// before selected ones, so selected ones end on top; picking tries the
// selected ones first. Each pass is in row order.
#pragma once

#include <vector>

#include "core/base/win32.h"

class Map3DVpt;
class QilI;

// The rows in drawing order.
std::vector<int> VptMeshDrawOrder(QilI* scene);

// Through the scene's view renderer when "Use software mesh render" is on,
// else with pens.
void DrawSceneMeshes(QilI* scene, int frame, HDC dc, Map3DVpt* map);
// The first mesh in pick order whose wires (or shown vertices) lie under
// the client point, or -1.
int HitTestSceneMeshes(QilI* scene, int frame, POINT pt, Map3DVpt* map);
