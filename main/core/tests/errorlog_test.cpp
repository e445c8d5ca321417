#include "core/base/errorlog.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/folders.h"
#include "testing/testutil.h"
#include "testing/threadless.h"

namespace {
struct ErrorLogTest : testing::Test {
  void SetUp() override {
    path = MakeTempDir("errlog") + "/Quillmere_error_log.txt";
    ErrorLog::InitAt(&log, path.c_str(), /*startFlusher=*/false);
  }
  std::string Contents() {
    ErrorLog::Flush(&log);
    return ReadTextFile(path);
  }
  ErrorLog log;
  std::string path;
};

// A log whose flusher cannot start (an address-space limit) says so and
// still writes what it is given, flushed when asked.
TEST_F(ErrorLogTest, ALogWithoutItsFlusherSaysSoAndStillWrites) {
  const std::string other = path + ".other";
  EXPECT_EQ(RunWithoutThreads([&] {
              ErrorLog second;
              ErrorLog::InitAt(&second, other.c_str(), /*startFlusher=*/true);
              ErrorLog::Log(&second, "kept");
              ErrorLog::Flush(&second);
              return ReadTextFile(other) == "kept\n";
            }),
            "refused and said");
}

TEST_F(ErrorLogTest, RepeatsCollapseUntilADifferentMessage) {
  for (int i = 0; i < 5; ++i) ErrorLog::Log(&log, "disk full");
  ErrorLog::Log(&log, "other");
  EXPECT_EQ(Contents(), "disk full\n(repeated 4 more times)\nother\n");
}

TEST_F(ErrorLogTest, RepeatsCollapseOnlyWithinOneFlushPeriod) {
  for (int i = 0; i < 3; ++i) ErrorLog::Log(&log, "again\n");
  ErrorLog::Flush(&log);
  ErrorLog::Log(&log, "again\n");  // after a flush the same text is written in full
  EXPECT_EQ(Contents(), "again\n(repeated 2 more times)\nagain\n");
}

TEST_F(ErrorLogTest, EmptyMessageWritesNothingButEndsARun) {
  ErrorLog::Log(&log, "x");
  ErrorLog::Log(&log, "x");
  ErrorLog::Log(&log, "");
  ErrorLog::Log(&log, "");
  ErrorLog::Log(&log, "x");
  EXPECT_EQ(Contents(), "x\n(repeated 1 more times)\nx\n");
}

std::vector<std::string>& Shown() {
  static std::vector<std::string> shown;
  return shown;
}

// One step of a status-line story and what the status line got from it.
struct StatusStep {
  const char* name;
  std::function<void()> step;
  std::vector<std::string> shown;
};

void ExpectStatusSteps(const std::vector<StatusStep>& steps) {
  ErrorLog::SetStatusLine({[](const char* text) { Shown().push_back(text); }});
  for (const StatusStep& s : steps) {
    Shown().clear();
    s.step();
    EXPECT_EQ(Shown(), s.shown) << s.name;
  }
  ErrorLog::SetStatusLine({});
}

// A standing text takes the place of every passing status text until it
// ends; ending another text leaves it, and its end empties the status line
// only where it still showed.
TEST_F(ErrorLogTest, AStandingTextOutlastsPassingTextsUntilItEnds) {
  ExpectStatusSteps({
      {"a passing text", [&] { ErrorLog::ShowStatus(&log, "rate 24"); }, {"rate 24"}},
      {"a text stands", [&] { ErrorLog::SetStanding(&log, "stopped"); }, {"stopped"}},
      {"a passing text gives way", [&] { ErrorLog::ShowStatus(&log, "rate 23"); }, {"stopped"}},
      {"another text ends", [&] { ErrorLog::EndStanding(&log, "other"); }, {}},
      {"and still it stands", [&] { ErrorLog::ShowStatus(&log, "rate 22"); }, {"stopped"}},
      {"it stands again, already shown", [&] { ErrorLog::SetStanding(&log, "stopped"); }, {}},
      {"it ends", [&] { ErrorLog::EndStanding(&log, "stopped"); }, {""}},
      {"passing texts show again", [&] { ErrorLog::ShowStatus(&log, "rate 21"); }, {"rate 21"}},
      {"a text stands, then a message",
       [&] {
         ErrorLog::SetStanding(&log, "stopped");
         ErrorLog::Message(&log, "disk full");
       },
       {"stopped", "disk full"}},
      {"its end leaves the message", [&] { ErrorLog::EndStanding(&log, "stopped"); }, {}},
  });
}

// A withdrawn passing text leaves the status line only where it still
// shows: another text, or a message that came after it, stays.
TEST_F(ErrorLogTest, AWithdrawnTextEmptiesOnlyItsOwnStatusLine) {
  ExpectStatusSteps({
      {"a passing text", [&] { ErrorLog::ShowStatus(&log, "indexing"); }, {"indexing"}},
      {"another text withdrawn", [&] { ErrorLog::WithdrawStatus(&log, "other"); }, {}},
      {"it is withdrawn", [&] { ErrorLog::WithdrawStatus(&log, "indexing"); }, {""}},
      {"withdrawn again", [&] { ErrorLog::WithdrawStatus(&log, "indexing"); }, {}},
      {"shown, then a message",
       [&] {
         ErrorLog::ShowStatus(&log, "indexing");
         ErrorLog::Message(&log, "disk full");
       },
       {"indexing", "disk full"}},
      {"the message stays", [&] { ErrorLog::WithdrawStatus(&log, "indexing"); }, {}},
  });
}

// A message whose cause is over leaves the status line at once, where it
// still shows; a text shown after it stays.
TEST_F(ErrorLogTest, AWithdrawnMessageGoesHoweverRecent) {
  ExpectStatusSteps({
      {"a message", [&] { ErrorLog::Message(&log, "refused"); }, {"refused"}},
      {"another message withdrawn", [&] { ErrorLog::WithdrawMessage(&log, "other"); }, {}},
      {"it is withdrawn", [&] { ErrorLog::WithdrawMessage(&log, "refused"); }, {""}},
      {"withdrawn again", [&] { ErrorLog::WithdrawMessage(&log, "refused"); }, {}},
      {"shown, then another",
       [&] {
         ErrorLog::Message(&log, "refused");
         ErrorLog::Message(&log, "disk full");
       },
       {"refused", "disk full"}},
      {"the later one stays", [&] { ErrorLog::WithdrawMessage(&log, "refused"); }, {}},
  });
}

// A message of pages of letters, logged once a frame, keeps its first
// 16 kB in the log and says how much more it held; a cut never splits a
// UTF-8 sequence. Shorter messages are kept whole.
TEST_F(ErrorLogTest, AMessageKeepsAtMostItsFirstBytes) {
  const std::string letters(100000, 'x');
  for (int frame = 0; frame < 3; ++frame) {
    ErrorLog::Log(&log, letters.c_str());
    ErrorLog::Flush(&log);
  }
  std::string accents;
  for (int i = 0; i < 9000; ++i) accents += "\xC3\xA9";
  ErrorLog::Log(&log, ("e" + accents).c_str());  // the cut would fall inside a sequence
  const std::string whole(kMaxLoggedBytes, 'w');
  ErrorLog::Log(&log, whole.c_str());
  const std::string cut = std::string(kMaxLoggedBytes, 'x') + "\u2026 (83616 more bytes)\n";
  EXPECT_EQ(Contents(), cut + cut + cut + "e" + accents.substr(0, kMaxLoggedBytes - 2) + "\u2026 (1618 more bytes)\n" +
                            whole + "\n");
}

TEST_F(ErrorLogTest, StampedLinesBeginWithLocalTime) {
  ErrorLog::LogStamped(&log, "started");
  std::string text = ReadTextFile(path);  // LogStamped flushes by itself
  EXPECT_TRUE(std::regex_match(
      text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d >>> started\n)")))
      << text;
}

TEST_F(ErrorLogTest, UnopenableFileStillCountsMessages) {
  static std::string shown;
  shown.clear();
  ErrorLog::SetStatusLine(StatusLineHook{[](const char* text) { shown += text; }});
  ErrorLog bad;
  ErrorLog::InitAt(&bad, "/nonexistent-folder/x/log.txt", false);
  for (int i = 0; i < 3; ++i) ErrorLog::Message(&bad, "a");
  EXPECT_EQ(bad.PendingRepeats(), 2);
  EXPECT_EQ(shown, "aaa");  // each one still reaches the status line
  ErrorLog::Flush(&bad);    // nothing to write to, nothing crashes
  EXPECT_EQ(bad.PendingRepeats(), 0);
  ErrorLog::Log(&bad, "a");  // still remembered: counted again, not written
  EXPECT_EQ(bad.PendingRepeats(), 1);
  ErrorLog::Log(&bad, "b");
  EXPECT_EQ(bad.PendingRepeats(), 0);
  ErrorLog::SetStatusLine(StatusLineHook{});
}
// The only test here that writes the debug file: it is opened once a process.
// debug.txt is opened once a process, in the support folder of its first line.
const std::string& DebugPath() {
  static const std::string path = [] {
    const std::string folder = MakeTempDir("debuglog");
    SupportFolder = strdup(folder.c_str());
    return folder + "/debug.txt";
  }();
  return path;
}

TEST(DebugLogBatch, GathersThisThreadsLinesAndWritesThemAtTheEnd) {
  const std::string path = DebugPath();
  DebugLog("first %d\n", 1);
  const std::string longLine(5000, 'x');
  {
    DebugLogBatch batch;
    DebugLog("held %s\n", "a");
    {
      DebugLogBatch inner;
      DebugLog("%s\n", longLine.c_str());
    }
    EXPECT_EQ(ReadTextFile(path), "first 1\n") << "the inner batch wrote on its own";
    std::thread other([] { DebugLog("other thread\n"); });
    other.join();
    EXPECT_EQ(ReadTextFile(path), "first 1\nother thread\n");
  }
  EXPECT_EQ(ReadTextFile(path), "first 1\nother thread\nheld a\n" + longLine + "\n");
  DebugLog("after\n");
  EXPECT_EQ(ReadTextFile(path), "first 1\nother thread\nheld a\n" + longLine + "\nafter\n");
}

TEST(DebugLogCapture, KeepsThisThreadsLinesOutOfTheFileAndOfTheBatch) {
  const std::string path = DebugPath();
  DebugLog("first\n");
  const std::string before = ReadTextFile(path);
  const size_t at = before.size() - 6;
  auto since = [&] { return ReadTextFile(path).substr(at); };
  const std::string longLine(3000, 'y');
  std::string caught;
  {
    DebugLogBatch batch;
    DebugLog("batched\n");
    {
      DebugLogCapture capture(&caught);
      DebugLog("caught %d\n", 7);
      DebugLogText("as is %d\n", 9);
      DebugLog("%s\n", longLine.c_str());
      std::thread other([] { DebugLog("other thread\n"); });
      other.join();
    }
    DebugLog("batched again\n");
  }
  EXPECT_EQ(caught, "caught 7\nas is %d\n" + longLine + "\n");
  EXPECT_EQ(since(), "first\nother thread\nbatched\nbatched again\n");
  {
    DebugLogCapture capture(&caught);
    DebugLog("alone\n");
  }
  DebugLogText("written %s\nnot this", 11);
  EXPECT_EQ(caught, "caught 7\nas is %d\n" + longLine + "\nalone\n");
  EXPECT_EQ(since(), "first\nother thread\nbatched\nbatched again\nwritten %s\n");
}

// Batches that end inside a DebugLogBehind are written by another thread,
// but the file keeps the order of the batches' ends and of the lines
// written between them, from any thread, and holds them all once the
// outermost one ends. The writer is held back a while before each batch,
// so each is still being written when the next line comes.
TEST(DebugLogBehind, BatchesAreInTheFileInTheirOrderWhenItEnds) {
  const std::string path = DebugPath();
  SetDebugWriterPause([] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
  DebugLog("start\n");
  const size_t at = ReadTextFile(path).size() - 6;
  auto since = [&] { return ReadTextFile(path).substr(at); };
  const std::string big(1 << 16, 'b');
  {
    DebugLogBehind behind;
    {
      DebugLogBatch batch;
      DebugLog("%s\n", big.c_str());
    }
    DebugLog("between\n");
    {
      DebugLogBatch batch;
      DebugLog("second\n");
    }
    {
      DebugLogBehind inner;
      DebugLogBatch batch;
      DebugLog("third\n");
    }
    std::thread other([] {
      DebugLogBatch batch;  // on a thread outside any: written there
      DebugLog("other thread\n");
    });
    other.join();
    {
      DebugLogBatch batch;
      DebugLog("last\n%s", big.c_str());
    }
  }
  // Compared whole, but not printed whole: the text is long.
  const std::string lines = "\nbetween\nsecond\nthird\nother thread\nlast\n" + big;
  std::string text = since();
  EXPECT_TRUE(text == "start\n" + big + lines) << text.size() << " bytes: " << text.substr(0, 6) << "..."
                                                << text.substr(text.size() - std::min<size_t>(text.size(), 60));
  DebugLog("after\n");
  {
    DebugLogBatch batch;
    DebugLog("batched after\n");
  }
  SetDebugWriterPause(nullptr);
  text = since();
  EXPECT_TRUE(text == "start\n" + big + lines + "after\nbatched after\n")
      << text.substr(text.size() - std::min<size_t>(text.size(), 80));
}

// A batch is written up to its first NUL, as printing it would write it.
// One that waits for the writer behind another must not hide the batches
// handed over after it: the writer is held on the first batch until the
// other two are queued.
std::atomic<int> gPausesEntered{0};
std::atomic<bool> gPauseReleased{false};

TEST(DebugLogBehind, ABatchWithANulHidesNoBatchQueuedAfterIt) {
  const std::string path = DebugPath();
  gPausesEntered = 0;
  gPauseReleased = false;
  SetDebugWriterPause([] {
    ++gPausesEntered;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!gPauseReleased && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  DebugLog("start\n");
  const size_t at = ReadTextFile(path).size() - 6;
  {
    DebugLogBehind behind;
    {
      DebugLogBatch batch;
      DebugLog("one\n");
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (gPausesEntered == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(gPausesEntered, 1);  // the writer holds "one": the next two queue
    {
      DebugLogBatch batch;
      DebugLogText("two\0hidden\n", 11);
    }
    {
      DebugLogBatch batch;
      DebugLog("three\n");
    }
    gPauseReleased = true;
  }
  SetDebugWriterPause(nullptr);
  EXPECT_EQ(ReadTextFile(path).substr(at), "start\none\ntwothree\n");
}

// A batch is written up to its first NUL, as printing it was, whether it
// ends inside a DebugLogBehind or not; one holding only a NUL, or nothing,
// writes nothing and keeps the batches after it.
TEST(DebugLogBatch, ABatchIsWrittenUpToItsFirstNul) {
  const std::string path = DebugPath();
  for (bool behind : {false, true}) {
    DebugLog("start\n");
    const size_t at = ReadTextFile(path).size() - 6;
    {
      std::optional<DebugLogBehind> writer;
      if (behind) writer.emplace();
      for (const std::string& text : {std::string("a\0b\n", 4), std::string(1, '\0'), std::string(), std::string("c\n")}) {
        DebugLogBatch batch;
        DebugLogText(text.data(), text.size());
      }
    }
    EXPECT_EQ(ReadTextFile(path).substr(at), "start\nac\n") << behind;
  }
}

// A FIFO as the support folder's debug.txt is no debug file: the first
// debug line neither waits for a reader nor writes.
// The file is opened once a process, so the line is written by a fresh run
// of this test program (which would hang in the open, held to a watchdog).
TEST(DebugLog, AFifoAsTheDebugFileIsNotWaitedOn) {
  if (const char* folder = std::getenv("QM_DEBUGLOG_FIFO_FOLDER")) {
    SupportFolder = strdup(folder);
    DebugLog("a first line\n");
    DebugLog("a second line\n");
    _exit(7);
  }
  const std::string folder = MakeTempDir("debugfifo");
  ASSERT_EQ(mkfifo((folder + "/debug.txt").c_str(), 0600), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("QM_DEBUGLOG_FIFO_FOLDER", folder.c_str(), 1);
    execl("/proc/self/exe", "errorlog_test", "--gtest_filter=DebugLog.AFifoAsTheDebugFileIsNotWaitedOn", nullptr);
    _exit(2);
  }
  ASSERT_GT(pid, 0);
  // -1: the first debug line waited in the open of the FIFO.
  EXPECT_EQ(WaitForChild(pid, 30), 7);
}

}  // namespace
