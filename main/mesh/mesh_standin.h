// Stand-ins for meshes until they are built: each is the least the start-up needs.
#pragma once

void ScanCustomMeshes();
