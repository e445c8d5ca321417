// The procedures that teach, name, list, print, delete and repair rules.
#include <gtest/gtest.h>

#include <cmath>

#include "assistant/engine/tests/builders.h"
#include "assistant/procs/ruledefs.h"
#include "assistant/procs/ruledelete.h"
#include "assistant/procs/rulelists.h"
#include "assistant/procs/rulelookup.h"
#include "assistant/procs/sortedlist.h"
#include "assistant/procs/tests/procfixture.h"

namespace {

using Strings = std::vector<std::string>;

class RulesTest : public ProcTest {
 protected:
  std::string NameText(const RCLRule* r) { return std::string("rule ") + r->name->Text(); }
  // A value rule whose value calls the used rule over one word.
  RCLRule* UserOf(RCLRule* used, const char* word) {
    RCLRule* user = Teach("thing", word, "LLgetval");
    RCLXTree* call = Node(kXRuleCall, used->name, {W(word)});
    call->SetNonTerm(used->head);
    user->SetAuxiliary(call);
    return user;
  }
};

TEST_F(RulesTest, TaughtRulesTakeTheNextNumbersAndTheirParts) {
  RCLXTree* head = V(world.NewNonTerm("greeting"));
  const std::string first =
      Call(LLaddrul, {W("teach"), Words("hello there"), W("as"), head, W("doing"), S("LLarg1")});
  const std::string second =
      Call(LLaddrul, {W("teach"), Words("hello there"), W("as"), V(world.NewNonTerm("greeting")),
                      W("doing"), S("LLarg1")});
  EXPECT_EQ(first, "rule rule1");
  EXPECT_EQ(second, "rule rule2");
  const RCLRule* a = world.rules->FindRule(world.NewAtom("rule1", Stock(kStockRule)));
  const RCLRule* b = world.rules->FindRule(world.NewAtom("rule2", Stock(kStockRule)));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->body.Count(), 2);
  EXPECT_STREQ(b->head->Text(), "_greeting");
  EXPECT_EQ(a->outcome, Stock(kStockLLarg1));
  EXPECT_EQ(a->creator, static_cast<int64_t>(world.CreatorID()));
  EXPECT_NE(a->creator, 0);

  // A substitution of an empty list keeps exactly its three words; a canned
  // reply answers its words and nothing else.
  Call(LLdefsubst, {W("replace"), W("x"), W("y"), W("z"), L({}), W("by"), S("w")});
  const RCLRule* subst = world.rules->FindRule(world.NewAtom("rule3", Stock(kStockRule)));
  ASSERT_TRUE(subst);
  EXPECT_EQ(subst->body.Count(), 3);
  EXPECT_STREQ(subst->head->Text(), "_words");
  Call(LLdsnark, {W("say"), Words("knock knock"), W("reply"), Words("who is there ?")});
  RCLRule* snark = world.rules->FindRule(world.NewAtom("rule4", Stock(kStockRule)));
  ASSERT_TRUE(snark);
  world.speechOn = 1;
  EXPECT_EQ(Call(LLbsnark, {}, snark), "null");
  EXPECT_EQ(Shown(), Strings{"who is there?"});
  EXPECT_EQ(Said(), Strings{"who is there?"});
}

TEST_F(RulesTest, ValueRulesGiveBackWhatTheyKeep) {
  Call(LLaddval,
       {W("let"), Words("the answer"), W("be"), V(world.NewNonTerm("number")), W("="), N(42)});
  Call(LLaddval,
       {W("let"), Words("nothing here"), W("be"), V(world.NewNonTerm("number")), W("="), nullptr});
  Call(LLdefnum, {W("define"), W("x"), W("as"), N(7), W("a"), V(world.NewNonTerm("count")),
                  W("called"), Words("seven")});
  RCLRule* answer = world.rules->FindRule(world.NewAtom("rule1", Stock(kStockRule)));
  RCLRule* empty = world.rules->FindRule(world.NewAtom("rule2", Stock(kStockRule)));
  RCLRule* seven = world.rules->FindRule(world.NewAtom("rule3", Stock(kStockRule)));
  EXPECT_EQ(Call(LLgetval, {}, answer), "number 42");
  EXPECT_EQ(Call(LLgetval, {}, empty), "null");
  EXPECT_EQ(Call(LLgetnmv, {}, seven), "number 7");
  EXPECT_STREQ(seven->head->Text(), "_count");
  EXPECT_EQ(Call(LLambnmv, {}, seven), "ambiguous rule3");
  EXPECT_EQ(Call(LLnontrm, {W("_color")}), Call(LLnontrm, {W("color")}));
}

TEST_F(RulesTest, PreconditionsAreAttachedEvenWhenUnknown) {
  RCLRule* r = Teach("thing", "a");
  EXPECT_EQ(Call(LLadcond, {Name(r), W("needs"), S("NoSuchPC")}), NameText(r));
  EXPECT_EQ(Warnings(), Strings{"precondition doesn't exist"});
  EXPECT_STREQ(r->precondition->Text(), "NoSuchPC");
  Call(LLadcond, {Name(r), W("needs"), S("LLrulnamPC")});
  EXPECT_TRUE(Warnings().empty());
  EXPECT_EQ(r->precondition, world.FindPrecond("LLrulnamPC", 0));
  Call(LLadcond, {V(world.NewAtom("rule77", Stock(kStockRule))), W("needs"), S("LLrulnamPC")});
  EXPECT_EQ(Warnings(), Strings{"can't find the rule"});
}

TEST_F(RulesTest, RulesByNumber) {
  for (int k = 0; k < 13; ++k) Teach("thing", "a");
  world.rules->ForgetRule(world.NewAtom("rule13", Stock(kStockRule)));
  const struct {
    double number;
    const char* answer;
  } kCases[] = {
      {12.0, "rule rule12"},
      {12.5, "error \"rule number must be an integer\""},
      {13, "error \"no such rule number\""},
      {std::nan(""), "error \"rule number must be an integer\""},
      {1e300, "error \"no such rule number\""},
      {4294967308.0, "error \"no such rule number\""},  // 12 past 32 bits
      {-1, "error \"no such rule number\""},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(Call(LLrulnum, {W("rule"), N(c.number)}), c.answer) << c.number;
  EXPECT_EQ(Call(LLrlznum, {W("rules"), L({N(3), N(4.5), N(999)})}), "(rule rule3)");
  EXPECT_EQ(Warnings(), (Strings{"rule number must be an integer", "no such rule number"}));
  EXPECT_EQ(Call(LLrulnam, {W("rule7")}), "rule rule7");
  EXPECT_EQ(Call(LLrulnam, {W("rule99")}), "error \"rule name unexpectedly not found.\"");
}

TEST_F(RulesTest, TheNamePreconditionAcceptsOnlyExistingRules) {
  Teach("thing", "a");
  const int atoms = world.dict->Count();
  for (const char* name : {"rule1", "rule99", "rule"}) {
    RCLXTree* candidate = Node(kXRuleCall, nullptr, {W(name)});
    EXPECT_EQ(LLrulnamPC(nullptr, candidate, &world), std::string(name) == "rule1") << name;
    RCLXTree::Release(candidate);
  }
  EXPECT_EQ(world.dict->Count(), atoms);
}

TEST(RuleSentences, ANameOfNoRuleDoesNotParse) {
  CallTable table;
  RCLRule* name = table.File("_rulename", "#word", "LLarg1", -1);
  name->SetPrecondition(table.world.FindPrecond("LLrulnamPC", 0));
  const struct {
    const char* sentence;
    const char* value;
  } kCases[] = {
      {"rule4 details", "rule rule4"},
      {"rule99 details", "error \"Sorry, I don't understand. \""},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(table.Call("LLrulnam", "_rulename details", c.sentence).value, c.value) << c.sentence;
}

TEST_F(RulesTest, PrecedencesTagsCreatorsAndMarks) {
  RCLRule* a = Teach("thing", "a");
  RCLRule* b = Teach("thing", "b");
  EXPECT_EQ(Call(LLprecof, {W("the"), W("value"), Name(a)}), "number 0");
  Call(LLprecinl, {Name(a), W("gets"), N(5), W("high")});
  Call(LLprecinl, {Name(b), W("gets"), N(3), S("high")});
  ASSERT_TRUE(a->precedence && b->precedence);
  EXPECT_EQ(a->precedence->category, b->precedence->category);
  EXPECT_EQ(Call(LLprecof, {W("the"), W("tag"), Name(a)}), "string \"high\"");
  EXPECT_EQ(Call(LLprecof, {W("the"), W("of"), Name(a)}), "(string \"high\" number 5)");
  EXPECT_EQ(Call(LLprecrlz, {W("rules"), W("of"), W("precedence"), W("tag"), W("high")}),
            Names({a, b}));
  EXPECT_EQ(Call(LLpreced, {W("give"), W("rules"), L({Name(b)}), W("the"), W("precedence"), W("of"),
                            Name(a)}),
            "null");
  EXPECT_EQ(b->precedence->value, 5);
  EXPECT_EQ(Call(LLselover, {W("a"), W("give"), W("rules"), L({Name(b)}), W("the"), W("select"),
                             W("of"), Name(a)}),
            "error \"rule has no selection precedence to use\"");
  Call(LLprecinl, {Name(b), W("selects"), W("by"), N(2), W("low")});
  EXPECT_EQ(b->selectOver->value, 2);

  RCLRule* byString = Teach("sentence", "set creator of _rule to _string");
  RCLRule* byItem = Teach("sentence", "set creator of _rule to _categoryitem");
  const struct {
    const char* text;
    const char* answer;
    int64_t creator;
  } kCreators[] = {
      {"-42", "rule rule1", -42},
      {"7x", "rule rule1", 7},
      {"x", "rule rule1", 0},
      {"9223372036854775807", "rule rule1", INT64_MAX},
      {"99999999999999999999", "error \"bad rule\"", 0},
  };
  for (const auto& c : kCreators) {
    a->creator = 0;
    EXPECT_EQ(Call(LLcreator, {Name(a), W("to"), S(c.text)}, byString), c.answer) << c.text;
    EXPECT_EQ(a->creator, c.creator) << c.text;
  }
  RCLAtom* item = world.NewAtom("alpha", world.NewNameSpace("project"));
  item->integer = 1234;
  EXPECT_EQ(Call(LLcreator, {W("set"), L({Name(a), Name(b)}), W("to"), W("the"), V(item)}, byItem),
            "null");
  EXPECT_EQ(b->creator, 1234);
  EXPECT_EQ(Call(LLcreator, {Name(a), W("to"), S("1")}, a), "error \"bad rule\"");

  Call(LLmark, {L({Name(a), Name(b)}), W("with"), S("Private")});
  Call(LLmark, {Name(a), W("with"), S("Private")});
  EXPECT_EQ(a->marks.Count(), 1);
  EXPECT_EQ(Call(LLrlzmrk, {W("rules"), W("marked"), S("Private")}), Names({a, b}));
  EXPECT_EQ(Call(LLmark, {L({Name(a), W("rule99")}), W("with"), S("Other")}),
            "error \"can't find the rule\"");
  EXPECT_EQ(a->marks.Count(), 2);  // the rule before the missing one keeps it
}

TEST_F(RulesTest, RulesByWordsHeadsAndUse) {
  RCLRule* ab = Teach("thing", "big red ball");
  RCLRule* other = Teach("thing", "big red");
  RCLRule* value = Teach("thing", "the size", "LLgetval");
  RCLRule* pass = Teach("thing", "size", "LLarg1");
  value->SetAuxiliary(Node(kXList, nullptr, {N(3), W("metres")}));
  other->SetAuxiliary(S("3"));
  EXPECT_EQ(Call(LLrlzfor, {W("rules"), W("for"), Words("big red")}), Names({other}));
  EXPECT_EQ(Call(LLrlzfor, {W("rules"), W("for"), Words("big red ball bounce")}), "()");
  EXPECT_EQ(Call(LLrlzabt, {W("rules"), W("about"), Words("red ball")}), Names({ab}));
  EXPECT_EQ(Call(LLrlzabt, {W("rules"), W("about"), Words("red")}), Names({ab, other}));
  EXPECT_EQ(Call(LLrulabt, {W("rule"), W("about"), Words("red")}),
            "error \"more than one matching rule\"");
  EXPECT_EQ(Call(LLrulabt, {W("rule"), W("about"), Words("ball")}), NameText(ab));
  EXPECT_EQ(Call(LLrlzmean, {W("rules"), W("meaning"), Words("any_number metres")}),
            Names({value}));
  EXPECT_EQ(Call(LLrlzmean, {W("rules"), W("meaning"), Words("any_number")}),
            "()");  // a string is no number
  EXPECT_EQ(Call(LLrlzmean, {W("rules"), W("meaning"), Words("any_string")}), Names({other}));
  EXPECT_EQ(Call(LLrlzprd, {W("rules"), W("for"), V(world.NewNonTerm("thing"))}),
            Names({ab, other, value, pass}));
  EXPECT_EQ(Call(LLrlzdef, {W("rules"), W("for"), V(world.NewNonTerm("thing"))}), Names({value}));
  EXPECT_EQ(Call(LLrlzusg, {W("rules"), W("using"), S("LLgetval")}), Names({value}));
  EXPECT_EQ(Call(LLrlzusg, {W("rules"), W("using"), S("NoSuchProc")}), "()");
  EXPECT_EQ(Call(LLrul2fr, {W("rule"), W("for"), V(world.NewNonTerm("thing")), W("of"), W("size")}),
            NameText(pass));
  EXPECT_EQ(Call(LLrulnt, {W("head"), W("of"), Name(pass)}), "nonterminal _thing");
  EXPECT_EQ(Call(LLrulnt, {W("head"), W("of"), W("rule99")}), "error \"can't find the rule\"");

  // By all three parts: the running rule says where each part is.
  RCLRule* describe = Teach("sentence", "rule for _qphrase producing _nonterminal using _string");
  EXPECT_EQ(Call(LLrulfor,
                 {W("rule"), W("for"), Words("the size"), W("producing"),
                  V(world.NewNonTerm("thing")), W("using"), S("LLgetval")},
                 describe),
            NameText(value));
  Teach("thing", "the size", "LLgetval");
  EXPECT_EQ(Call(LLrulfor,
                 {W("rule"), W("for"), Words("the size"), W("producing"),
                  V(world.NewNonTerm("thing")), W("using"), S("LLgetval")},
                 describe),
            "rule rule6");
  EXPECT_EQ(Warnings(), Strings{"More than one possible rule, newest used"});
  EXPECT_EQ(Call(LLrulfor,
                 {W("rule"), W("for"), Words("no such"), W("producing"),
                  V(world.NewNonTerm("thing")), W("using"), S("LLgetval")},
                 describe),
            "error \"no matching rule\"");
}

TEST_F(RulesTest, HiddenRulesListAfterLiveOnes) {
  RCLRule* hidden = Teach("thing", "a");
  RCLRule* live = Teach("thing", "b");
  world.rules->MakeDead(hidden);
  EXPECT_EQ(Call(LLallrlz, {}), Names({live}));
  EXPECT_EQ(Call(LLhidrlz, {}), Names({hidden}));
  EXPECT_EQ(Call(LLcmplrlz, {}), Names({live, hidden}));
}

TEST_F(RulesTest, RulesOfACreator) {
  RCLRule* mine = Teach("thing", "a");
  RCLRule* ground = Teach("thing", "b");
  RCLRule* house = Teach("thing", "c");
  ground->creator = 0;
  house->creator = 5;
  RCLRule* groundWord = Teach("sentence", "ground rules");
  RCLRule* houseWord = Teach("sentence", "house rules");
  RCLRule* myWord = Teach("sentence", "my rules");
  // The asking rules are the user's own too.
  EXPECT_EQ(Call(LLmyrlz, {W("ground"), W("rules")}, groundWord), Names({ground}));
  EXPECT_EQ(Call(LLmyrlz, {W("house"), W("rules")}, houseWord), Names({house}));
  EXPECT_EQ(Call(LLmyrlz, {W("my"), W("rules")}, myWord),
            Names({mine, groundWord, houseWord, myWord}));
  EXPECT_EQ(Call(LLmyrlz, {W("rules"), W("of"), W("creator"), S("5")}), Names({house}));
}

TEST_F(RulesTest, PrintingSaysTheNameOnlyWithSpeech) {
  RCLRule* r = Teach("thing", "a");
  ClearChatLines();
  world.speechOn = 0;
  EXPECT_EQ(Call(LLprtrul, {W("print"), Name(r)}), "null");
  EXPECT_TRUE(Said().empty());
  world.speechOn = 1;
  Call(LLprtrul, {W("print"), Name(r)});
  EXPECT_EQ(Said(), Strings{"rule1"});
  Call(LLprtrlz, {W("print"), L({Name(r), Name(r)})});
  const Strings lines = ConversationLines();
  ASSERT_EQ(lines.size(), 4u);
  // An article in a body is written quoted, so that it never reads as a
  // nonterminal's article.
  EXPECT_EQ(lines[0].rfind("rule1 <a thing> :: `a`", 0), 0u) << lines[0];
}

TEST_F(RulesTest, RulesInUseAreDeletedOnlyTogether) {
  RCLRule* a = Teach("thing", "a");
  RCLRule* b = UserOf(a, "b");
  RCLRule* c = Teach("thing", "c");
  const std::string used =
      "error \"this rule is used by 1 others. delete them first, or all together, or use "
      "'forget' to delete unconditionally: rule2\"";
  EXPECT_EQ(Call(LLdelrul, {W("delete"), Name(a)}), used);
  EXPECT_EQ(Call(LLdelrlz, {W("delete"), L({Name(a), Name(c)})}),
            "error \"these rules are used by 1 others. delete them first, or all together, or use "
            "'forget' to "
            "delete unconditionally: rule2\"");
  EXPECT_EQ(Call(LLallrlz, {}), Names({a, b, c}));
  EXPECT_EQ(Call(LLdelrul, {W("delete"), W("rule99")}), "null");
  EXPECT_EQ(Call(LLdelrul, {W("delete"), Name(c)}), "null");
  EXPECT_EQ(Call(LLdelrlz, {W("delete"), L({Name(a), Name(b)})}), "null");
  EXPECT_EQ(world.rules->LiveCount(), 0);
}

TEST_F(RulesTest, ForgettingLeavesItsUsersUnrunnable) {
  RCLRule* a = Teach("thing", "a");
  RCLRule* b = UserOf(a, "b");
  RCLRule* dead = Teach("thing", "d");
  RCLRule* usesDead = UserOf(dead, "e");
  world.rules->MakeDead(dead);
  EXPECT_EQ(Call(LLunrunnable, {}), "()");
  EXPECT_EQ(Call(LLforgetrul, {W("forget"), Name(a)}), "null");
  EXPECT_EQ(Call(LLunrunnable, {}), Names({b}));
  // A rule out of context now is not missing: its user is left alone.
  EXPECT_EQ(Call(LLforgetrlz, {W("forget"), L({Name(b)})}), "null");
  EXPECT_EQ(Call(LLunrunnable, {}), "()");
  EXPECT_TRUE(world.rules->IsLive(usesDead));
}

// A grammar that reads back stored values over the word "hello" only.
class RepairTest : public RulesTest {
 protected:
  static RCLXTree* Counted(RCLRule* rule, RCLXTree*, RCLStuff*, RCLWorld*) {
    ++runs;
    return new RCLXTree(kXTerminal, rule->name);
  }
  RepairTest() {
    FilePattern(world, 901, "_top", "_sentence", world.FindProc("LLarg1", 0), kStockTopLevelRule);
    FilePattern(world, 902, "_nothing", "zzz", world.FindProc("RLnothing", 0), kStockNothingRule);
    FilePattern(world, 903, "_ambig", "zzz", world.FindProc("$RLambig", 0), kStockAmbigRule);
    FilePattern(world, 904, "_sentence", "internal reparse % thing ( hello )",
                Proc(world, keep, "Counted", Counted));
    runs = 0;
  }
  Keeper keep;
  static int runs;
};
int RepairTest::runs = 0;

TEST_F(RepairTest, ValuesThatNoLongerParseAreNamed) {
  RCLRule* a = Teach("thing", "a");
  RCLRule* good = UserOf(a, "hello");
  RCLRule* bad = UserOf(a, "goodbye");
  RCLRule* d = Teach("thing", "d");
  RCLRule* outOfContext = UserOf(d, "goodbye");
  world.rules->MakeDead(d);
  const RCLXTree* kept = outOfContext->auxiliary;
  world.rules->ForgetRule(a);
  ClearChatLines();
  // Asking only parses: the stored statement does not run.
  EXPECT_EQ(Call(LLunparsable, {}), Names({bad}));
  EXPECT_EQ(runs, 0);
  world.speechOn = 1;
  EXPECT_EQ(Call(LLreparse, {W("reparse"), L({Name(good), Name(bad), Name(outOfContext)})}),
            "null");
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Shown(), (Strings{"Could not parse 1 rules.", bad->name->Text()}));
  EXPECT_EQ(Said(), (Strings{"Could not parse 1 rules.", bad->name->Text()}));
  EXPECT_EQ(CallTable::Canonical(good->auxiliary), "rule rule904");
  EXPECT_EQ(outOfContext->auxiliary, kept);
  EXPECT_EQ(world.savedResolvers.Count(), 0);
}

TEST(SortedListTest, InsertsOnceInAddressOrderAndGrowsByDoubling) {
  int cells[40];
  SortedList<int*> set;
  for (int k = 16; k >= 0; --k) EXPECT_EQ(set.Insert(&cells[k * 2], k), 1);
  EXPECT_EQ(set.Count(), 17);
  EXPECT_EQ(set.Capacity(), 32);
  EXPECT_EQ(set.Insert(&cells[4], 99), 0);
  EXPECT_EQ(set.Count(), 17);
  for (int k = 0; k < set.Count(); ++k) {
    EXPECT_EQ(set[k], &cells[k * 2]);
    EXPECT_EQ(set.Value(k), k);
  }
  EXPECT_TRUE(set.Contains(&cells[32]));
  EXPECT_FALSE(set.Contains(&cells[1]));
}

}  // namespace
