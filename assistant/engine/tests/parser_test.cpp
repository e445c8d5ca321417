/*
 * Runs the chart parser on small grammars written as text and checks the readings it keeps. A test
 * files rules in a Grammar's world, then compares the complete parses of a sentence as bracketed
 * strings, or calls ParseNonterminal or DoParse and looks at the lists and trees that result.
 * ParseNonterminal reads the sentence in p.input, so that is set first, and a parser going on to
 * another sentence has its memo cleared before. Trees from DoParse are released by the test; those
 * inside a ParseList are only looked at. Select-over merging and the input scan are tested without
 * a parse, and random grammars are compared with NLTK.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "assistant/engine/tests/grammar.h"

namespace {

// Sorted, so a comparison does not depend on the order in which readings were found. Two readings
// of one span give the same end twice.
std::vector<int> Ends(const ParseList* list) {
  std::vector<int> ends;
  for (const ParseResult& r : list->results) ends.push_back(r.end);
  std::sort(ends.begin(), ends.end());
  return ends;
}

TEST(ChartParser, LeftRecursionGroupsToTheLeft) {
  Grammar g;
  g.Rule("_e -> _e plus _t");
  g.Rule("_e -> _t");
  g.Rule("_t -> #number");
  RCLParser& p = *g.world.parser;
  p.input = g.Words("1 plus 2 plus 3");
  ParseList* e = p.ParseNonterminal(g.Symbol("_e"), 0);
  // An end is the position just past the last atom. The sentence has atoms 0 to 4, so 1, 3 and 5
  // stand for "1", "1 plus 2" and the whole.
  EXPECT_EQ(Ends(e), (std::vector<int>{1, 3, 5}));
  // Only readings that reach the end of the sentence are listed here. The unit steps from _e to _t
  // to a number add no brackets of their own.
  EXPECT_EQ(g.Complete("_e", "1 plus 2 plus 3"), (std::vector<std::string>{"([1 plus 2] plus 3)"}));
  // _t is outside _e's clique: it was parsed by its own request and is done.
  p.ClearMemo();
  p.ParseNonterminal(g.Symbol("_e"), 0);
  // Only "1" is a _t at position 0, hence the single result below; the later numbers belong to
  // lists at positions 2 and 4.
  EXPECT_EQ(p.GetParseList(g.Symbol("_t"), 0)->state, 2);
  EXPECT_EQ(p.GetParseList(g.Symbol("_t"), 0)->results.Count(), 1);
}

// What the parser keeps of the rules between parses follows them: a rule
// filed or forgotten after a parse is seen by the next, whether a word
// leads it or a nonterminal does (which makes a loop).
TEST(ChartParser, RulesFiledOrForgottenBetweenParsesAreSeen) {
  using Parses = std::vector<std::string>;
  Grammar g;
  g.Rule("_e -> _t");
  g.Rule("_t -> #number");
  EXPECT_EQ(g.Complete("_e", "1 plus 2"), Parses{});
  // Turns _e from a plain unit rule into a left-recursive one, so what was worked out for the old
  // rules would miss the loop.
  RCLRule* plus = g.Rule("_e -> _e plus _t");
  EXPECT_EQ(g.Complete("_e", "1 plus 2"), Parses{"(1 plus 2)"});
  EXPECT_EQ(g.Complete("_e", "minus 1 plus 2"), Parses{});
  RCLRule* minus = g.Rule("_t -> minus _t");
  // One grouping only: a minus takes a _t, and a _t cannot hold a plus, so "minus [1 plus 2]" is
  // no reading.
  EXPECT_EQ(g.Complete("_e", "minus 1 plus 2"), Parses{"([minus 1] plus 2)"});
  // Forgetting one rule must leave the other in force: the plus sentence fails again while "minus
  // 1" still parses.
  g.world.rules->ForgetRule(plus);
  EXPECT_EQ(g.Complete("_e", "1 plus 2"), Parses{});
  EXPECT_EQ(g.Complete("_e", "minus 1"), Parses{"(minus 1)"});
  g.world.rules->ForgetRule(minus);
  EXPECT_EQ(g.Complete("_e", "minus 1"), Parses{});
}

// The two unit rules lead to each other, so x has endlessly many trees (_a over _b over _a and so
// on). The parse must end with the shortest one, _a over _b over x, and one result in each list.
TEST(ChartParser, UnitCycleStopsAfterOneRound) {
  Grammar g;
  RCLRule* ab = g.Rule("_a -> _b");
  g.Rule("_b -> _a");
  RCLRule* bx = g.Rule("_b -> x");
  RCLParser& p = *g.world.parser;
  p.input = g.Words("x");
  ParseList* a = p.ParseNonterminal(g.Symbol("_a"), 0);
  ASSERT_EQ(a->results.Count(), 1);
  const RCLXTree* t = a->results[0].tree;
  EXPECT_EQ(t->Atom(), ab->name);
  ASSERT_EQ(t->Count(), 1);
  EXPECT_EQ(t->Child(0)->Atom(), bx->name);
  EXPECT_EQ(t->Child(0)->Child(0)->Type(), kXTerminal);
  EXPECT_EQ(p.GetParseList(g.Symbol("_b"), 0)->results.Count(), 1);
}

TEST(ChartParser, PrecedenceAndAssociativity) {
  struct Case {
    bool precedence;
    const char* text;
    std::vector<std::string> parses;
  };
  const Case cases[] = {
      {true, "1 plus 2 times 3", {"(1 plus [2 times 3])"}},
      {true, "1 times 2 plus 3", {"([1 times 2] plus 3)"}},
      {true, "1 plus 2 plus 3", {"([1 plus 2] plus 3)"}},
      {false, "1 plus 2 plus 3", {"([1 plus 2] plus 3)"}},
  };
  for (const Case& c : cases) {
    Grammar g;
    RCLAtom* arith = g.keep(g.world.NewWord("arith"));
    // Either grouping of "1 plus 2 plus 3" fits this rule, so the single left-grouped parse
    // expected comes from the parser and not from the grammar.
    RCLRule* plus = g.Rule("_e -> _e plus _e");
    RCLRule* times = g.Rule("_e -> _e times _e");
    g.Rule("_e -> #number");
    if (c.precedence) {
      plus->SetPrecedence(arith, 1);
      // The higher value binds tighter: with times at 2 and plus at 1, "1 plus 2 times 3" has
      // times as the inner group, whichever operator comes first.
      times->SetPrecedence(arith, 2);
    }
    EXPECT_EQ(g.Complete("_e", c.text), c.parses) << c.text;
  }
}

TEST(ChartParser, PunctuationIsNoWord) {
  Grammar g;
  g.Rule("_s -> #word #word");
  EXPECT_EQ(g.Complete("_s", "hello there").size(), 1u);
  EXPECT_EQ(g.Complete("_s", "hello ;").size(), 1u);
  // No rule for _s mentions _punct, yet filing this one changes what #word takes: the sentence
  // that parsed just above has no reading now.
  g.Rule("_punct -> ;");
  EXPECT_TRUE(g.Complete("_s", "hello ;").empty());
}

TEST(ChartParser, ListBeingParsedIsHandedOutAgain) {
  Grammar g;
  g.Rule("_e -> _e plus _t");
  g.Rule("_e -> _t");
  g.Rule("_t -> #number");
  RCLParser& p = *g.world.parser;
  p.input = g.Words("1 plus 2");
  ParseList* e = p.ParseNonterminal(g.Symbol("_e"), 0);
  // The count is compared with its value after the first request, not with a fixed number, since
  // the left-recursive rule may already have asked for the list inside that request.
  const int reuses = e->reuses;
  EXPECT_EQ(p.ParseNonterminal(g.Symbol("_e"), 0), e);
  EXPECT_EQ(e->reuses, reuses + 1);
}

TEST(ChartParser, ItemsAndTreesGoBack) {
  const int64_t before = RCLXTree::LiveNodes();
  {
    // The inner scope ends the grammar, and its parser with it, before the nodes are counted
    // again: the memo of the last sentence still holds trees here, although no item is in use.
    Grammar g;
    g.Rule("_e -> _e plus _e");
    g.Rule("_e -> #number");
    g.Complete("_e", "1 plus 2 plus 3 plus 4 plus 5");
    EXPECT_EQ(g.world.parser->ItemsInUse(), 0);
  }
  EXPECT_EQ(RCLXTree::LiveNodes(), before);
}

TEST(SelectOver, MergeKeepsTheHighestValuePerPosition) {
  RCLWorld w;
  Keeper keep;
  RCLAtom* c = keep(w.NewWord("c"));
  RCLAtom* d = keep(w.NewWord("d"));
  Tab<SelectOverItem> list;
  // An item is a category, a value, and the first and last position it covers, both included: here
  // 2 over positions 0 to 9.
  RCLParser::MergeSelectOver(list, {c, 2, 0, 9});
  RCLParser::MergeSelectOver(list, {c, 5, 3, 4});
  // Writes the runs in the order they are stored, so the comparisons check that order as well as
  // the bounds.
  auto runs = [&] {
    std::string s;
    for (const SelectOverItem& i : list)
      s += (i.category == c ? "c" : "d") + std::to_string(i.first) + "-" + std::to_string(i.last) + ":" +
           std::to_string(static_cast<int>(i.value)) + " ";
    return s;
  };
  // The 5 over 3 to 4 cuts the run of 2 in two, leaving 0 to 2 and 5 to 9 on either side.
  EXPECT_EQ(runs(), "c0-2:2 c3-4:5 c5-9:2 ");
  RCLParser::MergeSelectOver(list, {c, 2, 10, 12});
  // Positions 10 to 12 adjoin the run 5 to 9 and have its value, so the two become one run instead
  // of standing side by side.
  EXPECT_EQ(runs(), "c0-2:2 c3-4:5 c5-12:2 ");
  // A lower claim over the whole is absorbed; a higher one replaces.
  RCLParser::MergeSelectOver(list, {c, 1, 0, 12});
  EXPECT_EQ(runs(), "c0-2:2 c3-4:5 c5-12:2 ");
  RCLParser::MergeSelectOver(list, {c, 9, 2, 6});
  // The 9 over 2 to 6 shortens the first run to 0 to 1, swallows the run of 5 at 3 to 4 and makes
  // the last one start at 7.
  EXPECT_EQ(runs(), "c0-1:2 c2-6:9 c7-12:2 ");
  RCLParser::MergeSelectOver(list, {d, 1, 0, 0});
  // Position 0 is now covered twice, once for each category: a claim for d leaves the three runs
  // of c alone.
  EXPECT_EQ(list.Count(), 4);
}

TEST(SelectOver, Verdicts) {
  RCLWorld w;
  Keeper keep;
  RCLAtom* n = keep(w.NewWord("n"));
  RCLAtom* m = keep(w.NewWord("m"));
  // Adds the items as they stand, without merging; the lists given below are already in order of
  // position and free of overlap.
  auto of = [](std::initializer_list<SelectOverItem> items) {
    Tab<SelectOverItem> t;
    for (const SelectOverItem& i : items) t.Add(i);
    return t;
  };
  // 1 means the first list wins, -1 the second and 0 neither. Both claim positions 2 and 3, where
  // 5 beats 3; position 4, claimed by the second alone, does not stop the win.
  EXPECT_EQ(RCLParser::SelectOverVerdict(of({{n, 5, 2, 3}}), of({{n, 3, 2, 4}})), 1);
  EXPECT_EQ(RCLParser::SelectOverVerdict(of({{n, 3, 2, 4}}), of({{n, 5, 2, 3}})), -1);
  // The first list wins at 0 to 1 (5 against 3) and loses at 2 to 3 (1 against 3), so there is no
  // verdict.
  EXPECT_EQ(RCLParser::SelectOverVerdict(of({{n, 5, 0, 1}, {n, 1, 2, 3}}), of({{n, 3, 0, 3}})), 0);
  EXPECT_EQ(RCLParser::SelectOverVerdict(of({{n, 5, 0, 1}}), of({{m, 3, 0, 1}})), 0);
  // A higher value counts for nothing where the claims share no position, just as above where they
  // share no category.
  EXPECT_EQ(RCLParser::SelectOverVerdict(of({{n, 5, 0, 1}}), of({{n, 9, 2, 3}})), 0);
}

TEST(Pruning, SelectOverSizeAndDuplicates) {
  // Two readings of one span: the higher select-over wins.
  {
    Grammar g;
    RCLAtom* cat = g.keep(g.world.NewWord("name"));
    g.Rule("_s -> _p");
    g.Rule("_s -> _q");
    g.Rule("_p -> a b")->SetSelectOver(cat, 5);
    g.Rule("_q -> a b")->SetSelectOver(cat, 3);
    const auto parses = g.Complete("_s", "a b");
    ASSERT_EQ(parses.size(), 1u);
    // The bracketed text would be the same for either reading, so the child's nonterminal is
    // needed to tell which one survived.
    const ParseList* s = g.world.parser->GetParseList(g.Symbol("_s"), 0);
    const RCLXTree* child = s->results[0].tree->Child(0);
    EXPECT_EQ(child->NonTerm(), g.Symbol("_p"));
  }
  // The larger reading goes; a larger one that wins on select-over stays.
  {
    Grammar g;
    RCLAtom* cat = g.keep(g.world.NewWord("name"));
    g.Rule("_s -> a b");
    g.Rule("_s -> _c");
    RCLRule* c = g.Rule("_c -> a b");
    const ParseList* s = nullptr;
    g.Complete("_s", "a b");
    s = g.world.parser->GetParseList(g.Symbol("_s"), 0);
    ASSERT_EQ(s->results.Count(), 1);
    // Size 1 is the direct reading, a single rule call over two words. The one through _c has a
    // second rule call inside and is dropped as the larger.
    EXPECT_EQ(s->results[0].size, 1);
    c->SetSelectOver(cat, 5);
    // The other reading has no claims: no verdict, size decides.
    g.Complete("_s", "a b");
    s = g.world.parser->GetParseList(g.Symbol("_s"), 0);
    ASSERT_EQ(s->results.Count(), 1);
    EXPECT_EQ(s->results[0].size, 1);
  }
  // A pass-through around the same tree is the same reading.
  {
    Grammar g;
    g.Rule("_s -> _x", Stock(kStockLLarg1));
    g.Rule("_s -> _y", Stock(kStockLLarg1));
    g.Rule("_x -> a");
    g.Rule("_y -> a");
    EXPECT_EQ(g.Complete("_s", "a").size(), 2u);  // different rules below
    RCLParser& p = *g.world.parser;
    RCLRule* pass = g.Rule("_s -> _z", Stock(kStockLLarg1));
    RCLXTree* inner = Node(kXRuleCall, g.world.NewAtom("rule4", Stock(kStockRule)), {Leaf(g.world.NewWord("a"))});
    // The wrapper gets a clone because inner and wrapped are each released below.
    RCLXTree* wrapped = Node(kXRuleCall, pass->name, {RCLXTree::intClone(inner)});
    // Equal although wrapped has one more rule call on top: the comparison looks through a rule
    // whose outcome is just its first argument.
    EXPECT_TRUE(p.TreesEqual(inner, wrapped));
    RCLXTree::Release(inner);
    RCLXTree::Release(wrapped);
  }
}

TEST(DoParse, ChoiceOfInterpretation) {
  Grammar g;
  RCLAtom* nothingProc = Proc(g.world, g.keep, "RLnothing", nullptr);
  // The mark makes _sentence the symbol that DoParse looks for; a reading has to cover the whole
  // input as a _sentence.
  g.Marked("_top -> _sentence", kStockTopLevelRule);
  g.Rule("_sentence -> _p");
  g.Rule("_sentence -> _q");
  g.Rule("_p -> a b");
  g.Rule("_q -> a b");
  g.Rule("_sentence -> c");
  RCLParser& p = *g.world.parser;

  // Not understood, and without a rule for that an error value.
  RCLXTree* t = p.DoParse(g.Words("a"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Type(), kXError);
  EXPECT_TRUE(Grammar::HasLine(ConsoleLines(), "No accepted interpretations"));
  EXPECT_TRUE(Grammar::HasLine(ConsoleLines(), "a "));
  RCLXTree::Release(t);

  // Two readings, and without an ambiguity rule an error value too.
  ClearChatLines();
  t = p.DoParse(g.Words("a b"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Type(), kXError);
  EXPECT_TRUE(Grammar::HasLine(ConsoleLines(), "Have 2 accepted interpretations"));
  RCLXTree::Release(t);

  // No sentence here contains zzz, so this rule and the next are never matched; they are there for
  // their marks. With them filed, DoParse returns a call of the marked rule where it returned an
  // error value above.
  RCLRule* nothing = g.Marked("_nothing -> zzz", kStockNothingRule, nothingProc);
  RCLRule* ambig = g.Marked("_ambig -> zzz", kStockAmbigRule);
  t = p.DoParse(g.Words("a b c"));  // only partly parsed
  EXPECT_EQ(t->Type(), kXRuleCall);
  EXPECT_EQ(t->Atom(), nothing->name);
  EXPECT_EQ(t->Count(), 0);
  RCLXTree::Release(t);
  t = p.DoParse(g.Words("a b"));
  EXPECT_EQ(t->Atom(), ambig->name);
  // The call carries the competing readings as its children, here the one through _p and the one
  // through _q.
  EXPECT_EQ(t->Count(), 2);
  RCLXTree::Release(t);
  t = p.DoParse(g.Words("c"));
  EXPECT_EQ(t->Type(), kXRuleCall);
  // The tree returned for an accepted sentence is the _sentence itself, without a node for _top
  // around it.
  EXPECT_EQ(t->NonTerm(), g.Symbol("_sentence"));
  RCLXTree::Release(t);
  // An empty input gives no tree at all, neither an error value nor a call of the nothing rule.
  EXPECT_EQ(p.DoParse(RAtomList()), nullptr);
}

TEST(DoParse, AnAmbiguousGrammarIsBounded) {
  Grammar g;
  RCLRule* nothing = g.Sentences("_e");
  g.Rule("_e -> _e _e");
  g.Rule("_e -> x");
  RCLParser& p = *g.world.parser;
  p.shiftLimit = 500;
  // Right-nested readings are never items, so the readings grow with the
  // square of the length: 60 words need more than 500.
  std::string words;
  for (int k = 0; k < 60; ++k) words += "x ";
  RCLXTree* t = p.DoParse(g.Words(words.c_str()));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Atom(), nothing->name);
  EXPECT_TRUE(p.OverLimit());
  bool said = false;
  // A prefix test, because the rest of the line holds the number of items reached.
  for (const std::string& l : ConsoleLines()) said = said || l.rfind("Parse abandoned after", 0) == 0;
  EXPECT_TRUE(said);
  RCLXTree::Release(t);
  // A lowered limit stays with the parser from one parse to the next, so it is put back before the
  // short sentence, after which OverLimit speaks of that sentence only.
  p.shiftLimit = RCLParser::kShiftLimit;
  t = p.DoParse(g.Words("x x x"));
  EXPECT_FALSE(p.OverLimit());
  RCLXTree::Release(t);
}

// A halt asked for while a sentence is parsed ends the parse at once, not
// after every reading is found; the request says so, the flag is taken
// down and the next sentence parses as usual.
TEST(DoParse, AHaltEndsTheParseAndIsTakenDown) {
  Grammar g;
  g.Marked("_nothing -> zzz", kStockNothingRule);
  g.Marked("_top -> _e", kStockTopLevelRule);
  g.Rule("_e -> _e _e");
  g.Rule("_e -> x");
  RCLParser& p = *g.world.parser;
  // Raised before the parse begins, so that one thread is enough: the parser finds the flag at its
  // first look, as if the halt had come in the middle.
  g.world.interrupt.store(1);
  RCLXTree* t = p.DoParse(g.Words("x x x x x x x x x x x x x x x x x x x x x x x x"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Type(), kXError);
  EXPECT_STREQ(t->Text(), "parse canceled by request");
  // The many words of this ambiguous sentence would need far more shifts than this if the parse
  // ran on.
  EXPECT_LT(p.Shifts(), 10) << "the parse went on after the halt";
  EXPECT_EQ(g.world.interrupt.load(), 0);
  RCLXTree::Release(t);
  t = p.DoParse(g.Words("x x"));
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t->Type(), kXError);
  RCLXTree::Release(t);
}

}  // namespace

namespace {

// Bracketed with the nonterminals' names, as the oracle prints parses.
std::string Labelled(RCLWorld& w, const RCLXTree* t) {
  if (t->Type() == kXTerminal) return t->Atom()->Text();
  // The + 1 skips the leading underscore, which the oracle's names lack: a _n0 over a and a _n1
  // prints as "(n0 a (n1 b))".
  std::string s = std::string("(") + (t->NonTerm()->Text() + 1);
  for (int k = 0; k < t->Count(); ++k) s += " " + Labelled(w, t->Child(k));
  return s + ")";
}

std::string RunOracle(const std::string& command, const std::string& input) {
  // The input goes through a file because popen opens the pipe in one direction, here for reading
  // the output.
  const std::string in = testing::TempDir() + "chart_oracle_in.txt";
  std::ofstream(in) << input;
  std::string out;
  if (FILE* p = popen((command + " < " + in).c_str(), "r")) {
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // Partial output of a failed run is thrown away. Each expected line is then empty, which no
    // line of the parser's can equal, so the test fails instead of comparing half the answers.
    if (pclose(p) != 0) out.clear();
  }
  std::remove(in.c_str());
  return out;
}

TEST(ChartParser, AgreesWithNltkOnAcyclicGrammars) {
  const std::string oracle = QM_CHART_ORACLE;
  if (system("/usr/bin/python3 -c 'import nltk' 2>/dev/null") != 0) GTEST_SKIP() << "python3-nltk is missing";
  // The seed is fixed, so every run makes the same grammars and sentences and a failing grammar
  // number can be found again.
  std::mt19937 random(20261231);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const char* const terminals[] = {"a", "b", "c"};
  std::string input;
  std::vector<std::vector<std::string>> mine;
  for (int round = 0; round < 40; ++round) {
    Grammar g;
    const int nts = 2 + pick(4);
    std::vector<std::vector<std::string>> rules;
    std::set<std::vector<std::string>> seen;
    for (int i = 0; i < nts; ++i)
      for (int r = 0, count = 1 + pick(3); r < count; ++r) {
        // A body refers only to nonterminals with a higher number than its head, which rules out
        // cycles and left recursion; the last nonterminal has terminals only. With four
        // nonterminals, n1 may use n2 and n3.
        std::vector<std::string> rule{"n" + std::to_string(i)};
        for (int k = 0, len = 1 + pick(3); k < len; ++k)
          rule.push_back(i + 1 < nts && pick(2) ? "n" + std::to_string(i + 1 + pick(nts - i - 1))
                                                : terminals[pick(3)]);
        // A rule drawn twice is filed once, for the oracle and the parser alike.
        if (seen.insert(rule).second) rules.push_back(rule);
      }
    std::ostringstream text;
    for (const auto& r : rules) {
      text << "rule";
      // The same rule in two spellings: bare names for the oracle, underscored nonterminals for
      // the parser. A first letter n is enough to tell them apart, the terminals being a, b and c.
      std::string line = "_" + r[0] + " ->";
      for (size_t k = 0; k < r.size(); ++k) text << " " << r[k];
      for (size_t k = 1; k < r.size(); ++k) line += " " + (r[k][0] == 'n' ? "_" + r[k] : r[k]);
      text << "\n";
      g.Rule(line);
    }
    mine.emplace_back();
    // Half the sentences are random words, half grown from the grammar.
    std::function<void(const std::string&, std::string&, int)> grow = [&](const std::string& nt, std::string& out,
                                                                          int depth) {
      std::vector<const std::vector<std::string>*> of;
      for (const auto& r : rules)
        if (r[0] == nt) of.push_back(&r);
      if (of.empty() || depth > 6) return;
      const auto& r = *of[pick(static_cast<int>(of.size()))];
      for (size_t k = 1; k < r.size(); ++k)
        if (r[k][0] == 'n') grow(r[k], out, depth + 1);
        else out += (out.empty() ? "" : " ") + r[k];
    };
    for (int s = 0; s < 12; ++s) {
      std::string sentence;
      if (s % 2) grow("n0", sentence, 0);
      for (int k = 0, len = sentence.empty() ? 1 + pick(6) : 0; k < len; ++k)
        sentence += std::string(k ? " " : "") + terminals[pick(3)];
      text << "sentence " << sentence << "\n";
      RCLParser& p = *g.world.parser;
      // Twelve sentences share this parser, and lists are found by symbol and position, so those
      // of the sentence before must go.
      p.ClearMemo();
      p.input = g.Words(sentence.c_str());
      std::vector<std::string> parses;
      for (const ParseResult& r : p.ParseNonterminal(g.Symbol("_n0"), 0)->results)
        if (r.end == p.input.Count()) parses.push_back(Labelled(g.world, r.tree));
      std::sort(parses.begin(), parses.end());
      std::string line;
      for (const std::string& t : parses) line += (line.empty() ? "" : " | ") + t;
      // One line a sentence, the readings sorted and joined by " | ", or "-" for none. The oracle
      // has to print exactly this form, as the lines are compared as text.
      mine.back().push_back(line.empty() ? "-" : line);
    }
    input += text.str() + "end\n";
  }
  // One run of the oracle answers all 40 grammars; its 480 lines are matched to the sentences
  // purely by their order.
  std::istringstream expected(RunOracle("/usr/bin/python3 " + oracle, input));
  int parsed = 0;
  for (size_t round = 0; round < mine.size(); ++round)
    for (const std::string& got : mine[round]) {
      std::string want;
      std::getline(expected, want);
      EXPECT_EQ(got, want) << "grammar " << round;
      parsed += got != "-";
    }
  // Two parsers that both say "-" agree as well, so without this count the test could pass without
  // comparing a single tree.
  EXPECT_GT(parsed, 40);  // the sentences are not all outside the grammars
}

}  // namespace

namespace {

TEST(ChartParser, MarksSetTheNodeType) {
  Grammar g;
  g.Rule("_shot -> shot #number");
  g.Rule("_s -> show _shot", nullptr, kStockTransparent);
  g.Rule("_v -> _shot now", nullptr, kStockToValue);
  g.Rule("_metaobjectname -> camera");
  g.Rule("_o -> the _metaobjectname", nullptr, kStockHasMetaObjectName);
  // A transparent rule with several nonterminals: the type expected below is that of the middle
  // one, _metaobject, although a _shot comes first.
  g.Rule("_m -> _shot _metaobject _shot", nullptr, kStockTransparent);
  g.Rule("_metaobject -> x");
  struct Case {
    const char *nonterminal, *text, *type;
  };
  // A transparent or to-value rule gives its node the type of the nonterminal inside it; the rule
  // with a meta-object name makes the type from the word, so camera gives _camera.
  const Case cases[] = {
      {"_s", "show shot 1", "_shot"},
      {"_v", "shot 1 now", "_shot"},
      {"_o", "the camera", "_camera"},
      {"_m", "shot 1 x shot 2", "_metaobject"},
  };
  for (const Case& c : cases) {
    RCLParser& p = *g.world.parser;
    p.ClearMemo();
    p.input = g.Words(c.text);
    const ParseList* list = p.ParseNonterminal(g.Symbol(c.nonterminal), 0);
    ASSERT_EQ(list->results.Count(), 1) << c.text;
    EXPECT_STREQ(list->results[0].tree->NonTerm()->Text(), c.type) << c.text;
  }
}

TEST(ChartParser, PreconditionsDropCandidates) {
  Grammar g;
  RCLAtom* check = g.keep(g.world.FindPrecond("TestOnlyOnes", 1));
  // Called with the candidate's node: 0 drops the candidate and 1 keeps it. The child and its atom
  // are checked before the number is read.
  check->precond = [](RCLRule*, RCLXTree* node, RCLWorld*) {
    return node->Count() > 0 && node->Child(0)->Atom() && node->Child(0)->Atom()->number == 1 ? 1 : 0;
  };
  g.Rule("_e -> #number")->SetPrecondition(check);
  EXPECT_EQ(g.Complete("_e", "1").size(), 1u);
  // "2" does match #number; it is the precondition alone that leaves the sentence without a
  // reading.
  EXPECT_TRUE(g.Complete("_e", "2").empty());
}

}  // namespace

namespace {

// The quick scan's index: where each symbol could next match.
TEST(InputScan, NextPlaceOfEachSymbol) {
  Grammar g;
  RCLWorld& w = g.world;
  RCLAtom* a = w.NewWord("a");
  RAtomList input;
  // Positions: the words a at 0 and 3 and b at 4, the numbers at 1 and 5, the string at 2, six
  // atoms in all.
  for (RCLAtom* atom : {a, w.NewNumber(1), w.NewString("s"), a, w.NewWord("b"), w.NewNumber(2)}) input.Add(atom);
  InputScan scan;
  scan.Reset(input);
  struct Case {
    RCLAtom* symbol;
    // The search includes the position it starts from: a from 0 is found at 0, but from 1 only at
    // 3. A start past the end, such as 60, also gives the length, 6.
    int from, next;
  };
  const Case cases[] = {
      {a, 0, 0},          {a, 1, 3},          {a, 4, 6},  // 6: the input's length, none left
      {w.NewWord("b"), 0, 4}, {w.NewWord("zz"), 0, 6},
      {Stock(kStockAnyNumber), 0, 1}, {Stock(kStockAnyNumber), 2, 5},
      {Stock(kStockAnyString), 0, 2}, {Stock(kStockAnyString), 3, 6},
      {Stock(kStockAnyWord), 1, 3},   {Stock(kStockAnyWord), 6, 6},
      {a, 60, 6},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scan.Next(c.symbol, c.from), c.next) << c.symbol->Text() << " from " << c.from;
}

}  // namespace
