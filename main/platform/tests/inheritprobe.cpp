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
//   inheritprobe children D starts a child of each kind the programs start
//                           (SpawnDetached with and without its end tied to
//                           ours, system()'s shell, a bare posix_spawn as
//                           the download and the camera-raw link make),
//                           each writing the descriptors above 2 it holds
//                           into D/<kind>; 0 when all four wrote in time
//   inheritprobe fds F      (a child) writes its descriptors above 2 to F
//   inheritprobe terminal   writes a line to its terminal and reads from
//                           it; 0 when neither stopped it
#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/endsignal.h"
#include "platform/inherited.h"
#include "platform/spawn.h"

extern char** environ;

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
// Written aside and renamed, so that the starter never reads half a list.
int ListDescriptors(const char* path) {
  std::string held;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return 7;
  while (const dirent* e = readdir(dir)) {
    const int fd = std::atoi(e->d_name);
    if (e->d_name[0] != '.' && fd > 2 && fd != dirfd(dir)) held += std::string(e->d_name) + " ";
  }
  closedir(dir);
  const std::string aside = std::string(path) + ".part";
  FILE* f = std::fopen(aside.c_str(), "we");
  if (!f) return 7;
  std::fputs(held.c_str(), f);
  std::fclose(f);
  return std::rename(aside.c_str(), path) == 0 ? 0 : 7;
}

bool Appeared(const std::string& path) {
  for (int i = 0; i < 3000; ++i) {
    if (access(path.c_str(), F_OK) == 0) return true;
    usleep(10000);
  }
  return false;
}

int StartChildren(const std::string& folder) {
  const std::string self = "/proc/self/exe";
  char exe[4096];
  const ssize_t n = readlink(self.c_str(), exe, sizeof exe - 1);
  if (n <= 0) return 8;
  exe[n] = 0;
  const std::vector<std::string> kinds = {"spawn", "spawn-ending-with-us", "system", "posix_spawn"};
  SpawnDetached({exe, "fds", folder + "/spawn"});
  SpawnDetached({exe, "fds", folder + "/spawn-ending-with-us"}, nullptr, nullptr, true);
  const std::string line = std::string("'") + exe + "' fds '" + folder + "/system'";
  if (std::system(line.c_str()) != 0) return 9;
  const std::string out = folder + "/posix_spawn";
  const char* args[] = {exe, "fds", out.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, exe, nullptr, nullptr, const_cast<char* const*>(args), environ) != 0) return 10;
  waitpid(pid, nullptr, 0);
  for (const std::string& kind : kinds)
    if (!Appeared(folder + "/" + kind)) return 11;
  return 0;
}

// Stopped, the probe never comes back from the write or the read; its
// starter sees the stop.
int UseTerminal() {
  const char line[] = "a line to the terminal\n";
  if (write(1, line, sizeof line - 1) != static_cast<ssize_t>(sizeof line - 1)) return 12;
  char c;
  return read(0, &c, 1) < 0 && errno == EIO ? 0 : 13;
}
}  // namespace

int main(int argc, char** argv) {
  // A child lists what it was handed, before any start of its own.
  if (argc == 3 && !std::strcmp(argv[1], "fds")) return ListDescriptors(argv[2]);
  SettleInheritedState(Started::kWindowed);
  if (argc == 3 && !std::strcmp(argv[1], "signal")) return RaiseAndListen(std::atoi(argv[2]));
  if (argc == 2 && !std::strcmp(argv[1], "child")) return ChildStatus();
  if (argc == 3 && !std::strcmp(argv[1], "files")) return Files(argv[2]);
  if (argc == 3 && !std::strcmp(argv[1], "children")) return StartChildren(argv[2]);
  if (argc == 2 && !std::strcmp(argv[1], "terminal")) return UseTerminal();
  return 2;
}
