// The assistant program as the main program starts it, its child, with the
// main program's port: when the main program's process ends, the
// assistant ends too, even when no link of its heard a word of the end
// (here its listener takes connections and never answers, as after a halt
// cut both links).
#include <gtest/gtest.h>
// After gtest: Xlib defines None and Bool.
#include <X11/Xlib.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "assistant/link/tests/refusingport.h"

extern char** environ;

namespace {

constexpr char kChatTitle[] = "Parlune - Chat Assistant";

bool HasTitledWindow(Display* d, Window w, const char* title) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    const bool same = std::strcmp(name, title) == 0;
    XFree(name);
    if (same) return true;
  }
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return false;
  bool found = false;
  for (unsigned k = 0; k < count && !found; ++k) found = HasTitledWindow(d, children[k], title);
  if (children) XFree(children);
  return found;
}

// Whether `done()` holds within the seconds given, asked every 20 ms.
template <class Done>
bool Within(double seconds, Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// The main program's stand-in: a child process that listens on the port,
// as the main program does before it starts the assistant, and takes
// connections without answering; it starts the assistant, hands its pid
// over and ends when told.
struct MainStandIn {
  RefusingPort refused;
  pid_t pid = -1;
  pid_t assistant = -1;
  int tell = -1;

  // With `listens` false the stand-in is a shell that started the
  // assistant by hand, nothing on the port.
  bool Start(const std::string& folder, bool listens = true) {
    int handOver[2], stop[2];
    if (pipe(handOver) != 0 || pipe(stop) != 0) return false;
    const std::string port = std::to_string(refused.port());
    pid = fork();
    if (pid == 0) {
      close(handOver[0]);
      close(stop[1]);
      setenv("QUILLMERE_USER_FOLDER", folder.c_str(), 1);
      const int listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      int one = 1;
      setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      sockaddr_in at{};
      at.sin_family = AF_INET;
      at.sin_port = htons(static_cast<uint16_t>(refused.port()));
      at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (listens && (bind(listening, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(listening, 8) != 0))
        _exit(1);
      const char* argv[] = {QM_PARLUNE_EXE, "-port", port.c_str(), "-pin", "Pin_of.12chr", nullptr};
      pid_t child = -1;
      if (posix_spawn(&child, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) child = -1;
      if (write(handOver[1], &child, sizeof child) != sizeof child) _exit(1);
      // Its connections are taken and held, never answered, until told to
      // end (the end of the pipe).
      for (;;) {
        pollfd p[2] = {{stop[0], POLLIN, 0}, {listening, POLLIN, 0}};
        if (poll(p, listens ? 2 : 1, -1) < 0) {
          if (errno == EINTR) continue;
          break;
        }
        if (p[0].revents) break;
        if (p[1].revents & POLLIN) (void)accept(listening, nullptr, nullptr);
      }
      _exit(0);
    }
    close(handOver[1]);
    close(stop[0]);
    tell = stop[1];
    const bool handed = read(handOver[0], &assistant, sizeof assistant) == sizeof assistant;
    close(handOver[0]);
    return pid > 0 && handed && assistant > 0;
  }
  void End() {
    close(tell);
    tell = -1;
    int status = 0;
    waitpid(pid, &status, 0);
  }
};

// This process adopts the assistant once its parent ends, so that it can
// tell the assistant's end and reap it.
TEST(MainProgramEnd, TheAssistantItStartedEndsWithItsProcess) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  char folder[] = "/tmp/parlune-mainend-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  MainStandIn main;
  ASSERT_TRUE(main.Start(folder));
  // Up once its chat window shows (the link was given up first).
  const bool shown = Within(60, [&] { return HasTitledWindow(display, DefaultRootWindow(display), kChatTitle); });
  main.End();
  int status = 0;
  const bool ended = shown && Within(20, [&] { return waitpid(main.assistant, &status, WNOHANG) == main.assistant; });
  if (!ended) {
    kill(main.assistant, SIGKILL);
    waitpid(main.assistant, &status, 0);
  }
  EXPECT_TRUE(shown) << "the chat window never showed";
  EXPECT_TRUE(ended) << "the assistant outlived the main program that started it";
  if (ended) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(std::filesystem::exists(std::string(folder) + "/parlune.xml")) << "it ended without saving";
  }
  XCloseDisplay(display);
  std::filesystem::remove_all(folder);
}

// Linked by hand (`sh -c 'parlune -port P -pin pw & sleep 2'`) with
// nothing on its port, the assistant runs on after the shell that started
// it has ended, and shows its window: it once watched the shell and ended
// with it, before its window showed.
TEST(MainProgramEnd, AnAssistantStartedByHandOutlivesItsShell) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  char folder[] = "/tmp/parlune-mainend-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  MainStandIn shell;
  ASSERT_TRUE(shell.Start(folder, false));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  shell.End();
  int status = 0;
  const bool shown = Within(60, [&] { return HasTitledWindow(display, DefaultRootWindow(display), kChatTitle); });
  const bool ended = Within(2, [&] { return waitpid(shell.assistant, &status, WNOHANG) == shell.assistant; });
  EXPECT_TRUE(shown) << "the chat window never showed";
  EXPECT_FALSE(ended) << "the assistant ended with the shell that started it";
  if (!ended) {
    kill(shell.assistant, SIGTERM);
    if (!Within(20, [&] { return waitpid(shell.assistant, &status, WNOHANG) == shell.assistant; })) {
      kill(shell.assistant, SIGKILL);
      waitpid(shell.assistant, &status, 0);
    }
  }
  XCloseDisplay(display);
  std::filesystem::remove_all(folder);
}

}  // namespace
