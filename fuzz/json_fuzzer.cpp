// JSON texts from outside (preset files, scenes, the clipboard): the reader
// must refuse or read any text, and what it read must survive being written
// and read again. The first write may round numbers (eight significant
// digits) and a rounded number may then be written as a whole number, so the
// text must be settled by the second write: writing what that text reads as
// gives the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fuzzinput.h"
#include "prefs/json.h"

namespace {

// The text of what `text` reads as; false when it does not read.
bool Rewrite(const char* text, Str* out) {
  Str error;
  WFJson* node = WFJSONread(text, &error);
  if (!node) return false;
  int written = WFJSONToStr(node, out, &error);
  delete node;
  if (written != 1) __builtin_trap();  // every kind the reader makes is writable
  return true;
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
    std::fprintf(stderr, "written text does not read back:\n%s", once.Text());
    __builtin_trap();
  }
  if (std::strcmp(twice.Text(), thrice.Text()) != 0) {
    std::fprintf(stderr, "written text keeps changing when read back:\n%s---\n%s---\n%s",
                 once.Text(), twice.Text(), thrice.Text());
    __builtin_trap();
  }
  return 0;
}
