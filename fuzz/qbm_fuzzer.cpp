// Binary mesh files from outside: any file must read or be refused cleanly;
// a file that reads must write back and compare equal to what was written,
// and to the file it came from unless that file's reserved header bytes
// were not zero (the reader passes over them; a write has zeros there).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzzinput.h"
#include "fuzz/fuzzscene.h"
#include "scene/types/fields.h"
#include "scene/qbmfile.h"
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
  const char* path = fuzzinput::AsFile(data, size, ".qbm");
  int row = -1;
  if (!ReadQbmFile(gScene, path, &row)) return 0;
  const std::string again = std::string(path) + ".again.qbm";
  unlink(again.c_str());
  if (!WriteQbmFile(gScene, &row, again.c_str())) std::abort();
  if (!VerifyQbmFile(gScene, &row, again.c_str())) std::abort();
  QbmHeader h;
  std::memcpy(&h, data, sizeof h);
  const int32_t zeros[6] = {};
  const bool plainHeader = std::memcmp(h.reserved, zeros, sizeof zeros) == 0;
  if (plainHeader && !VerifyQbmFile(gScene, &row, path)) std::abort();
  unlink(again.c_str());
  gScene->Delete(1, A_MESH, row);
  return 0;
}
