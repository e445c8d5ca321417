// The entry shared by the program and its older build: the arguments
// become one Windows-style command line.
#pragma once

#include <cstdlib>
#include <cstring>

#include "app/appentry.h"
#include "core/cmdline.h"
#include "core/base/str.h"

inline int ProgramMain(int argc, char** argv) {
  Str line;
  JoinArguments(argc, argv, &line);
  char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(line.Len()) + 1));
  std::memcpy(copy, line.Text(), static_cast<size_t>(line.Len()) + 1);
  const int status = AppEntry(nullptr, copy);
  std::free(copy);  // the words were copied out of it
  return status;
}
