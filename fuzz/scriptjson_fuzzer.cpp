// JSON texts for scripts (files, the update check's download): any text must
// read or be refused with run-time errors, without a fault or a leak, and
// what was read must be written and read back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzzinput.h"
#include "script/tamsel.h"
#include "script/tmsjson.h"
#include "script/tmsref.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzzinput::AsText(data, size);
  Tamsel interp(nullptr, 1);
  const char* pos = text.c_str();
  TmsHold value(ParseJSONValue(&interp, &pos, 1));
  if (pos < text.c_str() || pos > text.c_str() + text.size()) std::abort();
  if (!value.get() || interp.errorCount) return 0;
  // Numbers are rounded to eight digits by the first write: the second
  // write's text is settled.
  Str first, second, third;
  JSONToText(value.get(), 1, first);
  const char* p1 = first.Text();
  TmsHold again(ParseJSONValue(&interp, &p1, 1));
  JSONToText(again.get(), 1, second);
  const char* p2 = second.Text();
  TmsHold settled(ParseJSONValue(&interp, &p2, 1));
  JSONToText(settled.get(), 1, third);
  if (interp.errorCount || second != third.Text()) std::abort();
  return 0;
}
