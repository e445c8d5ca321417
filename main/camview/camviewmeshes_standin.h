// Stand-in for the 3-D drawing support's mesh dispatch in the camera view
// until it is built: the shown meshes while they are shown solid (the
// camera view's solid-mesh pass, or flat-shaded fills on the device
// context) or as plain wireframes, through the software fragment renderer
// when the preference "Use software mesh render" is on and on the device
// context otherwise, with the moving
// objects' glyphs in the renderer; and the same wires and glyphs for the
// OpenGL camera view; cartoon wireframes as contour lines on the device
// context (not yet in the OpenGL camera view).
#pragma once

#include "platform/win32.h"

class CamView;
class QilI;

// `reserved` is null.
void DrawCamViewMeshes(QilI* scene, int frame, HDC dc, CamView* view, void* reserved);
// The OpenGL camera view's wireframe pass (camlayers.h CamWirePass).
void DrawCamViewWiresGL(CamView* view, int frame);
// The camera view's mesh pick (camhooks.h pickMesh): the nearest solid mesh
// while meshes are shown solid; with plain wireframes the first mesh whose
// wires the point lies on, selected meshes first; else -1.
int PickCamViewMesh(CamView* view, int frame, POINT pt);
// The camera view's object pick (camhooks.h pickObject): the first shown
// moving object whose glyph lies under the point, or -1.
int PickCamViewObject(CamView* view, int frame, POINT pt);
