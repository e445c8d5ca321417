// SGI image files from outside: the reader must refuse or read every file without
// touching memory it does not own, at every depth and alpha request.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzinput.h"
#include "fuzz/imagecheck.h"
#include "image/sgi.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzinput::ReadEveryWay(ReadSGIFile, fuzzinput::AsFile(data, size, ".sgi"));
  return 0;
}
