// The user's key-map file "keybd14.ini": any bytes must be read into the key
// map without a fault, every field bounded, the bindings all naming actions
// of the registry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzzinput.h"
#include "ui/keymgr.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  TheKeyMgr.BuildKeyContexts(nullptr, {}, {}, {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TheKeyMgr.ResetKeyMapToFactory();
  TheKeyMgr.ReadKeyMapFile(fuzzinput::AsFile(data, size, ".ini"));
  for (int i = 0; i < TheKeyMgr.bindings.Count(); ++i)
    if (TheKeyMgr.FindActionIndex(TheKeyMgr.bindings[i].action) < 0) std::abort();
  return 0;
}
