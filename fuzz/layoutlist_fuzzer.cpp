// The layout list file "layout14.ini": any text reads without a fault into
// layouts within their bounds, and what is written reads back as many.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzzinput.h"
#include "legacy/layoutfile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto list = ReadLayoutText(std::string(reinterpret_cast<const char*>(data), size));
  if (list.size() > static_cast<size_t>(kMaxLayouts)) std::abort();
  for (const LayoutEntry& e : list) {
    if (e.name.empty() || e.panes.empty() || e.panes.size() > static_cast<size_t>(kMaxLayoutPanes)) std::abort();
    for (const LayoutPane& p : e.panes)
      for (double v : {p.left, p.top, p.right, p.bottom})
        if (!(v >= 0 && v <= 1)) std::abort();
  }
  if (ReadLayoutText(LayoutFileText(list)).size() != list.size()) std::abort();
  return 0;
}
