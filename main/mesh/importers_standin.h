// Stand-in for the DXF, OBJ and lidar importers until they are built: none
// reads anything yet.
#pragma once

class QilI;

// Importers: non-zero on success. Each returns 0.
int ImportDXFMesh(QilI* scene, const char* path, int* mesh);
int ImportOBJMesh(QilI* scene, const char* path, int* mesh, int option);
int ImportLidarPoints(QilI* scene, const char* path, int* mesh);
