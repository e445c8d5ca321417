#include "platform/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "core/base/threadstart.h"

extern char** environ;

namespace {

// fork and exec with the parent-death signal set in between, which
// posix_spawn cannot set; the child does only async-signal-safe calls
// before its exec (an argv[0] with no "/" searches PATH, as posix_spawnp).
// 0 with *pid, or the errno of what failed, the exec's included.
int SpawnEndingWithUs(char* const* args, char* const* env, pid_t* pid) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    const int failed = errno;
    close(report[0]);
    close(report[1]);
    return failed;
  }
  if (child == 0) {
    close(report[0]);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The starter may have ended before the signal was armed.
    if (getppid() != parent) _exit(127);
    if (std::strchr(args[0], '/'))
      execve(args[0], args, env);
    else
      execvpe(args[0], args, env);
    const int failed = errno;
    (void)!write(report[1], &failed, sizeof failed);
    _exit(127);
  }
  close(report[1]);
  int failed = 0;
  ssize_t n;
  while ((n = read(report[0], &failed, sizeof failed)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof failed)) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return failed;
  }
  *pid = child;
  return 0;
}

// This process's environment with the entries of `set` ("NAME=value") in
// place of those of the same names. The strings stay the callers'.
std::vector<char*> EnvironmentWith(const std::vector<std::string>& set) {
  std::vector<char*> env;
  for (char** e = environ; e && *e; ++e) {
    bool replaced = false;
    for (const std::string& s : set) {
      const size_t name = s.find('=');
      replaced = replaced || (std::strncmp(*e, s.c_str(), name + 1) == 0);
    }
    if (!replaced) env.push_back(*e);
  }
  for (const std::string& s : set) env.push_back(const_cast<char*>(s.c_str()));
  env.push_back(nullptr);
  return env;
}

}  // namespace

struct ChildReaper::Handover {
  std::mutex lock;
  std::condition_variable given;
  bool handed = false;
  pid_t child = 0;
};

ChildReaper::ChildReaper(const char* what, std::function<void()> ended)
    : handover(std::make_shared<Handover>()) {
  started = StartThread(what, [h = handover, ended = std::move(ended)] {
    pid_t child;
    {
      std::unique_lock<std::mutex> hold(h->lock);
      h->given.wait(hold, [&] { return h->handed; });
      child = h->child;
    }
    if (child <= 0) return;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (ended) ended();
  });
}

ChildReaper::~ChildReaper() { Reap(0); }

void ChildReaper::Reap(pid_t child) {
  std::lock_guard<std::mutex> hold(handover->lock);
  if (handover->handed) return;
  handover->handed = true;
  handover->child = child;
  handover->given.notify_one();
}

bool SpawnDetached(const std::vector<std::string>& argv, int* error,
                   std::shared_ptr<SpawnedProgram>* started, bool endsWithUs,
                   const std::vector<std::string>& environment) {
  if (error) *error = 0;
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = ENOENT;
    return false;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env = EnvironmentWith(environment);
  auto program = std::make_shared<SpawnedProgram>();
  ChildReaper reaper("the wait for a started program", [program] { program->running.store(false); });
  if (!reaper.Started()) {
    if (error) *error = EAGAIN;
    return false;
  }
  pid_t pid = 0;
  // The C library reports an executable that cannot be run (missing, not
  // executable, not a program) here, from the child's failed exec.
  const int failed = endsWithUs
                         ? SpawnEndingWithUs(args.data(), env.data(), &pid)
                         : posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), env.data());
  if (failed) {
    if (error) *error = failed;
    return false;
  }
  reaper.Reap(pid);
  if (started) *started = program;
  return true;
}
