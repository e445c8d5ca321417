// What a program inherits from its starter (platform/inherited.h and the
// end signals' catcher): each case starts the probe, which begins as every
// program does, from a child given the starter's state.
#include "platform/inherited.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testing/testutil.h"

namespace {

// Starts the probe with `args` from a child that first runs `inherit`;
// its standard output goes to `outFd` when that is not -1. The child's pid,
// or -1.
pid_t StartProbe(const std::vector<std::string>& args, const std::function<void()>& inherit, int outFd = -1) {
  const pid_t child = fork();
  if (child != 0) return child;
  if (outFd >= 0) dup2(outFd, 1);
  inherit();
  std::vector<char*> argv{const_cast<char*>(QM_INHERIT_PROBE)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(QM_INHERIT_PROBE, argv.data());
  _exit(127);
}

// The probe's exit status (as WaitForChild answers it), and its standard
// output in `out` when given.
int Probe(const std::vector<std::string>& args, const std::function<void()>& inherit, std::string* out = nullptr) {
  int pipeFds[2] = {-1, -1};
  if (out && pipe2(pipeFds, O_CLOEXEC) != 0) return -2;
  const pid_t child = StartProbe(args, inherit, pipeFds[1]);
  if (out) {
    close(pipeFds[1]);
    char buf[256];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
  }
  return child < 0 ? -2 : WaitForChild(child, 30);
}

// signal(7)'s signals whose default action ends the process, but for the
// faults, SIGSYS, SIGPIPE and SIGXFSZ: the named ones and every real-time one.
std::vector<int> SessionEndingSignals() {
  std::vector<int> all = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2,   SIGALRM,
                          SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR,  SIGSTKFLT, SIGIO};
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) all.push_back(s);
  return all;
}

enum class Inherited { kDefault, kIgnored, kBlocked };
const char* Name(Inherited how) {
  return how == Inherited::kDefault ? "default" : how == Inherited::kIgnored ? "ignored" : "blocked";
}

// Each end signal, inherited at its default, ignored or blocked, reaches the
// program's catcher (so the session ends keeping the work), but for an
// ignore of HUP, INT or QUIT, which stays: nohup's SIGHUP, and the SIGINT
// and SIGQUIT a shell gives its background jobs, end nothing.
TEST(InheritedSignals, EveryEndSignalIsHeardUnlessItsIgnoreIsTheShellsConvention) {
  for (const int s : SessionEndingSignals()) {
    // The three starts of a signal run side by side.
    const Inherited kinds[] = {Inherited::kDefault, Inherited::kIgnored, Inherited::kBlocked};
    pid_t probes[3];
    for (int k = 0; k < 3; ++k) {
      const Inherited how = kinds[k];
      probes[k] = StartProbe({"signal", std::to_string(s)}, [s, how] {
        if (how == Inherited::kIgnored) signal(s, SIG_IGN);
        if (how == Inherited::kBlocked) {
          sigset_t one;
          sigemptyset(&one);
          sigaddset(&one, s);
          sigprocmask(SIG_BLOCK, &one, nullptr);
        }
      });
      ASSERT_GT(probes[k], 0);
    }
    for (int k = 0; k < 3; ++k) {
      const bool kept = kinds[k] == Inherited::kIgnored && (s == SIGHUP || s == SIGINT || s == SIGQUIT);
      const int status = WaitForChild(probes[k], 30);
      EXPECT_EQ(status, kept ? 3 : 0) << "signal " << s << " (" << strsignal(s) << ") inherited " << Name(kinds[k])
                                      << (status > 128 ? ": it ended the process unheard" : "");
    }
  }
}

// A starter that left SIGCHLD ignored takes no child's status away: a
// script's system("exit 3") answers 768, not -1.
TEST(InheritedSignals, AChildsStatusIsHadWhateverSigchldWas) {
  for (const auto disposition : {SIG_DFL, SIG_IGN}) {
    std::string out;
    const int status = Probe({"child"}, [disposition] { signal(SIGCHLD, disposition); }, &out);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "768\n") << (disposition == SIG_IGN ? "SIGCHLD ignored" : "SIGCHLD default");
  }
}

// Started with some of descriptors 0-2 closed (`quillmere </dev/null >&-
// 2>&-`), the first file the program opens does not land there, and a line
// written to standard output or error never reaches it.
TEST(InheritedDescriptors, AClosedStandardDescriptorTakesNoFile) {
  const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {1, 2}, {0, 1, 2}};
  const std::string file = TestFolder() + "/opened.txt";
  for (const auto& closed : cases) {
    WriteTextFile(file, "");
    const int status = Probe({"files", file}, [&closed] {
      for (int fd : closed) close(fd);
    });
    const std::string name = testing::PrintToString(closed);
    EXPECT_EQ(status, 0) << "closed " << name;
    EXPECT_EQ(ReadTextFile(file), "file\n") << "closed " << name;
  }
}

// What a launcher or an IDE leaves open, without close-on-exec: a
// listening socket, both ends of a pipe, a 0600 file, and copies of them up
// to descriptor 20.
void LeaveDescriptorsOpen(const std::string& file) {
  const int listening = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listening, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listening, 1) != 0) _exit(30);
  int ends[2];
  if (pipe(ends) != 0) _exit(31);
  const int own = open(file.c_str(), O_RDWR | O_CREAT, 0600);
  if (own < 0) _exit(32);
  while (dup(own) < 20) {
  }
}

// No child of the program, of any kind it starts, is handed a descriptor
// its starter left open.
TEST(InheritedDescriptors, NoChildIsHandedOneTheStarterLeftOpen) {
  const std::string folder = TestFolder();
  const std::string file = folder + "/private.txt";
  const int status = Probe({"children", folder}, [&file] { LeaveDescriptorsOpen(file); });
  ASSERT_EQ(status, 0);
  for (const char* kind : {"spawn", "spawn-ending-with-us", "system", "posix_spawn"})
    EXPECT_EQ(ReadTextFile(folder + "/" + kind), "") << "descriptors above 2 a " << kind << " child holds";
}

// Started in the background of a terminal set `stty tostop`, the program
// is not stopped by its first line to the terminal (SIGTTOU) nor by a read
// from it (SIGTTIN), whether the starter left those at their default or
// ignored them.
TEST(InheritedSignals, ATerminalNeverStopsTheProgram) {
  for (const auto disposition : {SIG_DFL, SIG_IGN}) {
    const char* how = disposition == SIG_IGN ? "inherited ignored" : "inherited at default";
    int terminal = -1;
    const pid_t leader = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(leader, 0);
    if (leader == 0) {
      termios t{};
      tcgetattr(0, &t);
      t.c_lflag |= TOSTOP;
      tcsetattr(0, TCSANOW, &t);
      // The session's leader stays in the foreground; the probe is a
      // background job, as after `quillmere &`.
      const pid_t job = StartProbe({"terminal"}, [disposition] {
        setpgid(0, 0);
        signal(SIGTTOU, disposition);
        signal(SIGTTIN, disposition);
      });
      int st = 0;
      if (waitpid(job, &st, WUNTRACED) != job) _exit(40);
      if (WIFSTOPPED(st)) {
        kill(job, SIGKILL);
        _exit(50 + WSTOPSIG(st));
      }
      _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 41);
    }
    // Drained, so that the terminal never holds the writer back.
    std::string said;
    Within(30, [&] {
      char buf[256];
      ssize_t n;
      while ((n = read(terminal, buf, sizeof buf)) > 0) said.append(buf, static_cast<size_t>(n));
    }, "the terminal's output");
    const int status = WaitForChild(leader, 30);
    close(terminal);
    EXPECT_EQ(status, 0) << how << (status == 50 + SIGTTOU ? ": stopped by SIGTTOU"
                                    : status == 50 + SIGTTIN ? ": stopped by SIGTTIN" : "");
    EXPECT_NE(said.find("a line to the terminal"), std::string::npos) << how;
  }
}

}  // namespace
