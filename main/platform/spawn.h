// Starting another program in the background, for both programs (the main
// program's assistant, Python tools and batch copy; the assistant's main
// program): an argument vector, never a shell, and nothing waits for the
// child but a thread that reaps it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The thread that reaps a child, started before the child so that no
// program runs with nothing to reap it: with no thread to be had
// (Started() false, said by StartThread) the program must not be started.
// Hand it the child's pid once, or nothing (or 0) when the child did not
// start; `ended` runs on that thread once the child is reaped.
class ChildReaper {
 public:
  explicit ChildReaper(const char* what, std::function<void()> ended = nullptr);
  ~ChildReaper();  // a reaper given no child ends
  ChildReaper(const ChildReaper&) = delete;
  ChildReaper& operator=(const ChildReaper&) = delete;
  bool Started() const { return started; }
  void Reap(pid_t child);

 private:
  struct Handover;
  std::shared_ptr<Handover> handover;
  bool started = false;
};

// A started program as its starter sees it: running until the thread that
// reaps it has seen it end.
struct SpawnedProgram {
  std::atomic<bool> running{true};
};

// Starts `argv` (argv[0] the executable, looked up on PATH when it holds no
// "/"); false when it could not be started (EAGAIN too when no thread
// could be had to reap it), with the reason as an errno value in *error
// (when not null). With `started`, it receives the
// program's record.
// With `endsWithUs` the program is sent SIGTERM when this process ends, by
// whatever end (a quit, a signal, a crash): for a helper that has no work
// once its starter is gone; its own handling of SIGTERM keeps what it holds.
// `environment` ("NAME=value" each) is set in the program's environment
// beside this process's: what must not show on its command line (the
// listener's PIN, which every local user can read there).
bool SpawnDetached(const std::vector<std::string>& argv, int* error = nullptr,
                   std::shared_ptr<SpawnedProgram>* started = nullptr, bool endsWithUs = false,
                   const std::vector<std::string>& environment = {});
