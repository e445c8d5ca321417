// A script function run behind the progress window: its result comes back,
// the global "Cancellable" gets its old value back, foreground calls nest,
// Cancel is seen by the function, and half-life progress follows the clock.
#include "script/tmscancel.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <string>
#include <thread>

#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "script/sceneitems.h"
#include "script/tests/scriptrun.h"
#include "script/tmswatch.h"
#include "script/values.h"
#include "ui/uieventnotes.h"

namespace {

std::string gTitle;
double gNow = 100;
double FakeClock() { return gNow; }

// Message boxes are recorded and answered; the progress window runs.
int RecordBoxesOnly(int templateId, const char*, const char* text) {
  if (templateId != -1) return kNoAnswer;
  ScriptReports::boxes.push_back(text ? text : "");
  return IDOK;
}

// "probe"(seconds): on the main thread, moves the clock to the run's start
// plus the seconds, lets the half-life timer fire and answers the bar.
class ProbeThing : public TmsRef {
public:
  explicit ProbeThing(Tamsel* interp) : TmsRef(interp, 0) {}
  TmsRef* Clone() override { return new ProbeThing(interp); }
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsFunction; }
  const char* TypeName() override { return "Probe"; }
  TmsRef* Call(const char*, Tab<TmsRef*>& args, int line) override {
    auto* op = dynamic_cast<QilCancellableThing*>(interp->GetGlobal("Cancellable")->Evaluate());
    if (!op || !op->hCancellable || args.Count() != 1) return nullptr;
    gNow = op->startTime + args[0]->ToDouble();
    SendMessage(op->hCancellable, WM_TIMER, 74, 0);
    return NewDoubleThing(interp, line, op->barPosition);
  }
};

// A tracker object and a tracker list that note the thread asking them.
std::thread::id gAskedOn;
class ThreadNotingTrk : public QilTrkThing {
public:
  using QilTrkThing::QilTrkThing;

protected:
  TmsRef* CodeAttr(const char* name, int line) override {
    gAskedOn = std::this_thread::get_id();
    return QilTrkThing::CodeAttr(name, line);
  }
};
class ThreadNotingList : public QilTrkListThing {
public:
  using QilTrkListThing::QilTrkListThing;

protected:
  int RowCount() override {
    gAskedOn = std::this_thread::get_id();
    return 2;
  }
};

class CancellableTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    old = SetDialogAnswerHook(RecordBoxesOnly);
    watchdog = g_timeout_add(20000, Watchdog, this);
    run.interp.Define("probe", new ProbeThing(&run.interp));
  }
  void TearDown() override {
    g_source_remove(watchdog);
    SetDialogDriveHook(nullptr);
    SetDialogAnswerHook(old);
    SetCancellableClock(nullptr);
    WindowTest::TearDown();
  }
  static gboolean Watchdog(gpointer self) {
    ADD_FAILURE() << "watchdog: the progress window was still open";
    static_cast<CancellableTest*>(self)->run.interp.cancelRequested = 1;
    return G_SOURCE_REMOVE;
  }
  // Defines the script's functions, then runs `name` with the arguments as
  // a long call; the result as text, "none" for no value.
  std::string Call(const std::string& script, std::initializer_list<TmsRef*> values) {
    if (!run.Parse(script)) return "parse failed";
    run.Run();
    Tab<TmsRef*> args;
    for (TmsRef* v : values) args.Add(v->AddRef());
    TmsHold r(RunCancellableCall(&run.interp, args, 1));
    for (int i = 0; i < args.Count(); ++i)
      if (args[i]) args[i]->Release();
    if (!r.get()) return "none";
    Str text;
    r->ToStr(text);
    return text.Text();
  }
  TmsRef* Text(const char* s) { return NewStringThing(&run.interp, s, 1); }
  TmsRef* Num(double v) { return NewDoubleThing(&run.interp, 1, v); }

  ScriptRun run;
  DialogAnswerHook old = nullptr;
  guint watchdog = 0;
};

// A run from the menus that loops for ever: once its clock passes two
// seconds the progress window shows, answering while the script runs, and
// its Cancel (posted, so only the served events can deliver it) ends the
// script with a run-time error. Each look at the clock moves it 10 ms.
TEST_F(CancellableTest, ARunawayLoopShowsTheWindowAndItsCancelEndsTheScript) {
  SetCancellableClock([] { return gNow += 0.01; });
  static int shown;
  shown = 0;
  SetDialogDriveHook([](HWND dialog, int id) {
    if (id != kCancellableDialog) return;
    ++shown;
    char title[64] = {};
    GetWindowText(dialog, title, sizeof title);
    gTitle = title;
    PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  ASSERT_TRUE(run.Parse("n = 0\nwhile (1)\n  n = n + 1\nend\n"));
  {
    ScriptWatch watch(&run.interp, "Loop Forever");
    run.Run();
    EXPECT_EQ(watch.Window(), nullptr);
  }
  EXPECT_EQ(run.interp.watch, nullptr);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(gTitle, "Running Loop Forever");
  // 200 looks at the clock make two seconds.
  EXPECT_GT(std::stod(GlobalText(run, "n")), 199.0 * kScriptWatchPasses);
  ASSERT_EQ(ScriptReports::boxes.size(), 1u);
  EXPECT_NE(ScriptReports::boxes[0].find("::5, Script cancelled from its progress window"), std::string::npos)
      << ScriptReports::boxes[0];
}

TEST_F(CancellableTest, ResultComesBackAndTheGlobalIsRestored) {
  const int notes = UIEventNotes::posted;
  EXPECT_EQ(Call("Cancellable = 5 function work(a, b) Cancellable.percent = 37.6 Cancellable.message = \"m\" "
                 "Cancellable.title = \"T\" return a * b + Cancellable.percent \" \" Cancellable.message "
                 "Cancellable.title typeof(Cancellable) end",
                 {Text("work"), Num(6), Num(7)}),
            "80 mTQilCancellable");
  TmsRef* after = run.interp.GetGlobal("Cancellable")->Evaluate();
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->ToDouble(), 5);
  EXPECT_EQ(UIEventNotes::posted, notes + 2);  // opened, closed
  EXPECT_TRUE(run.reports.boxes.empty()) << run.reports.boxes[0];
}

TEST_F(CancellableTest, ForegroundCallsNestAndReturnTheirOwnResults) {
  EXPECT_EQ(Call("function inner(x) return x + 1 end "
                 "function outer(x) return Cancellable.ForegroundCall(\"inner\", x) * 10 end "
                 "function work() a = Cancellable.ForegroundCall(\"outer\", 1) "
                 "return a + Cancellable.ForegroundCall(\"inner\", 5) end",
                 {Text("work")}),
            "26");
  EXPECT_TRUE(run.reports.boxes.empty()) << run.reports.boxes[0];
}

TEST_F(CancellableTest, CancelIsSeenByTheFunctionAndRetitlesTheWindow) {
  SetDialogDriveHook([](HWND dialog, int id) {
    if (id != kCancellableDialog) return;
    SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    char title[64] = {};
    GetWindowText(dialog, title, sizeof title);
    gTitle = title;
  });
  gTitle.clear();
  // The loop's bound is its time-out should Cancel never come.
  EXPECT_EQ(Call("function work() for (i = 0; i < 100000000; i++) if (Cancellable.pleaseCancel) break end end "
                 "return Cancellable.pleaseCancel end",
                 {Text("work")}),
            "1");
  EXPECT_EQ(gTitle, "Stopping");
  EXPECT_EQ(run.interp.cancelRequested, 0);  // cleared with the window
}

TEST_F(CancellableTest, HalfLifeProgressFollowsTheClockFromTheStart) {
  SetCancellableClock(FakeClock);
  gNow = 100;
  EXPECT_EQ(Call("function work() Cancellable.HalfLife(2) a = Cancellable.ForegroundCall(\"probe\", 2) "
                 "b = Cancellable.ForegroundCall(\"probe\", 4) Cancellable.HalfLife(0) "
                 "c = Cancellable.ForegroundCall(\"probe\", 6) return a \" \" b \" \" c \" \" Cancellable.elapsed end",
                 {Text("work")}),
            "50 75 75 6");
  const struct {
    double elapsed, halfLife;
    int percent;
  } cases[] = {{0, 2, 0}, {2, 2, 50}, {4, 2, 75}, {1, 1, 50}, {3, 0, 0}, {100, 2, 99}};
  for (const auto& c : cases) EXPECT_EQ(HalfLifePercent(c.elapsed, c.halfLife), c.percent) << c.elapsed;
}

// Without a function name, and for a member it does not have, the object
// reports the member-call error.
TEST_F(CancellableTest, BadCalls) {
  const struct {
    const char* script;
    bool named;
  } cases[] = {{"x = 1", false}, {"function work() x = Cancellable.Bogus(1) end", true}};
  for (const auto& c : cases) {
    ScriptRun fresh;
    const DialogAnswerHook hook = SetDialogAnswerHook(RecordBoxesOnly);
    const int notes = UIEventNotes::posted;
    ASSERT_TRUE(fresh.Parse(c.script));
    fresh.Run();
    Tab<TmsRef*> args;
    if (c.named) args.Add(NewStringThing(&fresh.interp, "work", 1)->AddRef());
    EXPECT_EQ(RunCancellableCall(&fresh.interp, args, 1), nullptr);
    for (int i = 0; i < args.Count(); ++i) args[i]->Release();
    EXPECT_EQ(UIEventNotes::posted, notes + (c.named ? 2 : 0));
    SetDialogAnswerHook(hook);
    ASSERT_EQ(fresh.reports.boxes.size(), 1u) << c.script;
    EXPECT_NE(fresh.reports.boxes[0].find("Call, but not a function, or no member functions"), std::string::npos);
  }
}

// A copy has no window: its foreground calls run where they are made.
TEST_F(CancellableTest, CopiesAreDetached) {
  ASSERT_TRUE(run.Parse("function twice(x) return x * 2 end"));
  run.Run();
  Tab<TmsRef*> none;
  TmsHold op(new QilCancellableThing(&run.interp, &none, 1));
  static_cast<QilCancellableThing*>(op.get())->message.Set("kept");
  TmsHold copy(op->Clone());
  auto* detached = static_cast<QilCancellableThing*>(copy.get());
  EXPECT_EQ(detached->hCancellable, nullptr);
  EXPECT_STREQ(detached->message.Text(), "kept");
  Tab<TmsRef*> args;
  args.Add(Text("twice")->AddRef());
  args.Add(Num(4)->AddRef());
  TmsHold r(copy->Call("ForegroundCall", args, 1));
  for (int i = 0; i < args.Count(); ++i) args[i]->Release();
  ASSERT_NE(r.get(), nullptr);
  EXPECT_EQ(r->ToDouble(), 8);
}

// The function runs on the worker, but the scene is the main thread's:
// script objects of the scene answer there.
TEST_F(CancellableTest, SceneObjectsAnswerOnTheMainThread) {
  run.interp.Define("trk", new ThreadNotingTrk(&run.interp, 0, 3));
  run.interp.Define("trks", new ThreadNotingList(&run.interp, 0));
  const std::thread::id mainThread = std::this_thread::get_id();
  ASSERT_TRUE(run.Parse("function reads() return trk.willDelete end "
                        "function writes() trk.willDelete = 1 return trk.willDelete end "
                        "function counts() return #trks end"));
  run.Run();
  const struct {
    const char* function;
    double result;
  } cases[] = {{"reads", 0}, {"writes", 1}, {"counts", 2}};
  for (const auto& c : cases) {
    gAskedOn = std::thread::id();
    Tab<TmsRef*> args;
    args.Add(Text(c.function)->AddRef());
    TmsHold r(RunCancellableCall(&run.interp, args, 1));
    ASSERT_NE(r.get(), nullptr) << c.function;
    EXPECT_EQ(r->ToDouble(), c.result) << c.function;
    EXPECT_EQ(gAskedOn, mainThread) << c.function;
  }
  EXPECT_TRUE(ScriptReports::boxes.empty());
}

// A member call from the worker reaches the scene on the main thread: the
// tracker's search that Run calls notes where it runs.
TEST_F(CancellableTest, MemberCallsRunOnTheMainThread) {
  QilI scene(1);
  NewScene(&scene);
  scene.mondoDepth++;
  scene.NewObject(1);
  scene.SetShotFrameCount(0, 20);
  const int t = scene.CreateTracker(1);
  run.interp.scene = &scene;
  run.interp.Define("trk", new QilTrkThing(&run.interp, 0, t));
  const TrackerSearchHooks saved = TheTrackerSearch;
  TheTrackerSearch.trackFrame = [](QilI*, int, int, int*, TrackFrameInfo*, int) {
    gAskedOn = std::this_thread::get_id();
    return 4;
  };
  gAskedOn = std::thread::id();
  const std::string result = Call("function work() return trk.Run() end", {Text("work")});
  TheTrackerSearch = saved;
  run.interp.scene = nullptr;
  scene.mondoDepth--;
  EXPECT_EQ(result, "4");
  EXPECT_EQ(gAskedOn, std::this_thread::get_id());
  EXPECT_TRUE(run.reports.boxes.empty()) << run.reports.boxes[0];
}

}  // namespace
