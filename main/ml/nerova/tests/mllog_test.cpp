/*
 * Sends messages through the global logging functions into loggers that record what they receive.
 * A line passes the plug-in logger's level and then goes to the host logger, so both global
 * pointers must be set for anything to be written. The tests cover the filter, each missing
 * pointer, and a host pointer that changes while other threads log.
 */
#include "ml/nerova/mllog.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "ml/nerova/pluginlogger.h"

namespace {

class RecordingLogger : public ML::Logger {
public:
  explicit RecordingLogger(int32_t level) : level(level) {}
  int32_t getLogLevel() override { return level; }
  void log(const ML::StringPtr& text) override {
    // Several workers may log to the same recorder at once, and an unguarded push_back would be a
    // data race.
    std::lock_guard<std::mutex> hold(lock);
    lines.push_back(ML::text(text));
  }
  int32_t level;
  std::mutex lock;
  std::vector<std::string> lines;
};

struct MlLog : ::testing::Test {
  // The loggers are locals of the test bodies and are gone by now, so the globals must not keep
  // pointing at them for the next test.
  void TearDown() override {
    g_pluginLogger = nullptr;
    g_hostLogger = nullptr;
  }
};

TEST_F(MlLog, LevelFilterAndLineForm) {
  RecordingLogger host(3);  // lets everything through: the plug-in's level decides
  PluginLogger plugin(2);
  g_hostLogger = &host;
  g_pluginLogger = &plugin;
  g_logVerbose("dropped");
  g_logInfo("kept");
  g_logException("always");
  // A level outside the named ones is below 2, so it passes the filter, and its letter becomes a
  // question mark.
  g_log("odd level", static_cast<ML::Logger::Level>(-1));
  EXPECT_EQ(host.lines, (std::vector<std::string>{"[Nerova] [I] kept", "[Nerova] [E] always", "[Nerova] [?] odd level"}));
}

TEST_F(MlLog, NothingIsWrittenWithoutALogger) {
  RecordingLogger host(3);
  g_hostLogger = &host;
  g_logException("no plug-in logger yet");
  PluginLogger plugin(3);
  g_pluginLogger = &plugin;
  g_hostLogger = nullptr;
  g_logException("no host logger");
  EXPECT_TRUE(host.lines.empty());
}

// The initialising call replaces the host logger while workers log: each
// line reaches one of the two loggers whole.
TEST_F(MlLog, HostLoggerReplacedWhileThreadsLog) {
  RecordingLogger a(3), b(3);
  PluginLogger plugin(3);
  g_hostLogger = &a;
  g_pluginLogger = &plugin;
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([] {
      for (int i = 0; i < 500; ++i) g_logWarning("line");
    });
  for (int i = 0; i < 500; ++i) g_hostLogger = i % 2 ? &a : &b;
  // The lines are read below without the lock, which is sound once all workers have ended.
  for (std::thread& t : workers) t.join();
  // 4 workers * 500 messages = 2000, so no line was lost or doubled in a switch.
  EXPECT_EQ(a.lines.size() + b.lines.size(), 2000u);
  for (const auto* logger : {&a, &b})
    for (const std::string& line : logger->lines) ASSERT_EQ(line, "[Nerova] [W] line");
}

TEST(MlLogLetters, LetterOfEachLevel) {
  EXPECT_EQ(ML::Util::getLogLevelChar(0), "E");
  EXPECT_EQ(ML::Util::getLogLevelChar(3), "V");
  // One past the last level gives the placeholder instead of an error.
  EXPECT_EQ(ML::Util::getLogLevelChar(4), "?");
}

}  // namespace
