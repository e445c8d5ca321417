// "shotpreset.txt": any text reads into a preset store without a fault,
// and the store written out reads again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzzinput.h"
#include "legacy/shotpresets.h"
#include "prep/config/configtab.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(fuzzinput::AsFile(data, size, ".txt"), "r");
  if (!f) return 0;
  ConfigStore store;
  store.ReadText(f);
  std::fclose(f);
  const std::string text = ShotPresetText(store);
  FILE* again = fmemopen(const_cast<char*>(text.data()), text.size() + 1, "r");
  if (!again) return 0;
  ConfigStore back;
  back.ReadText(again);
  std::fclose(again);
  return 0;
}
