// A save cut short while it writes a file in place (a file with several
// names): the state a kill there leaves, for tests of what the next start
// makes of it.
#pragma once

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/replacing.h"
#include "testing/testutil.h"

namespace cutsave {
inline int gCopies = -1;
// Kills the process at the second piece copied over the file in place: the
// copy aside made, the file part new and part old.
inline int KillInTheSecondCopyInPlace(const char* step) {
  if (!std::strcmp(step, "sync folder"))
    gCopies = 0;
  else if (!std::strcmp(step, "copy") && gCopies >= 0 && ++gCopies == 2)
    raise(SIGKILL);
  return 0;
}
}  // namespace cutsave

// Saves `text` (more than 64 KiB) over `path`, which has several names, in a
// child killed on the way; true when it was killed so.
inline bool SaveCutShortInPlace(const std::string& path, const std::string& text) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    SetReplacingStepHook(cutsave::KillInTheSecondCopyInPlace);
    ReplaceFileWith(path.c_str(), text.data(), text.size());
    _exit(0);
  }
  return WaitForChild(child, 60) == 128 + SIGKILL;
}
