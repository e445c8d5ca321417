// ".mdd" vertex caches: any bytes load or fail cleanly, and frame reads of
// what loaded stay inside the file.
#include "fuzz/vtxcachefuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzVertexCache(data, size, ".mdd");
}
