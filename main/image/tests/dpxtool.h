// OpenImageIO's oiiotool as the outside oracle of the DPX tests: it makes
// fixtures and reports what it reads from a file. Tests skip when it is
// missing.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace dpxtool {

inline std::string Tool() {
  const char* env = std::getenv("QM_OIIOTOOL");
  std::string tool = env && *env ? env : "/usr/bin/oiiotool";
  return access(tool.c_str(), X_OK) == 0 ? tool : std::string();
}

inline bool Run(const std::string& args) {
  std::string cmd = Tool() + " " + args + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// What the tool reads from a file: every channel of every pixel as a float
// (integer files normalised to 0..1), top row first. Empty on failure.
// `options` go before the file (for example an input configuration).
inline std::vector<float> Pixels(const std::string& file, int* channelsOut = nullptr,
                                 const std::string& options = "") {
  std::string out = file + ".dump.txt";
  std::string cmd = Tool() + " " + options + " --dumpdata '" + file + "' > '" + out + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  std::FILE* f = std::fopen(out.c_str(), "r");
  if (!f) return {};
  std::vector<float> values;
  char line[4096];
  int channels = 0;
  while (std::fgets(line, sizeof line, f)) {
    std::string s(line);
    size_t colon = s.find("):");
    if (s.find("Pixel (") == std::string::npos || colon == std::string::npos) continue;
    std::string rest = s.substr(colon + 2);
    // Integer files list the codes and then the normalised values in
    // brackets; float files list the values alone.
    size_t open = rest.find('('), close = rest.rfind(')');
    if (open != std::string::npos && close != std::string::npos) rest = rest.substr(open + 1, close - open - 1);
    std::istringstream in(rest);
    float v;
    int n = 0;
    while (in >> v) values.push_back(v), ++n;
    channels = n;
  }
  std::fclose(f);
  if (channelsOut) *channelsOut = channels;
  return values;
}

}  // namespace dpxtool

#define QM_NEED_OIIOTOOL()                                                  \
  do {                                                                      \
    if (dpxtool::Tool().empty()) GTEST_SKIP() << "oiiotool missing";        \
  } while (0)
