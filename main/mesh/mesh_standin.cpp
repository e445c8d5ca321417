// Stand-ins for meshes: see the header.
#include "mesh/mesh_standin.h"

#include "ui/ui_standin.h"

void ScanCustomMeshes() {}
void FlushMeshGLCaches() {}
