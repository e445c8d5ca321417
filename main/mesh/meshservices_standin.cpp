#include "mesh/meshservices_standin.h"

#include "core/str.h"

std::vector<std::string> MeshServiceCalls::calls;
bool MeshServiceCalls::alignResult = false;
std::string MeshServiceCalls::alignMessage = "Must have set an edit mesh";

namespace {
void Record(const char* name, int mesh, std::initializer_list<int> args) {
  std::string s = std::string(name) + " " + std::to_string(mesh);
  for (int a : args) s += " " + std::to_string(a);
  MeshServiceCalls::calls.push_back(s);
}
}  // namespace

void PunchTrackerIntoMesh(QilI*, int mesh, int tracker, int frame) { Record("punch", mesh, {tracker, frame}); }
void NullMeshPinErrors(QilI*, int mesh) { Record("nullpins", mesh, {}); }
void DeleteMeshPins(QilI*, int mesh, int which) { Record("deletepins", mesh, {which}); }

bool AddLinkAndAlignMesh(QilI*, int mesh, int tracker, int frame, Str* message) {
  Record("align", mesh, {tracker, frame});
  message->Set(MeshServiceCalls::alignMessage.c_str());
  return MeshServiceCalls::alignResult;
}
