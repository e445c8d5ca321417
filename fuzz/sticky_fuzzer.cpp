// An older version's dialog settings: any text must parse or be skipped
// without a fault, and no item outgrows its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "legacy/stickytext.h"
#include "fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzzinput::AsText(data, size);
  for (const StickyItem& item : ParseStickyText(text))
    if (item.name.empty() || item.name.size() > 8100 || item.text.size() > 8191) std::abort();
  return 0;
}
