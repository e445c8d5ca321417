// OpenEXR files from outside: the reader must refuse or read every file without
// touching memory it does not own, at every depth and alpha request.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzinput.h"
#include "fuzz/imagecheck.h"
#include "image/exr.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzinput::ReadEveryWay(ReadEXRFile, fuzzinput::AsFile(data, size, ".exr"));
  return 0;
}
