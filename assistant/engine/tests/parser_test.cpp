#include <gtest/gtest.h>

#include <algorithm>

#include "assistant/engine/tests/grammar.h"

namespace {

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
  EXPECT_EQ(Ends(e), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(g.Complete("_e", "1 plus 2 plus 3"), (std::vector<std::string>{"([1 plus 2] plus 3)"}));
  // _t is outside _e's clique: it was parsed by its own request and is done.
  p.ClearMemo();
  p.ParseNonterminal(g.Symbol("_e"), 0);
  EXPECT_EQ(p.GetParseList(g.Symbol("_t"), 0)->state, 2);
  EXPECT_EQ(p.GetParseList(g.Symbol("_t"), 0)->results.Count(), 1);
}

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
    RCLRule* plus = g.Rule("_e -> _e plus _e");
    RCLRule* times = g.Rule("_e -> _e times _e");
    g.Rule("_e -> #number");
    if (c.precedence) {
      plus->SetPrecedence(arith, 1);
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
  const int reuses = e->reuses;
  EXPECT_EQ(p.ParseNonterminal(g.Symbol("_e"), 0), e);
  EXPECT_EQ(e->reuses, reuses + 1);
}

TEST(ChartParser, ItemsAndTreesGoBack) {
  const int64_t before = RCLXTree::LiveNodes();
  {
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
  RCLParser::MergeSelectOver(list, {c, 2, 0, 9});
  RCLParser::MergeSelectOver(list, {c, 5, 3, 4});
  auto runs = [&] {
    std::string s;
    for (const SelectOverItem& i : list)
      s += (i.category == c ? "c" : "d") + std::to_string(i.first) + "-" + std::to_string(i.last) + ":" +
           std::to_string(static_cast<int>(i.value)) + " ";
    return s;
  };
  EXPECT_EQ(runs(), "c0-2:2 c3-4:5 c5-9:2 ");
  RCLParser::MergeSelectOver(list, {c, 2, 10, 12});
  EXPECT_EQ(runs(), "c0-2:2 c3-4:5 c5-12:2 ");
  // A lower claim over the whole is absorbed; a higher one replaces.
  RCLParser::MergeSelectOver(list, {c, 1, 0, 12});
  EXPECT_EQ(runs(), "c0-2:2 c3-4:5 c5-12:2 ");
  RCLParser::MergeSelectOver(list, {c, 9, 2, 6});
  EXPECT_EQ(runs(), "c0-1:2 c2-6:9 c7-12:2 ");
  RCLParser::MergeSelectOver(list, {d, 1, 0, 0});
  EXPECT_EQ(list.Count(), 4);
}

TEST(SelectOver, Verdicts) {
  RCLWorld w;
  Keeper keep;
  RCLAtom* n = keep(w.NewWord("n"));
  RCLAtom* m = keep(w.NewWord("m"));
  auto of = [](std::initializer_list<SelectOverItem> items) {
    Tab<SelectOverItem> t;
    for (const SelectOverItem& i : items) t.Add(i);
    return t;
  };
  EXPECT_EQ(RCLParser::SelectOverVerdict(of({{n, 5, 2, 3}}), of({{n, 3, 2, 4}})), 1);
  EXPECT_EQ(RCLParser::SelectOverVerdict(of({{n, 3, 2, 4}}), of({{n, 5, 2, 3}})), -1);
  EXPECT_EQ(RCLParser::SelectOverVerdict(of({{n, 5, 0, 1}, {n, 1, 2, 3}}), of({{n, 3, 0, 3}})), 0);
  EXPECT_EQ(RCLParser::SelectOverVerdict(of({{n, 5, 0, 1}}), of({{m, 3, 0, 1}})), 0);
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
    RCLXTree* wrapped = Node(kXRuleCall, pass->name, {RCLXTree::intClone(inner)});
    EXPECT_TRUE(p.TreesEqual(inner, wrapped));
    RCLXTree::Release(inner);
    RCLXTree::Release(wrapped);
  }
}

TEST(DoParse, ChoiceOfInterpretation) {
  Grammar g;
  RCLAtom* nothingProc = Proc(g.world, g.keep, "RLnothing", nullptr);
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

  RCLRule* nothing = g.Marked("_nothing -> zzz", kStockNothingRule, nothingProc);
  RCLRule* ambig = g.Marked("_ambig -> zzz", kStockAmbigRule);
  t = p.DoParse(g.Words("a b c"));  // only partly parsed
  EXPECT_EQ(t->Type(), kXRuleCall);
  EXPECT_EQ(t->Atom(), nothing->name);
  EXPECT_EQ(t->Count(), 0);
  RCLXTree::Release(t);
  t = p.DoParse(g.Words("a b"));
  EXPECT_EQ(t->Atom(), ambig->name);
  EXPECT_EQ(t->Count(), 2);
  RCLXTree::Release(t);
  t = p.DoParse(g.Words("c"));
  EXPECT_EQ(t->Type(), kXRuleCall);
  EXPECT_EQ(t->NonTerm(), g.Symbol("_sentence"));
  RCLXTree::Release(t);
  EXPECT_EQ(p.DoParse(RAtomList()), nullptr);
}

TEST(DoParse, AnAmbiguousGrammarIsBounded) {
  Grammar g;
  RCLRule* nothing = g.Marked("_nothing -> zzz", kStockNothingRule);
  g.Marked("_top -> _e", kStockTopLevelRule);
  g.Rule("_e -> _e _e");
  g.Rule("_e -> x");
  RCLParser& p = *g.world.parser;
  p.shiftLimit = 500;
  RCLXTree* t = p.DoParse(g.Words("x x x x x x x x x x x x x x x x x x x x"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Atom(), nothing->name);
  EXPECT_TRUE(p.OverLimit());
  bool said = false;
  for (const std::string& l : ConsoleLines()) said = said || l.rfind("Parse abandoned after", 0) == 0;
  EXPECT_TRUE(said);
  RCLXTree::Release(t);
  p.shiftLimit = RCLParser::kShiftLimit;
  t = p.DoParse(g.Words("x x x"));
  EXPECT_FALSE(p.OverLimit());
  RCLXTree::Release(t);
}

}  // namespace
