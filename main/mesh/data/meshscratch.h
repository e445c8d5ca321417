// The derived maps a mesh's lists carry as scratch records (never saved or
// undone; built by the GeoH mesh maps, geoh/meshmaps.h): their ids and the
// list each hangs on, and the one call that drops them all, which every
// operation that changes a mesh's geometry or numbering makes.
#pragma once

#include <cstdint>

class Scene;

// Four-character codes, the first character in the high byte.
constexpr int32_t kMeshRepeatScratchId = 0x4D655270;    // "MeRp", on the vertices (field 8)
constexpr int32_t kMeshOriginalScratchId = 0x4D654F72;  // "MeOr", on the original vertex numbers (64)
constexpr int32_t kMeshUniqueScratchId = 0x4D65556E;    // "MeUn", on the normals (13)
constexpr int32_t kMeshEdgeScratchId = 0x4D65456A;      // "MeEj", on the faces (9)

// Removes and deletes those of the four that exist; they are rebuilt on
// their next use.
void DropDerivedMaps(Scene* db, int mesh);
