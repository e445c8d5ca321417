/*
 * Keeps the installed operations table and a map of edits by command id; installing a table
 * replaces it whole, while edits are set one at a time and a null function erases one.
 */
#include "persp/perspmeshops.h"

#include <map>

namespace {
PerspMeshOps gOps;
std::map<int, PerspMeshEditFn>& Edits() {
  // Made at first use and never destroyed, so an early install or a late lookup during static
  // start-up and shutdown still finds a live map.
  static auto& edits = *new std::map<int, PerspMeshEditFn>();
  return edits;
}
}  // namespace

const PerspMeshOps& ThePerspMeshOps() { return gOps; }
void InstallPerspMeshOps(const PerspMeshOps& ops) { gOps = ops; }

PerspMeshEditFn PerspMeshEditOf(int id) {
  auto it = Edits().find(id);
  return it == Edits().end() ? nullptr : it->second;
}

void InstallPerspMeshEdit(int id, PerspMeshEditFn fn) {
  if (fn)
    Edits()[id] = fn;
  else
    Edits().erase(id);
}
