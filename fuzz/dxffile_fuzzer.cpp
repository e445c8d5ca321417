// DXF files from outside: any text must read into a mesh whose faces name its
// vertices, whatever its group codes, counts and face numbers claim.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzinput.h"
#include "fuzz/fuzzscene.h"
#include "fuzz/meshcheck.h"
#include "mesh/dxfread.h"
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
  const char* path = fuzzinput::AsFile(data, size, ".dxf");
  int row = -1;
  if (!ReadDXF(gScene, path, &row)) return 0;
  fuzzinput::CheckMeshRow(gScene, row);
  gScene->Delete(1, A_MESH, row);
  return 0;
}
