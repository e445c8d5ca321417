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

// What the tool reads from each file, from one run of it (a run costs far
// more than the reading): every channel of every pixel as a float (integer
// files normalised to 0..1), top row first; `channelsOut` gets each file's
// channel count. All empty when the tool fails. `options` go before every
// file (for example an input configuration).
inline std::vector<std::vector<float>> PixelsOf(const std::vector<std::string>& files,
                                                std::vector<int>* channelsOut = nullptr,
                                                const std::string& options = "") {
  std::vector<std::vector<float>> values(files.size());
  std::vector<int> channels(files.size(), 0);
  if (channelsOut) *channelsOut = channels;
  if (files.empty()) return values;
  std::string out = files[0] + ".dump.txt";
  std::string cmd = Tool() + " --dumpdata";
  for (const std::string& file : files) cmd += " " + options + " '" + file + "'";
  cmd += " > '" + out + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return std::vector<std::vector<float>>(files.size());
  std::FILE* f = std::fopen(out.c_str(), "r");
  if (!f) return values;
  char line[4096];
  size_t at = 0;
  bool started = false;
  while (std::fgets(line, sizeof line, f)) {
    std::string s(line);
    // Each file's section starts with its name at the line's start.
    if (!s.empty() && s[0] != ' ' && s[0] != '\n') {
      if (started && at + 1 < files.size()) ++at;
      started = true;
      continue;
    }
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
    while (in >> v) values[at].push_back(v), ++n;
    channels[at] = n;
  }
  std::fclose(f);
  if (channelsOut) *channelsOut = channels;
  return values;
}

// What the tool reads from one file, as PixelsOf.
inline std::vector<float> Pixels(const std::string& file, int* channelsOut = nullptr,
                                 const std::string& options = "") {
  std::vector<int> channels;
  std::vector<float> values = PixelsOf({file}, &channels, options)[0];
  if (channelsOut) *channelsOut = channels[0];
  return values;
}

}  // namespace dpxtool

#define QM_NEED_OIIOTOOL()                                                  \
  do {                                                                      \
    if (dpxtool::Tool().empty()) GTEST_SKIP() << "oiiotool missing";        \
  } while (0)
