// Start-up and saving over real folders: which world the assistant starts
// from, what it queues to run, what it keeps aside, and the shipped ground
// rules answering.
#include "assistant/engine/worldfiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assistant/engine/parser.h"
#include "assistant/engine/rcllog.h"
#include "assistant/engine/tests/conversation.h"
#include "assistant/engine/tests/facts.h"
#include "assistant/engine/tests/tempfolders.h"
#include "assistant/engine/worldxml.h"
#include "assistant/shell/hotstream.h"
#include "assistant/shell/tests/chatcapture.h"
#include "core/base/folders.h"
#include "script/text/xmlnode.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const std::string& path) { return TempFolders::Slurp(path); }

class WorldFiles : public testing::Test {
 protected:
  TempFolders folders{"worldfiles_"};
  const std::string& app = folders.app;
  const std::string& user = folders.user;
  void SetUp() override {
    std::filesystem::copy_file(QM_GROUND_RULES, app + "/parlune_ground_rules.xml");
  }
  static void Put(const std::string& path, const std::string& text) { TempFolders::Put(path, text); }
  // Moves a file's time on by a second.
  static void Touch(const std::string& path) {
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1));
  }
  // The rule files a start-up queued, by their names.
  static std::vector<std::string> Queued(RCLWorld& w) {
    std::vector<std::string> out;
    while (HotLine* e = w.eventQueue->TakePending()) {
      if (e->kind == kHotRunFile && e->name) out.push_back(fs::path(e->name).filename().string());
      delete e;
    }
    return out;
  }
  // A start of a new world; what it queued.
  std::vector<std::string> Start(int* loaded = nullptr) {
    RCLWorld w;
    const int r = w.StartupLogic();
    if (loaded) *loaded = r;
    lastLive = w.rules->LiveCount();
    std::vector<std::string> q = Queued(w);
    // The queued files are not run here: only the world is saved.
    w.SaveXML(w.worldPath.Text());
    return q;
  }
  int lastLive = 0;
};

TEST_F(WorldFiles, FirstRunBuildsFromTheShippedRulesThenReusesTheWorld) {
  Put(app + "/parlune_house_rules.plu", "say 1.\n");
  Put(user + "/parlune_my_rules.plu", "say 2.\n");
  Put(user + "/parlune_secret_rules.plu", "");
  int loaded = 0;
  EXPECT_EQ(Start(&loaded),
            (std::vector<std::string>{"parlune_house_rules.plu", "parlune_my_rules.plu"}));
  EXPECT_EQ(loaded, 1);
  EXPECT_GT(lastLive, 3);
  ASSERT_TRUE(fs::exists(user + "/parlune.xml"));
  // Unchanged files: the saved world, nothing run.
  EXPECT_EQ(Start(&loaded), std::vector<std::string>{});
  EXPECT_EQ(loaded, 1);
  EXPECT_FALSE(fs::exists(user + "/parlune_backup.xml"));
  // A touched house-rules file of the user: rebuilt, the old world kept;
  // the secret rules, empty before, now run in their place.
  Put(user + "/parlune_house_rules.plu", "say 3.\n");
  Put(user + "/parlune_my_tweaks.plu", "say 4.\n");
  Put(user + "/parlune_secret_rules.plu", "say 5.\n");
  EXPECT_EQ(Start(), (std::vector<std::string>{"parlune_house_rules.plu", "parlune_house_rules.plu",
                                               "parlune_secret_rules.plu", "parlune_my_rules.plu",
                                               "parlune_my_tweaks.plu"}));
  EXPECT_TRUE(fs::exists(user + "/parlune_backup.xml"));
  EXPECT_EQ(Start(), std::vector<std::string>{});
  Touch(app + "/parlune_ground_rules.xml");
  EXPECT_EQ(Start().size(), 5u) << "a new ground-rules file rebuilds too";
}

TEST_F(WorldFiles, ANewerUserGroundRulesFileWins) {
  std::string text = Slurp(app + "/parlune_ground_rules.xml");
  text.replace(text.find("rules_version=\"1\""), 17, "rules_version=\"2\"");
  text.replace(text.find("value=\"exit\""), 12, "value=\"leave\"");
  Put(user + "/parlune_ground_rules.xml", text);
  RCLWorld w;
  w.StartupLogic();
  RAtomList leave;
  leave.Add(w.NewWord("leave"));
  RCLRule probe(Stock(kStockNtSentence), leave, nullptr);
  EXPECT_TRUE(w.rules->FindByExample(&probe));
}

// A saved world whose times match but which will not load is kept aside
// and the world built again, not left empty to be overwritten.
TEST_F(WorldFiles, AWorldThatFailsToLoadIsKeptAside) {
  Start();
  const std::string world = user + "/parlune.xml";
  std::string text = Slurp(world);
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"cut short inside a tag", text.substr(0, text.find("<Rule ", text.size() / 2) + 8)},
      // The root never closed: read as a shorter world, the next save would
      // replace the user's rules with it.
      {"cut between elements", text.substr(0, text.find("<Rule ", text.size() / 2))},
      {"past the reader's bytes", text.substr(0, text.rfind("</RCLWorld>")) + "<!--" +
                                      std::string(kMaxWorldBytes, ' ') + "-->\n</RCLWorld>\n"},
  };
  for (const Case& c : cases) {
    Put(world, c.text);
    fs::remove(user + "/parlune_backup.xml");
    int loaded = 0;
    Start(&loaded);
    EXPECT_EQ(loaded, 1) << c.what << ": the ground rules load instead";
    EXPECT_GT(lastLive, 3) << c.what;
    EXPECT_EQ(Slurp(user + "/parlune_backup.xml"), c.text) << c.what;
  }
}

// A world past the program's other documents' 16 MiB (a hundred thousand
// one-word rules take 17 MB; here fewer rules of long words, which cost
// the sanitizer builds less) is read whole at the next start.
TEST_F(WorldFiles, AWorldPastSixteenMiBIsReadBackAtTheNextStart) {
  constexpr int kTaught = 10000;
  const std::string longWord(1700, 'w');
  int before = 0;
  {
    RCLWorld w;
    w.StartupLogic();
    Queued(w);
    for (int k = 0; k < kTaught; ++k)
      Fact(w, Stock(kStockNtSentence), {w.NewWord((longWord + std::to_string(k)).c_str())}, "LLarg1");
    before = w.rules->LiveCount();
    w.SaveLogic();
  }
  EXPECT_GT(fs::file_size(user + "/parlune.xml"), static_cast<uintmax_t>(kXmlMaxBytes));
  RCLWorld w;
  w.StartupLogic();
  EXPECT_EQ(w.rules->LiveCount(), before);
  EXPECT_FALSE(fs::exists(user + "/parlune_backup.xml")) << "nothing was put aside";
}

TEST_F(WorldFiles, SavingTheUsersRulesLosesNothing) {
  const std::string mine = user + "/parlune_my_rules.plu";
  Put(mine, "old rules\n");
  {
    RCLWorld w;
    w.StartupLogic();
    Queued(w);
    Fact(w, Stock(kStockNtSentence), {w.NewWord("hello")}, "LLarg1");
    w.SaveLogic();
  }
  EXPECT_EQ(Slurp(user + "/parlune_my_rules_backup.plu"), "old rules\n");
  const std::string written = Slurp(mine);
  EXPECT_NE(written.find("hello"), std::string::npos) << written;
  // A write that fails leaves both files as they were.
  fs::create_directories(mine + ".new/blocker");
  {
    RCLWorld w;
    w.StartupLogic();
    Queued(w);
    Fact(w, Stock(kStockNtSentence), {w.NewWord("again")}, "LLarg1");
    w.SaveLogic();
  }
  EXPECT_EQ(Slurp(mine), written);
  EXPECT_EQ(Slurp(user + "/parlune_my_rules_backup.plu"), "old rules\n");
}

TEST_F(WorldFiles, ALostIdentityComesBackFromTheSavedWorld) {
  uint64_t identity = 0;
  {
    RCLWorld w;
    w.StartupLogic();
    Queued(w);
    identity = w.CreatorID();
    w.SaveLogic();
  }
  fs::remove(user + "/parlune_identity.bin");
  RCLWorld w;
  EXPECT_EQ(w.StartupLogic(), 1);
  EXPECT_EQ(w.CreatorID(), identity);
  EXPECT_TRUE(fs::exists(user + "/parlune_identity.bin"));
}

TEST_F(WorldFiles, WithoutAnyGroundRulesExitStillWorks) {
  fs::remove(app + "/parlune_ground_rules.xml");
  for (int run = 0; run < 2; ++run) {
    // The second run starts from the world the first saved on its way out.
    RCLWorld w;
    EXPECT_EQ(w.StartupLogic(), run) << run;
    ClearChatLines();
    w.ProcessHot(new HotLine(kHotTyped, "exit", 0, nullptr));
    EXPECT_EQ(w.running, 0) << run;
  }
}

// The shipped ground rules answer through the whole sentence loop.
TEST_F(WorldFiles, TheShippedGroundRulesAnswer) {
  RCLWorld w;
  w.speechOn = 0;
  w.StartupLogic();
  Queued(w);
  struct Case {
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {
      {"what is 1 plus 2 times 3?", "7"},
      {"what is 10 minus 2 minus 3", "5"},
      {"what is 7 divided by 0?", "divide by zero"},
      {"what is 7 mod 3", "1"},
      {"xyzzy", "Sorry, I don't understand."},
  };
  for (const Case& c : cases) {
    const std::string shown = Typed(w, c.typed);
    EXPECT_NE(shown.find(c.shown), std::string::npos) << c.typed << " showed " << shown;
  }
  Typed(w, "xyzzy");
  EXPECT_TRUE(Printed("No accepted interpretations"));
  ClearChatLines();
  w.ProcessHot(new HotLine(kHotTyped, "what is 7 divided by 0?", 0, nullptr));
  bool back = false;
  for (const ChatRequest& r : ChatRequests())
    back = back || (r.kind == kChatSetInput && r.text.find("divided") != std::string::npos);
  EXPECT_TRUE(back) << "the failed sentence goes back to the input line";
}

// A meaning whose sentence used a rule that has since gone is read again
// from its words through the shipped rules and keeps the new reading; when
// the words no longer parse, the old reading stays.
TEST_F(WorldFiles, AMeaningWhoseRuleWentIsReadAgainThroughTheShippedRules) {
  RCLWorld w;
  w.speechOn = 0;
  w.StartupLogic();
  Queued(w);
  RCLAtom* number = w.NewNonTerm("number");
  RCLRule* dozen = Fact(w, number, {w.NewWord("dozen")}, "LLgetval", w.NewNumber(12));
  RAtomList words;
  for (const char* word : {"what", "is", "dozen", "times", "dozen"}) words.Add(w.NewWord(word));
  RCLRule* gross = Fact(w, Stock(kStockNtSentence), {w.NewWord("gross")}, "$EXmeans");
  gross->SetAuxiliary(w.parser->DoParse(words));
  ASSERT_TRUE(gross->auxiliary && RCLXTree::CheckUsageOf(gross->auxiliary, dozen->name));
  EXPECT_NE(Typed(w, "gross").find("144"), std::string::npos);
  EXPECT_FALSE(Printed("Reparsing"));

  w.rules->ForgetRule(dozen);
  RCLRule* again = Fact(w, number, {w.NewWord("dozen")}, "LLgetval", w.NewNumber(10));
  const std::string shown = Typed(w, "gross");
  EXPECT_NE(shown.find("100"), std::string::npos) << shown;
  EXPECT_TRUE(Printed("Reparsing: internal reparse % sentence (what is dozen times dozen)"));
  EXPECT_EQ(w.CheckAnyMissing(gross->auxiliary), 0);
  EXPECT_EQ(gross->auxiliary->NonTerm(), Stock(kStockNtSentence));
  EXPECT_TRUE(RCLXTree::CheckUsageOf(gross->auxiliary, again->name));
  EXPECT_NE(Typed(w, "gross").find("100"), std::string::npos);
  EXPECT_FALSE(Printed("Reparsing")) << "the new reading is kept";

  const RCLXTree* kept = gross->auxiliary;
  w.rules->ForgetRule(again);
  Typed(w, "gross");
  EXPECT_TRUE(Printed("Reparsing"));
  EXPECT_EQ(gross->auxiliary, kept) << "words that no longer parse keep the old reading";
}

}  // namespace
