/*
 * Describes each geometry list once, so that code can loop over the fields instead of naming them.
 * Reordering the entries changes the order in which such loops visit them.
 */
#include "scene/meshlists.h"

#include <cstdint>

#include "scene/types/datatypes.h"
#include "scene/types/fields.h"

namespace {
const Vector kZeroVector{0, 0, 0};
const Vector kNormalDefault{1, 0, 0};
// The -1 corners name no vertex, so CheckMeshGeometry refuses a face left at this default.
const Face kFaceDefault{0, {-1, -1, -1}};
const Point kZeroPoint{0, 0};
const int32_t kZeroInt = 0;
}  // namespace

const MeshGeometryList kMeshGeometryLists[kMeshGeometryListCount] = {
    {MeshF::Vertices, DT_VECTOR, sizeof(Vector), &kZeroVector},
    {MeshF::Faces, DT_FACE, sizeof(Face), &kFaceDefault},
    {MeshF::Normals, DT_VECTOR, sizeof(Vector), &kNormalDefault},
    {MeshF::TexCoords, DT_POINT, sizeof(Point), &kZeroPoint},
    {MeshF::VertexColors, DT_INT, 4, &kZeroInt},
    {MeshF::SourceVertices, DT_INT, 4, &kZeroInt},
    {MeshF::SourceNormals, DT_INT, 4, &kZeroInt},
    {MeshF::SourceTexCoords, DT_INT, 4, &kZeroInt},
};
