// Stand-ins for the Alembic writers not built yet: trackers and the camera
// screen write nothing; the mesh faces with quads pair each triangle
// (a, b, c) with a following (a, c, d) into the quad (a, b, c, d), until the
// mesh services give the faces with their quads.
#pragma once

#include <vector>

#include "scene/datatypes.h"

class QilI;
class AbcOObject;
struct AbcExportContext;

void WriteAbcTrackers(AbcExportContext* ctx, int object, AbcOObject* parent, int camera);
void WriteAbcCameraScreen(AbcExportContext* ctx, int camera, AbcOObject* cameraXform);
// The mesh's faces, a record whose first int is negative being the quad of
// the three vertices and the complement of that int.
void GetAbcMeshFaces(QilI* scene, int mesh, std::vector<Face>* out);
