// Hostile sentences and rule worlds: every parse ends within its bounds,
// answering or saying why it could not, never on the thread's stack, and
// gives back every item and tree node it took. How long they take and how
// much memory is measured by parsebounds_benchmark.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "assistant/engine/parser.h"
#include "assistant/engine/tests/conversation.h"
#include "assistant/engine/tests/grammar.h"
#include "assistant/engine/tests/tempfolders.h"

namespace {

std::string Repeat(const std::string& piece, int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += piece;
  return s;
}

bool Ends(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The shipped ground rules, started as at a first run.
class GroundWorld : public testing::Test {
 protected:
  TempFolders folders{"parsebounds_"};
  void SetUp() override {
    std::filesystem::copy_file(QM_GROUND_RULES, folders.app + "/parlune_ground_rules.xml");
    w.speechOn = 0;
    w.StartupLogic();
  }
  RCLWorld w;
};

TEST_F(GroundWorld, LongSentencesAreAnsweredOrRefusedWithTheReason) {
  struct Case {
    const char* what;
    std::string typed;
    const char* answer;   // the end of what the conversation showed
    const char* console;  // a console line that says why, or null
  };
  const Case cases[] = {
      {"160-term sum (1.1 kB)", "what is 1" + Repeat(" plus 1", 159), "]: 160 | ", nullptr},
      {"500-term sum", "what is 1" + Repeat(" plus 1", 499), "]: 500 | ", nullptr},
      {"8,000 nested minus", "what is " + Repeat("minus ", 8000) + "1",
       "Sorry, I don't understand. The sentence nests deeper than 3000 levels, the most I read. | ",
       "Parse abandoned: the sentence nests deeper than 3000 levels"},
      {"100 kB sum", "what is 1" + Repeat(" plus 1", 14000),
       "Sorry, I don't understand. Reading the sentence takes more than 500000 parse items, the most I make. | ",
       "Parse abandoned after"},
      {"100 kB of parents", "what is " + Repeat("the parent of ", 7000) + "1", "Sorry, I don't understand.  | ",
       "No accepted interpretations"},
      {"100 kB of alternating operators", "what is " + Repeat("minus 1 times ", 7000) + "1",
       "Sorry, I don't understand. Reading the sentence takes more than 500000 parse items, the most I make. | ",
       "Parse abandoned after"},
      {"after all that, a short sum", "what is 1 plus 2 times 3", "]: 7 | ", nullptr},
  };
  const int64_t nodes = RCLXTree::LiveNodes();
  for (const Case& c : cases) {
    const std::string shown = Typed(w, c.typed.c_str());
    EXPECT_TRUE(Ends(shown, c.answer)) << c.what << " showed ..." << shown.substr(shown.size() - 80);
    if (c.console) {
      EXPECT_TRUE(Printed(c.console)) << c.what;
    }
    EXPECT_EQ(w.parser->ItemsInUse(), 0) << c.what;
  }
  // The memo of the last sentence is all the parser keeps.
  w.parser->ClearMemo();
  EXPECT_LE(RCLXTree::LiveNodes(), nodes + 100);
}

// How a child process that may map only `extra` bytes more than it has
// ended: "exit N", or the signal that ended it.
std::string InLimitedChild(rlim_t extra, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) return "no child";
  if (child == 0) {
    alarm(120);
    long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    const rlim_t cap =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + extra;
    const struct rlimit limit = {cap, cap}, noCore = {0, 0};
    setrlimit(RLIMIT_AS, &limit);
    setrlimit(RLIMIT_CORE, &noCore);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
  return "exit " + std::to_string(WEXITSTATUS(status));
}

// A huge repetition of a saying keeps no words past the answer's bound
// (about 87 bytes a word were kept: 87 MB for a million), and a count past
// the repetition's bound, typed or read back from the user's rules file at
// a rebuild, is refused: both within 32 MiB more than the world holds.
TEST_F(GroundWorld, AHugeRepetitionKeepsTheAnswersBoundInMemory) {
  const std::string rules = folders.user + "/rules.plu";
  TempFolders::Put(rules, "say 7, 20000000 times.\ndefine greet me as what is 1 plus 2.\n");
  const std::string ended = InLimitedChild(rlim_t{32} << 20, [&] {
    const std::string said = Typed(w, "say 7, 1000000 times");
    const size_t lead = said.find("Parlune[1]: ");
    if (lead == std::string::npos || !Ends(said, "\xE2\x80\xA6 | ") ||
        said.size() - lead > RCLWorld::kMaxAnswerBytes + 32)
      return 3;
    if (!Ends(Typed(w, "say 7, 2147483647 times"),
              "a statement is repeated at most 1000000 times | "))
      return 4;
    RCLXTree::Release(w.RunFile(rules.c_str(), true));
    return Ends(Typed(w, "greet me"), "]: 3 | ") ? 0 : 5;
  });
  EXPECT_EQ(ended, "exit 0");
}

// A phrase is read without a nesting level a word, and a sentence as deep
// as the parser keeps is evaluated: each is answered, not refused.
TEST_F(GroundWorld, LongPhrasesAndDeepSentencesAreAnswered) {
  const struct {
    const char* what;
    std::string typed;
    const char* answer;  // the end of what the conversation showed
  } cases[] = {
      {"1,000-word phrase taught and said", "define" + Repeat(" w", 1000) + " as what is 42." + Repeat(" w", 1000),
       "\": 42 | "},
      {"2,990-word reminder", "remind me in 5 minutes to" + Repeat(" w", 2990), "]: timer1 | "},
      {"2,990 nested minus", "what is " + Repeat("minus ", 2990) + "1", "]: 1 | "},
  };
  for (const auto& c : cases) {
    const std::string shown = Typed(w, c.typed.c_str());
    EXPECT_TRUE(Ends(shown, c.answer)) << c.what << " showed ..." << shown.substr(shown.size() - 80);
  }
}

// Each level has two rules with the same body: the readings double at each
// level, and pruning compares them by shape instead of pair by pair.
TEST(ParseBounds, LevelsOfTwinUnaryRules) {
  struct Case {
    bool passThrough;
    int levels;
    int readings;  // of the whole sentence; 0: refused
  };
  const Case cases[] = {
      {false, 6, 64},  // distinct trees: every reading is offered
      {false, 14, 0},  // 16,384 readings are too many to offer
      {true, 14, 1},   // pass-through rules: one reading
      {true, 40, 1},
  };
  for (const Case& c : cases) {
    Grammar g;
    RCLRule* nothing = g.Sentences("_l" + std::to_string(c.levels));
    RCLRule* ambig = g.Marked("_ambig -> zzz", kStockAmbigRule);
    RCLAtom* outcome = c.passThrough ? Stock(kStockLLarg1) : nullptr;
    for (int twice = 0; twice < 2; ++twice) {
      g.Rule("_l1 -> x", outcome);
      for (int k = 2; k <= c.levels; ++k) g.Rule("_l" + std::to_string(k) + " -> _l" + std::to_string(k - 1), outcome);
    }
    RCLParser& p = *g.world.parser;
    RCLXTree* t = p.DoParse(g.Words("x"));
    ASSERT_NE(t, nullptr);
    const std::string what = std::to_string(c.levels) + " levels";
    if (c.readings == 0) {
      EXPECT_EQ(t->Atom(), nothing->name) << what;
      EXPECT_EQ(p.Stopped(), RCLParser::kTooManyReadings) << what;
      EXPECT_TRUE(Printed("Parse abandoned after 16384 readings: the sentence has too many readings")) << what;
    } else if (c.readings == 1) {
      EXPECT_EQ(t->NonTerm(), g.Symbol("_l" + std::to_string(c.levels))) << what;  // the start symbol
    } else {
      EXPECT_EQ(t->Atom(), ambig->name) << what;
      EXPECT_EQ(t->Count(), c.readings) << what;
    }
    RCLXTree::Release(t);
    EXPECT_EQ(p.ItemsInUse(), 0) << what;
  }
}

// Recursion as deep as a 100 kB sentence: requests nest on the parser's
// own frames, so none of these reaches the end of the thread's stack.
TEST(ParseBounds, DeepRecursionNeedsNoStack) {
  struct Case {
    const char *first, *second;
    std::string words;
    RCLParser::StopReason stop;
  };
  const std::string xs = Repeat("x ", 50000);
  const Case cases[] = {
      {"_r -> x _r", "_r -> x", xs, RCLParser::kTooManyItems},  // every suffix is a reading of every start
      {"_r -> _r x", "_r -> x", xs, RCLParser::kTooDeep},
      {"_r -> x _r z", "_r -> x", xs + "z", RCLParser::kNotStopped},  // 50,000 nested requests, none deep
  };
  for (const Case& c : cases) {
    const int64_t nodes = RCLXTree::LiveNodes();
    {
      Grammar g;
      RCLRule* nothing = g.Sentences("_r");
      g.Rule(c.first);
      g.Rule(c.second);
      RCLParser& p = *g.world.parser;
      RCLXTree* t = p.DoParse(g.Words(c.words.c_str()));
      ASSERT_NE(t, nullptr) << c.first;
      EXPECT_EQ(t->Atom(), nothing->name) << c.first;
      EXPECT_EQ(p.Stopped(), c.stop) << c.first;
      RCLXTree::Release(t);
      EXPECT_EQ(p.ItemsInUse(), 0) << c.first;
    }
    EXPECT_EQ(RCLXTree::LiveNodes(), nodes) << c.first;
  }
}

// The bounds are each the parser's own, and the next sentence starts afresh.
TEST(ParseBounds, EachBoundStopsTheParseAndSaysSo) {
  struct Case {
    void (*lower)(RCLParser&);
    RCLParser::StopReason stop;
    const char* console;
  };
  const Case cases[] = {
      {[](RCLParser& p) { p.shiftLimit = 50; }, RCLParser::kTooManyItems, "Parse abandoned after 51 items"},
      {[](RCLParser& p) { p.workLimit = 50; }, RCLParser::kTooMuchWork, "Parse abandoned after"},
      {[](RCLParser& p) { p.depthLimit = 5; }, RCLParser::kTooDeep, "nests deeper than 5 levels"},
  };
  for (const Case& c : cases) {
    Grammar g;
    RCLRule* nothing = g.Sentences("_e");
    g.Rule("_e -> _e plus _e");
    g.Rule("_e -> #number");
    RCLParser& p = *g.world.parser;
    const RAtomList sum = g.Words(("1" + Repeat(" plus 1", 20)).c_str());
    c.lower(p);
    RCLXTree* t = p.DoParse(sum);
    EXPECT_EQ(t->Atom(), nothing->name) << c.console;
    EXPECT_EQ(p.Stopped(), c.stop) << c.console;
    EXPECT_TRUE(Printed(c.console)) << c.console;
    RCLXTree::Release(t);
    p.shiftLimit = RCLParser::kShiftLimit;
    p.workLimit = RCLParser::kWorkLimit;
    p.depthLimit = RCLParser::kDepthLimit;
    t = p.DoParse(sum);
    EXPECT_EQ(p.Stopped(), RCLParser::kNotStopped) << c.console;
    EXPECT_EQ(t->NonTerm(), g.Symbol("_e")) << c.console;
    RCLXTree::Release(t);
  }
}

}  // namespace
