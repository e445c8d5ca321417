// Movie files from outside, through both movie fetchers: each must refuse or
// open every file and hand out frames without touching memory it does not
// own. The first byte picks the file name's extension (the demuxers probe
// the content either way); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzzinput.h"
#include "image/abfetch.h"
#include "image/avfetch.h"
#include "image/bvfetch.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

static void Exercise(ABfetch* f, const char* path) {
  f->SetWriteTimingFile(0);  // each input on its own, no side files
  if (!f->Open(path)) return;
  int n = f->FrameCount();
  const int picks[] = {0, 1, n - 1, n / 2, 0};
  for (int i : picks) {
    ABResp* r = nullptr;
    if (!f->FetchFrame(i, 1, &r)) continue;
    // Every byte of every row the response claims.
    volatile uint8_t sum = 0;
    const int rowBytes = f->Width() * (r->bitsPerPixel / 8);
    for (int y = 0; y < f->Height(); ++y) {
      const uint8_t* row =
          static_cast<const uint8_t*>(r->pixels) + static_cast<size_t>(y) * r->bytesPerRow;
      for (int x = 0; x < rowBytes; ++x) sum = sum + row[x];
    }
    delete r;
  }
  // A frame taken from the decoder and given up before its pixels are made.
  ABResp* abandoned = nullptr;
  if (f->FetchDecoded(n / 2, 1, &abandoned)) delete abandoned;
  f->Cancel();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kExtensions[] = {".mov", ".mp4", ".ts", ".mkv"};
  const char* path = fuzzinput::AsFile(data + 1, size - 1, kExtensions[data[0] % 4]);
  {
    BVfetch bv;
    Exercise(&bv, path);
  }
  {
    AVfetch av;
    Exercise(&av, path);
  }
  return 0;
}
