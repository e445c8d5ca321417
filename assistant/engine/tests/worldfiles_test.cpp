// Start-up and saving over real folders: which world the assistant starts
// from, what it queues to run, what it keeps aside, and the shipped ground
// rules answering.
#include "assistant/engine/worldfiles.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assistant/engine/parser.h"
#include "assistant/engine/rcllog.h"
#include "assistant/engine/tests/conversation.h"
#include "assistant/engine/tests/facts.h"
#include "assistant/engine/tests/tempfolders.h"
#include "assistant/engine/worldxml.h"
#include "assistant/procs/tests/fakeclock.h"
#include "assistant/shell/hotstream.h"
#include "assistant/shell/tests/chatcapture.h"
#include "core/base/folders.h"
#include "core/base/replacing.h"
#include "testing/testutil.h"
#include "script/text/xmlnode.h"
#include "testing/latewriter.h"
#include "testing/localetest.h"
#include "testing/cutsave.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const std::string& path) { return TempFolders::Slurp(path); }

bool Shows(const std::string& shown, const std::string& text) {
  return shown.find(text) != std::string::npos;
}

// Every line the conversation showed since the last clearing.
std::string Conversation() {
  std::string all;
  for (const std::string& l : ConversationLines()) all += l + " | ";
  return all;
}

class WorldFiles : public testing::Test {
 protected:
  TempFolders folders{"worldfiles_"};
  const std::string& app = folders.app;
  const std::string& user = folders.user;
  void SetUp() override {
    std::filesystem::copy_file(QM_GROUND_RULES, app + "/parlune_ground_rules.xml");
  }
  static void Put(const std::string& path, const std::string& text) { TempFolders::Put(path, text); }
  // Changes a file as an update does (a line more at its end), its time
  // left as it was: the start tells a changed file by its content.
  static void Update(const std::string& path) {
    const auto time = fs::last_write_time(path);
    std::ofstream(path, std::ios::app) << "\n";
    fs::last_write_time(path, time);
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

  // A start that teaches one word and saves as the exit does; the world
  // file's path.
  static std::string Teach(const char* word) {
    RCLWorld w;
    w.StartupLogic();
    Queued(w);
    Fact(w, Stock(kStockNtSentence), {w.NewWord(word)}, "LLarg1");
    w.SaveLogic();
    return w.worldPath.Text();
  }

  // One session as the program runs it: start-up, the queued rule files
  // run, the sentences typed (what the chat showed for each), exit's save.
  // notes receives what start-up and the rule files had to tell the user.
  std::vector<std::string> Session(std::initializer_list<const char*> typed, std::string* notes = nullptr) {
    RCLWorld w;
    Begin(w);
    std::string told = Notes(w) + Conversation();
    if (notes) *notes = told;
    std::vector<std::string> shown;
    for (const char* t : typed) shown.push_back(Typed(w, t));
    w.SaveLogic();
    return shown;
  }
  // Start-up and the rule files it queued, run as the engine runs them.
  static void Begin(RCLWorld& w) {
    w.speechOn = 0;
    w.StartupLogic();
    ClearChatLines();
    while (HotLine* e = w.eventQueue->TakePending()) w.ProcessHot(e);
  }
  static std::string Notes(const RCLWorld& w) {
    std::string told;
    for (int k = 0; k < w.startNotes.Count(); ++k) told += std::string(w.startNotes.Text(k)) + " | ";
    return told;
  }
  void EmptyUserFolder() {
    fs::remove_all(user);
    fs::create_directories(user);
  }
  void TwoAssistants(const char* what);
  // A session that teaches "so long", lets its delayed write land, then
  // exits without saving.
  void TeachSoLongAndExitWithoutSaving() {
    RCLWorld w;
    Begin(w);
    w.eventQueue->delayScale = 0;
    Typed(w, "define so long as what is 5 plus 5");
    TakeDelayedWrites(w, "\"so long\"");
    Typed(w, "exit without saving");
  }
  // The engine's delayed events, taken as the engine takes them, until
  // done() holds (false after 10 s).
  static bool TakeDelayedEventsUntil(RCLWorld& w, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      if (HotLine* e = w.eventQueue->TakePending())
        w.ProcessHot(e);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  // The rules file's delayed writes, until the file holds the text.
  void TakeDelayedWrites(RCLWorld& w, const std::string& text) {
    const std::string mine = user + "/parlune_my_rules.plu";
    ASSERT_TRUE(TakeDelayedEventsUntil(w, [&] { return Shows(Slurp(mine), text); })) << Slurp(mine);
  }
  const std::string& root = folders.root;
};


// A saved rules file's statements, without the line a save ends with.
std::string StatementsOnly(const std::string& text) {
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("//", 0) != 0) out += line + "\n";
  return out;
}

// The number of the first rule an answer names ("rule2440": "2440").
std::string RuleNumber(const std::string& shown) {
  for (size_t at = shown.find("rule"); at != std::string::npos; at = shown.find("rule", at + 1)) {
    size_t end = at + 4;
    while (end < shown.size() && std::isdigit(static_cast<unsigned char>(shown[end]))) ++end;
    if (end > at + 4) return shown.substr(at + 4, end - at - 4);
  }
  return "";
}

// The shipped ground rules read the statement written of any rule: each of
// their own rules, written and read back, writes the same statement again,
// but as the user's: no statement makes a ground rule.
TEST_F(WorldFiles, EveryShippedRuleReadsBackFromItsStatement) {
  RCLWorld w;
  w.speechOn = 0;
  w.StartupLogic();
  Queued(w);
  Tab<RCLRule*> all;
  w.rules->AllInOrder(all);
  const std::vector<RCLRule*> shipped(all.begin(), all.end());
  all.Release();
  ASSERT_GT(shipped.size(), 300u);
  auto statement = [&w](const RCLRule* r) {
    RAtomList words;
    w.ReconstructRule(r, words);
    RString text;
    w.ReconstructText(words, text, 1);
    return std::string(text.Text());
  };
  for (const RCLRule* r : shipped) {
    const std::string written = statement(r);
    const int before = w.rules->highestNumber;
    RAtomList atoms;
    w.Tokenize(RString(written.c_str()), atoms);
    ClearChatLines();
    EXPECT_EQ(w.Respond2(atoms), 1) << written;
    RCLRule* made = w.rules->highestNumber > before ? w.rules->FindRule(w.NewAtom(
                                                          ("rule" + std::to_string(w.rules->highestNumber)).c_str(),
                                                          Stock(kStockRule)))
                                                    : nullptr;
    ASSERT_TRUE(made) << written;
    std::string mine = written;
    const std::string ground = "created by `0`";
    ASSERT_NE(mine.find(ground), std::string::npos) << written;
    mine.replace(mine.find(ground), ground.size(),
                 "created by `" + std::to_string(w.CreatorID()) + "`");
    EXPECT_EQ(statement(made), mine);
    // Gone again, so that no later statement reads two ways.
    w.rules->ForgetRule(made);
  }
}

// What a user taught answers at every start: after an update of the ground
// rules and after a saved world that is gone or damaged, the world is built
// again from the ground rules and the user's rules file, which the next
// save writes whole again.
TEST_F(WorldFiles, TaughtRulesAnswerAfterEveryRebuild) {
  const std::string world = user + "/parlune.xml";
  const std::string identity = user + "/parlune_identity.bin";
  const std::string mine = user + "/parlune_my_rules.plu";
  struct Case {
    const char* what;
    std::function<void()> damage;
    bool told;                    // the chat says where the world went
    bool updatedEachRun = false;  // the ground rules updated before each run
  };
  const Case cases[] = {
      {"the ground rules updated", [&] { Update(app + "/parlune_ground_rules.xml"); }, false},
      {"the world removed", [&] { fs::remove(world); }, false},
      {"the world cut short", [&] { Put(world, Slurp(world).substr(0, fs::file_size(world) / 2)); }, true},
      {"the world emptied", [&] { Put(world, ""); }, true},
      {"the world made a folder", [&] { fs::remove(world), fs::create_directories(world + "/inside"); }, true},
      {"the world replaced by garbage", [&] { Put(world, std::string("\x89PNG\r\n\x1a\n\0\xff garbage", 18)); }, true},
      // Outdated as well as cut: the rules file edited after it was saved.
      {"the world cut short, then the rules file edited",
       [&] {
         Put(world, Slurp(world).substr(0, fs::file_size(world) / 2));
         fs::last_write_time(mine, fs::last_write_time(world) + std::chrono::seconds(1));
       },
       true},
      // The rules the user's file rebuilds are the user's, whoever's
      // identity made them.
      {"the identity removed", [&] { fs::remove(identity); }, false, true},
      {"the identity cut to 8 bytes", [&] { Put(identity, Slurp(identity).substr(0, 8)); }, false,
       true},
      {"the identity replaced by 16 random bytes",
       [&] { Put(identity, "\x5e\x91\x07\xc4\x3a\xd2\x68\x1f\xb0\x4d\xe9\x22\x76\x8b\x13\xfa"); },
       false, true},
      {"the identity made a folder",
       [&] { fs::remove(identity), fs::create_directories(identity + "/inside"); }, false, true},
      {"the rules file alone in a fresh user folder",
       [&] {
         const std::string kept = Slurp(mine);
         EmptyUserFolder();
         Put(mine, kept);
       },
       false, true},
  };
  const std::initializer_list<const char*> asked = {"greet me", "hi there", "what is 2 plus 2", "double 21"};
  for (const Case& c : cases) {
    EmptyUserFolder();
    Session({"define greet me as what is 1 plus 2", "define hi there as greet me", "to double a number",
             "say the number times 2", "finish"});
    std::vector<std::string> shown = Session(asked);
    ASSERT_TRUE(Shows(shown[0], "]: 3 |") && Shows(shown[1], "]: 3 |")) << c.what << ": " << shown[0] << shown[1];
    c.damage();
    for (int run = 0; run < (c.updatedEachRun ? 3 : 2); ++run) {
      if (c.updatedEachRun) Update(app + "/parlune_ground_rules.xml");
      std::string notes;
      shown = Session(asked, &notes);
      EXPECT_TRUE(Shows(shown[0], "]: 3 |")) << c.what << ", run " << run << ": " << shown[0];
      EXPECT_TRUE(Shows(shown[1], "]: 3 |")) << c.what << ", run " << run << ": " << shown[1];
      EXPECT_TRUE(Shows(shown[2], "]: 4 |")) << c.what << ", run " << run;
      EXPECT_TRUE(Shows(shown[3], "]: 42 |")) << c.what << ", run " << run << ": " << shown[3];
      EXPECT_FALSE(Shows(notes, "could not be read back")) << c.what << ", run " << run << ": " << notes;
      const bool told = Shows(notes, "put aside as " + user + "/parlune_backup.xml");
      EXPECT_EQ(told, c.told && run == 0) << c.what << ", run " << run << ": " << notes;
    }
    EXPECT_TRUE(Shows(Slurp(mine), "\"hi there\"")) << c.what;
    // Rewritten or not, the backup never lost them either.
    const std::string backup = user + "/parlune_my_rules_backup.plu";
    EXPECT_TRUE(!fs::exists(backup) || Shows(Slurp(backup), "\"hi there\"")) << c.what;
  }
}

// The rules file is only ever emptied by deleting its rules. One put in
// after the world was saved, older than it, is read: the world records
// what the rules file held, not when.
TEST_F(WorldFiles, ARulesFileIsEmptiedOnlyByDeletingItsRules) {
  const std::string mine = user + "/parlune_my_rules.plu", world = user + "/parlune.xml";
  Session({"define greet me as what is 1 plus 2"});
  const std::string statements = Slurp(mine);
  ASSERT_TRUE(Shows(statements, "\"greet me\"")) << statements;
  EmptyUserFolder();
  Session({});
  Put(mine, statements);
  fs::last_write_time(mine, fs::last_write_time(world) - std::chrono::seconds(1));
  // Forgotten, the rule leaves an empty file.
  const std::vector<std::string> shown = Session({"greet me", "list rules for greet me"});
  EXPECT_TRUE(Shows(shown[0], "]: 3 |")) << shown[0];
  const std::string number = RuleNumber(shown[1]);
  const std::string forgot = Session({("forget rule " + number).c_str()})[0];
  EXPECT_FALSE(Shows(forgot, "ground rule")) << shown[1] << forgot;
  EXPECT_EQ(Slurp(mine), "") << shown[1] << forgot;
}

// A statement of the rules file cut inside a quote loses only itself: the
// lines after it are read as ever, and the whole file is kept aside.
TEST_F(WorldFiles, ACutStatementLosesOnlyItself) {
  const std::string mine = user + "/parlune_my_rules.plu";
  struct Case {
    const char* what;
    const char* cutAfter;  // the cut comes three characters past it
    bool nul;              // the cut is a NUL byte, the rest of the line after it
  };
  const Case cases[] = {
      {"inside a double quote", "define \"", false},
      {"inside a back quote", "created by `", false},
      {"by a NUL byte", "define \"", true},
  };
  const std::initializer_list<const char*> asked = {"word one", "word two", "word three",
                                                    "word four", "word five"};
  for (const Case& c : cases) {
    EmptyUserFolder();
    Session({"define word one as what is 1 plus 1", "define word two as what is 1 plus 2",
             "define word three as what is 1 plus 3", "define word four as what is 1 plus 4",
             "define word five as what is 1 plus 5"});
    std::istringstream in(Slurp(mine));
    std::vector<std::string> lines;
    // The statements, without the line the save ends with.
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line.rfind("//", 0) != 0) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u) << c.what;
    ASSERT_TRUE(Shows(lines[2], "\"word three\"")) << lines[2];
    const size_t cut = lines[2].find(c.cutAfter) + std::strlen(c.cutAfter) + 3;
    lines[2] = lines[2].substr(0, cut) + (c.nul ? '\0' + lines[2].substr(cut) : "");
    std::string damaged;
    for (const std::string& line : lines) damaged += line + "\n";
    Put(mine, damaged);
    fs::remove(user + "/parlune.xml");
    std::string notes;
    const std::vector<std::string> shown = Session(asked, &notes);
    for (int k : {0, 1, 3, 4})
      EXPECT_TRUE(Shows(shown[k], "]: " + std::to_string(k + 2) + " |"))
          << c.what << ": " << shown[k];
    EXPECT_TRUE(Shows(shown[2], "Sorry")) << c.what << ": " << shown[2];
    EXPECT_TRUE(Shows(notes, "kept as " + user + "/parlune_my_rules_unread.plu"))
        << c.what << ": " << notes;
    EXPECT_EQ(Slurp(user + "/parlune_my_rules_unread.plu"), damaged) << c.what;
  }
}

// The text with each line feed replaced by the line end.
std::string LineEnds(const std::string& text, const std::string& end) {
  std::string out;
  for (char c : text) out += c == '\n' ? end : std::string(1, c);
  return out;
}

// A rules file edited by hand loses no statement: byte-order marks read
// as nothing, a line that would end the assistant is refused without
// taking the next one or the session with it, and a line that fails is
// named by its number and file, whichever line ends the file has.
TEST_F(WorldFiles, AHandEditedRulesFileLosesNoStatement) {
  const std::string mine = user + "/parlune_my_rules.plu";
  Session({"define greet me as what is 1 plus 2", "to double a number", "say the number times 2", "finish"});
  const std::string saved = Slurp(mine);
  const size_t cut = saved.find('\n') + 1;
  const std::string first = saved.substr(0, cut), second = saved.substr(cut);
  ASSERT_TRUE(Shows(first, "\"greet me\"") && Shows(second, "\"double a number\"")) << saved;
  struct Case {
    const char* what;
    std::string text;
    const char* told;  // the chat's line for the failed line (none: "")
  };
  const Case cases[] = {
      {"a byte-order mark", "\xEF\xBB\xBF" + saved, ""},
      {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + saved, ""},
      {"line ends of a carriage return alone", LineEnds(first + "\n" + "xyzzy plugh.\n" + second, "\r"),
       "Line 3 of parlune_my_rules.plu: Sorry, I don't understand."},
      {"line ends of a carriage return and line feed", LineEnds(first + "\n" + "xyzzy plugh.\n" + second, "\r\n"),
       "Line 3 of parlune_my_rules.plu: Sorry, I don't understand."},
      {"an exit line", first + "exit.\n" + second, "Line 2 of parlune_my_rules.plu: a rules file cannot end Parlune"},
      {"an exit without saving line", first + "exit without saving.\n" + second,
       "Line 2 of parlune_my_rules.plu: a rules file cannot end Parlune"},
      {"a quit line", first + "quit quillmere.\n" + second,
       "Line 2 of parlune_my_rules.plu: a rules file cannot end Parlune"},
      {"a line not understood", first + "\n" + "xyzzy plugh.\n" + second,
       "Line 3 of parlune_my_rules.plu: Sorry, I don't understand."},
  };
  for (const Case& c : cases) {
    EmptyUserFolder();
    Put(mine, c.text);
    std::string notes;
    const std::vector<std::string> shown = Session({"greet me", "double 21"}, &notes);
    EXPECT_TRUE(Shows(shown[0], "]: 3 |")) << c.what << ": " << shown[0];
    EXPECT_TRUE(Shows(shown[1], "]: 42 |")) << c.what << ": " << shown[1];
    if (*c.told) {
      EXPECT_TRUE(Shows(notes, c.told)) << c.what << ": " << notes;
      EXPECT_FALSE(Shows(notes, ": Sorry, I don't understand. | ")) << c.what << ": a bare answer: " << notes;
    } else {
      EXPECT_FALSE(Shows(notes, "could not be read back")) << c.what << ": " << notes;
    }
    EXPECT_EQ(Slurp(mine), saved) << c.what << ": what was read is written back";
  }
  // The house rules are read a statement a line as well: a failure there
  // names the file and the line.
  const std::string house = user + "/parlune_house_rules.plu";
  const Case houseCases[] = {
      {"a byte-order mark in the house rules", "\xEF\xBB\xBF" "define greet the house as what is 5 plus 5.\n", ""},
      {"a house rule not understood", "xyzzy plugh.\n", "Line 1 of parlune_house_rules.plu: Sorry, I don't understand."},
  };
  for (const Case& c : houseCases) {
    EmptyUserFolder();
    Put(mine, saved);
    Put(house, c.text);
    std::string notes;
    const std::vector<std::string> shown = Session({"greet me", "greet the house"}, &notes);
    EXPECT_TRUE(Shows(shown[0], "]: 3 |")) << c.what << ": " << shown[0];
    if (*c.told)
      EXPECT_TRUE(Shows(notes, c.told)) << c.what << ": " << notes;
    else
      EXPECT_TRUE(Shows(shown[1], "]: 10 |")) << c.what << ": " << shown[1] << notes;
  }
}

// No statement makes a ground rule: one that claims the ground rules'
// maker, typed or read from the user's rules file, makes a rule of the
// user's, which can be forgotten and is saved.
TEST_F(WorldFiles, NoStatementMakesAGroundRule) {
  const std::string mine = user + "/parlune_my_rules.plu";
  Session({"define greet me as what is 1 plus 2"});
  std::string claim = Slurp(mine);
  const size_t by = claim.find("created by `");
  ASSERT_NE(by, std::string::npos) << claim;
  claim.replace(by, claim.find('`', by + 12) + 1 - by, "created by `0`");
  while (!claim.empty() && (claim.back() == '\n' || claim.back() == ' ')) claim.pop_back();
  struct Case {
    const char* what;
    bool typed;
  };
  for (const Case& c : {Case{"typed", true}, Case{"read from the rules file", false}}) {
    EmptyUserFolder();
    if (c.typed)
      Session({claim.c_str()});
    else
      Put(mine, claim + "\n");
    Update(app + "/parlune_ground_rules.xml");
    const std::vector<std::string> shown = Session({"greet me", "list rules for greet me"});
    EXPECT_TRUE(Shows(shown[0], "]: 3 |")) << c.what << ": " << shown[0];
    EXPECT_TRUE(Shows(Slurp(mine), "\"greet me\"")) << c.what;
    EXPECT_FALSE(Shows(Slurp(mine), "created by `0`")) << c.what;
    const std::string forget = "forget rule " + RuleNumber(shown[1]);
    EXPECT_FALSE(Shows(Session({forget.c_str()})[0], "ground rule")) << c.what;
  }
}

// What is taught reaches the rules file a moment later, not only at the
// exit: an assistant that ends without its save (a crash, a kill) loses
// nothing, though its saved world is older. A burst of sentences is
// written once.
TEST_F(WorldFiles, WhatIsTaughtIsKeptWithoutTheExitsSave) {
  const std::string mine = user + "/parlune_my_rules.plu";
  Session({"define greet me as what is 1 plus 2"});
  const std::string before = Slurp(mine);
  {
    RCLWorld w;
    Begin(w);
    w.eventQueue->delayScale = 0;
    for (const char* t : {"define hi there as greet me", "define hello there as what is 2 plus 2",
                          "to double a number", "say the number times 2", "finish"})
      Typed(w, t);
    TakeDelayedWrites(w, "\"double a number\"");
    EXPECT_EQ(Slurp(user + "/parlune_my_rules_backup.plu"), before) << "written once";
  }
  for (int run = 0; run < 2; ++run) {
    const std::vector<std::string> shown = Session({"hi there", "hello there", "double 21"});
    EXPECT_TRUE(Shows(shown[0], "]: 3 |")) << run << ": " << shown[0];
    EXPECT_TRUE(Shows(shown[1], "]: 4 |")) << run << ": " << shown[1];
    EXPECT_TRUE(Shows(shown[2], "]: 42 |")) << run << ": " << shown[2];
  }
  // Exit without saving still keeps nothing taught since the last save.
  const std::string saved = Slurp(mine);
  TeachSoLongAndExitWithoutSaving();
  EXPECT_EQ(Slurp(mine), saved);
  const std::vector<std::string> shown = Session({"so long", "hi there"});
  EXPECT_TRUE(Shows(shown[0], "Sorry")) << shown[0];
  EXPECT_TRUE(Shows(shown[1], "]: 3 |")) << shown[1];
}

// The write a change asked for comes whatever follows it: with a sentence
// typed before each delayed event is taken (a user who keeps talking),
// what was taught reaches the rules file at the first event, where a
// kill finds it. Each kind of teaching as the first change.
TEST_F(WorldFiles, WhatIsTaughtIsWrittenWhileSentencesKeepComing) {
  const std::string mine = user + "/parlune_my_rules.plu";
  const struct {
    std::vector<const char*> taught;
    const char* kept;
  } kCases[] = {
      {{"define tea break as what is 1000 plus 30"}, "\"tea break\""},
      {{"to double a number", "say the number times 2", "finish"}, "\"double a number\""},
      {{"remind me in 10 minutes to stretch"}, "stretch"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.kept);
    EmptyUserFolder();
    RCLWorld w;
    Begin(w);
    w.eventQueue->delayScale = 0;
    for (const char* t : c.taught) Typed(w, t);
    int taken = 0;
    while (taken < 5 && !Shows(Slurp(mine), c.kept)) {
      HotLine* e = nullptr;
      for (int spins = 0; !e && spins < 5000; ++spins) {
        e = w.eventQueue->TakePending();
        if (!e) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ASSERT_TRUE(e) << "no delayed event came";
      Typed(w, "what is 1 plus 1");
      const bool save = e->kind == kHotSaveRules;
      w.ProcessHot(e);
      taken += save;
    }
    EXPECT_EQ(taken, 1) << Slurp(mine);
    EXPECT_TRUE(Shows(Slurp(mine), c.kept)) << Slurp(mine);
  }
}

// The user folder as the rules file's save left it at each of its steps:
// what a kill at that step would leave.
struct SaveSnapshots {
  std::string from, into;
  std::vector<std::string> steps;
};
SaveSnapshots* gSnapshots = nullptr;

// A copy of a folder's files that keeps their times: start-up compares them.
void CopyFolder(const std::string& from, const std::string& to) {
  fs::create_directories(to);
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(from)) {
    const fs::path there = to / fs::relative(e.path(), from);
    if (e.is_directory()) {
      fs::create_directories(there);
    } else if (e.is_regular_file()) {
      fs::copy_file(e.path(), there);
      fs::last_write_time(there, e.last_write_time());
    }
  }
}

void TakeSnapshot(const char* step) {
  CopyFolder(gSnapshots->from, gSnapshots->into + "/" + std::to_string(gSnapshots->steps.size()));
  gSnapshots->steps.push_back(step);
}

// A save stopped at any of its steps loses nothing: the next start finds a
// whole rules file, and what the stopped session taught answers once the
// new file was written whole. A private rules file stays private.
TEST_F(WorldFiles, ASaveStoppedAtAnyStepLosesNothing) {
  const std::string mine = user + "/parlune_my_rules.plu";
  Session({"define greet me as what is 1 plus 2"});
  fs::permissions(mine, fs::perms::owner_read | fs::perms::owner_write);
  SaveSnapshots snapshots{user, root + "/snapshots", {}};
  {
    RCLWorld w;
    Begin(w);
    Typed(w, "define hi there as what is 2 plus 2");
    gSnapshots = &snapshots;
    TheRulesSaveStepHook = TakeSnapshot;
    w.SaveOwnRules();
    TheRulesSaveStepHook = nullptr;
    gSnapshots = nullptr;
    // Killed: no exit save.
  }
  ASSERT_GE(snapshots.steps.size(), 2u);
  for (size_t k = 0; k < snapshots.steps.size(); ++k) {
    const std::string& step = snapshots.steps[k];
    fs::remove_all(user);
    CopyFolder(snapshots.into + "/" + std::to_string(k), user);
    for (int run = 0; run < 2; ++run) {
      const std::vector<std::string> shown = Session({"greet me", "hi there"});
      EXPECT_TRUE(Shows(shown[0], "]: 3 |")) << "stopped after " << step << ", run " << run << ": " << shown[0];
      EXPECT_TRUE(Shows(shown[1], "]: 4 |")) << "stopped after " << step << ", run " << run << ": " << shown[1];
    }
    EXPECT_TRUE(Shows(Slurp(mine), "\"hi there\"")) << step;
    EXPECT_EQ(fs::status(mine).permissions(), fs::perms::owner_read | fs::perms::owner_write) << step;
    const std::string backup = user + "/parlune_my_rules_backup.plu";
    EXPECT_TRUE(!fs::exists(backup) || Shows(Slurp(backup), "\"greet me\"")) << step;
  }
}

// A start removes what an earlier version's killed save of the rules left
// ("<file>.new." and six of mkstemp's characters, the saver's own 0600
// file), never a user's file of such a name.
TEST_F(WorldFiles, AStartTakesOnlyAStoppedSavesOwnTemporary) {
  Session({"define greet me as what is 1 plus 2"});
  const std::string left = user + "/parlune_my_rules.plu.new.Ab12Cd",
                    users = user + "/parlune_my_rules.plu.new.backup";
  Put(left, "cut short");
  fs::permissions(left, fs::perms::owner_read | fs::perms::owner_write);
  Put(users, "the user's own copy");
  fs::permissions(users, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::vector<std::string> shown = Session({"greet me"});
  EXPECT_TRUE(Shows(shown[0], "]: 3 |")) << shown[0];
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(users));
}

// What start-up reads of the user's and the application's files, each made
// in turn every kind of thing that is no regular file: not waited on (a
// FIFO would wait for a writer for ever), named in the chat with what it
// is, and left as it is (or, a world, put aside).
TEST_F(WorldFiles, EveryFileTheStartReadsIsSkippedByNameWhenNotARegularFile) {
  const std::string world = user + "/parlune.xml";
  const struct {
    const char* what;
    std::string path;
    bool kept = true;  // the identity file takes the place of a FIFO or socket
  } kFiles[] = {
      {"rules file", user + "/parlune_my_rules.plu"},
      {"rules file", app + "/parlune_house_rules.plu"},
      {"rules file", user + "/parlune_house_rules.plu"},
      {"rules file", user + "/parlune_secret_rules.plu"},
      {"rules file", user + "/parlune_my_tweaks.plu"},
      {"world file", world},
      {"ground rules file", user + "/parlune_ground_rules.xml"},
      {"identity file", user + "/parlune_identity.bin", false},
  };
  const struct {
    const char* is;
    fs::file_type type;  // as the name itself is (a link not followed)
    std::function<void(const std::string&)> make;
  } kKinds[] = {
      {"a FIFO", fs::file_type::fifo,
       [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"a folder", fs::file_type::directory,
       [](const std::string& p) { fs::create_directories(p + "/inside"); }},
      {"a socket", fs::file_type::socket,
       [](const std::string& p) {
         // Bound under a short name (a socket's path is bounded), then moved.
         char folder[] = "/tmp/qmsockXXXXXX";
         ASSERT_NE(mkdtemp(folder), nullptr);
         const std::string bound = std::string(folder) + "/s";
         sockaddr_un at{};
         at.sun_family = AF_UNIX;
         std::memcpy(at.sun_path, bound.c_str(), bound.size() + 1);
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0)
             << std::strerror(errno);
         close(fd);
         fs::rename(bound, p);
         fs::remove(folder);
       }},
      {"a device", fs::file_type::symlink,
       [](const std::string& p) { fs::create_symlink("/dev/null", p); }},
      {"a symbolic link that loops", fs::file_type::symlink,
       [](const std::string& p) { fs::create_symlink(p, p); }},
      {"a symbolic link to nothing", fs::file_type::symlink,
       [](const std::string& p) { fs::create_symlink(p + ".gone", p); }},
  };
  for (const auto& f : kFiles) {
    for (const auto& k : kKinds) {
      const std::string what = f.path + " " + k.is;
      EmptyUserFolder();
      fs::remove_all(app + "/parlune_house_rules.plu");
      k.make(f.path);
      LateWriter writer({f.path, BackupName(Str(f.path.c_str())).Text()});
      std::string notes;
      const std::vector<std::string> shown = Session({"what is 1 plus 2"}, &notes);
      EXPECT_FALSE(writer.came) << what << ": the start waited on it";
      EXPECT_TRUE(Shows(shown[0], "]: 3 |")) << what << ": " << shown[0];
      EXPECT_TRUE(Shows(
          notes, std::string("The ") + f.what + " " + f.path + " is " + k.is + ": it was skipped."))
          << what << ": " << notes;
      const std::string aside = BackupName(Str(f.path.c_str())).Text();
      EXPECT_TRUE(!f.kept || fs::symlink_status(f.path).type() == k.type ||
                  (f.path == world && fs::symlink_status(aside).type() == k.type))
          << what << ": not left as it was";
    }
  }
  fs::remove_all(app + "/parlune_house_rules.plu");
}

// A rules file that was there at the last save, empty, is put back empty
// by an exit without saving, not removed.
TEST_F(WorldFiles, ExitWithoutSavingPutsBackAnEmptyRulesFile) {
  const std::string mine = user + "/parlune_my_rules.plu";
  Session({});
  Put(mine, "");
  TeachSoLongAndExitWithoutSaving();
  ASSERT_TRUE(fs::exists(mine));
  EXPECT_EQ(Slurp(mine), "");
}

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
  Update(app + "/parlune_ground_rules.xml");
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
  Teach("hello");
  EXPECT_EQ(Slurp(user + "/parlune_my_rules_backup.plu"), "old rules\n");
  const std::string written = Slurp(mine);
  EXPECT_NE(written.find("hello"), std::string::npos) << written;
  // A write that fails leaves both files as they were.
  fs::create_directories(mine + ".new/blocker");
  Teach("again");
  EXPECT_EQ(Slurp(mine), written);
  EXPECT_EQ(Slurp(user + "/parlune_my_rules_backup.plu"), "old rules\n");
}

// A rules file the user made private (or read-only) stays so through every
// save, the delayed ones and the exit's.
TEST_F(WorldFiles, SavingTheUsersRulesKeepsTheFilesMode) {
  const std::string mine = user + "/parlune_my_rules.plu";
  for (const mode_t mode : {mode_t{0600}, mode_t{0444}}) {
    Put(mine, "old rules\n");
    ASSERT_EQ(chmod(mine.c_str(), mode), 0);
    Teach("hello");
    struct stat st {};
    ASSERT_EQ(stat(mine.c_str(), &st), 0);
    EXPECT_NE(Slurp(mine).find("hello"), std::string::npos);
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    chmod(mine.c_str(), 0644);
  }
}

// The world and the rules file keep what they were across a save: a mode
// the user made private, a group, a user attribute, and a symbolic link
// into another folder (the linked file takes the new rules; the backup is
// the old rules, not a link).
TEST_F(WorldFiles, TheWorldAndRulesFilesKeepWhatTheyWereAcrossASave) {
  const std::string mine = user + "/parlune_my_rules.plu";
  const std::string world = Teach("hello");
  const std::string dotfiles = user + "/dotfiles";
  fs::create_directories(dotfiles);
  const gid_t group = geteuid() == 0 ? 65534 : getegid();
  for (const std::string& file : {world, mine}) {
    const std::string real = dotfiles + "/" + fs::path(file).filename().string();
    fs::rename(file, real);
    ASSERT_EQ(symlink(real.c_str(), file.c_str()), 0);
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    ASSERT_EQ(chown(real.c_str(), static_cast<uid_t>(-1), group), 0);
    if (setxattr(real.c_str(), "user.origin", "dotfiles", 8, 0) != 0)
      GTEST_SKIP() << "no user attributes here";
  }
  const std::string before = Slurp(mine);
  Teach("again");
  for (const std::string& file : {world, mine}) {
    const std::string real = dotfiles + "/" + fs::path(file).filename().string();
    struct stat st {};
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << file;
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << file;
    EXPECT_EQ(st.st_gid, group) << file;
    char value[32] = {};
    EXPECT_EQ(getxattr(real.c_str(), "user.origin", value, sizeof value - 1), 8) << file;
    EXPECT_STREQ(value, "dotfiles") << file;
    EXPECT_NE(Slurp(real).find("again"), std::string::npos) << file;
  }
  const std::string backup = user + "/parlune_my_rules_backup.plu";
  struct stat st {};
  ASSERT_EQ(lstat(backup.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(Slurp(backup), before);
}

// A rules file with a second name (a folder of hard links) keeps both: the
// other name sees the new rules, and the backup is the old rules alone.
TEST_F(WorldFiles, ARulesFileWithTwoNamesKeepsBothAcrossASave) {
  const std::string mine = user + "/parlune_my_rules.plu", other = user + "/rules-link.plu";
  Teach("hello");
  ASSERT_EQ(link(mine.c_str(), other.c_str()), 0);
  const std::string before = Slurp(mine);
  Teach("again");
  struct stat a {}, b {};
  ASSERT_EQ(stat(mine.c_str(), &a), 0);
  ASSERT_EQ(stat(other.c_str(), &b), 0);
  EXPECT_EQ(a.st_ino, b.st_ino);
  EXPECT_NE(Slurp(other).find("again"), std::string::npos);
  EXPECT_EQ(Slurp(user + "/parlune_my_rules_backup.plu"), before);
}

// Killed while writing a rules file with two names in place, a save leaves
// the file cut short: the next start keeps the old contents and tells where.
TEST_F(WorldFiles, ARulesSaveCutShortIsToldAtTheNextStart) {
  const std::string mine = user + "/parlune_my_rules.plu", other = user + "/rules-link.plu";
  Teach("hello");
  ASSERT_EQ(link(mine.c_str(), other.c_str()), 0);
  const std::string before = Slurp(mine), cut(200000, 'x');
  ASSERT_TRUE(SaveCutShortInPlace(mine, cut));
  RCLWorld w;
  w.StartupLogic();
  const std::string notes = Notes(w);
  const size_t at = notes.find("Its earlier contents are kept as ");
  ASSERT_NE(at, std::string::npos) << notes;
  const std::string kept = notes.substr(at + 33, notes.find(". |", at) - at - 33);
  EXPECT_EQ(Slurp(kept), before) << kept;
}

// A lost identity comes back from the saved world's record, or, the world
// built again, from the maker the user's rules file names.
TEST_F(WorldFiles, ALostIdentityComesBack) {
  for (const bool rebuilt : {false, true}) {
    EmptyUserFolder();
    uint64_t identity = 0;
    {
      RCLWorld w;
      Begin(w);
      Typed(w, "define greet me as what is 1 plus 2");
      identity = w.CreatorID();
      w.SaveLogic();
    }
    fs::remove(user + "/parlune_identity.bin");
    if (rebuilt) Update(app + "/parlune_ground_rules.xml");
    RCLWorld w;
    EXPECT_EQ(w.StartupLogic(), 1);
    EXPECT_EQ(w.CreatorID(), identity) << rebuilt;
    EXPECT_TRUE(fs::exists(user + "/parlune_identity.bin"));
  }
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

// A rules file that does not read back whole is never lost: a copy that no
// save replaces keeps it, the chat says where, and what was read answers.
TEST_F(WorldFiles, ARulesFileThatDoesNotReadBackIsKeptWhole) {
  Session({"define greet me as what is 1 plus 2"});
  const std::string mine = user + "/parlune_my_rules.plu";
  const std::string damaged = Slurp(mine) + "define \"broken\" is a sentence do `LLarg1` created by.\n";
  for (const char* kept : {"/parlune_my_rules_unread.plu", "/parlune_my_rules_unread2.plu"}) {
    Put(mine, damaged);
    fs::remove(user + "/parlune.xml");
    std::string notes;
    const std::vector<std::string> shown = Session({"greet me"}, &notes);
    EXPECT_TRUE(Shows(shown[0], "]: 3 |")) << shown[0];
    EXPECT_TRUE(Shows(notes, std::string("kept as ") + user + kept)) << notes;
    EXPECT_EQ(Slurp(user + kept), damaged) << kept;
  }
  EXPECT_EQ(Slurp(user + "/parlune_my_rules_unread.plu"), damaged) << "an earlier copy is never replaced";
  EXPECT_FALSE(Shows(Slurp(mine), "broken"));
  EXPECT_TRUE(Shows(Slurp(mine), "\"greet me\""));
}

// Two assistants on one user folder: A teaches, B teaches, A exits, then
// B. B was told at its start that the folder is in use and saves nothing,
// so what A was taught answers at the next start, which is told nothing
// even before A's process has ended. The same whatever the lock file is.
void WorldFiles::TwoAssistants(const char* what) {
  Session({});
  // Only the newest world of a process reads sentences (the stock atoms
  // are the process's): each types before the next starts.
  auto a = std::make_unique<RCLWorld>();
  Begin(*a);
  EXPECT_EQ(Notes(*a), "") << what;
  Typed(*a, "define alpha word as what is 1 plus 1");
  auto b = std::make_unique<RCLWorld>();
  Begin(*b);
  EXPECT_TRUE(Shows(Notes(*b), "Another Parlune is using this user folder"))
      << what << ": " << Notes(*b);
  Typed(*b, "define beta word as what is 2 plus 2");
  // A exits as exit ends it: its last save, then the folder let go of,
  // before its process ends.
  a->SaveLogic();
  a->LetGoOfUserFolder();
  b->SaveLogic();
  b.reset();
  std::string notes;
  const std::vector<std::string> shown = Session({"alpha word"}, &notes);
  EXPECT_TRUE(Shows(shown[0], "]: 2 |")) << what << ": " << shown[0];
  EXPECT_EQ(notes, "") << what;
  a.reset();
}

TEST_F(WorldFiles, ASecondAssistantOnTheFolderIsToldAndKeepsNothing) {
  const std::string lock = user + "/parlune.lock";
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"none yet", [] {}},
      {"a folder", [&] { fs::create_directories(lock + "/inside"); }},
      {"a dangling link", [&] { fs::create_symlink(root + "/nowhere/parlune.lock", lock); }},
      {"a link to a folder",
       [&] {
         fs::create_directories(root + "/elsewhere");
         fs::create_symlink(root + "/elsewhere", lock);
       }},
  };
  for (const Case& c : cases) {
    EmptyUserFolder();
    c.make();
    TwoAssistants(c.what);
  }
}

// Run again as an unprivileged user: permissions do not bind root.
TEST_F(WorldFiles, AReadOnlyLockFileStillTellsTheSecondAssistant) {
  if (geteuid() == 0) GTEST_SKIP() << "a read-only file does not bind root";
  const std::string lock = user + "/parlune.lock";
  Put(lock, "");
  ASSERT_EQ(chmod(lock.c_str(), 0444), 0);
  TwoAssistants("read-only");
}

// Definitions nested as deep as a parse may go are saved in a file that
// grows with what it holds (indented by depth, three would take 77 MB and
// be refused), so what was taught after them answers at the next start;
// built again from the rules file, every statement reads back (a parse
// as deep as a parse may go can also be evaluated) and answers.
TEST_F(WorldFiles, DeepDefinitionsAreSavedAndWhatFollowsAnswersAtTheNextStart) {
  auto nested = [](const char* name, int depth) {
    std::string text = std::string("define ") + name + " as what is";
    for (int k = 0; k < depth; ++k) text += " minus";
    return text + " 1";
  };
  const std::string deep[3] = {nested("deep one", 2900), nested("deep two", 2900), nested("deep three", 2900)};
  const std::string shallower = nested("deep four", 300);
  Session({deep[0].c_str(), deep[1].c_str(), deep[2].c_str(), shallower.c_str(), "define greet me as what is 1 plus 2"});
  EXPECT_LT(fs::file_size(user + "/parlune.xml"), 4u << 20);
  for (int run = 0; run < 2; ++run) {
    std::string notes;
    const std::vector<std::string> shown = Session({"greet me", "deep four", "deep two"}, &notes);
    EXPECT_TRUE(Shows(shown[0], "]: 3 |")) << run << ": " << shown[0];
    EXPECT_TRUE(Shows(shown[1], "]: 1 |")) << run << ": " << shown[1];
    EXPECT_TRUE(Shows(shown[2], "]: 1 |")) << run << ": " << shown[2];
    EXPECT_FALSE(Shows(notes, "could not be read back")) << run << ": " << notes.substr(0, 300);
    // The next start builds the world again from the rules file.
    fs::remove(user + "/parlune.xml");
  }
}

// A world save that fails keeps the old world from being loaded without
// what was taught since: the next start builds the world again and reads
// it from the rules file.
TEST_F(WorldFiles, ARefusedWorldSaveKeepsWhatWasTaughtForTheNextStart) {
  Session({});
  fs::create_directories(user + "/parlune.xml.tmp/blocker");
  Session({"define greet me as what is 1 plus 2"});
  fs::remove_all(user + "/parlune.xml.tmp");
  for (int run = 0; run < 2; ++run) {
    const std::vector<std::string> shown = Session({"greet me"});
    EXPECT_TRUE(Shows(shown[0], "]: 3 |")) << run << ": " << shown[0];
  }
}

// The house, secret and tweaks files are read a statement a line, as the
// user's own: a statement that fails (one not understood, one cut inside a
// quote) loses only itself, and the chat names its file and line.
TEST_F(WorldFiles, EachStartupRulesFileLosesOnlyItsFailingStatement) {
  const std::string shippedHouse = app + "/parlune_house_rules.plu";
  const std::string files[] = {shippedHouse, user + "/parlune_house_rules.plu", user + "/parlune_secret_rules.plu",
                               user + "/parlune_my_tweaks.plu"};
  const std::string text =
      "define first word as what is 1 plus 1.\nxyzzy plugh.\ndefine \"cut word\ndefine last word as what is 2 plus 3.\n";
  for (const std::string& file : files) {
    EmptyUserFolder();
    fs::remove(shippedHouse);
    Put(file, text);
    const std::string name = fs::path(file).filename().string();
    std::string notes;
    const std::vector<std::string> shown = Session({"first word", "last word"}, &notes);
    EXPECT_TRUE(Shows(shown[0], "]: 2 |")) << file << ": " << shown[0];
    EXPECT_TRUE(Shows(shown[1], "]: 5 |")) << file << ": " << shown[1];
    EXPECT_TRUE(Shows(notes, "Line 2 of " + name + ": Sorry, I don't understand.")) << file << ": " << notes;
    EXPECT_TRUE(Shows(notes, "Line 3 of " + name + ": ")) << file << ": " << notes;
  }
  fs::remove(shippedHouse);
}

// A rules file that is not a regular file outdates no world: its time is
// that of its making and it is never read, so the saved world that holds
// what was taught is loaded at every start, and none is put aside.
TEST_F(WorldFiles, ARulesFileThatIsNotARegularFileOutdatesNoWorld) {
  const std::string mine = user + "/parlune_my_rules.plu", world = user + "/parlune.xml";
  for (const bool fifo : {true, false}) {
    const char* what = fifo ? "a FIFO" : "a folder";
    EmptyUserFolder();
    Session({"define tea break as say 1030", "to double a number", "say the number times 2", "finish"});
    fs::remove(mine);
    if (fifo)
      ASSERT_EQ(mkfifo(mine.c_str(), 0644), 0);
    else
      fs::create_directories(mine + "/inside");
    fs::last_write_time(mine, fs::last_write_time(world) + std::chrono::seconds(1));
    for (int run = 0; run < 2; ++run) {
      std::string notes;
      const std::vector<std::string> shown = Session({"tea break", "double 21"}, &notes);
      EXPECT_TRUE(Shows(shown[0], "]: 1030 |")) << what << ", run " << run << ": " << shown[0] << notes;
      EXPECT_TRUE(Shows(shown[1], "]: 42 |")) << what << ", run " << run << ": " << shown[1];
      EXPECT_FALSE(fs::exists(user + "/parlune_backup.xml")) << what << ", run " << run;
    }
  }
}

// A rules file that is not a regular file beside a saved world that is up
// to date: each start says it was skipped, and a session that teaches
// nothing tries no save of it (none is said to have failed); one that
// teaches says the save could not be made and why, and the file is left as
// it was.
TEST_F(WorldFiles, ARulesFileSkippedBesideAnUpToDateWorldIsSaidAndNotSavedOver) {
  const std::string mine = user + "/parlune_my_rules.plu";
  const struct {
    const char* what;
    std::function<void()> make;
    fs::file_type type;
  } kCases[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(mine.c_str(), 0644), 0); }, fs::file_type::fifo},
      {"a folder", [&] { fs::create_directories(mine + "/inside"); }, fs::file_type::directory},
      {"a device", [&] { fs::create_symlink("/dev/null", mine); }, fs::file_type::symlink},
      {"a symbolic link that loops", [&] { fs::create_symlink(mine, mine); }, fs::file_type::symlink},
  };
  for (const auto& c : kCases) {
    EmptyUserFolder();
    Session({"define tea break as say 1030"});
    fs::remove(mine);
    c.make();
    const std::string skipped = "The rules file " + mine + " is " + c.what + ": it was skipped.";
    for (const char* typed : {"tea break", "tea break", "define gamma three as say 33"}) {
      RCLWorld w;
      Begin(w);
      const std::string notes = Notes(w);
      const std::string answered = Typed(w, typed);
      w.SaveLogic();
      const std::string chat = Conversation();
      EXPECT_TRUE(Shows(notes, skipped)) << c.what << ", " << typed << ": " << notes;
      EXPECT_TRUE(Shows(answered, "]: 1030 |") || Shows(typed, "define")) << c.what << ": " << answered;
      const bool taught = Shows(typed, "define");
      EXPECT_EQ(Shows(chat, "could not be saved"), taught) << c.what << ", " << typed << ": " << chat;
      if (taught) {
        EXPECT_TRUE(Shows(chat, "Your rules could not be saved to " + mine + ": it is " + c.what + "."))
            << c.what << ": " << chat;
      }
      EXPECT_EQ(fs::symlink_status(mine).type(), c.type) << c.what << ", " << typed;
    }
  }
}

// A new rules file left beside the rules file is taken up only when it is
// the whole of the last save, as its content proves (its end line's size,
// checksum and save number), whatever its time says. An earlier save, an
// empty or cut one is kept aside under a name of its own, the chat says
// so, and nothing the rules file holds is lost; a link is never followed.
// A temporary a kill left inside a write goes.
TEST_F(WorldFiles, ALeftoverNewRulesFileIsTakenUpOnlyWhenItIsTheWholeLastSave) {
  const std::string mine = user + "/parlune_my_rules.plu", fresh = mine + ".new";
  const std::string aside = user + "/parlune_my_rules_unfinished.plu";
  Session({"define word one as what is 1 plus 1", "define word two as what is 1 plus 2"});
  const std::string two = Slurp(mine);
  Session({"define word three as what is 1 plus 3", "define word four as what is 1 plus 4",
           "define word five as what is 1 plus 5"});
  const std::string five = Slurp(mine);
  Session({"define word six as what is 1 plus 6"});
  const std::string six = Slurp(mine);
  std::vector<std::string> lines;
  std::istringstream in(five);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line.rfind("//", 0) != 0) lines.push_back(line + "\n");
  ASSERT_EQ(lines.size(), 5u) << five;
  // What the save writes after the statements.
  const std::string closing = five.substr(five.find(lines[4]) + lines[4].size());
  auto shift = [&](const std::string& path, int seconds) {
    fs::last_write_time(path, fs::last_write_time(mine) + std::chrono::seconds(seconds));
  };
  struct Case {
    const char* what;
    std::function<void()> make;
    bool taken;        // "word six" answers
    const char* told;  // why it was kept aside (none: "")
  };
  const Case cases[] = {
      {"an earlier whole save of two of the statements, the same time to the nanosecond",
       [&] { Put(fresh, two), shift(fresh, 0); }, false, "older than your rules file"},
      {"an earlier whole save, a year newer", [&] { Put(fresh, two), shift(fresh, 366 * 24 * 3600); }, false,
       "older than your rules file"},
      {"a statement cut from its middle, ending with the end line, newer",
       [&] {
         std::string cut = six;
         cut.erase(cut.find("word three") + 4, 20);
         Put(fresh, cut), shift(fresh, 1);
       },
       false, "cut short"},
      {"the statements without their end line, newer", [&] { Put(fresh, StatementsOnly(six)), shift(fresh, 1); },
       false, "cut short"},
      {"empty, newer", [&] { Put(fresh, ""), shift(fresh, 1); }, false, "empty"},
      {"cut inside a statement, newer", [&] { Put(fresh, six.substr(0, six.find("word six"))), shift(fresh, 1); },
       false, "cut short"},
      {"cut at a line's end, newer", [&] { Put(fresh, lines[0] + lines[1] + lines[2]), shift(fresh, 1); }, false,
       "cut short"},
      {"a link to the whole last save",
       [&] {
         Put(root + "/elsewhere.plu", six);
         fs::create_symlink(root + "/elsewhere.plu", fresh);
       },
       false, ""},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(fresh.c_str(), 0644), 0); }, false, ""},
      // What the claimed size of a sparse file would allocate is never read.
      {"sparse, past the world's bound, ending as a save ends",
       [&] {
         Put(fresh, "");
         fs::resize_file(fresh, static_cast<uintmax_t>(kMaxWorldBytes) + 4096);
         std::ofstream(fresh, std::ios::binary | std::ios::in | std::ios::ate) << "\n" << closing;
         shift(fresh, 1);
       },
       false, "cut short"},
      {"the rules file's own bytes, older: a take-up stopped before the name went",
       [&] { Put(fresh, five), shift(fresh, -1); }, false, ""},
      {"the whole last save, newer: a save stopped before its rename", [&] { Put(fresh, six), shift(fresh, 1); },
       true, ""},
      // A clock set back since: the time says nothing.
      {"the whole last save, a day older", [&] { Put(fresh, six), shift(fresh, -24 * 3600); }, true, ""},
  };
  for (const Case& c : cases) {
    EmptyUserFolder();
    Put(mine, five);
    c.make();
    const bool regular = fs::is_regular_file(fs::symlink_status(fresh));
    const std::string left = regular ? Slurp(fresh) : "";
    // A kill inside the write of a new file, and a file of the user's whose
    // name only starts like such a temporary.
    const std::string temp = fresh + ".Ab12Cd", users = fresh + ".Ab12Cd.txt";
    Put(temp, six.substr(0, 40));
    fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write);  // as mkstemp made it
    Put(users, "mine");
    for (int run = 0; run < 2; ++run) {
      std::string notes;
      const std::vector<std::string> shown =
          Session({"word one", "word two", "word three", "word four", "word five", "word six"}, &notes);
      for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(Shows(shown[k], "]: " + std::to_string(k + 2) + " |")) << c.what << ", run " << run << ": "
                                                                           << shown[k];
      EXPECT_EQ(Shows(shown[5], "]: 7 |"), c.taken) << c.what << ", run " << run << ": " << shown[5];
      const bool keptAside = Shows(notes, "did not finish left " + fresh + ", ") &&
                             Shows(notes, std::string(c.told) + ": it was not taken over your rules file, and is "
                                                                "kept as " + aside + ".");
      EXPECT_EQ(keptAside, *c.told && run == 0) << c.what << ", run " << run << ": " << notes;
    }
    if (*c.told) {
      EXPECT_EQ(Slurp(aside), left) << c.what;
    }
    EXPECT_FALSE(regular && fs::exists(fresh)) << c.what << ": taken up, kept aside or gone";
    EXPECT_EQ(Slurp(mine), c.taken ? six : five) << c.what;
    EXPECT_FALSE(fs::exists(temp)) << c.what;
    EXPECT_TRUE(fs::exists(users)) << c.what;
  }
  EXPECT_EQ(Slurp(root + "/elsewhere.plu"), six) << "a link's file is never written";
}

// A save of the rules file that cannot write (a read-only user folder, a
// full disk, the new file's name taken by a folder) is said in the chat
// with its reason; what was taught answers for the session, and the save
// is tried again at the next change and at the exit, so that it answers at
// the next start once the folder takes it. Run again as an unprivileged
// user: a read-only folder does not bind root.
TEST_F(WorldFiles, ARulesSaveThatCannotWriteIsSaidAndTriedAgain) {
  const std::string mine = user + "/parlune_my_rules.plu";
  struct rlimit limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  void (*sizeSignal)(int) = SIG_DFL;
  struct Way {
    const char* what;
    std::function<void()> block, unblock;
    const char* reason;
    bool bindsRoot;
    bool beforeStart = false;  // blocked between two sessions
  };
  auto readOnly = [&] { chmod(user.c_str(), 0555); };
  auto writable = [&] { chmod(user.c_str(), 0755); };
  const Way ways[] = {
      {"a read-only user folder", readOnly, writable, "Permission denied", false},
      {"a user folder made read-only between two sessions", readOnly, writable, "Permission denied", false, true},
      // A write past the limit fails as on a full disk once its signal,
      // which would end the process, is ignored.
      {"a full disk",
       [&] {
         sizeSignal = std::signal(SIGXFSZ, SIG_IGN);
         const struct rlimit small = {64, limit.rlim_max};
         setrlimit(RLIMIT_FSIZE, &small);
       },
       [&] {
         setrlimit(RLIMIT_FSIZE, &limit);
         std::signal(SIGXFSZ, sizeSignal);
       },
       "File too large", true},
      {"the new file's name a folder", [&] { fs::create_directories(mine + ".new/blocker"); },
       [&] { fs::remove_all(mine + ".new"); }, "Is a directory", true},
  };
  bool skipped = false;
  for (const Way& way : ways) {
    if (!way.bindsRoot && geteuid() == 0) {
      skipped = true;
      continue;
    }
    for (const bool atExit : {false, true}) {
      const std::string what = std::string(way.what) + (atExit ? ", saved at the exit" : ", saved at the next change");
      EmptyUserFolder();
      Session({"define greet me as what is 1 plus 2"});
      {
        RCLWorld w;
        if (way.beforeStart) way.block();
        Begin(w);
        w.eventQueue->delayScale = 0;
        if (!way.beforeStart) way.block();
        Typed(w, "define gamma three as say 33");
        const std::string failed = "Your rules could not be saved to " + mine + ": " + way.reason + ".";
        std::string chat;
        const bool said = TakeDelayedEventsUntil(w, [&] { return Shows(chat = Conversation(), failed); });
        const std::string answered = Typed(w, "gamma three");
        way.unblock();
        EXPECT_TRUE(said) << what << ": " << chat;
        EXPECT_TRUE(Shows(answered, "]: 33 |")) << what << ": " << answered;
        EXPECT_FALSE(Shows(Slurp(mine), "\"gamma three\"")) << what;
        if (!atExit) {
          Typed(w, "define delta four as say 44");
          TakeDelayedWrites(w, "\"delta four\"");
          EXPECT_TRUE(Shows(Slurp(mine), "\"gamma three\"")) << what;
          EXPECT_TRUE(Shows(Conversation(), "Your rules are saved now, to " + mine + ".")) << what;
        }
        w.SaveLogic();
      }
      const std::vector<std::string> shown = Session({"gamma three", "greet me"});
      EXPECT_TRUE(Shows(shown[0], "]: 33 |")) << what << ": " << shown[0];
      EXPECT_TRUE(Shows(shown[1], "]: 3 |")) << what << ": " << shown[1];
    }
  }
  if (skipped) GTEST_SKIP() << "a read-only user folder does not bind root";
}

// The disk cannot confirm the rules file's folder after its rename (the
// flush answers EIO): said as saved but not confirmed, not as unsaved, and
// tried again; the file, which holds the new rules, is no hand edit.
int RefuseFolderSyncs(const char* what) { return std::strcmp(what, "sync folder") ? 0 : EIO; }

TEST_F(WorldFiles, ARulesSaveWhoseFolderIsNotConfirmedOnTheDiskIsSaidAndTriedAgain) {
  const std::string mine = user + "/parlune_my_rules.plu";
  EmptyUserFolder();
  Session({"define greet me as what is 1 plus 2"});
  {
    RCLWorld w;
    Begin(w);
    w.eventQueue->delayScale = 0;
    SetReplacingSyncHook(RefuseFolderSyncs);
    Typed(w, "define gamma three as say 33");
    const std::string said = "Your rules file " + mine +
                             " is saved, but the system could not confirm that it reached the disk: "
                             "Input/output error. The save is tried again";
    std::string chat;
    EXPECT_TRUE(TakeDelayedEventsUntil(w, [&] { return Shows(chat = Conversation(), said); })) << chat;
    SetReplacingSyncHook(nullptr);
    EXPECT_TRUE(Shows(Slurp(mine), "\"gamma three\""));
    Typed(w, "define delta four as say 44");
    TakeDelayedWrites(w, "\"delta four\"");
    EXPECT_TRUE(Shows(Conversation(), "Your rules are saved now, to " + mine + "."));
    EXPECT_FALSE(Shows(Conversation(), "was changed while Parlune ran"));
    w.SaveLogic();
  }
  const std::vector<std::string> shown = Session({"gamma three", "delta four"});
  EXPECT_TRUE(Shows(shown[0], "]: 33 |")) << shown[0];
  EXPECT_TRUE(Shows(shown[1], "]: 44 |")) << shown[1];
}

// A slip cannot take the language away: deleting or forgetting a ground
// rule (the top rule, arithmetic) is refused with the reason, and
// arithmetic and exit still work; the user's own rules still go, and the
// close box works whatever the user's rules made of "exit".
TEST_F(WorldFiles, GroundRulesCannotBeDeletedOrForgotten) {
  for (const char* slip : {"delete rule 1", "forget rule 1", "delete rule 6", "forget rule 6"}) {
    RCLWorld w;
    Begin(w);
    const std::string shown = Typed(w, slip);
    EXPECT_TRUE(Shows(shown, "is a ground rule: ground rules cannot be deleted or forgotten.")) << slip << ": " << shown;
    EXPECT_TRUE(Shows(Typed(w, "what is 2 plus 3"), "]: 5 |")) << slip;
    Typed(w, "exit");
    EXPECT_EQ(w.running, 0) << slip;
    EXPECT_EQ(w.folderLock, -1) << "an exited assistant lets the next one have the user folder";
  }
  RCLWorld w;
  Begin(w);
  const std::string made = Typed(w, "define greet me as what is 1 plus 2");
  const size_t at = made.find("]: rule");
  ASSERT_NE(at, std::string::npos) << made;
  const std::string number = made.substr(at + 7, made.find(' ', at + 7) - at - 7);
  EXPECT_FALSE(Shows(Typed(w, ("forget rule " + number).c_str()), "ground rule"));
  EXPECT_TRUE(Shows(Typed(w, "greet me"), "Sorry")) << "the user's own rule is gone";
  // A rule of the user's may make "exit" mean two things: the close box
  // still ends the assistant, and saves.
  Typed(w, "define exit as say 7");
  ASSERT_EQ(w.running, 1);
  w.ProcessHot(new HotLine(kHotCloseBox, nullptr, 0, nullptr));
  EXPECT_EQ(w.running, 0);
  EXPECT_TRUE(Shows(Slurp(user + "/parlune_my_rules.plu"), "\"exit\""));
}

// Decimals taught, asked and answered under a locale that writes "0,5" are
// the C form's, and read back the same after a restart, from the saved world
// and from the rules file alone.
TEST_F(WorldFiles, TaughtDecimalsAnswerTheSameAfterARestartInEveryLocale) {
  const std::string world = user + "/parlune.xml";
  for (const char* locale : kTestLocales) {
    ProcessLocale in(locale);
    EmptyUserFolder();
    std::vector<std::string> shown =
        Session({"define half as say 0.5", "half", "what is 1.5 plus 1", "what is 7 divided by 2"});
    EXPECT_TRUE(Shows(shown[1], "]: 0.5 |")) << locale << ": " << shown[1];
    EXPECT_TRUE(Shows(shown[2], "]: 2.5 |")) << locale << ": " << shown[2];
    EXPECT_TRUE(Shows(shown[3], "]: 3.5 |")) << locale << ": " << shown[3];
    const std::string saved = Slurp(world);
    for (size_t at = saved.find("wdbl=\""); at != std::string::npos; at = saved.find("wdbl=\"", at + 1)) {
      const std::string value = saved.substr(at + 6, saved.find('"', at + 6) - at - 6);
      ASSERT_EQ(value.find(','), std::string::npos) << locale << ": " << value;
    }
    EXPECT_TRUE(Shows(Slurp(user + "/parlune_my_rules.plu"), "say 0.5")) << locale;
    shown = Session({"half"});
    EXPECT_TRUE(Shows(shown[0], "]: 0.5 |")) << locale << ", the world read back: " << shown[0];
    fs::remove(world);
    shown = Session({"half"});
    EXPECT_TRUE(Shows(shown[0], "]: 0.5 |")) << locale << ", the rules file read back: " << shown[0];
  }
}

}  // namespace

// Timers are taught as rules are: every kind of rebuild keeps the ones
// still due, and an exit without saving makes the next start build
// nothing again.
TEST_F(WorldFiles, TimersOutliveEveryRebuild) {
  const std::string mine = user + "/parlune_my_rules.plu";
  struct Case {
    const char* what;
    std::function<void()> between;
    bool rebuilt;
  };
  const Case cases[] = {
      {"new ground rules", [&] { Update(app + "/parlune_ground_rules.xml"); }, true},
      {"the rules file edited while closed",
       [&] { std::ofstream(mine, std::ios::app) << "define tea break as what is 1000 plus 30.\n"; }, true},
      {"an exit without saving after teaching", [&] { TeachSoLongAndExitWithoutSaving(); }, false},
  };
  for (const Case& c : cases) {
    EmptyUserFolder();
    Session({"remind me every 2 hours to drink water", "set an alarm in 50 minutes", "in 50 minutes, say 42"});
    c.between();
    for (int run = 0; run < 2; ++run) {
      std::string notes;
      const std::vector<std::string> shown =
          Session({"list the timers", "describe timer 1", "describe timer 3", "so long"}, &notes);
      for (const char* timer : {"timer1", "timer2", "timer3"})
        EXPECT_TRUE(Shows(shown[0], timer)) << c.what << ", run " << run << ": " << shown[0];
      EXPECT_TRUE(Shows(shown[1], "repeating every 2 hours :: say it is time to drink water"))
          << c.what << ", run " << run << ": " << shown[1];
      EXPECT_TRUE(Shows(shown[2], ":: say 42")) << c.what << ", run " << run << ": " << shown[2];
      EXPECT_TRUE(Shows(shown[3], "Sorry")) << c.what << ": what the exit without saving taught stays out";
      EXPECT_EQ(Shows(notes, "was built again"), c.rebuilt && run == 0) << c.what << ", run " << run << ": " << notes;
    }
  }
}

// A rules file edited by hand while the assistant runs is not written
// over: before the next save the statements added are read (one wrapped
// over two lines too), the edited file is kept whole under its own name,
// and the chat says so; one change later they are still in the file. An
// exit without saving that puts the rules file back keeps the edit aside
// first. An editor that also changed the line ends added nothing else.
TEST_F(WorldFiles, ARulesFileEditedWhileRunningIsReadBeforeTheSave) {
  const std::string mine = user + "/parlune_my_rules.plu", edited = user + "/parlune_my_rules_edited.plu";
  for (const char* how : {"appended", "line ends changed", "exit without saving"}) {
    const bool exitWithoutSaving = how[0] == 'e', crlf = how[0] == 'l';
    EmptyUserFolder();
    Session({"define greet me as what is 1 plus 2"});
    std::string edit;
    {
      RCLWorld w;
      Begin(w);
      w.eventQueue->delayScale = 0;
      auto handEdit = [&] {
        edit = Slurp(mine) + "define tea break as\n  what is 1000 plus 30.\n";
        Put(mine, crlf ? LineEnds(edit, "\r\n") : edit);
        edit = Slurp(mine);
      };
      ClearChatLines();
      if (exitWithoutSaving) {
        Typed(w, "define hi there as what is 2 plus 2");
        TakeDelayedWrites(w, "\"hi there\"");
        handEdit();
        Typed(w, "exit without saving");
        EXPECT_TRUE(Shows(Conversation(), "kept as " + edited)) << Conversation();
      } else {
        handEdit();
        Typed(w, "define hi there as what is 2 plus 2");
        TakeDelayedWrites(w, "\"hi there\"");
        EXPECT_TRUE(Shows(Slurp(mine), "\"tea break\"")) << Slurp(mine);
        EXPECT_TRUE(Shows(Conversation(), "was changed while Parlune ran: what was added to it was read")) << Conversation();
        EXPECT_TRUE(Shows(Typed(w, "tea break"), "]: 1030 |"));
        w.SaveLogic();
      }
    }
    EXPECT_EQ(Slurp(edited), edit) << how;
    if (exitWithoutSaving) continue;
    Session({"define so long as what is 5 plus 5"});
    const std::vector<std::string> shown = Session({"tea break", "greet me", "hi there"});
    EXPECT_TRUE(Shows(shown[0], "]: 1030 |")) << how << ": " << shown[0];
    EXPECT_TRUE(Shows(shown[1], "]: 3 |")) << how << ": " << shown[1];
    EXPECT_FALSE(Shows(shown[1], "interpretation")) << how << ": " << shown[1];
    EXPECT_TRUE(Shows(shown[2], "]: 4 |")) << how << ": " << shown[2];
  }
}

// A world saved while the clock ran ahead looks newer than the rules file
// written after it: what a later session taught (its rules file written,
// then killed before the world's save) is read all the same, and the chat
// says why the world was built again.
TEST_F(WorldFiles, AClockSetAheadHidesNothingTaught) {
  const std::string mine = user + "/parlune_my_rules.plu", world = user + "/parlune.xml";
  for (const int hours : {10, 366 * 24}) {
    EmptyUserFolder();
    Session({"define greet me as what is 1 plus 2"});
    fs::last_write_time(world, fs::last_write_time(world) + std::chrono::hours(hours));
    {
      RCLWorld w;
      Begin(w);
      w.eventQueue->delayScale = 0;
      Typed(w, "define gamma three as what is 3 plus 3");
      TakeDelayedWrites(w, "\"gamma three\"");
      // Killed: no exit save.
    }
    ASSERT_LT(fs::last_write_time(mine), fs::last_write_time(world));
    std::string notes;
    std::vector<std::string> shown = Session({"gamma three"}, &notes);
    EXPECT_TRUE(Shows(shown[0], "]: 6 |")) << hours << ": " << shown[0];
    EXPECT_TRUE(Shows(notes, "your rules file changed since the world was saved")) << notes;
    Session({"define so long as what is 5 plus 5"});
    shown = Session({"gamma three", "greet me"});
    EXPECT_TRUE(Shows(shown[0], "]: 6 |")) << hours << ": " << shown[0];
    EXPECT_TRUE(Shows(Slurp(mine), "\"gamma three\"")) << hours;
  }
}

// Every rules file the start reads is cut into statements at their end
// marks, not at line ends: a statement wrapped over lines reads whole, one
// that fails loses only itself and is named by the line it starts on, and
// no fragment runs on its own. What the house, secret and tweaks files
// make is never saved as the user's.
TEST_F(WorldFiles, AStatementWrappedOverLinesReadsWholeInEveryRulesFile) {
  const std::string mine = user + "/parlune_my_rules.plu";
  const std::string files[] = {app + "/parlune_house_rules.plu", user + "/parlune_house_rules.plu",
                               user + "/parlune_secret_rules.plu", user + "/parlune_my_tweaks.plu", mine};
  const std::string text =
      "define beta two as\n  what is 20 plus 2.\ndefine greet me as\n  define hello as echo 7.\n"
      "xyzzy\n  plugh. define delta four as what is\n 2 plus 2.\n";
  for (const std::string& file : files) {
    EmptyUserFolder();
    fs::remove(app + "/parlune_house_rules.plu");
    Put(file, text);
    const std::string name = fs::path(file).filename().string();
    std::string notes;
    const std::vector<std::string> shown = Session({"beta two", "hello", "delta four"}, &notes);
    EXPECT_TRUE(Shows(shown[0], "]: 22 |")) << name << ": " << shown[0] << notes;
    EXPECT_TRUE(Shows(shown[1], "Sorry")) << name << ": a fragment ran: " << shown[1];
    EXPECT_TRUE(Shows(shown[2], "]: 4 |")) << name << ": " << shown[2] << notes;
    EXPECT_TRUE(Shows(notes, "Line 5 of " + name + ": Sorry, I don't understand.")) << name << ": " << notes;
    EXPECT_FALSE(Shows(notes, "Line 2 of ")) << name << ": " << notes;
    const bool own = file == mine;
    EXPECT_EQ(fs::exists(mine) && Shows(Slurp(mine), "\"beta two\""), own) << name << ": " << Slurp(mine);
    EXPECT_FALSE(fs::exists(mine) && Shows(Slurp(mine), "\"hello\"")) << name << ": " << Slurp(mine);
  }
  fs::remove(app + "/parlune_house_rules.plu");
}

// A house rule keeps the house's maker through every edit of the house
// file (its statements run again at each rebuild): it is never saved as
// the user's, so it is made once, not once more at each rebuild, and
// "list my rules" does not list it, even where a statement names the
// user's own identity.
TEST_F(WorldFiles, HouseRulesStayTheHouses) {
  const std::string house = user + "/parlune_house_rules.plu", mine = user + "/parlune_my_rules.plu";
  uint64_t me = 0;
  {
    RCLWorld w;
    me = w.CreatorID();
  }
  Put(house, "define alpha one as what is 1 plus 1.\n");
  Session({"define greet me as what is 1 plus 2"});
  for (int edit = 0; edit < 2; ++edit) {
    std::ofstream(house, std::ios::app) << "define \"gamma " << edit << "\" is a sentence do `LLarg1` created by `"
                                        << me << "`.\n";
    Session({});
  }
  const std::vector<std::string> shown =
      Session({"alpha one", "list my rules", "list house rules", "greet me"});
  EXPECT_TRUE(Shows(shown[0], "]: 2 |")) << shown[0];
  EXPECT_FALSE(Shows(shown[0], "interpretation")) << shown[0];
  EXPECT_FALSE(Shows(shown[1], "alpha")) << shown[1];
  EXPECT_FALSE(Shows(shown[1], "gamma")) << shown[1];
  EXPECT_TRUE(Shows(shown[2], "alpha")) << shown[2];
  EXPECT_TRUE(Shows(shown[3], "]: 3 |")) << shown[3];
  EXPECT_FALSE(Shows(Slurp(mine), "alpha")) << Slurp(mine);
  EXPECT_FALSE(Shows(Slurp(mine), "gamma")) << Slurp(mine);
}

// A rules file that is a FIFO while the world is built again (new ground
// rules) is skipped, and what was taught is read from its backup: the
// chat says both.
TEST_F(WorldFiles, ARulesFileThatIsAFIFOInARebuildIsReadFromItsBackup) {
  const std::string mine = user + "/parlune_my_rules.plu";
  Session({"define tea break as what is 1000 plus 30", "to double a number", "say the number times 2", "finish"});
  Session({"define so long as what is 5 plus 5"});
  ASSERT_TRUE(Shows(Slurp(user + "/parlune_my_rules_backup.plu"), "\"tea break\""));
  fs::remove(mine);
  ASSERT_EQ(mkfifo(mine.c_str(), 0644), 0);
  Update(app + "/parlune_ground_rules.xml");
  for (int run = 0; run < 2; ++run) {
    LateWriter writer({mine, mine});
    std::string notes;
    const std::vector<std::string> shown = Session({"tea break", "double 21"}, &notes);
    EXPECT_FALSE(writer.came) << run << ": the start waited on it";
    EXPECT_TRUE(Shows(shown[0], "]: 1030 |")) << run << ": " << shown[0] << notes;
    EXPECT_TRUE(Shows(shown[1], "]: 42 |")) << run << ": " << shown[1];
    if (run == 0) {
      EXPECT_TRUE(
          Shows(notes, "is a FIFO: it was skipped, and your rules were read from its backup " +
                           user + "/parlune_my_rules_backup.plu"))
          << notes;
    }
  }
}

// A rules file that is a FIFO while the world is built again, on a folder
// saved once (no backup) and twice (a backup of the save before): what only
// the world set aside holds is answered or named as lost, at each start the
// FIFO stays.
TEST_F(WorldFiles, WhatOnlyTheWorldSetAsideHoldsIsNotLostWithoutAWord) {
  const std::string mine = user + "/parlune_my_rules.plu";
  const struct {
    const char* what;
    std::vector<std::vector<const char*>> sessions;
    struct Asked {
      const char* sentence;
      const char* answer;
      const char* name;  // the start names it as lost when it is not answered
    };
    std::vector<Asked> asked;
  } kCases[] = {
      {"no backup",
       {{"define tea break as what is 1000 plus 30", "to double a number", "say the number times 2",
         "finish"}},
       {{"tea break", "]: 1030 |", "\"tea break\""},
        {"double 21", "]: 42 |", "\"double a number\""}}},
      {"a backup of the save before",
       {{"define tea break as what is 1000 plus 30"}, {"define so long as what is 5 plus 5"}},
       {{"tea break", "]: 1030 |", "(read from the backup)"},
        {"so long", "]: 10 |", "\"so long\""}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EmptyUserFolder();
    fs::copy_file(QM_GROUND_RULES, app + "/parlune_ground_rules.xml",
                  fs::copy_options::overwrite_existing);
    for (const auto& typed : c.sessions) {
      RCLWorld w;
      Begin(w);
      for (const char* t : typed) Typed(w, t);
      w.SaveLogic();
    }
    fs::remove(mine);
    ASSERT_EQ(mkfifo(mine.c_str(), 0644), 0);
    Update(app + "/parlune_ground_rules.xml");
    for (int run = 0; run < 2 && fs::status(mine).type() == fs::file_type::fifo; ++run) {
      LateWriter writer({mine, mine});
      RCLWorld w;
      Begin(w);
      std::string told = Notes(w) + Conversation();
      for (const auto& a : c.asked) {
        const std::string shown = Typed(w, a.sentence);
        EXPECT_TRUE(Shows(shown, a.answer) || (Shows(told, "lacks: ") && Shows(told, a.name)))
            << run << ": " << a.sentence << " answered " << shown << " and the start said " << told;
      }
      w.SaveLogic();
      EXPECT_FALSE(writer.came) << run << ": the start waited on it";
    }
  }
}

// The rules file changed between the start's look at it and its reading
// (a world built again): what was read is what the world holds, so the
// next save takes nothing in twice and says no edit.
// The world file written by another program while Parlune runs (a restore
// from a backup, a sync tool): the exit's save keeps it aside first, as it
// keeps a hand-edited rules file, and the chat says where; a world only
// Parlune wrote is saved without a word.
TEST_F(WorldFiles, AWorldFileWrittenElsewhereWhileRunningIsKeptAsideBeforeTheSave) {
  const std::string world = Teach("hello"), edited = user + "/parlune_edited.xml";
  const std::string theirs = "<another program's world/>\n";
  {
    RCLWorld w;
    Begin(w);
    ClearChatLines();
    w.SaveLogic();  // its own last write
    EXPECT_FALSE(fs::exists(edited)) << Conversation();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a later tick of the file clock
    Put(world + ".theirs", theirs);
    fs::rename(world + ".theirs", world);
    w.SaveLogic();
    EXPECT_TRUE(Shows(Conversation(), "Your rule world " + world +
                                          " was changed by another program while Parlune ran; the changed file is "
                                          "kept as " + edited))
        << Conversation();
  }
  EXPECT_EQ(Slurp(edited), theirs);
  EXPECT_NE(Slurp(world), theirs);
  EXPECT_TRUE(Shows(Session({"hello"})[0], "hello")) << "the saved world answers";
}

TEST_F(WorldFiles, ARulesFileChangedBeforeItIsReadIsNoHandEdit) {
  const std::string mine = user + "/parlune_my_rules.plu";
  Session({"define greet me as what is 1 plus 2"});
  Update(app + "/parlune_ground_rules.xml");
  RCLWorld w;
  w.speechOn = 0;
  w.StartupLogic();
  std::ofstream(mine, std::ios::app) << "define tea break as what is 1000 plus 30.\n";
  ClearChatLines();
  while (HotLine* e = w.eventQueue->TakePending()) w.ProcessHot(e);
  w.eventQueue->delayScale = 0;
  Typed(w, "define hi there as what is 2 plus 2");
  ClearChatLines();
  TakeDelayedWrites(w, "\"hi there\"");
  EXPECT_FALSE(Shows(Conversation(), "was changed while Parlune ran")) << Conversation();
  const std::string answer = Typed(w, "tea break");
  EXPECT_TRUE(Shows(answer, "]: 1030 |")) << answer;
  EXPECT_FALSE(Shows(answer, "interpretation")) << answer;
  EXPECT_FALSE(fs::exists(user + "/parlune_my_rules_edited.plu"));
}
// A rules file as an older build wrote it: its timers without the instants
// they fall due at.
std::string WithoutInstants(const std::string& text) {
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.find("\"the instant of timer ") == std::string::npos) out += line + "\n";
  return out;
}

// Reminders keep their instants across a start under another zone: taught
// at 12:00:20 UTC "in 30 minutes" and "at 2:30 pm", they are said at 12:30
// and 14:30 UTC, not a minute before, and described in the new zone's
// time, whether the saved world or the rules file gives them back (in
// Berlin the first then shows the second's old time). A rules file an
// older build wrote (starts without their instants) is read as local time,
// as it was.
TEST_F(WorldFiles, RemindersKeepTheirInstantsAcrossAZoneChange) {
  FakeClock clock("UTC");
  constexpr int64_t kNoon = 1780315200;  // 2026-06-01 12:00:00 UTC
  const std::string mine = user + "/parlune_my_rules.plu", world = user + "/parlune.xml";
  enum How { kWorld, kRulesFile, kOlderRulesFile };
  struct Due {
    int minutes;  // after 12:00 UTC
    const char* described;
  };
  const struct {
    const char* zone;
    How how;
    Due due[2];
  } kCases[] = {
      {"America/New_York", kWorld, {{30, "timer1 at 8:30 am ::"}, {150, "timer2 at 10:30 am ::"}}},
      {"America/New_York", kRulesFile, {{30, "timer1 at 8:30 am ::"}, {150, "timer2 at 10:30 am ::"}}},
      {"Europe/Berlin", kWorld, {{30, "timer1 at 2:30 pm ::"}, {150, "timer2 at 4:30 pm ::"}}},
      {"Europe/Berlin", kRulesFile, {{30, "timer1 at 2:30 pm ::"}, {150, "timer2 at 4:30 pm ::"}}},
      {"UTC", kRulesFile, {{30, "timer1 at 12:30 pm ::"}, {150, "timer2 at 2:30 pm ::"}}},
      {"America/New_York", kOlderRulesFile, {{270, "timer1 at 12:30 pm ::"}, {390, "timer2 at 2:30 pm ::"}}},
  };
  const auto tick = [](RCLWorld& w) {
    ClearChatLines();
    w.ProcessHot(new HotLine(kHotTick, nullptr, 0, nullptr));
    return Conversation();
  };
  for (const auto& c : kCases) {
    const std::string what = std::string(c.zone) + (c.how == kWorld       ? ", the world loaded"
                                                    : c.how == kRulesFile ? ", the rules file read"
                                                                          : ", an older build's rules file read");
    EmptyUserFolder();
    setenv("TZ", "UTC", 1);
    tzset();
    FakeClock::SetUtcSeconds(kNoon + 20);
    Session({"remind me in 30 minutes to stretch", "remind me at 2:30 pm to call home"});
    if (c.how == kOlderRulesFile) {
      const std::string older = WithoutInstants(Slurp(mine));
      ASSERT_NE(older, Slurp(mine)) << "no instant to take out";
      Put(mine, older);
    }
    if (c.how != kWorld) fs::remove(world);
    setenv("TZ", c.zone, 1);
    tzset();
    RCLWorld w;
    Begin(w);
    for (int k = 0; k < 2; ++k) {
      const char* said = k == 0 ? "it is time to stretch" : "it is time to call home";
      FakeClock::SetUtcSeconds(kNoon + (c.due[k].minutes - 1) * 60);
      const std::string typed = "describe timer " + std::to_string(k + 1);
      EXPECT_TRUE(Shows(Typed(w, typed.c_str()), c.due[k].described)) << what << ": " << Conversation();
      EXPECT_FALSE(Shows(tick(w), said)) << what << ": " << said << " a minute early";
      FakeClock::SetUtcSeconds(kNoon + c.due[k].minutes * 60);
      EXPECT_TRUE(Shows(tick(w), said)) << what << ": " << said << " not at its minute";
    }
  }
}

// A world saved before timers were kept in the rules file (their maker
// the ground rules', none in the rules file) keeps them through the
// rebuild new ground rules make; one whose action names that world's rules
// is said, by its number, not kept.
TEST_F(WorldFiles, TimersOfAnOlderWorldOutliveTheRebuild) {
  const std::string mine = user + "/parlune_my_rules.plu", world = user + "/parlune.xml";
  Session({"define greet me as what is 1 plus 2", "remind me every 2 hours to drink water",
           "set an alarm in 50 minutes", "in 50 minutes, say 42"});
  // As an older build saved them.
  std::string xml = Slurp(world);
  for (size_t at = xml.find("<Token namespace=\"@word\" value=\"timer\"/>"); at != std::string::npos;
       at = xml.find("<Token namespace=\"@word\" value=\"timer\"/>", at + 1)) {
    const size_t rule = xml.rfind("<Rule ", at), creator = xml.find("creator=\"", rule) + 9;
    if (xml.find("LLgetval", rule) < at)
      xml.replace(creator, xml.find('"', creator) - creator, "0");
  }
  Put(world, xml);
  std::string kept;
  std::istringstream in(Slurp(mine));
  for (std::string line; std::getline(in, line);)
    if (line.find("of timer") == std::string::npos) kept += line + "\n";
  Put(mine, kept);
  for (int run = 0; run < 2; ++run) {
    Update(app + "/parlune_ground_rules.xml");
    std::string notes;
    const std::vector<std::string> shown =
        Session({"list the timers", "describe timer 1", "describe timer 2", "greet me"}, &notes);
    EXPECT_TRUE(Shows(shown[0], "timer1") && Shows(shown[0], "timer2")) << run << ": " << shown[0];
    EXPECT_FALSE(Shows(shown[0], "timer3")) << run << ": " << shown[0];
    EXPECT_TRUE(Shows(shown[1], "repeating every 2 hours :: say it is time to drink water")) << run << ": " << shown[1];
    EXPECT_TRUE(Shows(shown[2], "timer2 at ")) << run << ": " << shown[2];
    EXPECT_TRUE(Shows(shown[3], "]: 3 |")) << run << ": " << shown[3];
    EXPECT_EQ(Shows(notes, "The timer 3 of the world before could not be kept"), run == 0) << run << ": " << notes;
  }
  EXPECT_TRUE(Shows(Slurp(mine), "of timer")) << "the timers are the user's now";
}

// The user folder named by the environment as well, where the write path
// tells the programs' own folders by: what the assistant makes there is
// then the user's alone.
class OwnFolder {
 public:
  explicit OwnFolder(const std::string& folder) {
    if (const char* was = std::getenv("QUILLMERE_USER_FOLDER")) saved = was, had = true;
    setenv("QUILLMERE_USER_FOLDER", folder.c_str(), 1);
  }
  ~OwnFolder() {
    if (had)
      setenv("QUILLMERE_USER_FOLDER", saved.c_str(), 1);
    else
      unsetenv("QUILLMERE_USER_FOLDER");
  }

 private:
  std::string saved;
  bool had = false;
};

// Whether the file at path is this user's alone.
bool UsersAlone(const std::string& path, std::string* said) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return *said = path + " is not there", false;
  char mode[16];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  *said = path + " is " + mode + " of user " + std::to_string(st.st_uid);
  return st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// A file the start reads that another user could have written (one others
// may write, one of another user's) is not read: what it says is not run
// (its sentence answers nothing, its archive is not written), and the chat
// says which file and why. The assistant's own files among them (the
// world, the identity, the user's rules) are set aside, so that what this
// session saves is a new file of the user's alone. The user's own files are
// read as ever.
TEST_F(WorldFiles, AFileAnotherUserCouldHaveWrittenIsNotRead) {
  OwnFolder own(user);
  const bool asRoot = geteuid() == 0;  // only root gives a file to another user
  const std::string archive = folders.root + "/archived.plu";
  const std::string planted = "define planted word as what is 7 plus 7.\narchive rules about greet in `" + archive +
                              "`.\n";
  const struct {
    const char* what;
    std::string path;
    bool ownFile;        // the assistant's own: set aside
    bool plantsRules;    // holds `planted`; else a copy of the last session's file
  } kFiles[] = {
      {"rules file", user + "/parlune_my_rules.plu", true, true},
      {"rules file", user + "/parlune_house_rules.plu", false, true},
      {"rules file", user + "/parlune_secret_rules.plu", false, true},
      {"rules file", user + "/parlune_my_tweaks.plu", false, true},
      {"rules file", app + "/parlune_house_rules.plu", false, true},
      {"world file", user + "/parlune.xml", true, false},
      {"identity file", user + "/parlune_identity.bin", true, false},
      {"ground rules file", user + "/parlune_ground_rules.xml", false, false},
  };
  const struct {
    const char* name;
    bool needsRoot;
    std::function<void(const std::string&)> spoil;
    const char* why;  // "" for the user's own, read
  } kSpoils[] = {
      {"the user's own", false, [](const std::string&) {}, ""},
      {"others may write it", false, [](const std::string& p) { chmod(p.c_str(), 0666); }, "others may write it"},
      {"another user's", true, [](const std::string& p) { ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0); },
       "it is owned by nobody"},
  };
  for (const auto& f : kFiles) {
    for (const auto& k : kSpoils) {
      if (k.needsRoot && !asRoot) continue;
      const std::string what = f.path + ", " + k.name;
      EmptyUserFolder();
      fs::remove_all(app + "/parlune_house_rules.plu");
      fs::remove(archive);
      Session({"define greet me as what is 1 plus 2"});
      if (f.plantsRules) {
        Put(f.path, planted);
      } else if (!fs::exists(f.path)) {
        // The ground rules, newer than the shipped ones so that they would win.
        std::string text = Slurp(app + "/parlune_ground_rules.xml");
        text.replace(text.find("rules_version=\"1\""), 17, "rules_version=\"2\"");
        Put(f.path, text);
      }
      // Built again, the start reads every rules file.
      if (f.path != user + "/parlune.xml") fs::remove(user + "/parlune.xml");
      chmod(f.path.c_str(), 0600);
      k.spoil(f.path);
      std::string notes;
      const std::vector<std::string> shown = Session({"planted word", "greet me"}, &notes);
      const std::string refused = std::string("The ") + f.what + " " + f.path + " was not read: " + k.why + ".";
      if (!*k.why) {
        EXPECT_FALSE(Shows(notes, "was not read")) << what << ": " << notes;
        if (f.plantsRules) EXPECT_TRUE(Shows(shown[0], "]: 14 |")) << what << ": " << shown[0];
        continue;
      }
      EXPECT_TRUE(Shows(notes, refused)) << what << ": " << notes;
      EXPECT_FALSE(Shows(shown[0], "]: 14 |")) << what << ": " << shown[0];
      EXPECT_FALSE(fs::exists(archive)) << what << ": the refused file's archive was written";
      if (f.path != user + "/parlune_my_rules.plu")
        EXPECT_TRUE(Shows(shown[1], "]: 3 |")) << what << ": the user's own rules: " << shown[1];
      const std::string aside = f.ownFile ? "It is set aside as " : "";
      EXPECT_EQ(Shows(notes, refused + " Only a file that no other user may change is read. " + aside), true)
          << what << ": " << notes;
      if (!f.ownFile) continue;
      // What this session saved in its place is the user's alone.
      Session({"define delta four as what is 2 plus 2"});
      std::string said;
      EXPECT_TRUE(UsersAlone(f.path, &said)) << what << ": " << said;
      const std::string backup = BackupName(Str(f.path.c_str())).Text();
      if (fs::exists(backup)) EXPECT_TRUE(UsersAlone(backup, &said)) << what << ": " << said;
      std::string again;
      Session({}, &again);
      EXPECT_FALSE(Shows(again, "was not read")) << what << ": " << again;
    }
  }
  fs::remove_all(app + "/parlune_house_rules.plu");
}

// In a user folder another user may change (others may write it, or a
// folder above it), nothing of it is read and nothing saved there: the
// chat says why. Made the user's alone again, it reads as before.
TEST_F(WorldFiles, AUserFolderOthersMayWriteIsNeitherReadNorSavedTo) {
  OwnFolder own(user);
  const std::string mine = user + "/parlune_my_rules.plu";
  for (const std::string& loose : {user, folders.root}) {
    EmptyUserFolder();
    Session({"define greet me as what is 1 plus 2"});
    const std::string before = Slurp(mine);
    chmod(loose.c_str(), 0777);
    std::string notes;
    const std::vector<std::string> shown = Session({"greet me", "define delta four as what is 2 plus 2"}, &notes);
    chmod(loose.c_str(), 0755);
    EXPECT_TRUE(Shows(notes, "Your user folder " + user + " is not yours alone: others may write " +
                                 (loose == user ? std::string("it") : "the folder " + loose + " above it") + "."))
        << loose << ": " << notes;
    EXPECT_FALSE(Shows(shown[0], "]: 3 |")) << loose << ": " << shown[0];
    EXPECT_EQ(Slurp(mine), before) << loose << ": saved in a folder others may change";
    const std::vector<std::string> later = Session({"greet me"}, &notes);
    EXPECT_TRUE(Shows(later[0], "]: 3 |")) << loose << ": " << later[0];
    EXPECT_EQ(notes, "") << loose;
  }
}

// What a run as root left in the user folder (the world, the identity, the
// rules file: root's, which the user may read but not write) is set aside
// and said, a copy of the user's own in its place: what was taught then
// still answers, and this session's world is saved, the user's own.
TEST_F(WorldFiles, WhatARunAsRootLeftIsSetAsideAndSaid) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can leave files of root's";
  OwnFolder own(user);
  Session({"define greet me as what is 1 plus 2"});
  const std::string files[] = {user + "/parlune.xml", user + "/parlune_identity.bin", user + "/parlune_my_rules.plu"};
  for (const std::string& f : files) chmod(f.c_str(), 0644);
  // The user is nobody, whose folder it is; the files in it stay root's.
  for (const std::string& folder : {folders.root, user}) ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string failed;
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    std::string notes;
    const std::vector<std::string> shown = Session({"greet me", "define delta four as what is 2 plus 2"}, &notes);
    for (const std::string& f : files) {
      const std::string told = "The " +
                               std::string(f.find("identity") != std::string::npos ? "identity file"
                                           : f.find(".xml") != std::string::npos  ? "world file"
                                                                                  : "rules file") +
                               " " + f + " was root's (a run as that user left it), and Parlune could not have "
                               "saved over it: it is set aside as ";
      if (!Shows(notes, told)) failed += "not said: " + told + "\n";
      std::string said;
      if (!UsersAlone(f, &said)) failed += said + "\n";
    }
    if (!Shows(shown[0], "]: 3 |")) failed += "what root's run taught: " + shown[0] + "\n";
    if (!Shows(Slurp(files[2]), "delta four")) failed += "this session's rules were not saved\n";
    std::fputs(failed.c_str(), stderr);
    std::fflush(stderr);
    _exit(failed.empty() ? 0 : 1);
  }
  EXPECT_EQ(WaitForChild(child, 60), 0);
  for (const std::string& folder : {folders.root, user}) chown(folder.c_str(), 0, 0);
}

// Under umask 000 every file the assistant makes in the user folder (the
// world, its identity, the lock, the rules file and its backup, the save's
// temporaries on the way) is the user's alone, and so is every folder.
TEST_F(WorldFiles, WhatTheAssistantMakesIsTheUsersAloneUnderUmask000) {
  OwnFolder own(user);
  const mode_t was = umask(0);
  Session({"define greet me as what is 1 plus 2"});
  Session({"define delta four as what is 2 plus 2"});
  umask(was);
  std::vector<std::string> made;
  for (const auto& e : fs::recursive_directory_iterator(user)) {
    std::string said;
    made.push_back(e.path().filename().string());
    struct stat st {};
    ASSERT_EQ(lstat(e.path().c_str(), &st), 0);
    const mode_t want = S_ISDIR(st.st_mode) ? 0700 : 0600;
    EXPECT_EQ(st.st_mode & 07777, want) << e.path();
  }
  for (const char* name : {"parlune.xml", "parlune_identity.bin", "parlune.lock", "parlune_my_rules.plu",
                           "parlune_my_rules_backup.plu"})
    EXPECT_NE(std::find(made.begin(), made.end(), name), made.end()) << name;
}
