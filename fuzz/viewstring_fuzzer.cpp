// One-line view states of older scene files and settings: any text must make
// one view state (or none) without a fault, and its numbers must read back
// as integers without undefined conversions.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzzinput.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "ui/vucache.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  WFPStore::Create();
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  VuHolder(WFSRC_SCENE);
  TheWFPStore->Accept("Holder");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzzinput::AsText(data, size);
  VuCache::ReadOldViewString(&TheVuCache, text.c_str(), -1);
  WFPreset* holder = VuHolder(WFSRC_SCENE, 1);
  if (!holder || holder->ChildCount() != 1) __builtin_trap();
  VuState s;
  s.Begin("Read back", holder->Child(0));
  RECT r;
  POINT pt;
  int n;
  s.GetRect("placement", &r, RECT{});
  s.GetPoint("pan", &pt, POINT{});
  s.GetInt("MenuID", &n, 0);
  s.GetInt("FloatingState", &n, 0);
  holder->DeleteChild(0);
  s.End();
  TheWFPStore->ClearHistory();
  return 0;
}
