#include "mesh/meshaxs_standin.h"

#include "scene/fields.h"
#include "scene/qili.h"
#include "tracker/selection_standin.h"

void DeleteMesh(QilI* scene, int mesh) { scene->Delete(1, A_MESH, mesh); }

void SetMeshLocalTransform(QilI* scene, int mesh, const Transform& local) {
  scene->Set(DT_TRANSFORM, &local, sizeof(local), A_MESH, mesh, MeshF::Xform);
}

void SetMeshScale(QilI* scene, int mesh, const double scale[3]) {
  Vector v{scale[0], scale[1], scale[2]};
  scene->Set(DT_VECTOR, &v, sizeof(v), A_MESH, mesh, MeshF::Scale);
}

void SetMeshSelected(QilI* scene, int mesh) {
  int n = scene->GetSafeCount(A_SCENE, ScnF::MultiSelection);
  int at = 0;
  while (at < n && scene->GetInt(A_SCENE, ScnF::MultiSelection, at) < mesh) at++;
  if (at < n && scene->GetInt(A_SCENE, ScnF::MultiSelection, at) == mesh) return;
  if (scene->GetSafeType(A_SCENE, ScnF::MultiSelection) != DT_LIS) {
    int zero = 0;
    scene->NewList(DT_INT, &zero, sizeof(zero), A_SCENE, ScnF::MultiSelection);
  }
  scene->Insert(1, A_SCENE, ScnF::MultiSelection, at);
  scene->SetInt(mesh, A_SCENE, ScnF::MultiSelection, at);
  scene->SetInt(-1, A_SCENE, ScnF::SelectionKind);
  scene->SetInt(-1, A_SCENE, ScnF::SelectionRow);
  ++SelectionSerial;
}
