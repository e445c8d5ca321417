// Stand-ins for the planar tracker: see the header.
#include "planar/planar_standin.h"

#include "ui/ui_standin.h"

bool PlanarTileImage(QilI*, int, int, int, int, PlanarTilePicture*) { return false; }
bool PlanarTileMask(QilI*, int, int, int, int, std::vector<float>*) { return false; }
