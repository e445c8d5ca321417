// Stand-ins for mesh services not built yet: the pins' errors and deletion.
// None changes the mesh; the calls are recorded so tests can see them.
#pragma once

#include <string>
#include <vector>

#include "mesh/meshnormals.h"  // the smooth normals the readers and the view call
#include "platform/win32.h"

class QilI;
class Str;

void NullMeshPinErrors(QilI* scene, int mesh);
void DeleteMeshPins(QilI* scene, int mesh, int which);  // -1 every pin

struct MeshServiceCalls {
  // "name mesh args..." of every other call, in order.
  static std::vector<std::string> calls;
};
