// Cineon files from outside: the reader must refuse (with its message, which
// is answered here) or read every file without touching memory it does not
// own, at every depth a caller can ask for.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzinput.h"
#include "fuzz/imagecheck.h"
#include "image/cineon.h"
#include "image/imgbuffer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzzinput::AsFile(data, size, ".cin");
  // As decoded (16-bit), then the other depths the fetcher asks for. The
  // alpha request does not matter: these files never carry alpha.
  const FrameReadParams requests[] = {
      {1, -1, 0}, {0, kDepth8, 0}, {0, kDepthHalf, 0}, {0, kDepthFloat, 0}};
  for (const FrameReadParams& p : requests) {
    ImgBuffer* b = ReadCineonFile(path, &p);
    if (!b) continue;
    fuzzinput::TouchEveryRow(b);
    delete b;
  }
  return 0;
}
