// GeoH weights and images: the deformed vertices of a rigged mesh at a
// frame for the display cache, a texture-space weight picture read into an
// object's weights, and one written as an uncompressed 24-bit BMP.
#pragma once

#include <cstdint>

class QilI;

// The count vertices (x, y, z each) of the mesh deformed by the rig of its
// parent object at the frame, in place; flags are passed to the nested
// mode. 0 for a mesh without a parent object, else 1 (also when the rig
// deforms nothing).
int DeformGeoHVertices(QilI* scene, int flags, int mesh, int frame, double* xyz, int count);
int DeformGeoHVerticesF(QilI* scene, int flags, int mesh, int frame, float* xyz, int count);
// Makes the mesh drawing cache deform the entries of rigged meshes with the
// two above; called at start-up.
void InstallGeoHMeshDeformation();

// The object's weights from its weight-map file (field 94) on channel
// field 96 (0-2 colour, 3 alpha) at each vertex's texture coordinate;
// null on success, else the reason.
const char* ReadGeoHVertexWeights(QilI* scene, int object);

// Grows a GeoHTrack object's weights over its mesh's surface: its fully
// weighted vertices (every listed one without a weight list) are seeds, and
// every vertex within surface distance `radius` of one gets 1 falling
// linearly to 0 there; the rest of the hierarchy is rebalanced. 1 when the
// weights were changed; 0 for another object, one whose recorded mesh no
// longer matches, or a radius that is not a positive number. Inside the
// caller's open change.
int ExpandGeoHWeights(QilI* scene, int object, double radius);

// Unwrap sizes: each side within 1..16384.
constexpr int kWeightMapMaxSide = 16384;
// The mesh's faces in texture space with the rig's weight colours; 1 when
// the whole file was written; 0 for sizes out of range, a mesh without
// texture coordinates or a failed write.
int WriteWeightMap(QilI* scene, int mesh, const char* path, int width, int height);
// One line of a width x height picture (rows of rowBytes, bottom row
// first, B G R) from p0 in colour c0 to p1 in c1, both ends included;
// colour components past 1 are stored as 255.
void DrawWeightMapLine(uint8_t* pixels, int width, int height, int64_t rowBytes, const double p0[2],
                       const float c0[3], const double p1[2], const float c1[3]);
