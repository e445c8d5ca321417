#include "testing/testutil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace {

// The folder this process made; removed with everything in it when the
// process ends, so test runs leave nothing behind.
std::string& MadeFolder() {
  static std::string path;
  return path;
}

void RemoveMadeFolder() {
  std::error_code ignored;
  if (!MadeFolder().empty()) std::filesystem::remove_all(MadeFolder(), ignored);
}

}  // namespace

const std::string& UsePrivateUserFolder() {
  static const std::string folder = [] {
    // A death test's child re-runs the program and must find the parent's
    // folder, so the choice travels in the environment.
    if (const char* inherited = std::getenv("QM_TEST_USER_FOLDER")) {
      setenv("QUILLMERE_USER_FOLDER", inherited, 1);
      return std::string(inherited);
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qmtest.XXXXXX";
    char* made = mkdtemp(pattern.data());
    std::string path = made ? made : "/tmp";
    if (made) {
      // A death test's child inherits the folder above and leaves it alone.
      MadeFolder() = path;
      std::atexit(RemoveMadeFolder);
    }
    setenv("QUILLMERE_USER_FOLDER", path.c_str(), 1);
    setenv("QM_TEST_USER_FOLDER", path.c_str(), 1);
    return path;
  }();
  return folder;
}

std::string MakeTempDir(const char* tag) {
  std::string pattern = UsePrivateUserFolder() + "/" + tag + ".XXXXXX";
  char* made = mkdtemp(pattern.data());
  return made ? made : UsePrivateUserFolder();
}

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

#include <gtest/gtest.h>

std::string TestFolder() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string path = UsePrivateUserFolder() + "/" + info->test_suite_name() + "." + info->name();
  mkdir(path.c_str(), 0777);
  return path;
}

void Within(int seconds, const std::function<void()>& fn, const char* what) {
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread watchdog([finished, seconds, what] {
    for (int i = 0; i < seconds * 100 && !finished->load(); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!finished->load()) {
      std::fprintf(stderr, "watchdog: %s did not finish within %d s\n", what, seconds);
      std::_Exit(3);
    }
  });
  fn();
  finished->store(true);
  watchdog.join();
}
