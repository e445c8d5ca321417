// Lines of points files and tracker-location files: any text must parse or
// be skipped without a fault, and a name never outgrows its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ptimport.h"
#include "fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzzinput::AsText(data, size);
  Vector pt;
  char name[260];
  if (ParsePointsLine(text.c_str(), &pt, name) && std::strlen(name) >= sizeof name) std::abort();
  if (ParseLocationLine(text.c_str(), &pt, name) && std::strlen(name) >= sizeof name) std::abort();
  return 0;
}
