#include "prefs/upgrade.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "prefs/tests/treestore_fake.h"
#include "testing/testutil.h"
#include "prefs/wfpreset.h"

namespace {
WFPreset* Named(const char* name, const char* type = "") {
  WFPreset* p = new WFPreset;
  p->SetName(name);
  p->SetType(type);
  return p;
}

// A step with string parameters given as name, text pairs.
WFPreset* Step(WFPreset* rules, const char* op, std::initializer_list<std::pair<const char*, const char*>> strs,
               double versionsBefore = 1.25) {
  WFPreset* s = Named(op);
  s->AppendValue(WFValue::NewDbl("versionsBefore", versionsBefore));
  for (const auto& kv : strs) s->AppendValue(WFValue::NewStr(kv.first, kv.second));
  rules->InsertChild(s, -1);
  return s;
}

std::string Names(const WFPreset* p) {
  std::string s;
  for (const WFPreset* k : p->children) s += std::string(k->name.Text()) + ",";
  return s;
}

struct UpgradeFixture : ::testing::Test {
  UpgradeFixture() {
    tree.store.noUndo = 1;
    tree.AddSource("Built-in");
    tree.AddSource("Facility");
    user = tree.AddSource("User");
  }
  ~UpgradeFixture() override { delete rules; }
  int Run(double version = 1.25) {
    UpgradeRules r;
    return r.Apply(user, 2, rules, version);
  }
  FakeTree tree;
  WFPreset* user;
  WFPreset* rules = Named("Update Instructions", "Update Instructions");
};

TEST_F(UpgradeFixture, PatternRenameExample) {
  user->InsertChild(Named("AOld"), -1);
  user->InsertChild(Named("Keep"), -1);
  Step(rules, "RenamePreset", {{"global_pattern", "User/(.*)Old"}, {"argument_pattern", "New$1"}});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Names(user), "NewA,Keep,");
}

TEST_F(UpgradeFixture, VersionWindow) {
  user->InsertChild(Named("AOld"), -1);
  Step(rules, "RenamePreset", {{"global_literal", "AOld"}, {"argument_literal", "B"}});
  EXPECT_EQ(Run(1.2), 0);
  EXPECT_EQ(Run(1.3), 1);
  delete rules;
  rules = Named("U", "Update Instructions");
  Step(rules, "RenamePreset", {{"global_literal", "B"}, {"argument_literal", "C"}}, 1.375);
  EXPECT_EQ(Run(1.3), 0);
}

TEST_F(UpgradeFixture, SourcesFilter) {
  user->InsertChild(Named("A"), -1);
  Step(rules, "RenamePreset", {{"global_literal", "A"}, {"argument_literal", "B"}, {"sources", "Facility,Scene"}});
  EXPECT_EQ(Run(), 0);
  delete rules;
  rules = Named("U", "Update Instructions");
  Step(rules, "RenamePreset", {{"global_literal", "A"}, {"argument_literal", "B"}, {"sources", "User,Scene"}});
  EXPECT_EQ(Run(), 1);
}

TEST_F(UpgradeFixture, HasChildRequiresAMatch) {
  WFPreset* a = Named("A");
  a->InsertChild(Named("inner"), -1);
  user->InsertChild(a, -1);
  user->InsertChild(Named("B"), -1);
  Step(rules, "ChangePresetType", {{"global_pattern", "User/.*"}, {"has_child", "inn.*"}, {"argument_literal", "T"}});
  Run();
  EXPECT_STREQ(user->children[0]->type.Text(), "T");
  EXPECT_STREQ(user->children[1]->type.Text(), "");
}

TEST_F(UpgradeFixture, BadPatternAndUnknownOperationAreReportedNotFatal) {
  user->InsertChild(Named("A"), -1);
  Step(rules, "RenamePreset", {{"global_pattern", "User/(unclosed"}, {"argument_literal", "X"}});
  Step(rules, "NoSuchOperation", {{"global_literal", "A"}});
  Step(rules, "RenamePreset", {{"global_literal", "A"}, {"child_pattern", "[z-a]"}, {"argument_literal", "X"}});
  Step(rules, "DeletePresets", {{"global_pattern", "User"}});  // no selection: refused
  Step(rules, "RenamePreset", {{"global_literal", "A"}, {"argument_literal", "Z"}});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Names(user), "Z,");
}

// Each problem reaches the installed report with its step; the run goes on.
std::vector<std::string> gReported;
void RecordProblem(UpgradeRules*, WFPreset* step, const char* text) {
  gReported.push_back(std::string(step ? step->name.Text() : "-") + ": " + text);
}

TEST_F(UpgradeFixture, ProblemsGoToTheInstalledReport) {
  gReported.clear();
  InstallUpgradeReport({RecordProblem});
  user->InsertChild(Named("A"), -1);
  Step(rules, "NoSuchOperation", {{"global_literal", "A"}});
  Step(rules, "RenamePreset", {{"global_literal", "A"}, {"argument_literal", "Z"}});
  EXPECT_EQ(Run(), 1);
  InstallUpgradeReport({});
  ASSERT_EQ(gReported.size(), 1u);
  EXPECT_EQ(gReported[0].rfind("NoSuchOperation: ", 0), 0u) << gReported[0];
  EXPECT_EQ(Names(user), "Z,");
}

// Names and patterns of pages of letters never reach the regular-expression
// engine, which recursed once per letter and ended the program: they match
// nothing, each is reported, and the run goes on.
TEST_F(UpgradeFixture, TextsTooLongToMatchAreReported) {
  gReported.clear();
  InstallUpgradeReport({RecordProblem});
  const std::string name(100000, 'x');
  user->InsertChild(Named(name.c_str()), -1);
  user->InsertChild(Named("xx"), -1);
  Step(rules, "DeletePresets", {{"global_pattern", "User"}, {"child_pattern", "x+"}});
  Step(rules, "RenamePreset", {{"global_pattern", ("User/" + name).c_str()}, {"argument_literal", "Z"}});
  EXPECT_EQ(Run(), 1);
  InstallUpgradeReport({});
  EXPECT_EQ(Names(user), name + ",");
  auto said = [](const std::string& start) {
    for (const std::string& r : gReported)
      if (r.rfind(start, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(said("DeletePresets: A text of 100000 bytes is longer than 1024 to match: xxxx"));
  EXPECT_TRUE(said("RenamePreset: Regular expression of 100005 bytes is longer than 1024: User/xxxx"));
}

// Patterns read as ECMAScript reads them: back references (an unset one
// matching nothing), look-ahead, "[^]", "\u" escapes, "." matching no line
// break, "$" only at the very end, the whole name matched.
TEST_F(UpgradeFixture, PatternsReadAsECMAScript) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"(a+)-\\1", "aa-aa", true},  {"(a+)-\\1", "aa-a", false},  {"(x)?\\1b", "b", true},
      {"a(?=b)b", "ab", true},      {"a(?!b).", "ab", false},     {"[^]x", "\nx", true},
      {"\\u0041", "A", true},       {"a.c", "a\nc", false},       {"a.c", "a\rc", false},
      {"ab", "ab\n", false},        {"a|ab", "ab", true},         {"[]", "x", false},
  };
  std::vector<WFPreset*> parents;
  for (const auto& c : cases) {
    const std::string parent = "P" + std::to_string(parents.size());
    parents.push_back(Named(parent.c_str()));
    parents.back()->InsertChild(Named(c.name), -1);
    user->InsertChild(parents.back(), -1);
    Step(rules, "DeletePresets", {{"global_literal", parent.c_str()}, {"child_pattern", c.pattern}});
  }
  Run();
  for (size_t i = 0; i < parents.size(); ++i)
    EXPECT_EQ(parents[i]->ChildCount(), cases[i].matches ? 0 : 1) << cases[i].pattern << " on " << cases[i].name;
}

// A pattern that makes a backtracking matcher try every way (2^30 for a
// 30-letter name) is refused by its step budget and matches nothing; the run
// goes on. The step's budget is one for all its matches: 1,000 such names
// cost it four runaway matches and give one report, and a name that matches
// before the budget is spent still does. Run in a child held to a watchdog
// of 60 s (the step's budget is spent in well under one; each of the 1,000
// runaway matches took 8 ms).
TEST_F(UpgradeFixture, ABacktrackingPatternIsRefusedByOneBudgetForTheWholeStep) {
  const pid_t pid = fork();
  if (pid == 0) {
    gReported.clear();
    InstallUpgradeReport({RecordProblem});
    const std::string letters(30, 'a');
    user->InsertChild(Named("aac"), -1);
    for (int i = 0; i < 1000; ++i) user->InsertChild(Named((letters + "c" + std::to_string(i)).c_str()), -1);
    Step(rules, "DeletePresets", {{"global_pattern", "User"}, {"child_pattern", "(a|a)*c"}});
    Run();
    const std::vector<std::string> want = {"DeletePresets: Matching " + letters + "c0" +
                                           " took more than 1000000 steps, the most a match may take: it and 999 "
                                           "more texts match nothing"};
    _exit(gReported != want ? 3 : user->ChildCount() != 1000 || user->children[0]->name != (letters + "c0").c_str() ? 4 : 7);
  }
  ASSERT_GT(pid, 0);
  // -1: the step did not end within the watchdog; 3: not one report for the
  // step; 4: a preset other than "aac" deleted, or "aac" kept.
  EXPECT_EQ(WaitForChild(pid, 60), 7);
}

TEST_F(UpgradeFixture, DeleteEveryChildByPattern) {
  WFPreset* a = Named("A");
  for (const char* n : {"x", "y", "z"}) a->InsertChild(Named(n), -1);
  user->InsertChild(a, -1);
  WFPreset* s = Step(rules, "DeletePresets", {{"global_literal", "A"}, {"child_pattern", ".*"}});
  s->AppendValue(WFValue::NewDbl("argument_count", 1));
  Run();
  EXPECT_EQ(a->ChildCount(), 0);
}

TEST_F(UpgradeFixture, InsertAfterByTypeSkipsCopies) {
  WFPreset* a = Named("A");
  a->InsertChild(Named("m1", "M"), -1);
  a->InsertChild(Named("o", "O"), -1);
  a->InsertChild(Named("m2", "M"), -1);
  user->InsertChild(a, -1);
  WFPreset* s = Step(rules, "InsertPresetsAfter", {{"global_literal", "A"}, {"child_type", "M"}});
  s->InsertChild(Named("c1", "M"), -1);
  s->InsertChild(Named("c2", "M"), -1);
  Run();
  EXPECT_EQ(Names(a), "m1,c1,c2,o,m2,c1,c2,");
}

TEST_F(UpgradeFixture, MoveToSelfGoesLast) {
  WFPreset* a = Named("A");
  for (const char* n : {"x", "y", "z"}) a->InsertChild(Named(n), -1);
  user->InsertChild(a, -1);
  Step(rules, "MovePreset", {{"global_literal", "A"}, {"child_literal", "x"}, {"global_destination", "A"}});
  Run();
  EXPECT_EQ(Names(a), "y,z,x,");
}

TEST_F(UpgradeFixture, ModifyStrValues) {
  WFPreset* a = Named("A");
  a->PutStr("path", "/old/file.txt", nullptr);
  user->InsertChild(a, -1);
  WFPreset* s = Step(rules, "ModifyStrValues", {{"global_literal", "A"}, {"value_literal", "path"}});
  WFPreset* pairs = Named("pairs");
  pairs->PutStr("p", "/old/(.*)", nullptr);
  pairs->AppendValue(WFValue::NewStr("t", "/new/$1"));
  s->InsertChild(pairs, -1);
  EXPECT_EQ(Run(), 1);
  Str out;
  ASSERT_EQ(a->GetStr("path", &out), 1);
  EXPECT_STREQ(out.Text(), "/new/file.txt");
}

TEST(UpgradeTemplate, FillOrder) {
  UpgradeMatch m;
  m.groups = {"whole", "a", "b"};
  Str out;
  FillTemplate("[$1][$2][$3][$0][$10]", m, &out);
  EXPECT_STREQ(out.Text(), "[a][b][][whole][a0]");
  FillTemplate("x$0$1", UpgradeMatch(), &out);
  EXPECT_STREQ(out.Text(), "x$1");
}
}  // namespace
