// Stand-ins for meshes: see the header.
#include "mesh/mesh_standin.h"

void ScanCustomMeshes() {}
