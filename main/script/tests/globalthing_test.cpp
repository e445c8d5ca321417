#include "script/globalthing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/globals.h"
#include "script/argvthing.h"
#include "script/builtins_pvt.h"
#include "script/tests/scriptrun.h"

namespace {

std::string Text(ScriptRun& run, const char* name) {
  TmsRef* v = run.interp.GetGlobal(name)->Evaluate();
  return v ? TmsArgText(v) : "none";
}

std::string Reports(ScriptRun& run) {
  std::string all;
  for (const std::string& b : run.reports.boxes) all += b + "\n";
  return all;
}

class GlobalStoreTest : public testing::Test {
protected:
  void SetUp() override { ClearScriptGlobalStore(); }
  void TearDown() override { ClearScriptGlobalStore(); }
};

TEST_F(GlobalStoreTest, NamesInByteOrder) {
  const struct {
    const char* script;
    std::vector<std::pair<const char*, const char*>> globals;
  } cases[] = {
      {"Global.b = 2 Global.a = 1 r = Global[1] k = Global.Key(0) n = #Global", {{"r", "1"}, {"k", "a"}, {"n", "2"}}},
      {"Global.B = 1 Global.b = 2 r = Global.B s = Global[\"b\"] n = #Global", {{"r", "1"}, {"s", "2"}, {"n", "2"}}},
      {"Global[\"3\"] = \"key\" Global.a = \"first\" r = Global[\"3\"] s = Global[2]", {{"r", "key"}, {"s", "first"}}},
      {"Global.a = 1 Global.a = 5 r = Global.a n = #Global", {{"r", "5"}, {"n", "1"}}},
      {"Global.a = 1 Global.b = 2 Global.c = 3 Global.Delete(\"b\") Global.Delete(\"zz\") Global.Delete(0) Global.Delete(7) "
       "Global.Delete(-1) r = Global.Key(0) n = #Global",
       {{"r", "c"}, {"n", "1"}}},
      {"Global.Delete(0) r = Global.missing k = Global.Key(0) n = #Global", {{"r", "none"}, {"k", "none"}, {"n", "0"}}},
      // An index one past the last name, or huge, removes nothing.
      {"Global.a = 1 Global.b = 2 Global.Delete(2) Global.Delete(1e300) Global.Delete(1) r = Global.Key(0) k = Global.Key(1) "
       "n = #Global",
       {{"r", "a"}, {"k", "none"}, {"n", "1"}}},
  };
  for (const auto& c : cases) {
    ClearScriptGlobalStore();
    ScriptRun run;
    run.Output(c.script);
    EXPECT_EQ(Reports(run), "") << c.script;
    for (const auto& [name, text] : c.globals) EXPECT_EQ(Text(run, name), text) << c.script << " global " << name;
  }
}

TEST_F(GlobalStoreTest, BadIndexesAndCalls) {
  const struct {
    const char* script;
    const char* report;
  } cases[] = {
      {"r = Global[0]", "object index out of range"},
      {"r = Global[2]", "object index out of range"},
      {"r = Global.Key(\"0\")", "Call, but not a function, or no member functions"},
      {"r = Global.Size()", "Call, but not a function, or no member functions"},
      {"Global[1] = 4", "Can't change object list's element"},
  };
  for (const auto& c : cases) {
    ClearScriptGlobalStore();
    ScriptRun run;
    run.Output(std::string("Global.a = 1\n") + c.script);
    EXPECT_NE(Reports(run).find(c.report), std::string::npos) << c.script << ": " << Reports(run);
    EXPECT_EQ(Text(run, "r"), "none") << c.script;
  }
}

// The run that stored the values has ended (its interpreter is gone) when
// the next one reads them; changing the stored list there is seen later.
TEST_F(GlobalStoreTest, ValuesOutliveTheirRun) {
  {
    ScriptRun first;
    first.Output("l = [1, \"two\", [3]] Global.list = l Global.p = Point(1, 2) Global.s = \"text\" l[1] = 9");
    ASSERT_EQ(Reports(first), "");
  }
  ScriptRun second;
  second.Output("l = Global.list a = l[1] b = l[2] c = #l d = Global.p e = Global.s");
  EXPECT_EQ(Reports(second), "");
  for (const auto& [name, text] :
       {std::pair{"a", "1"}, {"b", "two"}, {"c", "3"}, {"d", "{1,2}"}, {"e", "text"}})
    EXPECT_EQ(Text(second, name), text) << name;
  // A light interpreter has no Global.
  ScriptRun light(1);
  light.Output("r = Global");
  EXPECT_EQ(Text(light, "r"), "none");
}

// A run rewriting a name in a loop lets each old value go as it goes; only
// its functions (one may be running) wait for the run's end.
TEST_F(GlobalStoreTest, ALoopRewritingANameKeepsNoTrailOfOldValues) {
  ScriptRun run;
  run.Output("Global.x = 0 a = Global.x "
             "for (i = 0; i < 1000; i++) Global.x = Global.x + 1 end "
             "x = Global.x b = a");
  ASSERT_EQ(Reports(run), "");
  EXPECT_EQ(Text(run, "x"), "1000");
  EXPECT_EQ(Text(run, "b"), "0");
  EXPECT_LT(ScriptGlobalsHeldForRuns(), 4);
}

// A later run may be given the address of the run that stored a function:
// what the function found in the first run (its body's layout, the
// variables of its names) must not be taken for the second's.
TEST_F(GlobalStoreTest, AStoredFunctionRunsInALaterRunAtTheSameAddress) {
  std::optional<ScriptRun> run;
  run.emplace();
  run->Output("function twice() return g() + g() end function g() return 2 end Global.f = twice "
              "h = Global.f a = h()");
  ASSERT_EQ(Reports(*run), "");
  ASSERT_EQ(Text(*run, "a"), "4");
  const void* first = &run->interp;
  run.reset();
  run.emplace();
  ASSERT_EQ(static_cast<const void*>(&run->interp), first);
  run->Output("function g() return 30 end h = Global.f a = h()");
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "a"), "60");
}

// The stored copy of a function must still bind its parameters in its body,
// whether it is read back in the run that stored it or in a later one.
TEST_F(GlobalStoreTest, AStoredFunctionSeesItsParameters) {
  {
    ScriptRun first;
    first.Output("k = 1000 function g(n, m) return n * 10 + m + k end Global.f = g h = Global.f a = h(4, 2)");
    EXPECT_EQ(Reports(first), "");
    EXPECT_EQ(Text(first, "a"), "1042");
  }
  // Its other names are the reading run's too.
  ScriptRun later;
  later.Output("k = 0 h = Global.f a = h(5, 3) k = 100 b = h(6, 0)");
  EXPECT_EQ(Reports(later), "");
  EXPECT_EQ(Text(later, "a"), "53");
  EXPECT_EQ(Text(later, "b"), "160");
}

// A command that starts a second, full run of the text it is given and
// waits for it to end, as the commands that run a tool or a script file
// do. The run it starts has the command too, which does nothing there.
class NestedRunThing : public TmsRef {
public:
  using TmsRef::TmsRef;
  static inline int depth = 0;
  // Each inner run's reports and its `r`.
  static inline std::vector<std::string> results;
  TmsRef* Clone() override { return new NestedRunThing(interp, line); }
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsObject; }
  const char* TypeName() override { return "NestedRun"; }
  TmsRef* Call(const char*, Tab<TmsRef*>& args, int) override {
    TmsRef* text = args.Count() == 1 && args[0] ? args[0]->Evaluate() : nullptr;
    if (depth || !text) return nullptr;
    ++depth;
    {
      ScriptRun inner;
      inner.interp.Define("Nested", new NestedRunThing(&inner.interp, 0));
      inner.Output(TmsArgText(text));
      results.push_back(Reports(inner) + Text(inner, "r"));
    }
    --depth;
    return nullptr;
  }
};

// A run started while another is inside a stored function reads and calls
// that function, then ends; the outer call goes on with its own parameter
// and globals, and calls it again afterwards.
TEST_F(GlobalStoreTest, ARunStartedInsideAStoredFunctionLeavesTheOuterCallAlone) {
  NestedRunThing::results.clear();
  {
    ScriptRun outer;
    outer.interp.Define("Nested", new NestedRunThing(&outer.interp, 0));
    outer.Output("function g(n) x = n * 10 Nested.Run(\"h = Global.f r = h(7)\") return x + n end "
                 "Global.f = g h = Global.f a = h(4) b = h(5) k = Global.f c = k(6)");
    EXPECT_EQ(Reports(outer), "");
    for (const auto& [name, text] : {std::pair{"a", "44"}, {"b", "55"}, {"c", "66"}, {"x", "60"}})
      EXPECT_EQ(Text(outer, name), text) << name;
  }
  EXPECT_EQ(NestedRunThing::results, std::vector<std::string>(3, "77"));
  ScriptRun later;
  later.interp.Define("Nested", new NestedRunThing(&later.interp, 0));
  later.Output("h = Global.f r = h(2)");
  EXPECT_EQ(Reports(later), "");
  EXPECT_EQ(Text(later, "r"), "22");
}

// Runs one script file again and again with a fresh full interpreter each
// time, as a cancellable call's worker and a run on the main thread would
// side by side; the first run whose globals differ from `expect` is
// described, or "" when every run matched.
std::string RunRepeatedly(const std::string& path, const std::string& outPath, int runs,
                          const std::vector<std::pair<const char*, std::vector<std::string>>>& expect) {
  for (int i = 0; i < runs; ++i) {
    Tamsel interp(nullptr, 0);
    if (!interp.OpenScript(path.c_str(), 0) || !interp.Parse()) return "parse failed";
    interp.output = new Tamsel::Stream{std::fopen(outPath.c_str(), "w"), TmsCopyText(outPath.c_str())};
    if (interp.program) TmsHold(interp.program->Evaluate());
    interp.CloseFiles();
    for (const auto& [name, allowed] : expect) {
      TmsRef* v = interp.GetGlobal(name)->Evaluate();
      const std::string text = v ? TmsArgText(v) : "none";
      bool found = false;
      for (const std::string& a : allowed) found = found || a == text;
      if (!found) return "run " + std::to_string(i) + ": " + name + " = " + text;
    }
  }
  return "";
}

// Two runs on two threads store, read, list and delete names of the one
// table at once; each must see its own values whole and the shared one as
// one writer or the other left it.
TEST_F(GlobalStoreTest, RunsOnTwoThreadsShareTheTable) {
  ScriptReports reports;  // hooks set once, before the threads start
  ScriptFolder folder;
  const char* body =
      "Global.own%d = [%d, \"word%d\"] l = Global.own%d a = l[2] "
      "Global.shared = %d s = Global.shared "
      "Global.tmp%d = \"gone\" Global.Delete(\"tmp%d\") t = Global.tmp%d "
      "n = #Global k = Global.Key(0) x = Global[1] m = Global[\"own%d\"] y = m[1]";
  std::vector<std::future<std::string>> done;
  std::vector<std::thread> threads;
  for (int t = 1; t <= 2; ++t) {
    char text[512];
    std::snprintf(text, sizeof text, body, t, t, t, t, t, t, t, t, t);
    const std::string path = folder.Write("run" + std::to_string(t) + ".tms", std::string("// test\n") + text);
    std::vector<std::pair<const char*, std::vector<std::string>>> expect = {
        {"a", {"word" + std::to_string(t)}},
        {"s", {"1", "2"}},
        {"t", {"none"}},
        {"n", {"2", "3", "4", "5"}},  // own1, own2, shared, and the other's tmp
        {"k", {"own1", "own2"}},
        {"y", {std::to_string(t)}},
    };
    std::packaged_task<std::string()> task(
        [path, out = folder.dir + "/out" + std::to_string(t), expect] { return RunRepeatedly(path, out, 2000, expect); });
    done.push_back(task.get_future());
    threads.emplace_back(std::move(task));
  }
  for (size_t t = 0; t < threads.size(); ++t) {
    if (done[t].wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
      for (std::thread& th : threads) th.detach();
      FAIL() << "a thread's runs did not end";
    }
  }
  for (std::thread& th : threads) th.join();
  for (auto& d : done) EXPECT_EQ(d.get(), "");
  EXPECT_EQ(reports.boxes, std::vector<std::string>());
}

}  // namespace

namespace {

TEST(ArgvListTest, WordsFromOne) {
  ScriptRun run;
  QilARGVListThing* argv = new QilARGVListThing(&run.interp, 0);
  run.interp.Define("argv", argv);
  const Tab<char*> saved = ScriptArgs;
  ScriptArgs.Clear();
  run.Output("a = #argv r = argv[1]");
  EXPECT_EQ(Text(run, "a"), "0");
  EXPECT_NE(Reports(run).find("object index out of range"), std::string::npos) << Reports(run);
  char plus[] = "+x", word[] = "12", minus[] = "-fast";
  for (char* w : {plus, word, minus}) ScriptArgs.Add(w);
  ScriptRun words;
  words.interp.Define("argv", new QilARGVListThing(&words.interp, 0));
  words.Output("n = #argv a = argv[1] b = argv[2] c = argv[3]");
  ScriptArgs = saved;
  EXPECT_EQ(Reports(words), "");
  for (const auto& [name, text] : {std::pair{"n", "3"}, {"a", "+x"}, {"b", "12"}, {"c", "-fast"}})
    EXPECT_EQ(Text(words, name), text) << name;
}

}  // namespace
