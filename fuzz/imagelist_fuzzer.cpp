// The text formats a shot's reader takes from outside: image lists, side-car
// metadata files and synthetic shot names, and the still-image dispatch's
// content test. Lists must survive a write and a read unchanged; nothing
// may touch memory it does not own. List entries are not opened: a list can
// name any file on the machine, a device among them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzzinput.h"
#include "image/ifl.h"
#include "image/imgbuffer.h"
#include "image/readimage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* list = fuzzinput::AsFile(data, size, ".ifl");
  IFLReader first;
  if (!ReadIFLFile(&first, list)) std::abort();
  std::string again = std::string(list) + ".copy.ifl";
  if (!WriteIFLFile(&first, again.c_str())) std::abort();
  IFLReader second;
  if (!ReadIFLFile(&second, again.c_str())) std::abort();
  if (second.FileCount() != first.FileCount() || second.PadMode() != first.PadMode()) std::abort();
  for (int i = 0; i < first.FileCount(); ++i)
    if (std::strcmp(first.File(i), second.File(i)) != 0) std::abort();

  // The same bytes as the side-car of a movie named "input".
  std::string sideCar = fuzzinput::AsFile(data, size, "_meta.txt");
  std::string movie = sideCar.substr(0, sideCar.size() - std::strlen("_meta.txt")) + ".mov";
  IFLReader withMeta;
  withMeta.ReadSideCarMeta(movie.c_str());
  for (int i = 0; i < withMeta.FrameMetaCount(); ++i) {
    const ImgMetadata* m = withMeta.FrameMeta(i);
    for (int k = 0; k < m->Count(); ++k)
      if (!m->Key(k)[0] || std::strlen(m->Value(k)) >= 20000) std::abort();
  }

  // The content test of a name without extension.
  const char* plain = fuzzinput::AsFile(data, size, "");
  Str key;
  uint8_t head[8];
  ImageDispatchKey(plain, nullptr, &key, head);

  // A synthetic shot name.
  std::string name = "empty_shot_" + fuzzinput::AsText(data, size);
  Str shot(name.c_str());
  EmptyReader empty;
  if (empty.Open(&shot) && (empty.Width() <= 0 || empty.Height() <= 0)) std::abort();
  return 0;
}
