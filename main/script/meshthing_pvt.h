// What the mesh's script objects share: row checks, list counts, and
// vectors between the scene's axes and the script's.
#pragma once

#include <cstdint>

#include "scene/types/datatypes.h"

class ListHdr;
class QilI;
class Tamsel;
class TmsRef;

bool MeshRowValid(QilI* s, int mesh);
// A list field of the mesh, reached in one walk; null when the row or the
// field is missing or the field holds no list.
ListHdr* MeshList(QilI* s, int mesh, int field);
// The count of a list field of the mesh; 0 when the field is no list.
int MeshListCount(QilI* s, int mesh, int field);
// Copies element i of a list of `type` elements of len bytes into out;
// false, copying nothing, when i lies past the end or the list holds
// another kind (the caller then reads through the scene).
bool MeshListRead(const ListHdr* list, int type, void* out, int len, int i);
// A stored vector as a new script vector in the script's axes.
TmsRef* MeshVectorToScript(Tamsel* interp, const Vector& v, int line);
// A script vector in the internal axes.
Vector MeshVectorFromScript(Tamsel* interp, TmsRef* v);
// A script number stored as a colour word: truncated toward zero, taken
// modulo 2^32 when outside the signed 32-bit range (so 4278190080, black
// written unsigned, stores 0xff000000); NaN stores 0.
int32_t MeshColorWord(double value);
// A script's 1-based number as a stored 0-based one: the nearest integer
// less one; a number past the 32-bit range stores INT32_MIN, which names
// nothing.
int32_t MeshIndexFromScript(double value);
// The evaluated value, null for none.
TmsRef* MeshValue(TmsRef* v);
