// The FBX import: cameras with the timing of their shots, moving objects,
// lights and meshes read from an FBX file into the current scene, with a
// plain-text log of what was done ("fbximplog.txt" in the logs folder).
// FBX files of versions 6.x and 7.1 to 7.7, binary or ASCII; a DXF file
// (by its extension or its first bytes) is read as one mesh by the
// program's DXF reader.
#pragma once

class QilI;

// The script member "ImportFBX": `options` is the options string (null:
// every option at its default, which reads nothing but writes the log).
// 1 when the file was read and walked, 0 when it could not be opened.
int ImportFbx(QilI* scene, const char* path, const char* options);
double ImportFbxMethod(QilI* scene, const char* path, const char* options);

// The mesh-file import of ".fbx": exactly one mesh, into *mesh when that is
// 0 or more (its geometry replaced), else into a new mesh. On success the
// mesh is selected, its row is stored in *mesh and the answer is 1;
// otherwise 0 and *mesh is left alone, and a file that cannot be read (an
// encrypted one, a version not read) is reported to the user with why.
int ImportFbxMesh(QilI* scene, const char* path, int* mesh);
