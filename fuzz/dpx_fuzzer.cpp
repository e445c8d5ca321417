// DPX files from outside: the reader must refuse (with its message, which
// is answered here) or read every file without touching memory it does not
// own, at every depth a caller can ask for and with and without alpha.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzinput.h"
#include "fuzz/imagecheck.h"
#include "image/dpx.h"
#include "image/imgbuffer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzzinput::AsFile(data, size, ".dpx");
  const FrameReadParams requests[] = {
      {1, -1, 2}, {0, kDepth8, 0}, {1, kDepth16, 0}, {0, kDepthHalf, 0}, {1, kDepthFloat, -1}};
  for (const FrameReadParams& p : requests) {
    ImgBuffer* b = ReadDPXFile(path, &p);
    if (!b) continue;
    fuzzinput::TouchEveryRow(b);
    delete b;
  }
  return 0;
}
