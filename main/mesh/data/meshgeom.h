// Upkeep of a mesh's derived geometry fields and re-expressions of its
// geometry: bounding boxes, texture-coordinate bounds and cropping, the
// clearing of geometry lists, original numbers, vertex positions in the
// world, and moving the mesh's pivot without moving its vertices.
//
// Notation: S is the mesh scale (field 3), S^-1 its componentwise inverse
// with 0 for 1/0; W the world transform at a frame (mesh/data/meshrow.h); a
// vertex v lies in the world at (v o S)·W.M + W.t. Singular matrices invert
// to zero. Writes belong to the caller's hold; only SetMeshPivotTransform
// looks at the lock.
#pragma once

#include "core/transform.h"
#include "scene/types/datatypes.h"

class QilI;
class Scene;

// Fields 10 and 11 over the stored vertices; without vertices the inverted
// box (low +FLT_MAX, high -FLT_MAX on every axis).
void UpdateMeshBoundingBox(Scene* db, int mesh);
void GetMeshBoundingBox(Scene* db, int mesh, Vector* low, Vector* high);
// Min and max over the vertices of (v o S) carried by W at the frame, then
// by `then` (world to the frame wanted); the inverted box without vertices.
void GetMeshBoundsInFrame(QilI* scene, int mesh, int frame, const Transform& then, Vector* low, Vector* high);
// The mesh's scaled box at the scene's current frame, from its drawing
// cache (mesh coordinates times the scale, deformed where animated); false
// while the box is inverted (a mesh without vertices).
bool GetMeshBox(QilI* scene, int mesh, double low[3], double high[3]);
// Fields 15 and 16 over the texture coordinates; unchanged without any.
void UpdateMeshTexCoordBounds(Scene* db, int mesh);
// Maps the texture coordinates onto 0 .. 1 on each axis and stores the new
// bounds. An axis whose coordinates all agree (zero extent) is left as it
// is rather than divided by zero.
void CropMeshTexCoords(QilI* scene, int mesh);

// Each empties its lists (an empty list stays so) and drops the derived
// maps (mesh/data/meshscratch.h); the drawing cache follows.
void ClearMeshNormals(QilI* scene, int mesh);         // fields 13 and 65
void ClearMeshTexCoords(QilI* scene, int mesh);       // fields 14 and 66
void ClearMeshVertexColors(QilI* scene, int mesh);    // field 54
void ClearMeshOriginalVertexNumbers(Scene* db, int mesh);   // 64
void ClearMeshOriginalNormalNumbers(Scene* db, int mesh);   // 65
void ClearMeshOriginalTexCoordNumbers(Scene* db, int mesh); // 66
void ClearMeshOriginalNumbers(Scene* db, int mesh);         // 64, 65, 66
// No vertices, faces, normals, texture coordinates, colours, original
// numbers or selected items; the vertex flags stay, all 0. The row and its
// settings, texture, links, pins and strokes are kept.
void ClearMeshGeometry(Scene* db, int mesh);

// Whether the original-number list (64, 65, 66) holds one entry per vertex;
// the counts are the largest entry + 1 then, else 0.
bool HasMeshOriginalVertexNumbers(Scene* db, int mesh);
bool HasMeshOriginalNormalNumbers(Scene* db, int mesh);
bool HasMeshOriginalTexCoordNumbers(Scene* db, int mesh);
int MeshOriginalVertexCount(Scene* db, int mesh);
int MeshOriginalNormalCount(Scene* db, int mesh);
int MeshOriginalTexCoordCount(Scene* db, int mesh);

Vector GetMeshVertexWorldPos(QilI* scene, int mesh, int vertex, int frame);
// Stores the vertex that lies at world point p at the frame. A vertex past
// the end is refused (false, nothing changes); the one just past the end
// appends a vertex.
bool SetMeshVertexWorldPos(QilI* scene, int mesh, int vertex, const Vector& p, int frame);

// Makes `pivot` the mesh's world transform at the frame while every vertex
// keeps its world position. A change with a rotation re-expresses vertices
// and normals; a pure move shifts the vertices, snapping the new origin to
// the box's high face, low face or centre within the preference
// "pivBboxSnap" times the box size on each axis, and onto a vertex inside
// that tolerance when there is one (the nearest). Refused when locked.
void SetMeshPivotTransform(QilI* scene, int mesh, int frame, const Transform& pivot);
