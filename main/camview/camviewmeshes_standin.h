// Stand-in for the 3-D drawing support's mesh drawing in the software
// camera view until it is built: the shown meshes while they are shown
// solid (the camera view's solid-mesh pass); wireframe and cartoon
// wireframe meshes are not drawn yet.
#pragma once

#include "platform/win32.h"

class CamView;
class QilI;

// `reserved` is null.
void DrawCamViewMeshes(QilI* scene, int frame, HDC dc, CamView* view, void* reserved);
