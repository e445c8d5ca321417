// Stand-in for the software mesh render of Save Sequence's overlays until
// meshes and their drawing are built: nothing is drawn, so no overlay
// shows.
#pragma once

#include <cstdint>

class QilI;

// Leaves the cleared target as it is.
void RenderMeshOverlay(QilI* scene, int shot, int frame, uint8_t* target, int width, int height);
