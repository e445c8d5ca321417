#include "testing/scratch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// The process that made the folder removes it: a child forked from it and
// ending through exit() must not take the parent's files away.
pid_t gOwner = 0;

std::string& MadeRoot() {
  static std::string path;
  return path;
}

std::string MakeRoot() {
  // A death test's child re-runs the program: the choice travels in the
  // environment.
  if (const char* inherited = std::getenv("QM_TEST_SCRATCH")) return inherited;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qmtest.XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("qmtest scratch folder");
    std::abort();
  }
  MadeRoot() = pattern;
  gOwner = getpid();
  std::atexit(RemoveScratchRoot);
  // The temporary folder is open as /tmp is: a test's child that gives up
  // root's powers must still make its scratch files there. The user folder
  // beside it stays private.
  chmod(pattern.c_str(), 0711);
  mkdir((pattern + "/tmp").c_str(), 0700);
  chmod((pattern + "/tmp").c_str(), 01777);
  setenv("QM_TEST_SCRATCH", pattern.c_str(), 1);
  setenv("TMPDIR", (pattern + "/tmp").c_str(), 1);
  setenv("TEST_TMPDIR", (pattern + "/tmp").c_str(), 1);
  return pattern;
}

}  // namespace

void RemoveScratchRoot() {
  std::error_code ignored;
  if (getpid() == gOwner && !MadeRoot().empty()) std::filesystem::remove_all(MadeRoot(), ignored);
}

const std::string& ScratchRoot() {
  static const std::string root = MakeRoot();
  return root;
}

const std::string& ScratchFolder() {
  static const std::string folder = ScratchRoot() + "/tmp";
  return folder;
}

std::string ScratchPath(const std::string& name) { return ScratchFolder() + "/" + name; }

std::string MakeUniqueDir(const std::string& parent, const char* tag) {
  std::string pattern = parent + "/" + tag + ".XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror(pattern.c_str());
    std::abort();
  }
  return pattern;
}

std::string MakeScratchDir(const char* tag) { return MakeUniqueDir(ScratchFolder(), tag); }
