// Stand-ins for meshes until it is built: each is the least the start-up needs.
#pragma once

#include "platform/win32.h"

class QilI;

void ScanCustomMeshes();
// Drops the meshes' cached GPU buffers; there are none yet.
void FlushMeshGLCaches();
