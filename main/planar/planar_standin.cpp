// Stand-ins for the planar tracker: see the header.
#include "planar/planar_standin.h"

#include "ui/ui_standin.h"

void BuildPlanarSamplerTables() {}
