// The formats of the script's printf and sscanf: any format, with the values
// and text the input carries after it, must format and scan without a fault
// or a read past its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzzinput.h"
#include "script/builtins.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

bool Count(void* context, const TmsScanned&) {
  ++*static_cast<int*>(context);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

// The input is the format, a NUL, then the text to scan.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string all(reinterpret_cast<const char*>(data), size);
  const size_t cut = all.find('\0');
  const std::string format = all.substr(0, cut);
  const std::string text = cut == std::string::npos ? std::string() : all.substr(cut + 1);

  Tamsel interp(nullptr, 1);
  TmsRef* values[] = {NewDoubleThing(&interp, 0, 2.5), NewStringThing(&interp, text.c_str(), 0),
                      NewDoubleThing(&interp, 0, -1e300), nullptr};
  for (TmsRef* v : values)
    if (v) v->AddRef();
  Str out;
  TmsFormat(format.c_str(), values, 4, out);
  for (TmsRef* v : values)
    if (v) v->Release();

  int stored = 0;
  const int n = TmsScanText(text.c_str(), format.c_str(), 8, Count, &stored);
  if (n != stored || n > 8) std::abort();
  return 0;
}
