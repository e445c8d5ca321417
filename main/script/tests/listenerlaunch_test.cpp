// Starting the assistant and Python tools: the PIN, the port range and its
// fallback, and command lines that reach the process one argument each.
#include "script/listenerlaunch.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/base/folders.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "script/listener.h"
#include "script/tests/listenerclient.h"
#include "testing/refusedcalls.h"
#include "testing/scratch.h"

namespace {

const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.";

// A port of 127.0.0.1 (port 0: one the system picks) held while the
// object lives: listening (another program on it), or with `listening`
// false bound only, so that no other connection is handed it and a
// listener binding with SO_REUSEADDR can still take it.
struct HeldPort {
  explicit HeldPort(int want = 0, bool listening = true) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    if (!listening) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(want));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && (!listening || listen(fd, 1) == 0)) {
      socklen_t len = sizeof a;
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
      port = ntohs(a.sin_port);
    }
  }
  ~HeldPort() { Release(); }
  void Release() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int fd = -1;
  int port = 0;
};

// A file's lines once it holds `count` of them; empty after the time-out.
std::vector<std::string> WaitForLines(const std::string& path, size_t count, int timeoutMs = 10000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= count) return lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

std::string TempFolder(const char* name) {
  std::string dir = MakeScratchDir("qmlaunch");
  dir += "/";
  dir += name;
  mkdir(dir.c_str(), 0700);
  return dir;
}

TEST(ListenerLaunchTest, APinIsTwelveCharactersOfTheAlphabetEachOfThemDrawn) {
  std::set<char> seen;
  std::set<std::string> pins;
  for (int k = 0; k < 2000; ++k) {
    std::string pin;
    ASSERT_TRUE(DrawListenerPin(&pin));
    ASSERT_EQ(pin.size(), 12u);
    for (char ch : pin) {
      ASSERT_NE(kAlphabet.find(ch), std::string::npos) << pin;
      seen.insert(ch);
    }
    pins.insert(pin);
  }
  EXPECT_EQ(seen.size(), kAlphabet.size());
  EXPECT_EQ(pins.size(), 2000u) << "repeated PINs";
}

TEST(ListenerLaunchTest, TheRangeIsTriedThenThePortTheSystemPicks) {
  HeldPort probe(0, false);
  const int free = probe.port;
  EXPECT_EQ(OpenListenerInRange(free, free, "onlyPort"), free) << "minimum and maximum alike give that port";
  probe.Release();
  HeldPort taken;
  ASSERT_GT(taken.port, 0);
  // Another instance holding the port is no error to report.
  testing::internal::CaptureStdout();
  const int fallback = OpenListenerInRange(taken.port, taken.port, "fallback_PIN");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_GT(fallback, 0);
  EXPECT_NE(fallback, taken.port);
  EXPECT_EQ(ListenerPort(), fallback);
  TestListenerClient c;
  ASSERT_TRUE(c.Open(fallback, "fallback_PIN"));
  EXPECT_EQ(c.Ask("DEPTH"), "0 ");
}

// A port asked for that another program holds is refused in plain words
// beside the error number.
TEST(ListenerLaunchTest, ATakenPortIsRefusedInPlainWords) {
  HeldPort taken;
  ASSERT_GT(taken.port, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(StartListener(taken.port, "taken_PIN"), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Bind failed with error: " + std::to_string(EADDRINUSE) +
                     "\nThe command listener could not listen on port " + std::to_string(taken.port) + ": " +
                     std::strerror(EADDRINUSE) + ".\n");
}

// The tool receives its odd path as one argument and reaches the listener
// with the port and PIN it was given.
// The tool links with the PIN its environment hands over: its command line,
// which every local user can read, holds none.
TEST(ListenerLaunchTest, APythonToolGetsItsPathWhole) {
  const std::string dir = TempFolder("a b \"quoted\" $HOME");
  const std::string script = dir + "/tool $x \"y\".py";
  const std::string out = dir + "/out.txt";
  {
    std::ofstream py(script);
    py << "import os, socket, sys\n"
          "args = sys.argv\n"
          "port = int(args[args.index('-port') + 1]); pin = os.environ['QUILLMERE_PIN']\n"
          "s = socket.create_connection(('127.0.0.1', port), timeout=5)\n"
          "s.sendall((pin + '\\nDEPTH\\n').encode())\n"
          "reply = b''\n"
          "while not reply.endswith(b'\\r\\n'):\n"
          "    part = s.recv(100)\n"
          "    if not part: break\n"
          "    reply += part\n"
          "with open(sys.argv[0].rsplit('/', 1)[0] + '/out.txt', 'w') as f:\n"
          "    f.write('\\n'.join(args) + '\\n' + pin + '\\n' + repr(reply) + '\\n')\n";
  }
  setenv("QUILLMERE_PYTHON_PATH", "/usr/bin/python3", 1);
  LaunchPythonTool(nullptr, script.c_str());
  unsetenv("QUILLMERE_PYTHON_PATH");
  const std::vector<std::string> lines = WaitForLines(out, 5);
  ASSERT_EQ(lines.size(), 5u) << "the tool did not run or did not finish";
  EXPECT_EQ(lines[0], script);
  EXPECT_EQ(lines[1], "-port");
  EXPECT_EQ(lines[2], std::to_string(ListenerPort()));
  EXPECT_EQ(lines[3], ListenerPin());
  EXPECT_EQ(lines[4], "b'0 \\r\\n'");
}

TEST(ListenerLaunchTest, TheAssistantGetsTheSamePortAndPinEachTime) {
  const std::string dir = TempFolder("app");
  const std::string out = dir + "/argv.txt";
  const std::string macos = dir + "/Parlune.app/Contents/MacOS";
  ASSERT_EQ(std::system(("mkdir -p '" + macos + "'").c_str()), 0);
  const std::string exe = macos + "/parlune";
  {
    std::ofstream sh(exe);
    sh << "#!/bin/sh\nprintf '%s\\n' \"$@\" \"PIN $QUILLMERE_PIN\" >> '" << out << "'\n";
  }
  chmod(exe.c_str(), 0700);
  char* savedApp = AppFolder;
  AppFolder = const_cast<char*>(dir.c_str());
  LaunchParlune(nullptr, 1);
  const std::vector<std::string> first = WaitForLines(out, 4);
  LaunchParlune(nullptr, 0);
  const std::vector<std::string> both = WaitForLines(out, 7);
  AppFolder = savedApp;
  // The PIN in the environment only: the command line every local user
  // can read holds none.
  const std::string pin = "PIN " + ListenerPin();
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first, (std::vector<std::string>{"-port", std::to_string(ListenerPort()), "-min", pin}));
  ASSERT_EQ(both.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(both.begin() + 4, both.end()),
            (std::vector<std::string>{"-port", std::to_string(ListenerPort()), pin}));
}

// The chat window opens beside the main window where the work area has
// room, else at the work area's right under the main window's bars: never
// at the main window's top left, over its control panel.
TEST(ListenerLaunchTest, TheChatWindowOpensClearOfTheControlPanel) {
  const SIZE chat{800, 400};
  const RECT work{0, 20, 1600, 1000};
  const struct {
    RECT main;
    POINT at;
  } kCases[] = {
      {{0, 20, 700, 900}, {700, 20}},      // room on the right
      {{0, 20, 1600, 500}, {0, 500}},      // room below
      {{900, 20, 1600, 1000}, {100, 20}},  // room on the left
      {{0, 20, 1600, 1000}, {800, 84}},    // filling the work area
      {{0, 20, 1600, 700}, {800, 84}},     // below is too short for it
  };
  for (const auto& c : kCases) {
    const POINT at = ParluneStartCorner(c.main, work, chat);
    EXPECT_EQ(at.x, c.at.x) << c.main.right << "x" << c.main.bottom;
    EXPECT_EQ(at.y, c.at.y) << c.main.right << "x" << c.main.bottom;
  }
  // A work area smaller than the window keeps its top left on it.
  const POINT small = ParluneStartCorner(RECT{0, 0, 600, 300}, RECT{0, 0, 600, 300}, chat);
  EXPECT_EQ(small.x, 0);
  EXPECT_EQ(small.y, 0);
}

// An assistant that cannot be run is not a silent failure: the message
// names the program and why.
TEST(ListenerLaunchTest, AnAssistantThatCannotBeRunIsSaid) {
  const std::string dir = TempFolder("app");
  const std::string exe = dir + "/Parlune.app/Contents/MacOS/parlune";
  const struct {
    const char* what;
    bool make;  // a file that is no program
    const char* reason;
  } kCases[] = {{"missing", false, "No such file or directory"}, {"not executable", true, "Permission denied"}};
  static std::vector<std::string> said;
  DialogAnswerHook saved = SetDialogAnswerHook([](int templateId, const char*, const char* text) {
    if (templateId != -1) return kNoAnswer;
    said.push_back(text ? text : "");
    return IDOK;
  });
  char* savedApp = AppFolder;
  AppFolder = const_cast<char*>(dir.c_str());
  for (const auto& c : kCases) {
    if (c.make) {
      ASSERT_EQ(std::system(("mkdir -p '" + dir + "/Parlune.app/Contents/MacOS'").c_str()), 0);
      std::ofstream(exe) << "not a program\n";
      chmod(exe.c_str(), 0600);
    }
    said.clear();
    LaunchParlune(nullptr, 0);
    ASSERT_EQ(said.size(), 1u) << c.what;
    EXPECT_EQ(said[0], "Quillmere could not start Parlune: " + exe + " could not be run (" + c.reason + ").")
        << c.what;
  }
  AppFolder = savedApp;
  SetDialogAnswerHook(saved);
}

// Window > Parlune where a sandbox refuses getrandom: the PIN comes from
// /dev/urandom and the listener opens, where it once spun the main thread
// for good. With no random bytes at all nothing starts and the box says
// why. Each in a child under the filter, whose own listener is still
// closed.
TEST(ListenerLaunchTest, WithGetrandomRefusedTheAssistantStartsOrTheBoxSaysWhy) {
  const std::string dir = TempFolder("app");
  const std::string noRandom = "Quillmere could not start Parlune: no PIN for its connection could be drawn: the "
                               "system gave no random bytes (getrandom: " + std::string(std::strerror(ENOSYS)) +
                               "; /dev/urandom: " + std::strerror(EACCES) + ").";
  const struct {
    const char* what;
    std::vector<RefusedCall> refused;
    bool listens;
    std::string box;
  } kCases[] = {
      {"getrandom refused", {{SYS_getrandom, ENOSYS}}, true, ""},
      {"no random bytes", {{SYS_getrandom, ENOSYS}, {SYS_openat, EACCES}, {SYS_open, EACCES}}, false, noRandom},
  };
  for (const auto& c : kCases) {
    static std::string shown;
    const int status = RunWithCallsRefused(c.refused, [&] {
      if (ListenerPort() != 0) return 10;
      shown.clear();
      SetDialogAnswerHook([](int templateId, const char*, const char* text) {
        if (templateId != -1) return kNoAnswer;
        shown += text ? text : "";
        return IDOK;
      });
      AppFolder = const_cast<char*>(dir.c_str());  // nothing to run there: the box after a listener opened
      LaunchParlune(nullptr, 0);
      if ((ListenerPort() != 0) != c.listens) return 2;
      if (!c.listens) return shown == c.box ? 0 : 3;
      return shown.find("could not be run") != std::string::npos ? 0 : 4;
    }, 20);
    EXPECT_EQ(status, 0) << c.what;
  }
}

}  // namespace
