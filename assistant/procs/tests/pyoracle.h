// Runs a Python oracle of the procedure tests: the script reads the input
// lines and answers one line each. An empty answer means it could not run.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

inline bool PythonHas(const char* module) {
  const std::string command =
      std::string("/usr/bin/python3 -c 'import ") + module + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

inline std::string RunPythonOracle(const char* script, const std::string& input) {
  // A file of its own: test processes run side by side.
  std::string in = testing::TempDir() + "procs_oracle_XXXXXX";
  const int fd = mkstemp(in.data());
  if (fd < 0) return "";
  close(fd);
  std::ofstream(in) << input;
  std::string out;
  const std::string command = std::string("/usr/bin/python3 ") + script + " < " + in;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    if (pclose(p) != 0) out.clear();
  }
  std::remove(in.c_str());
  return out;
}
