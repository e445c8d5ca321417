/*
 * Readies the mesh row that an importer fills: a row passed in is only emptied, while a missing
 * one is created, named, parented and given its starting settings. Both paths then meet to stamp
 * the import file and select the mesh. A small wrapper shows the importers' messages with the main
 * window as their owner.
 */
#include "mesh/meshimportrow.h"

#include "core/base/errorlog.h"
#include "core/base/str.h"
#include "core/transform.h"
#include "mesh/data/meshgeom.h"
#include "mesh/data/meshrow.h"
#include "platform/dialog.h"
#include "scene/types/fields.h"
#include "scene/qbmfile.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/things.h"

namespace {

// The active object when it is a moving object; a camera hosts itself.
int ParentForNewMesh(QilI* scene) {
  const int obj = scene->activeObject.row;
  if (obj < 0 || obj >= scene->GetSafeCount(A_OBJ)) return -1;
  return scene->GetInt(A_OBJ, obj, ObjF::Host) == obj ? -1 : obj;
}

}  // namespace

int PrepareImportRow(QilI* scene, const char* path, const int* mesh, const ImportRowKind& kind) {
  // A null pointer and a negative number both ask for a new row; a number of zero or more must
  // name an existing mesh.
  int row = mesh && *mesh >= 0 ? *mesh : -1;
  if (row >= 0) {
    ClearMeshGeometry(scene, row);
  } else {
    row = CreateMesh(scene);
    Str name;
    FileBaseName(path, &name);
    scene->SetString(name.Text(), A_MESH, row, MeshF::Name);
    scene->SetString(kind.kind, A_MESH, row, MeshF::Kind);
    const int parent = ParentForNewMesh(scene);
    if (parent >= 0) SetMeshParent(scene, row, parent);
    const double unit[3] = {1, 1, 1};
    SetMeshScale(scene, row, unit);
    scene->SetInt(1, A_MESH, row, MeshF::Show);
    scene->SetInt(kind.backFace, A_MESH, row, MeshF::BackFace);
    scene->SetInt(0, A_MESH, row, MeshF::InvertNormals);
    // The mask keeps the low 24 bits of the clock, so the colour lies between 0 and 0xFFFFFF and
    // cannot turn negative in the cast.
    scene->SetInt(static_cast<int>(MonotonicTicks() & 0xFFFFFF), A_MESH, row, MeshF::Color);
    const Transform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    SetMeshLocalTransform(scene, row, identity);
    scene->SetInt(0, A_MESH, row, MeshF::Shadow);
    scene->SetInt(kind.showVertices, A_MESH, row, MeshF::ShowVertices);
  }
  SetMeshImportFile(scene, row, path, nullptr);
  MeshThing item(scene, row);
  SelectThing(scene, &item);
  return row;
}

int ImportMessage(QilI* scene, const char* text, unsigned type) {
  return MessageBox(scene->mainWindow, text, "Quillmere", type);
}
