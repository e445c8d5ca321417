// ImageMagick as the outside oracle of the image-file tests: it makes the
// fixtures and reads back what we write. Tests skip when it is missing.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/testutil.h"

namespace imagetool {

// The Debian package's tool; QM_CONVERT names another.
inline std::string Convert() {
  const char* env = std::getenv("QM_CONVERT");
  std::string tool = env && *env ? env : "/usr/bin/convert";
  return access(tool.c_str(), X_OK) == 0 ? tool : std::string();
}

// Runs the tool with the given arguments (already quoted as needed).
inline bool Run(const std::string& args) {
  std::string cmd = Convert() + " " + args + " 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::string s = ReadTextFile(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  WriteTextFile(path, std::string(bytes.begin(), bytes.end()));
}

// The tool's raw dump of a file ("rgb", "rgba", 8 or 16 bits, big-endian
// samples for 16 bits as the tool writes them), with options applied after
// reading.
inline std::vector<uint8_t> Dump(const std::string& file, const std::string& format, int depth,
                                 const std::string& options = "") {
  std::string out = file + "." + format + std::to_string(depth) + ".raw";
  if (!Run("'" + file + "' " + options + " -depth " + std::to_string(depth) + " " + format + ":'" + out + "'"))
    return {};
  return ReadFile(out);
}

}  // namespace imagetool

#define QM_NEED_CONVERT()                                                   \
  do {                                                                      \
    if (imagetool::Convert().empty()) GTEST_SKIP() << "ImageMagick missing"; \
  } while (0)
