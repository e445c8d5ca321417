// The main program's process, watched beside its links. A halt that frees
// an engine waiting on a reply cuts the main link, and the main program
// then ends the snooping link paired with it: a main program that quits
// after that is heard by neither link. The end of its process is heard
// whatever the links say.
#pragma once

#include <functional>
#include <thread>

class ProcessWatch {
 public:
  ProcessWatch() = default;
  // Stops the watch; `ended` is not called once this returns.
  ~ProcessWatch();
  ProcessWatch(const ProcessWatch&) = delete;
  ProcessWatch& operator=(const ProcessWatch&) = delete;

  // Watches the process on a thread of its own and calls `ended` there
  // once, when the process ends (at once for one gone already, zombies
  // included). A watch started before is stopped first. False when the
  // process cannot be watched (no such process, or no process descriptors
  // on this system): nothing is called.
  bool Start(int pid, std::function<void()> ended);
  void Stop();

 private:
  std::thread thread_;
  int wake_[2] = {-1, -1};  // written to stop the thread
};
