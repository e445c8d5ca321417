// One-line view states of older scene files and settings: any text must be
// read into a view state without a fault or an undefined conversion. No
// store is made (it keeps process-wide state a leak check would report), so
// each view state is read and let go.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzzinput.h"
#include "ui/vucache.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzzinput::AsText(data, size);
  VuCache::ReadOldViewString(&TheVuCache, text.c_str(), -1);
  return 0;
}
