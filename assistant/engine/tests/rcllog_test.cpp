// The session log: its document, the cloud preference rule, and that
// nothing is written or deleted while it is disabled.
#include "assistant/engine/rcllog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "assistant/engine/tests/facts.h"
#include "assistant/procs/tests/procfixture.h"
#include "core/base/folders.h"
#include "script/text/xmlnode.h"

namespace fs = std::filesystem;

namespace {

// Each test runs against a folder of its own, with UserFolder pointed at it, so the files a test
// looks for are the ones its own calls left there.
class Log : public ProcTest {
 protected:
  void SetUp() override {
    // The folder takes the running test's name, so tests of this fixture do not see each other's
    // files.
    folder = testing::TempDir() + "rcllog_" +
             testing::UnitTest::GetInstance()->current_test_info()->name();
    // A run that ended before TearDown leaves its folder behind, and an old lastcmd.txt or log
    // file would change the results below.
    fs::remove_all(folder);
    fs::create_directories(folder);
    saved = UserFolder;
    // UserFolder is a bare pointer into the buffer of folder, so folder must not be assigned or
    // grown until TearDown puts the saved pointer back.
    UserFolder = folder.data();
  }
  void TearDown() override {
    UserFolder = saved;
    fs::remove_all(folder);
  }
  // Gives the children's tags in document order with one space between, and an empty string for a
  // node without children.
  std::string Tags(const XmlNode* n) {
    std::string s;
    for (int k = 0; k < n->ChildCount(); ++k)
      s += (k ? " " : "") + std::string(n->Child(k)->tag.Text());
    return s;
  }
  std::string folder;
  char* saved = nullptr;
};

TEST_F(Log, AFreshLogHasItsFourEmptyElements) {
  RCLLog* log = world.log;
  ASSERT_EQ(log->document->ChildCount(), 1);
  EXPECT_STREQ(log->root->tag.Text(), "ParluneLog");
  EXPECT_EQ(Tags(log->root), "Usage Multiple Incomprehensible NewRules");
  for (int k = 0; k < 4; ++k) EXPECT_EQ(log->root->Child(k)->ChildCount(), 0);
  // -1 is the answer for an attribute that is absent.
  EXPECT_EQ(log->root->FindAttribute("rules_version"), -1);
  log->SetRulesVersion(2);
  // The second call replaces the value of the first. Were it added beside it, the attribute count
  // at the end would be 5, not 4.
  log->SetRulesVersion(3.5);
  Str v;
  ASSERT_TRUE(log->root->GetAttribute("rules_version", v));
  EXPECT_STREQ(v.Text(), "3.5");
  // The time, platform and build, and one version; the creator comes at
  // start-up.
  EXPECT_EQ(log->root->AttributeCount(), 4);
}

TEST_F(Log, TheCloudPreferenceIsOneRule) {
  // -1 means that no preference has been set, which is different from a preference of 0.
  EXPECT_EQ(world.log->UseCloudPref(), -1);
  world.log->SetUseCloudPref(0);
  EXPECT_EQ(world.log->UseCloudPref(), 0);
  // Counted after the first set, which may add the rule. From here on a second set must leave the
  // count as it is.
  const int rules = world.rules->LiveCount();
  world.log->SetUseCloudPref(1);
  EXPECT_EQ(world.log->UseCloudPref(), 1);
  EXPECT_EQ(world.rules->LiveCount(), rules) << "the same rule is changed";
}

TEST_F(Log, DisabledItWritesAndDeletesNothing) {
  ASSERT_EQ(world.log->enabled, 0);
  std::ofstream(folder + "/lastcmd.txt") << "what is 1\n";
  // Write gives 1 here although it writes nothing, and also 1 when it does write, so the folder
  // has to be looked at as well.
  EXPECT_EQ(world.log->Write(), 1);
  RAtomList none;
  world.log->SaveForCrashLog(none);
  RCLXTree* call = new RCLXTree(kXProcCall, world.FindProc("EXadd", 0));
  world.log->RecordUsage(call);
  // The test still owns the tree after RecordUsage and releases it itself.
  RCLXTree::Release(call);
  EXPECT_FALSE(fs::exists(folder + "/ParluneLogs"));
  EXPECT_TRUE(fs::exists(folder + "/lastcmd.txt"));
  EXPECT_EQ(world.log->usage->ChildCount(), 0);
}

TEST_F(Log, EnabledItCountsUsesInNameOrderAndWrites) {
  world.log->enabled = 1;
  auto* tree = new RCLXTree(kXProcCall, world.FindProc("EXmul", 0));
  // The tree holds EXmul twice, as the root and as its second child, and EXadd once. That makes
  // two usage elements: EXadd at 0 and EXmul at 1 with a count of 2. In the order of the tree
  // EXmul would come first, so this also shows the sorting by name.
  tree->Append(new RCLXTree(kXProcCall, world.FindProc("EXadd", 0)));
  tree->Append(new RCLXTree(kXProcCall, world.FindProc("EXmul", 0)));
  world.log->RecordUsage(tree);
  // The tree goes before the checks, so the usage elements must not depend on it.
  RCLXTree::Release(tree);
  ASSERT_EQ(world.log->usage->ChildCount(), 2);
  Str proc, count;
  world.log->usage->Child(0)->GetAttribute("proc", proc);
  world.log->usage->Child(1)->GetAttribute("count", count);
  EXPECT_STREQ(proc.Text(), "EXadd");
  EXPECT_STREQ(count.Text(), "2");
  EXPECT_EQ(world.log->Write(), 1);
  int files = 0;
  for (const auto& e : fs::directory_iterator(folder + "/ParluneLogs"))
    files += e.path().extension() == ".xml";
  EXPECT_EQ(files, 1);
  // Crash stays null as long as the user folder has no lastcmd.txt. Once the file is there, the
  // same call makes the element with one child.
  world.log->CheckForCrashLog();
  EXPECT_EQ(world.log->crash, nullptr) << "no last-command file";
  std::ofstream(folder + "/lastcmd.txt") << "what is 1\n";
  world.log->CheckForCrashLog();
  ASSERT_NE(world.log->crash, nullptr);
  EXPECT_EQ(world.log->crash->ChildCount(), 1);
}

// Sentences without a reading or with several, and the rules made in this
// session, are kept until Forget, which leaves the uses and the crash
// command; disabled, none of them records or forgets anything.
TEST_F(Log, StatementsAndNewRulesStayUntilForgetClearsThem) {
  auto words = [&](std::initializer_list<const char*> texts) {
    RAtomList list;
    for (const char* t : texts) list.Add(world.NewWord(t));
    return list;
  };
  // Gives each child as "tag: text", with " | " between them, so that one comparison covers tags,
  // texts and their number.
  auto texts = [](const XmlNode* n) {
    std::string s;
    for (int k = 0; k < n->ChildCount(); ++k)
      s += (k ? " | " : "") + std::string(n->Child(k)->tag.Text()) + ": " + n->Child(k)->text.Text();
    return s;
  };
  RCLLog* log = world.log;
  // Of the three rules only fresh may be recorded: secret carries the private mark, and stale gets
  // a stamp below the start of the session.
  RCLRule* fresh = world.NewRule(world.NewNonTerm("thing"), words({"fresh"}), nullptr);
  RCLRule* secret = world.NewRule(world.NewNonTerm("thing"), words({"secret"}), nullptr);
  secret->AddMark(Stock(kStockPrivate));
  RCLRule* stale = world.NewRule(world.NewNonTerm("thing"), words({"stale"}), nullptr);
  stale->stamp = log->sessionStart - 1;  // made before this session
  ASSERT_NE(fresh, nullptr);

  ASSERT_EQ(log->enabled, 0);
  log->Incomprehensible(words({"flibber", "gnat"}));
  log->Multiple(words({"time", "flies"}));
  log->RecordNewRules();
  // Counts are not negative, so a sum of 0 means that all three elements are empty.
  EXPECT_EQ(log->incomprehensible->ChildCount() + log->multiple->ChildCount() + log->newRules->ChildCount(), 0)
      << "disabled";

  log->enabled = 1;
  log->Incomprehensible(words({"flibber", "gnat"}));
  log->Multiple(words({"time", "flies"}));
  log->RecordNewRules();
  EXPECT_EQ(texts(log->incomprehensible), "Statement: flibber gnat");
  EXPECT_EQ(texts(log->multiple), "Statement: time flies");
  ASSERT_EQ(log->newRules->ChildCount(), 1) << texts(log->newRules);
  const std::string rule = log->newRules->Child(0)->text.Text();
  EXPECT_NE(rule.find("fresh"), std::string::npos) << "only the session's public rule: " << rule;
  // One use and one crash command are put in so that Forget has something to leave alone.
  RCLXTree* call = new RCLXTree(kXProcCall, world.FindProc("EXadd", 0));
  log->RecordUsage(call);
  RCLXTree::Release(call);
  std::ofstream(folder + "/lastcmd.txt") << "what is 1\n";
  log->CheckForCrashLog();
  ASSERT_NE(log->crash, nullptr);

  log->enabled = 0;
  log->Forget();
  EXPECT_EQ(log->newRules->ChildCount(), 1) << "disabled, Forget keeps everything";
  log->enabled = 1;
  log->Forget();
  EXPECT_EQ(log->incomprehensible->ChildCount(), 0);
  EXPECT_EQ(log->multiple->ChildCount(), 0);
  EXPECT_EQ(log->newRules->ChildCount(), 0);
  EXPECT_EQ(log->usage->ChildCount(), 1) << "the uses stay";
  EXPECT_EQ(log->crash->ChildCount(), 1) << "the crash command stays";
  // Forget empties elements but does not remove them, so the first four keep their places, and
  // CrashCommand follows them because it was added later.
  EXPECT_EQ(Tags(log->root), "Usage Multiple Incomprehensible NewRules CrashCommand");
}

}  // namespace
