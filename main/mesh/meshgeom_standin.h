// Stand-in for the mesh accessor's geometry services until meshes are
// built: making a mesh row, emptying its geometry, its import file and its
// bounds; and the DXF, OBJ and lidar importers, which read nothing yet.
// Plain field writes through the path interface: no locks, GPU caches or
// tracker links.
#pragma once

class Scene;
class QilI;

// A new mesh row at the end of table 4, every field of the current layout
// at its default, a new unique id; returns the row.
int CreateMeshRow(QilI* scene);
// Empties the vertex, face, normal, texture-coordinate, vertex-colour and
// source-number lists of the mesh; the row and its settings stay.
void ClearMeshGeometry(Scene* scene, int mesh);
// Fields 24 and 25: the file and its time text (null: now).
void SetMeshImportFile(Scene* scene, int mesh, const char* path, const char* time);
// Fields 10 and 11 from the vertices (left alone when there are none).
void UpdateMeshBoundingBox(Scene* scene, int mesh);
// Fields 15 and 16 from the texture coordinates (left alone when none).
void UpdateMeshTexCoordBounds(Scene* scene, int mesh);

// Importers: non-zero on success. None reads anything yet: each returns 0.
int ImportDXFMesh(QilI* scene, const char* path, int* mesh);
int ImportOBJMesh(QilI* scene, const char* path, int* mesh, int option);
int ImportLidarPoints(QilI* scene, const char* path, int* mesh);
