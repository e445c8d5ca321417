// Stand-in for the FBX importer until interchange is built: reads nothing.
#pragma once

class QilI;

// Non-zero on success; 0 for now.
int ImportFBXFile(QilI* scene, const char* path, int* mesh);
