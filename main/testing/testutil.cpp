/*
 * Gives tests private folders, small file helpers and ways to run code under limits, locks or
 * mounts that must not outlast it. The folders hang off the scratch root, so they go when it is
 * removed. What would change the process for good is done in a forked child, which leaves through
 * _exit so that the parent's exit handlers do not run twice. The parent learns the outcome from
 * the exit status or a pipe, and kills a child that overstays its time.
 */
#include "testing/testutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

const std::string& UsePrivateUserFolder() {
  // Inside the process's scratch folder, so it goes when the process ends;
  // a death test's child derives the same path from the inherited one.
  static const std::string folder = [] {
    std::string path = ScratchRoot() + "/user";
    mkdir(path.c_str(), 0700);
    setenv("QUILLMERE_USER_FOLDER", path.c_str(), 1);
    return path;
  }();
  return folder;
}

// Lies in the scratch tmp folder, not the private user folder, whose mode 0700 would keep uid
// 65534 from reaching it. A failed chown is reported, and the path is returned all the same.
const std::string& NobodysUserFolder() {
  static const std::string folder = [] {
    const std::string f = ScratchPath("nobody-user");
    mkdir(f.c_str(), 0700);
    if (chown(f.c_str(), 65534, 65534) != 0) std::perror(f.c_str());
    return f;
  }();
  return folder;
}

std::string MakeTempDir(const char* tag) { return MakeUniqueDir(UsePrivateUserFolder(), tag); }

void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool PathExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Only root can give a file away, so otherwise, or when the chown fails, the file is made writable
// by everyone instead. The answer is a phrase telling which of the two was done.
std::string MakeForeignFile(const std::string& path) {
  const passwd* nobody = geteuid() == 0 ? getpwnam("nobody") : nullptr;
  if (nobody && chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) == 0)
    return " is owned by another user";
  chmod(path.c_str(), 0666);
  return " is writable by group or others";
}

#include <gtest/gtest.h>

// Needs a running test, since the name comes from it: Sizes/Fit.Works/0 gives the folder
// Sizes-Fit.Works-0. A second call in the same test returns the same folder with what it holds.
std::string TestFolder() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // A parameterised test's names hold slashes: one folder still.
  std::replace(name.begin(), name.end(), '/', '-');
  std::string path = UsePrivateUserFolder() + "/" + name;
  mkdir(path.c_str(), 0777);
  return path;
}

// Runs `fn` on the calling thread while a second thread looks at the flag every 10 ms, 100 times
// per second allowed. On time-out the whole process ends with status 3.
void Within(int seconds, const std::function<void()>& fn, const char* what) {
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread watchdog([finished, seconds, what] {
    for (int i = 0; i < seconds * 100 && !finished->load(); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!finished->load()) {
      std::fprintf(stderr, "watchdog: %s did not finish within %d s\n", what, seconds);
      // _Exit runs no exit handlers, so the scratch folder has to be removed here first.
      RemoveScratchRoot();
      std::_Exit(3);
    }
  });
  fn();
  finished->store(true);
  watchdog.join();
}

size_t MappedBytes() {
  long pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return static_cast<size_t>(pages) * sysconf(_SC_PAGESIZE);
}

// Lowers the hard limit too, so a process without privileges cannot raise it again. With 200 MiB
// mapped and a headroom of 50 MiB, mappings beyond 250 MiB in total fail.
void HoldAddressSpace(size_t headroom) {
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = MappedBytes() + headroom;
  setrlimit(RLIMIT_AS, &limit);
}

// Gives 1 or 0 for what `write` answered, and -1 when the child could not be set up, crashed or
// took longer than about a minute.
int WriteUnderFileSizeLimit(size_t limit, const std::function<bool()>& write) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // By default this signal kills the process at the limit; ignored, it lets the write fail with
    // EFBIG, which is what the code under test should meet.
    signal(SIGXFSZ, SIG_IGN);
    rlimit small{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(2);
    _exit(write() ? 1 : 0);
  }
  int status = 0;
  for (int waited = 0; waited < 60000; waited += 5) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) <= 1 ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return -1;
}

// Names come in the order readdir gives them, unsorted; a folder that cannot be opened gives an
// empty list.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// A child takes the lock, because a second process is needed to hold it against this one. It
// reports y or n through `ready`, then blocks on `finish` until the destructor closes the other
// end. The constructor returns only after that report, so `held` is settled by then.
LockHolder::LockHolder(const std::string& path) {
  int ready[2], finish[2];
  if (pipe(ready) != 0) return;
  if (pipe(finish) != 0) {
    close(ready[0]);
    close(ready[1]);
    return;
  }
  std::fflush(nullptr);
  pid = fork();
  if (pid == 0) {
    close(ready[0]);
    // With its own copy of the write end open, the child would never see the end of the pipe and
    // would keep the lock.
    close(finish[1]);
    const int fd = open(path.c_str(), O_RDONLY);
    char c = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(finish[0], &c, 1);  // returns when the holder ends
    _exit(0);
  }
  // Once this copy is closed, a child that dies before reporting ends the read below instead of
  // leaving it waiting.
  close(ready[1]);
  close(finish[0]);
  done = finish[1];
  char c = 0;
  held = pid > 0 && read(ready[0], &c, 1) == 1 && c == 'y';
  close(ready[0]);
}

LockHolder::~LockHolder() {
  // Closing comes before waiting: it is what lets the child go and drop the lock.
  if (done >= 0) close(done);
  if (pid > 0) WaitForChild(pid, 60);
}

// The count includes the entries . and .. and the descriptor opendir uses, the same three each
// time, so compare two results rather than reading one as a total.
int OpenDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

// Polls ten times a second. A normal end gives the exit status and a signal gives 128 plus its
// number, so SIGKILL (9) reads as 137; a child still running after `seconds` is killed and gives
// -1.
int WaitForChild(int pid, int seconds) {
  int status = 0;
  for (int waited = 0; waited < seconds * 10; ++waited) {
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (got < 0) return -1;
    usleep(100000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// Runs `fn` in a forked child with mounts of its own, which go with the
// child whatever happens: what `fn` tells, or why there was none ("no ...").
std::string WithMountsOfItsOwn(const std::function<std::string()>& fn) {
  int report[2];
  if (pipe(report) != 0) return "no pipe";
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return "no child";
  if (child == 0) {
    close(report[0]);
    const std::string said =
        unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
            ? fn()
            : "no mounts of its own";
    (void)!write(report[1], said.data(), said.size());
    _exit(0);
  }
  // The loop below reads until every write end is closed, this one included.
  close(report[1]);
  std::string said;
  char buf[256];
  // Reading comes before waiting: a child with more to say than the pipe holds would block in
  // write and never exit.
  for (ssize_t n; (n = read(report[0], buf, sizeof buf)) > 0;)
    said.append(buf, static_cast<size_t>(n));
  close(report[0]);
  if (WaitForChild(child, 60) != 0) said += " (the child failed)";
  return said;
}

// Runs `fn` in a forked child with `at` mounted through FUSE by `command`
// (a FUSE file system's program and its arguments, run in the foreground):
// "saved" where `fn` finds nothing wrong, else what it found, or why there
// was no mount ("no ...").
std::string OnFuseMount(const std::string& at, const std::vector<std::string>& command,
                        const std::function<std::string()>& fn) {
  // The mount point must not exist yet; a leftover folder ends the run here.
  if (mkdir(at.c_str(), 0755) != 0) return "no mount point";
  return WithMountsOfItsOwn([&]() -> std::string {
    const pid_t fuse = fork();
    if (fuse == 0) {
      std::vector<char*> argv;
      for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    bool mounted = false;
    // Tries for about ten seconds, until the folder reports the FUSE type or the file system's
    // process has ended, as it does with 127 when the program is not installed.
    for (int waited = 0; fuse > 0 && !mounted && waited < 1000; waited++) {
      struct statfs fs {};
      mounted = statfs(at.c_str(), &fs) == 0 && fs.f_type == 0x65735546;  // FUSE's
      if (!mounted) usleep(10000);
      if (waitpid(fuse, nullptr, WNOHANG) == fuse) break;  // it gave up
    }
    std::string said = mounted ? fn() : "no " + command[0] + " mount";
    if (said.empty()) said = "saved";
    if (mounted) (void)!system(("fusermount -u '" + at + "'").c_str());
    if (fuse > 0) {
      kill(fuse, SIGTERM);
      waitpid(fuse, nullptr, 0);
    }
    return said;
  });
}

// Runs `fn` with `at` a bindfs mount of `source` with `options`.
std::string OnBindfs(const std::string& source, const std::string& at, const std::vector<std::string>& options,
                     const std::function<std::string()>& fn) {
  if (mkdir(source.c_str(), 0755) != 0) return "no source folder";
  // -f keeps bindfs in the foreground, so the forked process is the file system itself and can be
  // watched and stopped by its pid.
  std::vector<std::string> command = {"bindfs", "-f"};
  command.insert(command.end(), options.begin(), options.end());
  command.push_back(source);
  command.push_back(at);
  return OnFuseMount(at, command, fn);
}
