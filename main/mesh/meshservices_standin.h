// Stand-in for the mesh service the file readers call until it is built:
// smooth vertex normals. It does not change the mesh; the calls are counted
// so tests can see them.
#pragma once

class QilI;

void CreateSmoothNormals(QilI* scene, int mesh);

struct MeshServiceCalls {
  static int smoothNormals;  // CreateSmoothNormals calls so far
};
