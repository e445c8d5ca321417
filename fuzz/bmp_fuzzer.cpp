// BMP files from outside: the reader must refuse or read every file without
// touching memory it does not own, at every depth a caller can ask for.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzinput.h"
#include "fuzz/imagecheck.h"
#include "image/bmp.h"
#include "image/imgbuffer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzzinput::AsFile(data, size, ".bmp");
  // As decoded (with and without alpha), then each depth the fetcher asks for.
  const FrameReadParams requests[] = {
      {1, -1, 0}, {0, -1, 0}, {1, kDepth16, 0}, {1, kDepthHalf, 0}, {0, kDepthFloat, 0}};
  for (const FrameReadParams& p : requests) {
    ImgBuffer* b = ReadBMPFile(path, &p);
    if (!b) continue;
    fuzzinput::TouchEveryRow(b);
    delete b;
  }
  return 0;
}
