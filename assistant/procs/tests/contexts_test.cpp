// Rule contexts, categories and the item worked on.
#include "assistant/procs/contexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "assistant/engine/tests/builders.h"
#include "assistant/link/qilface.h"
#include "assistant/link/tests/fakelistener.h"
#include "assistant/procs/categories.h"
#include "assistant/procs/tests/procfixture.h"
#include "core/base/utils.h"

namespace {

using Strings = std::vector<std::string>;

std::string gLogin;
std::string TestLogin() { return gLogin; }

class ContextsTest : public ProcTest {
 protected:
  ContextsTest() {
    saved = gLoginName;
    gLoginName = TestLogin;
    gLogin = "smith";
  }
  ~ContextsTest() override { gLoginName = saved; }

  // The phrase a context expression prints as.
  std::string Printed(RCLXTree* context) {
    RString text;
    world.PrintContext(context, text);
    RCLXTree::Release(context);
    return text.Text();
  }
  // Its value now.
  std::string Value(const RCLXTree* context) {
    RCLXTree* v = RCLXTree::Eval(context, nullptr, &world);
    std::string t = CallTable::Canonical(v);
    RCLXTree::Release(v);
    return t;
  }
  RCLXTree* Always() { return Run(CTXalways, {}); }
  RCLXTree* Macosx() { return Run(CTXmacosx, {}); }
  RCLXTree* Not(RCLXTree* c) { return Run(CTXnot, {W("not"), c}); }
  RCLXTree* And(RCLXTree* a, RCLXTree* b) { return Run(CTXand, {a, W("and"), b}); }
  RCLXTree* Login() { return Run(CTXlogin, {}); }
  bool Live(const RCLRule* r) { return world.rules->IsLive(r); }

  std::string (*saved)();
};

TEST_F(ContextsTest, BuiltContextsReadAsTheirPhrases) {
  EXPECT_EQ(Printed(Always()), "always");
  EXPECT_EQ(Printed(Not(Login())), "not login smith");
  EXPECT_EQ(Printed(And(Macosx(), Run(CTXnever, {}))), "macosx and never");
  EXPECT_EQ(Printed(Run(CTXaxismode, {W("axis"), W("mode"), N(2)})), "axis mode 2");
  EXPECT_EQ(Printed(Run(CTXaxismode, {W("axis"), W("mode"), N(2.5)})), "axis mode 2.5");
  EXPECT_EQ(Printed(Run(CTXor, {Run(CTXwindows, {}), W("or"), Run(CTXlinux, {})})),
            "windows or linux");
  RCLXTree* me = Run(CTXme, {});
  EXPECT_EQ(me->Child(1)->Atom()->integer, static_cast<int64_t>(world.CreatorID()));
  EXPECT_EQ(Value(me), "word yes");
  // A person reads with whose it is.
  const std::string person = "person " + std::to_string(world.CreatorID());
  EXPECT_EQ(Printed(RCLXTree::intClone(me)), person + " (you)");
  me->Child(1)->Atom()->integer += 1;
  EXPECT_EQ(Value(me), "word no");
  EXPECT_EQ(Printed(RCLXTree::intClone(me)), person + " (someone else)");
  RCLXTree::Release(me);
}

TEST_F(ContextsTest, EvaluatorsAnswerYesOrNo) {
  const struct {
    RCLProc proc;
    const char* name;
    const char *first, *second;
    const char* answer;
  } kCases[] = {
      {eCTXor, "or", "yes", "no", "word yes"},    {eCTXor, "or", "no", "yes", "word yes"},
      {eCTXor, "or", "no", "no", "word no"},      {eCTXand, "and", "no", "yes", "word no"},
      {eCTXand, "and", "yes", "yes", "word yes"}, {eCTXand, "and", "yes", "maybe", "word no"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(Call(c.proc, {W(c.first), W(c.name), W(c.second)}), c.answer)
        << c.name << " " << c.first;
  EXPECT_EQ(Call(eCTXnot, {W("not"), W("no")}), "word yes");
  EXPECT_EQ(Call(eCTXnot, {W("not"), W("yes")}), "word no");
  // The operating system answers the rule files expect.
  EXPECT_EQ(Call(eCTXwindows, {}), "word no");
  EXPECT_EQ(Call(eCTXmacosx, {}), "word yes");
  EXPECT_EQ(Call(eCTXlinux, {}), "word no");
  EXPECT_EQ(Call(eCTXalways, {}), "word yes");
  EXPECT_EQ(Call(eCTXnever, {}), "word no");
}

TEST_F(ContextsTest, AxisModesRoundHalvesToEven) {
  const struct {
    double asked;
    int mode;
    const char* answer;
  } kCases[] = {
      {2.5, 2, "word yes"}, {2.5, 3, "word no"},          {3.5, 4, "word yes"},
      {3.5, 3, "word no"},  {std::nan(""), 0, "word no"}, {1e300, 0, "word no"},
  };
  for (const auto& c : kCases) {
    world.axisMode = c.mode;
    EXPECT_EQ(Call(eCTXaxismode, {W("axis"), W("mode"), N(c.asked)}), c.answer)
        << c.asked << " at " << c.mode;
  }
}

TEST_F(ContextsTest, LoginNamesOfOneTo255Bytes) {
  const struct {
    std::string login;
    bool usable;
  } kCases[] = {
      {std::string(255, 'a'), true}, {std::string(256, 'a'), false}, {"", false}, {"smith", true}};
  for (const auto& c : kCases) {
    gLogin = c.login;
    RCLXTree* built = Login();
    ASSERT_TRUE(built);
    EXPECT_EQ(built->Type() == kXError, !c.usable) << c.login.size();
    EXPECT_EQ(Value(built), c.usable ? "word yes" : "error \"can't get username\"")
        << c.login.size();
    RCLXTree::Release(built);
  }
  gLogin = "smith";
  RCLXTree* smith = Login();
  gLogin = "jones";
  EXPECT_EQ(Value(smith), "word no");
  RCLXTree::Release(smith);
  EXPECT_EQ(UserName().empty(), false);  // this process has a user
}

TEST_F(ContextsTest, TheMachineIsItsHardwareAddress) {
  char address[32] = {};
  const bool known = GetMACAddress(address) == 1;
  RCLXTree* machine = Run(CTXmachine, {});
  if (!known) {
    EXPECT_EQ(CallTable::Canonical(machine), "error \"can't get machine\"");
  } else {
    EXPECT_EQ(Value(machine), "word yes");
    EXPECT_EQ(Printed(RCLXTree::intClone(machine)), std::string("machine ") + address);
  }
  RCLXTree::Release(machine);
}

TEST_F(ContextsTest, NewRulesTakeTheContextForNewRules) {
  Run(CTXnewrules, {W("new"), W("rules"), Always()});
  EXPECT_EQ(world.newRulesContext, nullptr);
  RCLRule* plain = Teach("thing", "a");
  EXPECT_EQ(plain->context, nullptr);
  EXPECT_EQ(Printed(Run(CTXcurrent, {})), "always");

  RCLXTree* notAlways = Not(Always());
  Run(CTXnewrules, {W("new"), W("rules"), RCLXTree::intClone(notAlways)});
  RCLRule* unborn = Teach("thing", "b");
  EXPECT_FALSE(Live(unborn));
  EXPECT_EQ(Printed(Run(CTXcurrent, {})), "not always");
  EXPECT_EQ(Call(CTXrulz, {W("rules"), W("with"), Always()}), Names({plain}));
  EXPECT_EQ(Call(CTXrulz, {W("rules"), W("with"), RCLXTree::intClone(notAlways)}), Names({unborn}));
  EXPECT_EQ(Printed(Run(CTXgetctx, {W("context"), W("of"), Name(unborn)})), "not always");
  EXPECT_EQ(Printed(Run(CTXgetctx, {W("context"), W("of"), Name(plain)})), "always");
  EXPECT_EQ(Call(CTXgetctx, {W("context"), W("of"), W("rule99")}),
            "error \"can't find that rule\"");
  RCLXTree::Release(notAlways);
}

TEST_F(ContextsTest, RulesAboutAPartOfTheirContext) {
  RCLRule* both = Teach("thing", "a");
  RCLRule* mac = Teach("thing", "b");
  Teach("thing", "c");
  EXPECT_EQ(Call(CTXsetrules1, {Name(both), W("is"), W("for"), And(Macosx(), Login())}),
            "rule rule1");
  Run(CTXsetrules2,
      {W("set"), W("context"), W("of"), L({Name(mac), W("rule99")}), W("to"), Macosx()});
  EXPECT_EQ(Warnings(), Strings{"can't find the rule"});
  EXPECT_EQ(Call(CTXrulz, {W("rules"), W("about"), Macosx()}), Names({both, mac}));
  EXPECT_EQ(Call(CTXrulz, {W("rules"), W("of"), Macosx()}), Names({mac}));
  EXPECT_TRUE(Live(both));
  // A context that no longer holds takes effect when liveness is decided
  // again, for the named rules or for all.
  gLogin = "jones";
  EXPECT_TRUE(Live(both));
  Run(CTXcheck, {W("check"), W("rules"), L({Name(mac), W("rule99")})});
  EXPECT_TRUE(Live(both));
  Run(CTXcheck, {W("check"), W("all")});
  EXPECT_FALSE(Live(both));
  gLogin = "";  // an error counts as not runnable
  Run(CTXcheck, {W("check"), W("all")});
  EXPECT_FALSE(Live(both));
  gLogin = "smith";
  Run(CTXcheck, {W("check"), L({Name(both)})});
  EXPECT_TRUE(Live(both));
  Run(CTXsetrules1, {L({Name(both)}), W("is"), W("for"), Always()});
  EXPECT_EQ(both->context, nullptr);
}

TEST_F(ContextsTest, ActiveAnswersOnlyYesOrNo) {
  RCLRule* atTwo = Teach("sentence", "is it _context");
  EXPECT_EQ(Call(CTXactive, {W("is"), W("it"), Not(Always())}, atTwo), "word no");
  EXPECT_EQ(Call(CTXactive, {W("is"), Macosx()}), "word yes");
  EXPECT_EQ(Call(CTXactive, {W("is"), W("it"), N(1)}, atTwo), "error \"strange context return\"");
  EXPECT_EQ(Call(CTXactive, {W("is"), W("it")}), "error \"strange context return\"");
  gLogin = "";
  EXPECT_EQ(Call(CTXactive,
                 {W("is"), W("it"),
                  Node(kXProcCall, world.FindProc("eCTXlogin", 0), {W("login"), S("x")})},
                 atTwo),
            "error \"can't get username\"");
  world.speechOn = 1;
  Run(CTXsay, {W("say"), And(Macosx(), Not(Always()))});
  EXPECT_EQ(Shown(), Strings{"macosx and not always"});
  EXPECT_EQ(Said(), Strings{"macosx and not always"});
}

TEST_F(ContextsTest, AClosedLinkIsDroppedWhenTheAxisModeIsChecked) {
  FakeListener main;
  ASSERT_TRUE(main.Connect(world.face));
  world.face->lockState = Locked;
  Run(CTXverifyaxis, {});
  EXPECT_NE(world.face->link, nullptr);
  world.face->Interrupt();
  Run(CTXverifyaxis, {});
  EXPECT_EQ(world.face->link, nullptr);
  EXPECT_EQ(world.face->lockState, 0);
  Run(CTXverifyaxis, {});
}

TEST(ContextSentences, AContextPhraseIsParsedBuiltAndTested) {
  CallTable table;
  table.File("_context", "always", "CTXalways", -1);
  table.File("_context", "macosx", "CTXmacosx", -1);
  table.File("_context", "not _context", "CTXnot", -1);
  table.File("_context", "_context and _context", "CTXand", -1);
  const struct {
    const char* sentence;
    const char* value;
  } kCases[] = {
      {"is it not always", "word no"},
      {"is it macosx", "word yes"},
      {"is it not not macosx", "word yes"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(table.Call("CTXactive", "is it _context", c.sentence).value, c.value);
}

class CategoriesTest : public ContextsTest {
 protected:
  CategoriesTest() {
    category = Run(CTXnewcat, {W("define"), W("category"), W("project")});
    alphaRule = world.rules->FindRule(Item("alpha")->Atom());
    betaRule = world.rules->FindRule(Item("beta")->Atom());
    alpha = alphaRule->auxiliary->Atom();
    beta = betaRule->auxiliary->Atom();
  }
  ~CategoriesTest() override {
    RCLXTree::Release(category);
    for (RCLXTree* t : items) RCLXTree::Release(t);
  }
  RCLXTree* Item(const char* words) {
    RCLXTree* made = Run(CTXnewitem, {W("a"), W("new"), W("project"), W("called"), Words(words)});
    items.push_back(made);
    return made;
  }
  // "my project", as its rule answers it.
  std::string MyProject() {
    RCLRule* mine = world.rules->FindRule(category->Child(1)->Atom());
    return Call(CTXmine, {W("my"), W("project")}, mine);
  }
  std::string Set(RCLAtom* item) {
    return Call(CTXsetcat, {W("i"), W("am"), W("working"), W("on"), V(item)});
  }

  RCLXTree* category;
  std::vector<RCLXTree*> items;
  RCLRule *alphaRule, *betaRule;
  RCLAtom *alpha, *beta;
};

TEST_F(CategoriesTest, TheCurrentItemIsNothingUntilSet) {
  EXPECT_EQ(CallTable::Canonical(category), "(rule rule1 rule rule2)");
  EXPECT_STREQ(alpha->Kind()->Text(), "@project");
  EXPECT_EQ(MyProject(), "null");
  EXPECT_EQ(Call(CTXthis, {W("this"), W("project")}),
            "error \"you haven't said which you are working on now\"");
  EXPECT_EQ(Call(CTXthis, {W("this"), W("garden")}),
            "error \"you haven't said which you are working on now\"");
  RCLXTree* onBeta = Run(CTXanycat, {W("working"), W("on"), V(beta)});
  EXPECT_EQ(Value(onBeta), "word no");
  EXPECT_EQ(Set(alpha), "null");
  EXPECT_EQ(MyProject(), "project alpha");
  EXPECT_EQ(Call(CTXdefval, {W("alpha")}, alphaRule), "project alpha");
  EXPECT_EQ(Call(CTXclrcat, {W("stop"), W("project")}), "null");
  EXPECT_EQ(MyProject(), "null");
  EXPECT_EQ(Call(CTXclrcat, {W("stop"), W("garden")}),
            "error \"not defined as a context category\"");
  RCLAtom* weed = world.NewAtom("weed", world.NewNameSpace("garden"));
  EXPECT_EQ(Set(weed), "error \"not defined as a context category\"");
  EXPECT_EQ(Call(eCTXthis, {W("working"), W("on")}), "error \"unknown context item\"");
  RCLXTree::Release(onBeta);
}

TEST_F(CategoriesTest, WorkingOnRulesFollowTheCurrentItem) {
  Set(alpha);
  RCLXTree* onAlpha = Run(CTXthis, {W("this"), W("project")});
  EXPECT_EQ(Printed(RCLXTree::intClone(onAlpha)), "working on alpha");
  Run(CTXnewrules, {W("new"), W("rules"), RCLXTree::intClone(onAlpha)});
  RCLRule* r = Teach("thing", "a");
  Run(CTXnewrules, {W("new"), W("rules"), Always()});
  EXPECT_TRUE(Live(r));
  Run(CTXclrcat, {W("stop"), W("project")});
  EXPECT_FALSE(Live(r));
  Set(alpha);
  EXPECT_TRUE(Live(r));
  // Built on alpha, the context stays alpha's.
  Set(beta);
  EXPECT_FALSE(Live(r));
  EXPECT_EQ(Value(onAlpha), "word no");
  EXPECT_EQ(Call(eCTXthis, {W("working"), W("on"), V(beta)}), "word yes");
  RCLXTree::Release(onAlpha);
}

TEST_F(CategoriesTest, ItemsAreShownByTheirWords) {
  world.speechOn = 1;
  Item("big house");
  RCLAtom* house = world.rules->FindRule(items.back()->Atom())->auxiliary->Atom();
  EXPECT_STREQ(house->Text(), "big house");
  Run(CTXsaycat, {W("say"), V(house)});
  EXPECT_EQ(Shown(), (Strings{"big", "house"}));
  EXPECT_EQ(Said(), (Strings{"big", "house"}));
  Run(CTXsaycat, {W("say")});
  EXPECT_EQ(Shown(), Strings{"none"});
  Said();
  RCLAtom* stray = world.NewAtom("stray", world.NewNameSpace("project"));
  EXPECT_EQ(Call(CTXsaycat, {W("say"), V(stray)}), "error \"unknown context identifier\"");
  // The same words in another category are another item.
  Run(CTXnewcat, {W("define"), W("category"), W("task")});
  RCLXTree* task = Run(CTXnewitem, {W("a"), W("new"), W("task"), W("called"), Words("alpha")});
  EXPECT_NE(world.rules->FindRule(task->Atom())->auxiliary->Atom(), alpha);
  // Defined again, an item is the same atom with a newer stamp.
  const int64_t stamp = alpha->integer;
  Item("alpha");
  EXPECT_GT(alpha->integer, stamp);
  RCLXTree::Release(task);
}

}  // namespace
