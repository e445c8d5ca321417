// Stand-in for the Alembic writer not built yet: the camera screen writes
// nothing.
#pragma once

#include <vector>

#include "scene/datatypes.h"

class QilI;
class AbcOObject;
struct AbcExportContext;

void WriteAbcCameraScreen(AbcExportContext* ctx, int camera, AbcOObject* cameraXform);
