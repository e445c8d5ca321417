// Solver output lines: the replacing of progress lines in the pending list
// and in the scene's output text, the flush interval on an injected clock,
// lines from several threads, bounded formatting, and the undo record of
// the output text.
#include "solver/solverlog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/base/errorlog.h"
#include "platform/tests/wintest.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

uint64_t FakeNow = 0;
uint64_t FakeClock() { return FakeNow; }
uint64_t TwoSeconds() { return static_cast<uint64_t>(2.0 / SecondsPerTick()); }

class SolverLog : public WindowTest {
 protected:
  SolverLog() : scene(1) {}
  void SetUp() override {
    WindowTest::SetUp();
    NewScene(&scene);
    FakeNow = 1000 * TwoSeconds();
    SetSolverLogClock(FakeClock);
    // The stand-in for the solver dialog: takes the pending lines on the
    // flush message, as the dialog moves them into its list.
    Override() = [this](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
      if (msg != kMsgSolverLogFlush) return false;
      ++flushes;
      Tab<char*> lines;
      SolverLogTakePending(&scene, &lines);
      for (int i = 0; i < lines.Count(); ++i) {
        shown.push_back(lines[i]);
        std::free(lines[i]);
      }
      *r = 0;
      return true;
    };
  }
  void TearDown() override {
    SetSolverLogClock(nullptr);
    scene.solverDialog = nullptr;
    WindowTest::TearDown();
  }
  void OpenDialog() {
    scene.solverDialog = Top();
    scene.lastFlushTime = FakeNow;
  }
  std::vector<std::string> Pending() {
    std::vector<std::string> out;
    for (int i = 0; i < scene.pendingLines.Count(); ++i) out.push_back(scene.pendingLines[i]);
    return out;
  }
  std::string OutputText() {
    if (scene.GetSafeType(A_SCENE, ScnF::SolverOutput) != DT_STR) return "<none>";
    Str s;
    scene.GetString(&s, A_SCENE, ScnF::SolverOutput);
    return s.Text();
  }
  int OutputRecords() {
    int n = 0;
    for (int i = 0; i < scene.pending.Count(); ++i) {
      Str name;
      scene.pending[i]->GetName(&name);
      n += std::string(name.Text()) == "NTab Change";
    }
    return n;
  }
  QilI scene;
  int flushes = 0;
  std::vector<std::string> shown;
};

TEST_F(SolverLog, NothingIsStoredWithoutDialogOrListener) {
  const std::string before = OutputText();
  scene.Begin("test");
  SolverLogf(&scene, "line %d", 1);
  SolverLogAppend(&scene, "\rprogress");
  SolverLogFlush(&scene);
  EXPECT_EQ(scene.pendingLines.Count(), 0);
  EXPECT_EQ(OutputText(), before);
  EXPECT_EQ(scene.pending.Count(), 0);
  scene.Cancel();
}

TEST_F(SolverLog, CarriageReturnReplacesThePreviousLine) {
  struct Case {
    std::vector<const char*> lines;
    std::vector<std::string> pending;
    const char* text;
  };
  const Case cases[] = {
      // A progress counter: one pending line and one line of text.
      {{"\r1/10", "\r2/10"}, {"\r2/10"}, "2/10\n"},
      {{"Start", "Middle", "\rStep 3"}, {"Start", "Step 3"}, "Start\nStep 3\n"},
      {{"Start", "\r1/3", "\r2/3"}, {"2/3"}, "2/3\n"},
      // A text shorter than 3 characters takes the line as it is.
      {{"\rX"}, {"\rX"}, "\rX\n"},
      {{"Start", "\r1", "\r2"}, {"2"}, "1\n\r2\n"},
      {{"A", "B", "C"}, {"A", "B", "C"}, "A\nB\nC\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    scene.mondoDepth = 1;
    scene.SetString("", A_SCENE, ScnF::SolverOutput);
    scene.mondoDepth = 0;
    OpenDialog();
    scene.Begin("test");
    for (const char* line : c.lines) SolverLogAppend(&scene, line);
    EXPECT_EQ(Pending(), c.pending);
    EXPECT_EQ(OutputText(), c.text);
    scene.Accept("lines");
    Tab<char*> drop;
    SolverLogTakePending(&scene, &drop);
    for (int i = 0; i < drop.Count(); ++i) std::free(drop[i]);
  }
  EXPECT_EQ(flushes, 0);
}

TEST_F(SolverLog, ListenerAloneGetsEveryLineAndTheText) {
  std::vector<std::string> heard;
  scene.outputListener = [&](const char* t) { heard.push_back(t); };
  scene.Begin("test");
  SolverLogf(&scene, "rms %.2f", 0.5);
  SolverLogAppend(&scene, "\rdone");
  scene.Accept("lines");
  EXPECT_EQ(heard, (std::vector<std::string>{"rms 0.50", "\rdone"}));
  EXPECT_EQ(scene.pendingLines.Count(), 0);  // no dialog, no pending lines
  EXPECT_EQ(OutputText(), "done\n");
  scene.outputListener = nullptr;
}

TEST_F(SolverLog, LinesReachTheDialogAtMostEveryTwoSeconds) {
  OpenDialog();
  scene.Begin("test");
  const uint64_t t0 = FakeNow, step = TwoSeconds();
  struct Step {
    uint64_t at;
    const char* line;  // null: an explicit flush
    int flushes;
    size_t shown;
  };
  const Step steps[] = {
      {t0 + 1, "a", 0, 0},
      {t0 + step - 1, "b", 0, 0},
      {t0 + step, "c", 1, 3},
      {t0 + step + 10, "d", 1, 3},
      {t0 + step + 20, nullptr, 2, 4},  // a flush sends now and restarts the interval
      {t0 + 2 * step + 19, "e", 2, 4},
      {t0 + 2 * step + 20, "f", 3, 6},
  };
  for (const Step& s : steps) {
    FakeNow = s.at;
    if (s.line)
      SolverLogAppend(&scene, s.line);
    else
      SolverLogFlush(&scene);
    EXPECT_EQ(flushes, s.flushes) << (s.line ? s.line : "flush");
    EXPECT_EQ(shown.size(), s.shown) << (s.line ? s.line : "flush");
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
  scene.Accept("lines");
}

TEST_F(SolverLog, LinesFromSeveralThreadsArriveWhole) {
  OpenDialog();  // the clock stands still: the workers never send
  int heard = 0;
  scene.outputListener = [&](const char*) { ++heard; };
  constexpr int kThreads = 4, kLines = 300;
  const std::string pad(200, '.');
  scene.Begin("test");
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i)
        SolverLogf(&scene, "thread %d line %d %s", t, i, pad.c_str());
    });
  for (auto& w : workers) w.join();
  SolverLogFlush(&scene);
  scene.Accept("lines");
  scene.outputListener = nullptr;

  EXPECT_EQ(heard, kThreads * kLines);
  ASSERT_EQ(shown.size(), size_t{kThreads * kLines});
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : shown) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(i, next[t]++) << "lines of one thread keep their order";
    EXPECT_EQ(line, "thread " + std::to_string(t) + " line " + std::to_string(i) + " " + pad);
  }
  std::string text = OutputText();
  size_t lines = 0;
  for (size_t p = 0; (p = text.find('\n', p)) != std::string::npos; ++p) ++lines;
  EXPECT_EQ(lines, size_t{kThreads * kLines});
}

// A worker's line that is due for the dialog is carried to the main thread.
TEST_F(SolverLog, DueLineFromAWorkerReachesTheDialog) {
  OpenDialog();
  FakeNow += TwoSeconds();
  std::thread worker([&] { SolverLogAppend(&scene, "from the worker"); });
  RunUntil([&] { return !shown.empty(); });
  worker.join();
  EXPECT_EQ(shown, (std::vector<std::string>{"from the worker"}));
  EXPECT_EQ(flushes, 1);
}

TEST_F(SolverLog, OverlongLineIsCutAtTheBuffer) {
  std::string heard;
  scene.outputListener = [&](const char* t) { heard = t; };
  std::string big(10000, 'x');
  scene.Begin("test");
  SolverLogf(&scene, "%s", big.c_str());
  scene.Accept("lines");
  EXPECT_EQ(heard, std::string(4095, 'x'));
  scene.outputListener = nullptr;
}

// Every line used to rewrite the whole output text as a new undo record, so a
// long solve's undo memory grew with the square of its line count.
TEST_F(SolverLog, TheHoldRecordsTheOutputTextOnce) {
  scene.mondoDepth = 1;
  scene.SetString("before\n", A_SCENE, ScnF::SolverOutput);
  scene.mondoDepth = 0;
  OpenDialog();
  scene.Begin("test");
  for (int i = 0; i < 500; ++i) SolverLogf(&scene, "line %d", i);
  EXPECT_EQ(OutputRecords(), 1);
  EXPECT_LT(scene.pending.TotalSize(), 64 * 1024);
  scene.Cancel();
  EXPECT_EQ(OutputText(), "before\n");

  scene.Begin("test");
  for (int i = 0; i < 3; ++i) SolverLogf(&scene, "line %d", i);
  scene.Accept("solve");
  scene.Begin("test");
  SolverLogf(&scene, "next");
  EXPECT_EQ(OutputRecords(), 1) << "a new hold records again";
  scene.Accept("solve 2");
  const std::string all = "before\nline 0\nline 1\nline 2\nnext\n";
  EXPECT_EQ(OutputText(), all);
  scene.Undo(1);
  EXPECT_EQ(OutputText(), "before\nline 0\nline 1\nline 2\n");
  scene.Undo(1);
  EXPECT_EQ(OutputText(), "before\n");
  scene.Redo();
  scene.Redo();
  EXPECT_EQ(OutputText(), all);
}

}  // namespace
