// Stand-ins for mesh services not built yet: punching trackers into a mesh,
// the pins' errors and deletion, and "Add link and align mesh". None
// changes the mesh; the calls are recorded so tests can see them, and the
// link-and-align answers what a test scripts.
#pragma once

#include <string>
#include <vector>

#include "mesh/meshnormals.h"  // the smooth normals the readers and the view call
#include "platform/win32.h"

class QilI;
class Str;

void PunchTrackerIntoMesh(QilI* scene, int mesh, int tracker, int frame);
void NullMeshPinErrors(QilI* scene, int mesh);
void DeleteMeshPins(QilI* scene, int mesh, int which);  // -1 every pin
// Links the edit mesh's one selected vertex to the tracker and moves the
// mesh onto its links: the scripted answer and message.
bool AddLinkAndAlignMesh(QilI* scene, int mesh, int tracker, int frame, Str* message);

struct MeshServiceCalls {
  // "name mesh args..." of every other call, in order.
  static std::vector<std::string> calls;
  // What AddLinkAndAlignMesh answers.
  static bool alignResult;
  static std::string alignMessage;
};
