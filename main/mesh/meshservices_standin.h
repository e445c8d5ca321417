// Stand-ins for the mesh services the file readers call until they are
// built: smooth vertex normals and loading a mesh's texture file. Neither
// changes the mesh; the calls are counted so tests can see them.
#pragma once

class QilI;

void CreateSmoothNormals(QilI* scene, int mesh);
// Loads the texture file of field 27; writeRecord 0 leaves the usage record.
void ReadTextureFromFile(QilI* scene, int mesh, int writeRecord);

struct MeshServiceCalls {
  static int smoothNormals;  // CreateSmoothNormals calls so far
  static int readTexture;    // ReadTextureFromFile calls so far
};
