// Stand-in: see geohobj_standin.h.
#include "geoh/geohobj_standin.h"

// The parameters are unnamed because the answer depends on neither.
int IsMeshDeformed(QilI*, int) { return 0; }
void DeformMeshVertices(QilI*, int, int, float*, int) {}
void DeformMeshVerticesD(QilI*, int, int, double*, int) {}
