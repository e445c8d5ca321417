#include "assistant/procs/contract.h"

#include <gtest/gtest.h>

#include <string>

#include "assistant/engine/rulestore.h"
#include "assistant/engine/tests/builders.h"
#include "assistant/link/qilface.h"
#include "assistant/link/tests/fakelistener.h"

namespace {

class ContractTest : public testing::Test {
 protected:
  // Evaluates a call of the named procedure over the argument trees.
  RCLXTree* CallOf(const char* proc, std::initializer_list<RCLXTree*> args) {
    RCLXTree* call = Node(kXProcCall, world.FindProc(proc, 0), args);
    RCLXTree* v = RCLXTree::Eval(call, nullptr, &world);
    RCLXTree::Release(call);
    return v;
  }
  std::string TextOf(RCLXTree* v) {
    std::string t = !v ? "(none)" : v->Type() == kXError ? v->Text() : v->Atom() ? v->Atom()->Text() : "(no atom)";
    RCLXTree::Release(v);
    return t;
  }
  RCLXTree* W(const char* text) { return Leaf(world.NewWord(text)); }
  RCLWorld world;
};

TEST_F(ContractTest, PassThroughsCloneTheirArgumentOrGiveNothing) {
  const struct {
    const char* proc;
    int args;
    const char* result;
  } kCases[] = {
      {"LLarg1", 3, "a"}, {"LLarg2", 3, "b"}, {"LLarg3", 3, "c"}, {"LLarg4", 3, "(none)"},
      {"LLarg3", 2, "(none)"}, {"LLargN", 3, "c"}, {"LLargN", 1, "a"}, {"LLargN", 0, "(none)"},
      {"LLarg1", 0, "(none)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.proc << " of " << c.args);
    RCLXTree* call = Node(kXProcCall, world.FindProc(c.proc, 0));
    const char* words[] = {"a", "b", "c"};
    for (int i = 0; i < c.args; ++i) call->Append(W(words[i]));
    RCLXTree* v = RCLXTree::Eval(call, nullptr, &world);
    EXPECT_EQ(TextOf(v), c.result);
    RCLXTree::Release(call);
  }
  // A null argument value arrives as a null child, and passes through as nothing.
  RCLXTree* call = Node(kXProcCall, world.FindProc("LLarg1", 0), {Node(kXProcCall, world.FindProc("LLarg1", 0))});
  RCLXTree* v = RCLXTree::Eval(call, nullptr, &world);
  EXPECT_EQ(v, nullptr);
  RCLXTree::Release(call);
}

TEST_F(ContractTest, ARuleOutcomePassesItsItemAndNamesItself) {
  RCLRule* pass = MakeRule(world, 5, {"show", "it"}, world.FindProc("LLarg2", 0));
  RCLRule* mine = MakeRule(world, 6, {"me"}, world.FindProc("LLmyrul", 0));
  world.rules->AddRule(pass);
  world.rules->AddRule(mine);
  RCLXTree* call = Node(kXRuleCall, pass->name, {W("show"), W("it")});
  EXPECT_EQ(TextOf(RCLXTree::Eval(call, nullptr, &world)), "it");
  RCLXTree::Release(call);
  call = Node(kXRuleCall, mine->name, {W("me")});
  EXPECT_EQ(TextOf(RCLXTree::Eval(call, nullptr, &world)), "rule6");
  RCLXTree::Release(call);
  EXPECT_EQ(TextOf(CallOf("LLmyrul", {})), "(none)") << "no running rule";
}

TEST_F(ContractTest, NothingUnderstoodListsThePossibleErrors) {
  EXPECT_EQ(TextOf(CallOf("RLnothing", {})), "Sorry, I don't understand. ");
  world.AddPossible("Possible error: shot has no colour attribute, or more than one");
  world.AddPossible("!");
  EXPECT_EQ(TextOf(CallOf("RLnothing", {})),
            "Sorry, I don't understand. Possible error: shot has no colour attribute, or more than one!");
}

TEST_F(ContractTest, AboutGivesTheVersions) {
  world.rulesVersion = 1;
  RCLXTree* v = CallOf("LLabout", {});
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Atom()->Kind(), Stock(kStockString));
  EXPECT_EQ(TextOf(v), "parlune version 2025.02 build 1072 with rules version 1.000");
  world.rulesVersion = 2.5;
  FakeListener main;
  main.version = "2025.2.2068";
  ASSERT_TRUE(main.Connect(world.face));
  EXPECT_EQ(TextOf(CallOf("LLabout", {})),
            "parlune version 2025.02 build 1072 with rules version 2.500. Quillmere version 2025.2.2068");
}

}  // namespace
