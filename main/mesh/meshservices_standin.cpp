#include "mesh/meshservices_standin.h"

int MeshServiceCalls::smoothNormals = 0;

void CreateSmoothNormals(QilI*, int) { ++MeshServiceCalls::smoothNormals; }
