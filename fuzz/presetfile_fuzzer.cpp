// Preset texts from outside (preset files, scenes, exports, the clipboard):
// any text must parse or fail cleanly, and the presets read must survive
// being written and read again. As with plain JSON, numbers may be rounded by
// the first write, so the text must be settled by the second one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/tab.h"
#include "fuzz/fuzzinput.h"
#include "prefs/presetfile.h"
#include "prefs/wfpreset.h"

namespace {

// The text of the presets `text` reads as (no times, so the text depends on
// the presets alone); false when it does not read or holds no presets.
bool Rewrite(const char* text, Str* out) {
  Tab<WFPreset*> presets;
  double version = kPresetVersion;
  Str error;
  if (!ParsePresetText(text, presets, &version, &error)) return false;
  int written = PresetsToJSONText(presets, "folder", nullptr, 0, 1, out, &error);
  for (WFPreset* p : presets) delete p;
  return written == 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = fuzzinput::AsText(data, size);
  Str once, twice, thrice;
  if (!Rewrite(text.c_str(), &once)) return 0;
  if (!Rewrite(once.Text(), &twice) || !Rewrite(twice.Text(), &thrice)) {
    std::fprintf(stderr, "written presets do not read back:\n%s", once.Text());
    __builtin_trap();
  }
  if (std::strcmp(twice.Text(), thrice.Text()) != 0) {
    std::fprintf(stderr, "written presets keep changing when read back:\n%s---\n%s---\n%s",
                 once.Text(), twice.Text(), thrice.Text());
    __builtin_trap();
  }
  return 0;
}
