// The mesh row that a mesh or point-cloud file is read into, made ready the
// same way by the OBJ, DXF and lidar readers. Writes belong to the caller's
// open hold.
#pragma once

class QilI;

// What a new row gets beyond the defaults of CreateMesh.
struct ImportRowKind {
  const char* kind = "Custom";  // field 12
  int backFace = 0;             // field 4
  int showVertices = 0;         // field 55
};

// *mesh >= 0 (mesh not null): that row keeps its name and settings and loses
// its geometry. Otherwise a new row named for the file (scene/qbmfile.h
// FileBaseName), parented to the active object when that is a moving object
// (a camera gives none), unit scale, identity transform, shown, shadow 0
// and an arbitrary colour from the monotonic clock. Either way the import
// file and the time are recorded and the mesh becomes the selection. The
// row; *mesh is not written.
int PrepareImportRow(QilI* scene, const char* path, const int* mesh, const ImportRowKind& kind);

// The reader's message box over the main window, captioned "Quillmere".
int ImportMessage(QilI* scene, const char* text, unsigned type);
