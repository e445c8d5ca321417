#include "platform/spawn.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

bool SpawnDetached(const std::vector<std::string>& argv, int* error, std::shared_ptr<SpawnedProgram>* started) {
  if (error) *error = 0;
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = ENOENT;
    return false;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // The C library reports an executable that cannot be run (missing, not
  // executable, not a program) here, from the child's failed exec.
  if (const int failed = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ)) {
    if (error) *error = failed;
    return false;
  }
  auto program = std::make_shared<SpawnedProgram>();
  if (started) *started = program;
  std::thread([pid, program] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    program->running.store(false);
  }).detach();
  return true;
}
