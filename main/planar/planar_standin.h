// Stand-ins for the planar tracker until it is built: each is the least the start-up needs.
#pragma once

#include <vector>

#include "platform/win32.h"

class QilI;
struct PlanarTilePicture;

// The rectified picture of a planar tracker's tile and its mask: none until
// the planar tracker draws them.
bool PlanarTileImage(QilI* scene, int tracker, int frame, int w, int h, PlanarTilePicture* out);
bool PlanarTileMask(QilI* scene, int tracker, int frame, int w, int h, std::vector<float>* out);
