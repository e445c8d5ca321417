// YAML texts for scripts: any text must read or be refused with one
// run-time error, without a fault or a leak; what was read must be written
// without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzzinput.h"
#include "script/tamsel.h"
#include "script/tmsref.h"
#include "script/tmsyaml.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzzinput::AsText(data, size);
  Tamsel interp(nullptr, 1);
  TmsHold docs(ParseYAMLText(&interp, text.c_str(), 1));
  if (!docs.get() != (interp.errorCount == 1)) std::abort();  // one report exactly when it fails
  if (!docs.get()) return 0;
  Str out;
  YAMLToText(docs.get(), 1, out);
  return 0;
}
