// Importing a mesh file into the scene by its extension, and choosing the
// vertex-cache file that animates a mesh.
#pragma once

#include <cstdint>

#include "core/undo.h"

class QilI;

// Imports the file at `path` (".dxf", ".obj", ".fbx", ".qbm", ".xyz",
// ".pts", in any letter case). `mesh` is a row the importer may use and
// update (null when the caller does not care); `option` goes to the OBJ
// importer only (1: no questions). The importer's result: non-zero on
// success, 0 on failure or for another extension. The caller opens the
// change around it.
int ImportMeshFile(QilI* scene, const char* path, int* mesh, int option);
// The same with the reader chosen by `extension` (".obj" ...) instead of the
// path's. Readers clear a target row before they read into it; when one
// fails, the row's geometry, selections and box are put back as they were.
int ImportMeshFileOfKind(QilI* scene, const char* path, const char* extension, int* mesh, int option);

// The importers of the mesh and interchange subsystems, which start-up
// installs; a missing one imports nothing (0).
struct MeshImporters {
  int (*dxf)(QilI* scene, const char* path, int* mesh) = nullptr;
  int (*obj)(QilI* scene, const char* path, int* mesh, int option) = nullptr;
  int (*fbx)(QilI* scene, const char* path, int* mesh) = nullptr;
  int (*lidar)(QilI* scene, const char* path, int* mesh) = nullptr;  // ".xyz" and ".pts"
};
void InstallMeshImporters(const MeshImporters& importers);

// Sets the mesh's vertex-cache file (null leaves it), axis mode (negative
// leaves it) and frame offset (INT32_MIN leaves it) inside the caller's
// open change, and drops the cache data loaded for the mesh.
void SetMeshVertexCache(QilI* scene, int mesh, const char* file, int axisMode, int frameOffset);

// The extension of a path with its dot, or empty: the text from the last '.'
// of the last name component, unless only digits follow it.
void PathExtension(const char* path, Str* out);

// Drops the vertex-cache data loaded for a mesh and every cache no mesh
// names any more; installed by the point-cache subsystem (none: nothing is
// cached).
struct VertexCacheHook {
  void (*discard)(QilI* scene, int mesh) = nullptr;
};
void InstallVertexCacheHook(const VertexCacheHook& hook);

// Made before (phase 0) and after (phase 1) a vertex-cache change: undoing
// the change, or redoing it, drops the loaded cache so the next use reads
// the file named then.
class UndoChangeVtxCache : public IUndo {
public:
  UndoChangeVtxCache(QilI* scene, int mesh, int phase) : scene(scene), mesh(mesh), phase(phase) {}
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override;
  int64_t Size() override { return 24; }

  QilI* scene;
  int mesh;
  int phase;
};
