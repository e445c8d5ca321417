// Stand-ins for the Alembic writers not built yet: trackers and the camera
// screen write nothing.
#pragma once

#include <vector>

#include "scene/datatypes.h"

class QilI;
class AbcOObject;
struct AbcExportContext;

void WriteAbcTrackers(AbcExportContext* ctx, int object, AbcOObject* parent, int camera);
void WriteAbcCameraScreen(AbcExportContext* ctx, int camera, AbcOObject* cameraXform);
