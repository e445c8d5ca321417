#include "persp/perspmeshops.h"

namespace {
PerspMeshOps gOps;
}

const PerspMeshOps& ThePerspMeshOps() { return gOps; }
void InstallPerspMeshOps(const PerspMeshOps& ops) { gOps = ops; }
