// OBJ files from outside: any text must read into a mesh whose faces name its
// vertices and whose per-vertex lists match them, whatever its numbers claim;
// the strip-normals question is answered by the default button.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzinput.h"
#include "fuzz/fuzzscene.h"
#include "fuzz/meshcheck.h"
#include "mesh/objread.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {
QilI* gScene = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  gScene = fuzzinput::NewQuietScene();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzzinput::AsFile(data, size, ".obj");
  int row = -1;
  if (!ReadOBJ(gScene, path, &row, 0)) return 0;
  fuzzinput::CheckMeshRow(gScene, row);
  gScene->Delete(1, A_MESH, row);
  return 0;
}
