// Starts as each program does (SettleInheritedState first, the end signals
// caught as a start with a display catches them), with whatever its
// starter left it, and answers by its exit status:
//   inheritprobe signal N   raises signal N; 0 when the catcher heard it,
//                           3 when the process lives on without hearing it
//                           (an ignore kept, or the signal still blocked)
//   inheritprobe child      prints a child's status as system() answers it
//   inheritprobe files F    opens F, writes a line to standard output and
//                           error and "file\n" to F; 0 when descriptors 0-2
//                           are open and none of them is F, 4 otherwise
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/endsignal.h"
#include "platform/inherited.h"

namespace {
int gRaised = 0;

void Heard(int signal) { _exit(signal == gRaised ? 0 : 5); }

int RaiseAndListen(int signal) {
  CatchEndSignals(Heard);
  gRaised = signal;
  raise(signal);
  // A signal raised by a single thread is handled before raise returns:
  // its byte waits in the loop's pipe, and the loop has only that to do.
  for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  return 3;
}

int ChildStatus() {
  std::printf("%d\n", std::system("exit 3"));
  return 0;
}

int Files(const char* path) {
  const int fd = open(path, O_WRONLY | O_APPEND);
  if (fd < 0) return 6;
  std::fprintf(stdout, "a line to standard output\n");
  std::fflush(stdout);
  std::fprintf(stderr, "a line to standard error\n");
  struct stat file {};
  fstat(fd, &file);
  int status = 0;
  for (int standard = 0; standard <= 2; ++standard) {
    struct stat st {};
    if (fstat(standard, &st) != 0 || (st.st_dev == file.st_dev && st.st_ino == file.st_ino)) status = 4;
  }
  if (write(fd, "file\n", 5) != 5) status = 6;
  return status;
}
}  // namespace

int main(int argc, char** argv) {
  SettleInheritedState();
  if (argc == 3 && !std::strcmp(argv[1], "signal")) return RaiseAndListen(std::atoi(argv[2]));
  if (argc == 2 && !std::strcmp(argv[1], "child")) return ChildStatus();
  if (argc == 3 && !std::strcmp(argv[1], "files")) return Files(argv[2]);
  return 2;
}
