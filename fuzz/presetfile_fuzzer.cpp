// Preset texts from outside (preset files, scenes, exports, the clipboard):
// any text must parse or fail cleanly, and what was read must write out and
// read back as the same presets.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/tab.h"
#include "fuzz/fuzzinput.h"
#include "prefs/presetfile.h"
#include "prefs/wfpreset.h"

namespace {

struct Presets {
  ~Presets() {
    for (WFPreset* p : list) delete p;
  }
  Tab<WFPreset*> list;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = fuzzinput::AsText(data, size);
  Presets read;
  double version = kPresetVersion;
  Str error;
  if (!ParsePresetText(text.c_str(), read.list, &version, &error)) return 0;

  Str once, twice;
  if (!PresetsToJSONText(read.list, "folder", nullptr, 0, 1, &once, &error)) return 0;
  Presets back;
  double backVersion = kPresetVersion;
  if (!ParsePresetText(once.Text(), back.list, &backVersion, &error)) {
    std::fprintf(stderr, "written text does not read back (%s):\n%s", error.Text(), once.Text());
    __builtin_trap();
  }
  if (!PresetsToJSONText(back.list, "folder", nullptr, 0, 1, &twice, &error)) __builtin_trap();
  if (std::strcmp(once.Text(), twice.Text()) != 0) {
    std::fprintf(stderr, "written text changes when read back:\n%s---\n%s", once.Text(),
                 twice.Text());
    __builtin_trap();
  }
  return 0;
}
