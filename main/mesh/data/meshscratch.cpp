/*
 * Walks a fixed table that pairs each scratch id with its mesh field and removes the record found
 * there.
 */
#include "mesh/data/meshscratch.h"

#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/scene.h"

void DropDerivedMaps(Scene* db, int mesh) {
  static const struct {
    int32_t id;
    int field;
  } kMaps[] = {{kMeshRepeatScratchId, MeshF::Vertices},
               {kMeshOriginalScratchId, MeshF::SourceVertices},
               {kMeshUniqueScratchId, MeshF::Normals},
               {kMeshEdgeScratchId, MeshF::Faces}};
  for (const auto& m : kMaps) {
    // A field that holds no list is passed over before its scratch record is looked up.
    if (db->GetSafeType(A_MESH, mesh, m.field) != DT_LIS) continue;
    if (NodeScratch* s = db->FindScratch(m.id, A_MESH, mesh, m.field)) db->RemoveScratch(s, A_MESH, mesh, m.field);
  }
}
