// Disk-cache files from outside: a damaged or hostile ".baff" must be refused
// before it is mapped, or read without touching memory past the mapping.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzinput.h"
#include "fuzz/imagecheck.h"
#include "image/baff.h"
#include "image/imgbuffer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzzinput::AsFile(data, size, ".baff");
  BAFFReader r;
  Str p(path);
  if (!r.Open(&p)) return 0;
  FrameReadParams params = {1, -1, 1.0};
  int n = r.FrameCount();
  for (int f : {0, 1, n - 1, n}) {
    ImgBuffer* b = r.ReadFrame(f, &params);
    if (!b) continue;
    fuzzinput::TouchEveryRow(b);
    delete b;
  }
  return 0;
}
