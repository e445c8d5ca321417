/*
 * Drives an interpreter directly, mostly without a scene, and checks its table of globals, the
 * lifetime of the values it holds, and how it turns running line numbers into the file and line
 * shown in an error. Names go in through Define or appear on first use through GetGlobal, and the
 * interpreter's end releases them. The report tests first describe the script's files with
 * AddLineSegment, then raise an error and read the message boxes and captured events that
 * ScriptReports collected. Those collections are static, so a test that loops over cases has to
 * clear them itself.
 */
#include "script/tamsel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/base/folders.h"
#include "script/tests/scripttestutil.h"
#include "script/values.h"
#include "testing/testutil.h"

namespace {

// The byte 0xFF must give 255: bytes count as unsigned, since a signed char would make it -1 and a
// negative bucket. The empty name is valid and falls in bucket 0.
TEST(TamselTest, NamesHashOverTheirBytes) {
  struct Case {
    const char* name;
    int bucket;
  } cases[] = {{"A", 65}, {"AB", 193}, {"frame", 479}, {"", 0}, {"\xff", 255}};
  for (const Case& c : cases) EXPECT_EQ(Tamsel::Hash(c.name), c.bucket) << c.name;
}

TEST(TamselTest, FirstDefinitionWinsAndAllAreReleased) {
  // The counter is static and shared by all probes, so it is reset before the interpreter is made.
  ProbeThing::destroyed = 0;
  {
    Tamsel interp(nullptr, 1);
    TmsRef* first = new ProbeThing(&interp, 1);
    interp.Define("x", first);
    // The interpreter takes over the losing value too. It is not destroyed at once, as the zero
    // count below shows, but together with the first when the interpreter ends.
    interp.Define("x", new ProbeThing(&interp, 1));
    EXPECT_EQ(interp.GetGlobal("x"), first);
    EXPECT_EQ(ProbeThing::destroyed, 0);
  }
  EXPECT_EQ(ProbeThing::destroyed, 2);
}

// A global function whose body names its own variable is a ring of
// references; the interpreter's end opens it, so the definition is freed.
TEST(TamselTest, AFunctionNamingItselfIsFreedWithTheInterpreter) {
  const std::string path = TestFolder() + "/self.tms";
  WriteTextFile(path, "//TAMSELT Self\nfunction f(x) return f+1 end\n");
  TmsRef* definition = nullptr;
  {
    Tamsel interp(nullptr, 0);
    ASSERT_TRUE(interp.OpenScript(path.c_str(), 0));
    ASSERT_TRUE(interp.Parse());
    definition = static_cast<ContainerObThing*>(interp.GetGlobal("f"))->Value();
    ASSERT_NE(definition, nullptr);
    // This extra reference keeps the definition readable after the interpreter is gone. A count of
    // 1 afterwards means that only the test still holds it; a ring left closed would show as a
    // higher count.
    definition->AddRef();
  }
  EXPECT_EQ(definition->refCount, 1) << "the variable still holds the definition";
  definition->Release();
}

TEST(TamselTest, AnUndefinedNameBecomesOneEmptyVariable) {
  Tamsel interp(nullptr, 1);
  // The new variable takes its line from the token being read, so the 7 set here must come back in
  // v->line.
  interp.tokenLine = 7;
  TmsRef* v = interp.GetGlobal("never");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Kind(), kTmsNone);
  EXPECT_STREQ(v->TypeName(), "Container");
  EXPECT_EQ(v->line, 7);
  EXPECT_EQ(interp.GetGlobal("never"), v);
  // A name differing only in its last letter must get a variable of its own.
  EXPECT_NE(interp.GetGlobal("nevet"), v);
}

// The interpreter keeps direct pointers to some scene variables. They must be the very objects a
// script finds by name, or a script would read a different variable from the one the interpreter
// holds.
TEST(TamselTest, ConstructionSetsTheSceneGlobals) {
  Tamsel interp(nullptr, 1);
  EXPECT_STREQ(interp.scriptName.Text(), "0");
  EXPECT_EQ(interp.lookahead->TokenCode(), 256);
  EXPECT_EQ(interp.lookahead->line, 0);
  EXPECT_EQ(interp.frameVar, interp.GetGlobal("frame"));
  EXPECT_EQ(interp.axisModeVar, interp.GetGlobal("axisMode"));
  EXPECT_EQ(interp.rotOrderVar, interp.GetGlobal("rotOrder"));
  // The null description must leave an empty text.
  interp.SetScriptIdentity("Export", nullptr, "Exporters");
  EXPECT_STREQ(interp.displayName.Text(), "Export");
  EXPECT_TRUE(interp.scriptDescription.IsEmpty());
}

// Fixture: the application and user folders under /tmp.
class TamselReportTest : public ::testing::Test {
protected:
  // The folder globals are plain char pointers, so the old ones are saved and put back. One folder
  // ends in a slash and the other does not, so both spellings are covered.
  void SetUp() override {
    oldApp = AppFolder;
    oldUser = UserFolder;
    AppFolder = const_cast<char*>("/tmp/qmapp/");
    UserFolder = const_cast<char*>("/tmp/qmuser");
  }
  void TearDown() override {
    AppFolder = oldApp;
    UserFolder = oldUser;
  }
  char* oldApp;
  char* oldUser;
  ScriptReports reports;
};

TEST_F(TamselReportTest, RunningLinesMapToFilesAndOrigins) {
  Tamsel interp(nullptr, 1);
  Str name("kept");
  // With no segments known, the line comes back as it is, the name is left alone and a null origin
  // is accepted.
  EXPECT_EQ(interp.LocateLine(40, name, nullptr), 40);
  EXPECT_STREQ(name.Text(), "kept");
  interp.AddLineSegment(1, 1, "/tmp/qmapp/scripts/main.tms");
  interp.AddLineSegment(10, 1, "/tmp/qmuser/scripts/lib/inc.tms");
  interp.AddLineSegment(20, 9, "/tmp/qmapp/scripts/main.tms");
  interp.AddLineSegment(30, 1, "/home/me/other.tms");
  struct Case {
    int running;
    const char* name;
    int line;
    int origin;
  } cases[] = {
      {0, "main.tms", 0, 0},   {1, "main.tms", 1, 0},
      {9, "main.tms", 9, 0},   {10, "(User)inc.tms", 1, 1},
      {19, "(User)inc.tms", 10, 1}, {20, "main.tms", 9, 0},
      {31, "/home/me/other.tms", 2, 2},
  };
  for (const Case& c : cases) {
    int origin = -1;
    EXPECT_EQ(interp.LocateLine(c.running, name, &origin), c.line) << c.running;
    EXPECT_STREQ(name.Text(), c.name);
    EXPECT_EQ(origin, c.origin);
  }
}

TEST_F(TamselReportTest, ErrorInAUserFunctionNamesTheCallerAndCapturesNothing) {
  Tamsel interp(nullptr, 1);
  interp.AddLineSegment(1, 1, "/tmp/qmuser/scripts/f.tms");
  // The stack of calling lines supplies the second line of the message, "in (User)f.tms::12".
  interp.callLines.Add(12);
  interp.ExecError("boom", 30);
  ASSERT_EQ(reports.boxes.size(), 1u);
  EXPECT_EQ(reports.boxes[0], "Run-time error, (User)f.tms::30, boom\nin (User)f.tms::12");
  EXPECT_TRUE(reports.events.empty());
  EXPECT_EQ(interp.errorCount, 1);
}

TEST_F(TamselReportTest, OnlyErrorsWhollyInTheSystemScriptsAreCaptured) {
  struct Case {
    const char* callerPath;
    bool captured;
  } cases[] = {
      {"/tmp/qmapp/scripts/lib.tms", true},
      {"/tmp/qmuser/scripts/lib.tms", false},
      {"/elsewhere/lib.tms", false},
  };
  for (const Case& c : cases) {
    // Without this, the size checks below would count the boxes and events of the earlier cases.
    ScriptReports::boxes.clear();
    ScriptReports::events.clear();
    Tamsel interp(nullptr, 1);
    interp.AddLineSegment(1, 1, "/tmp/qmapp/scripts/tool.tms");
    interp.AddLineSegment(100, 1, c.callerPath);
    interp.callLines.Add(105);
    interp.ExecError("bad", 3);
    ASSERT_EQ(reports.boxes.size(), 1u);
    EXPECT_EQ(reports.events.size(), c.captured ? 1u : 0u) << c.callerPath;
    if (c.captured) {
      EXPECT_EQ(reports.events[0], "Tamsel::ExecError: " + reports.boxes[0]);
    }
    // A problem is shown but never captured.
    interp.callLines.Clear();
    interp.ExecProblem("odd", 4);
    EXPECT_EQ(reports.boxes.back(), "Run-time problem, tool.tms::4, odd");
    EXPECT_EQ(reports.events.size(), c.captured ? 1u : 0u);
    // A problem raises the error count just as an error does.
    EXPECT_EQ(interp.errorCount, 2);
  }
}

TEST_F(TamselReportTest, SyntaxErrorsNameTheTokenLine) {
  Tamsel interp(nullptr, 1);
  interp.AddLineSegment(1, 5, "/tmp/qmuser/scripts/s.tms");
  interp.tokenLine = 3;
  interp.SyntaxError("unexpected )");
  ASSERT_EQ(reports.boxes.size(), 1u);
  EXPECT_EQ(reports.boxes[0], "Syntax error, (User)s.tms::7, unexpected )\n");
  EXPECT_EQ(interp.errorCount, 1);
}

// The list behaves as a set: marking row 4 twice stores it once, so a single unmark removes it.
// Unmarking row 9, which was never marked, changes nothing.
TEST(TamselTest, PendingDeletesHoldEachRowOnce) {
  Tab<int> rows;
  Tamsel::SetPendingDelete(rows, 4, 1);
  Tamsel::SetPendingDelete(rows, 2, 1);
  Tamsel::SetPendingDelete(rows, 4, 1);
  EXPECT_EQ(rows.Count(), 2);
  EXPECT_EQ(Tamsel::IsPendingDelete(rows, 4), 1);
  Tamsel::SetPendingDelete(rows, 4, 0);
  Tamsel::SetPendingDelete(rows, 9, 0);
  EXPECT_EQ(Tamsel::IsPendingDelete(rows, 4), 0);
  EXPECT_EQ(Tamsel::IsPendingDelete(rows, 2), 1);
  EXPECT_EQ(rows.Count(), 1);
}

}  // namespace
