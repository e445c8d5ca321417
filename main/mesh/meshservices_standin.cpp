#include "mesh/meshservices_standin.h"

int MeshServiceCalls::smoothNormals = 0;
int MeshServiceCalls::readTexture = 0;

void CreateSmoothNormals(QilI*, int) { ++MeshServiceCalls::smoothNormals; }
void ReadTextureFromFile(QilI*, int, int) { ++MeshServiceCalls::readTexture; }
