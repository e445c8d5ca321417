// What the colour-map tests share: LUT files written into the test's own
// folder, and the message boxes they raise, recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "platform/dlghook.h"
#include "testing/loglines.h"
#include "testing/testutil.h"

namespace luttest {

struct Box {
  std::string caption, text;
};

inline std::mutex& BoxLock() {
  static std::mutex m;
  return m;
}
inline std::vector<Box>& Boxes() {
  static std::vector<Box> boxes;
  return boxes;
}
inline int RecordBox(int templateId, const char* caption, const char* text) {
  if (templateId != -1) return kNoAnswer;
  std::lock_guard<std::mutex> hold(BoxLock());
  Boxes().push_back({caption ? caption : "", text ? text : ""});
  return IDOK;
}
inline std::vector<Box> TakeBoxes() {
  std::lock_guard<std::mutex> hold(BoxLock());
  std::vector<Box> out;
  out.swap(Boxes());
  return out;
}

// Records every message box; each test starts with none.
class LutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UsePrivateUserFolder();
    folder = TestFolder();
    old = SetDialogAnswerHook(RecordBox);
    TakeBoxes();
  }
  void TearDown() override { SetDialogAnswerHook(old); }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = folder + "/" + name;
    WriteTextFile(path, text);
    return path;
  }
  std::string folder;
  DialogAnswerHook old = nullptr;
};

using ::LogLines;

// A cube file of a 2 x 2 x 2 identity table after the given header lines.
inline std::string IdentityCube(const std::string& header = "") {
  std::string text = header + "LUT_3D_SIZE 2\n";
  for (int b = 0; b < 2; ++b)
    for (int g = 0; g < 2; ++g)
      for (int r = 0; r < 2; ++r) text += std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + "\n";
  return text;
}

// A FIFO at path, for code that must not wait on one. Should a reader block
// on it after all, the watchdog opens the writing end after 5 s, so the test
// ends (and fails) instead of hanging.
class FifoWatchdog {
 public:
  explicit FifoWatchdog(const std::string& path) : path(path) {
    made = mkfifo(path.c_str(), 0600) == 0;
    watchdog = std::thread([this] {
      for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (done) return;
      unblocked = true;
      const int fd = open(this->path.c_str(), O_WRONLY);
      if (fd >= 0) close(fd);
    });
  }
  // Whether a reader blocked and had to be let go.
  bool Stop() {
    done = true;
    if (watchdog.joinable()) watchdog.join();
    return unblocked;
  }
  // The pipe goes with it, so a test run again makes it anew.
  ~FifoWatchdog() {
    Stop();
    if (made) unlink(path.c_str());
  }
  bool made = false;

 private:
  std::string path;
  std::atomic<bool> done{false}, unblocked{false};
  std::thread watchdog;
};

}  // namespace luttest
