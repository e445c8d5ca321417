// DPX files from outside: the reader must refuse (with its message, which
// is answered here) or read every file without touching memory it does not
// own, at every depth a caller can ask for and with and without alpha.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzinput.h"
#include "fuzz/imagecheck.h"
#include "image/dpx.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzinput::ReadEveryWay(ReadDPXFile, fuzzinput::AsFile(data, size, ".dpx"));
  return 0;
}
