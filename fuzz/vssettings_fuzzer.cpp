// The re-projection settings text comes from scripts: any text must parse,
// and whatever it says, the values a run sizes its work by stay within
// the ranges it can do.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "duzeruzur/settings/vssettings.h"
#include "fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = fuzzinput::AsText(data, size);
  DuzeRuzurSettings s;
  ParseDuzeRuzurSettings(&s, text.c_str());
  auto in = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
  if (!in(s.outMode, 0, 3) || !in(s.edgeAA, 0, 3) || !in(s.interp, 0, 3)) __builtin_trap();
  if (!in(s.texWidth, 64, 65536) || !in(s.texHeight, 64, 65536)) __builtin_trap();
  if (!in(s.pullIn, 0, 200) || !in(s.pushOut, 0, 10)) __builtin_trap();
  if (s.removalMeshes.Len() > static_cast<int>(text.size()) || s.ignoreMeshes.Len() > static_cast<int>(text.size()))
    __builtin_trap();
  return 0;
}
