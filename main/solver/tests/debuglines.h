// The lines of the developer debug trace written while one object of this
// class lives, for the solver tests that check what a routine traces. A
// test program that includes this header writes its trace into a temporary
// support folder from its start (the trace file is opened by the first
// line written).
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/folders.h"
#include "testing/testutil.h"

inline const bool kDebugLinesFolder = [] {
  SupportFolder = strdup(MakeTempDir("support").c_str());
  return true;
}();

class DebugLines {
 public:
  DebugLines() {
    marker = "--- mark " + std::to_string(++serial);
    DebugLog("%s\n", marker.c_str());
  }
  std::vector<std::string> Matching(const std::string& prefix) const {
    std::string text = ReadTextFile(std::string(SupportFolder) + "/debug.txt");
    text = text.substr(text.rfind(marker) + marker.size());
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = text.find('\n', at)) != std::string::npos) {
      const size_t next = text.find('\n', at + 1);
      std::string line = text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
      at = next == std::string::npos ? text.size() : next;
      if (next == std::string::npos) break;
    }
    return out;
  }

 private:
  std::string marker;
  static inline int serial = 0;
};

