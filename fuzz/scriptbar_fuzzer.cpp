// Script toolbar files: any bytes read without a fault, and a toolbar that
// reads is written and read back to the same title and buttons.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzzinput.h"
#include "panels/scriptbarfile.h"
#include "script/scripttoolbar.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScriptToolbar read(nullptr);
  if (!ScriptToolbar::ReadFile(&read, fuzzinput::AsFile(data, size, ".tbi"))) return 0;
  const std::string copy = fuzzinput::AsFile(nullptr, 0, ".out.tbi");
  if (!WriteScriptToolbar(read, copy.c_str(), nullptr)) std::abort();
  ScriptToolbar back(nullptr);
  if (!ScriptToolbar::ReadFile(&back, copy.c_str())) std::abort();
  if (back.title != read.title.Text() || back.buttons.Count() != read.buttons.Count()) std::abort();
  for (int i = 0; i < back.buttons.Count(); ++i)
    if (back.buttons[i]->label != read.buttons[i]->label.Text() ||
        back.buttons[i]->command != read.buttons[i]->command.Text())
      std::abort();
  return 0;
}
