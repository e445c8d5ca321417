// The method cutset comes from a preference file, which a user or a script
// may have edited: any text must give a table whose pairs hold what the text
// said, and a tile size that is 0 or the preference, without reading past
// the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzzinput.h"
#include "solver/cutset.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = fuzzinput::AsText(data, size);
  CutsetTable table;
  int timing = 0;
  ParseCutset(text.c_str(), &table, &timing);
  for (int g = 0; g < table.groups.Count(); ++g) {
    const CutsetGroup& grp = table.groups[g];
    if (grp.count <= 0 || grp.count > grp.capacity) __builtin_trap();  // empty groups are dropped
  }
  if (timing != 0 && timing != 1) __builtin_trap();
  const int args[][3] = {{0, 0, 0}, {6, 300, 120}, {7, 1 << 30, 1 << 30}, {-5, -1, -1}};
  for (const auto& a : args) {
    const int size = ChooseTileSize(table, 48, a[0], a[1], a[2]);
    if (size != 0 && size != 48) __builtin_trap();
  }
  return 0;
}
