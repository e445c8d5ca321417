/*
 * Edits mesh rows and keeps two ascending lists in step with them: the scene's multi-selection,
 * which holds mesh rows, and an object's list of the unique ids of its meshes. Changes to the
 * selection list raise SelectionSerial. CloneMesh goes through SetMeshParent to enter the copy in
 * its owner's list, so the copy's new id has to be written first.
 */
#include "mesh/meshaxs_standin.h"

#include "scene/fields.h"
#include "scene/qili.h"
#include "scene/uid.h"
#include "tracker/selection_standin.h"

void DeleteMesh(QilI* scene, int mesh) { scene->Delete(1, A_MESH, mesh); }

void SetMeshLocalTransform(QilI* scene, int mesh, const Transform& local) {
  scene->Set(DT_TRANSFORM, &local, sizeof(local), A_MESH, mesh, MeshF::Xform);
}

void SetMeshScale(QilI* scene, int mesh, const double scale[3]) {
  Vector v{scale[0], scale[1], scale[2]};
  scene->Set(DT_VECTOR, &v, sizeof(v), A_MESH, mesh, MeshF::Scale);
}

// The scan stops at the first entry not below mesh, which is both the place of a duplicate and the
// place to insert: 7 goes into 2, 5, 9 at index 2.
void SetMeshSelected(QilI* scene, int mesh) {
  int n = scene->GetSafeCount(A_SCENE, ScnF::MultiSelection);
  int at = 0;
  while (at < n && scene->GetInt(A_SCENE, ScnF::MultiSelection, at) < mesh) at++;
  // Leaves before the serial is raised, since nothing has changed.
  if (at < n && scene->GetInt(A_SCENE, ScnF::MultiSelection, at) == mesh) return;
  if (scene->GetSafeType(A_SCENE, ScnF::MultiSelection) != DT_LIS) {
    int zero = 0;
    scene->NewList(DT_INT, &zero, sizeof(zero), A_SCENE, ScnF::MultiSelection);
  }
  scene->Insert(1, A_SCENE, ScnF::MultiSelection, at);
  scene->SetInt(mesh, A_SCENE, ScnF::MultiSelection, at);
  // A multi-selection replaces the single selection, whose kind and row are reset to -1.
  scene->SetInt(-1, A_SCENE, ScnF::SelectionKind);
  scene->SetInt(-1, A_SCENE, ScnF::SelectionRow);
  ++SelectionSerial;
}

bool IsMeshSelected(QilI* scene, int mesh) {
  for (int i = 0, n = scene->GetSafeCount(A_SCENE, ScnF::MultiSelection); i < n; ++i)
    if (scene->GetInt(A_SCENE, ScnF::MultiSelection, i) == mesh) return true;
  return false;
}

void SetMeshSelectedState(QilI* scene, int mesh, bool on) {
  if (on) {
    SetMeshSelected(scene, mesh);
    return;
  }
  // Runs backwards so that a deletion does not shift entries still to be visited.
  for (int i = scene->GetSafeCount(A_SCENE, ScnF::MultiSelection) - 1; i >= 0; --i) {
    if (scene->GetInt(A_SCENE, ScnF::MultiSelection, i) != mesh) continue;
    scene->Delete(1, A_SCENE, ScnF::MultiSelection, i);
    ++SelectionSerial;
  }
}

int CloneMesh(QilI* scene, int mesh) {
  int n = scene->GetCount(A_MESH);
  scene->PutNode(scene->GetNode(A_MESH, mesh)->Clone(), A_MESH, n);
  // The cloned row carries the source's id, and SetMeshParent files meshes by id, so the copy
  // needs its own before that call.
  int64_t uid = CurrentTimeStamp();
  scene->Set(DT_LONG, &uid, 8, A_MESH, n, MeshF::UniqueId);
  Str name;
  if (scene->GetSafeType(A_MESH, mesh, MeshF::Name) == DT_STR) scene->GetString(&name, A_MESH, mesh, MeshF::Name);
  name.Append("_1");
  scene->SetString(name.Text(), A_MESH, n, MeshF::Name);
  int owner = scene->GetSafeType(A_MESH, n, MeshF::Parent) == DT_INT ? scene->GetInt(A_MESH, n, MeshF::Parent) : -1;
  // Cleared so that SetMeshParent finds no old owner and only adds the copy to the list.
  scene->SetInt(-1, A_MESH, n, MeshF::Parent);
  SetMeshParent(scene, n, owner);
  return n;
}

namespace {

bool HasIdList(QilI* scene, int object) {
  return object >= 0 && object < scene->GetSafeCount(A_OBJ) &&
         scene->GetSafeType(A_OBJ, object, ObjF::GeoHMeshes) == DT_LIS;
}

int64_t IdAt(QilI* scene, int object, int i) {
  int64_t v = 0;
  scene->Get(DT_LONG, &v, 8, A_OBJ, object, ObjF::GeoHMeshes, i);
  return v;
}

}  // namespace

void SetMeshParent(QilI* scene, int mesh, int object) {
  int64_t uid = 0;
  if (scene->GetSafeType(A_MESH, mesh, MeshF::UniqueId) == DT_LONG)
    scene->Get(DT_LONG, &uid, 8, A_MESH, mesh, MeshF::UniqueId);
  int old = scene->GetSafeType(A_MESH, mesh, MeshF::Parent) == DT_INT ? scene->GetInt(A_MESH, mesh, MeshF::Parent) : -1;
  // Takes the id out of the old owner's list before Parent is overwritten, as Parent is what names
  // that owner.
  if (HasIdList(scene, old))
    for (int i = scene->GetCount(A_OBJ, old, ObjF::GeoHMeshes) - 1; i >= 0; --i)
      if (IdAt(scene, old, i) == uid) scene->Delete(1, A_OBJ, old, ObjF::GeoHMeshes, i);
  scene->SetInt(object, A_MESH, mesh, MeshF::Parent);
  if (!HasIdList(scene, object)) {
    // With no valid object there is no list to join. Parent is already stored, so passing -1
    // detaches the mesh.
    if (object < 0 || object >= scene->GetSafeCount(A_OBJ)) return;
    int64_t zero = 0;
    scene->NewList(DT_LONG, &zero, 8, A_OBJ, object, ObjF::GeoHMeshes);
  }
  // Finds the place that keeps the ids ascending: 25 goes into 10, 20, 30 at index 2. An id
  // already there is not added twice.
  int n = scene->GetCount(A_OBJ, object, ObjF::GeoHMeshes), at = 0;
  while (at < n && IdAt(scene, object, at) < uid) ++at;
  if (at < n && IdAt(scene, object, at) == uid) return;
  scene->Insert(1, A_OBJ, object, ObjF::GeoHMeshes, at);
  scene->Set(DT_LONG, &uid, 8, A_OBJ, object, ObjF::GeoHMeshes, at);
}
