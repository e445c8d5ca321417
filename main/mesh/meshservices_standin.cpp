/*
 * Appends one line of text per call to a shared static list, name first, then mesh and arguments,
 * as in "deletepins 2 -1".
 */
#include "mesh/meshservices_standin.h"

#include "core/str.h"

std::vector<std::string> MeshServiceCalls::calls;

namespace {
void Record(const char* name, int mesh, std::initializer_list<int> args) {
  std::string s = std::string(name) + " " + std::to_string(mesh);
  for (int a : args) s += " " + std::to_string(a);
  MeshServiceCalls::calls.push_back(s);
}
}  // namespace

void NullMeshPinErrors(QilI*, int mesh) { Record("nullpins", mesh, {}); }
void DeleteMeshPins(QilI*, int mesh, int which) { Record("deletepins", mesh, {which}); }
