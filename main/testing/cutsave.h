// A save cut short while it writes a file in place (a file with several
// names), or killed before its rename: the state a kill there leaves, for
// tests of what the next start or open makes of it.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

namespace cutsave {
inline const char* gKillStep = nullptr;
inline int KillAtTheStep(const char* step) {
  if (gKillStep && !std::strcmp(step, gKillStep)) raise(SIGKILL);
  return 0;
}
}  // namespace cutsave

// Saves `text` over `path` in a child killed at `step` of the save (a step
// name of SetReplacingStepHook; "attributes": the temporary whole, with its
// own mode still). The name in the folder of `path` that the kill left, or
// "" when it left none or was not killed there.
inline std::string SaveKilledAt(const std::string& path, const std::string& text, const char* step) {
  const std::string folder = path.substr(0, path.rfind('/'));
  const std::vector<std::string> before = FolderNames(folder);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return "";
  if (child == 0) {
    cutsave::gKillStep = step;
    SetReplacingStepHook(cutsave::KillAtTheStep);
    ReplaceFileWith(path.c_str(), text.data(), text.size());
    _exit(0);
  }
  if (WaitForChild(child, 60) != 128 + SIGKILL) return "";
  for (const std::string& name : FolderNames(folder))
    if (std::find(before.begin(), before.end(), name) == before.end()) return name;
  return "";
}
