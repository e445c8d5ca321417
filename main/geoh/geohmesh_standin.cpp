// Stand-in: see geohmesh_standin.h.
#include "geoh/geohmesh_standin.h"

#include "mesh/meshrow.h"
#include "scene/fields.h"
#include "scene/qili.h"

void GeoHReplaceMesh(QilI* scene, int existing, int replacement) {
  if (existing == replacement) return;
  // The owner has to be read before the existing mesh is detached; an owner of -1 leaves the
  // replacement without a parent too.
  int owner = scene->GetSafeType(A_MESH, existing, MeshF::Parent) == DT_INT
                  ? scene->GetInt(A_MESH, existing, MeshF::Parent)
                  : -1;
  SetMeshParent(scene, existing, -1);
  SetMeshParent(scene, replacement, owner);
}
