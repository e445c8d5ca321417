/*
 * Each importer ignores its arguments and reports failure.
 */
#include "mesh/importers_standin.h"

int ImportDXFMesh(QilI*, const char*, int*) { return 0; }
int ImportOBJMesh(QilI*, const char*, int*, int) { return 0; }
int ImportLidarPoints(QilI*, const char*, int*) { return 0; }
