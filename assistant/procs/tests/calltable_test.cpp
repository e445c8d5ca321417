// The harness over a few procedures whose answers are known, and the
// answers of sentences nothing or several rules understand.
#include "assistant/procs/tests/calltable.h"

#include <gtest/gtest.h>

namespace {

TEST(CallTable, ProceduresAnswerThroughTheSentenceLoop) {
  const struct {
    const char* proc;
    const char* pattern;
    const char* sentence;
    const char* value;
    std::vector<std::string> shown;
  } kCases[] = {
      {"STRcat2", "#string and then #number", "`frame` and then 1", "string \"frame1.0000000000000000e+00\"",
       {"frame1.0000000000000000e+00"}},
      {"STRlength", "length of #string", "length of `a\xc3\xa9\xe2\x82\xac" "b`", "number 4", {"4.0000000000000000e+00"}},
      {"LLarg2", "say #word please", "say hello please", "word hello", {"hello"}},
      {"LLargN", "last #word #word", "last a b", "word b", {"b"}},
      {"LLmyrul", "who am i", "who am i", "rule rule4", {"rule4"}},
      {"RLnothing", "nothing", "zork", "error \"Sorry, I don't understand. \"", {"Sorry, I don't understand. "}},
      {"LLarg4", "empty", "empty", "null", {"ok."}},
  };
  for (const auto& c : kCases) {
    // A new table for each case keeps rule numbers predictable: the constructor files three rules,
    // so the rule of the call is the fourth, which is the "rule4" LLmyrul answers. The STRlength
    // case counts characters, not bytes: its string has 1 + 2 + 3 + 1 = 7 bytes in UTF-8 and the
    // answer is 4.
    CallTable table;
    const CallOutcome out = table.Call(c.proc, c.pattern, c.sentence);
    EXPECT_EQ(out.value, c.value) << c.proc;
    EXPECT_EQ(out.shown, c.shown) << c.proc;
    EXPECT_TRUE(out.wire.empty()) << c.proc;
  }
}

TEST(CallTable, SeveralReadingsAreShownAndKept) {
  CallTable table;
  // This rule and the one Call files both match "a b", one through its last word and the other
  // through its first, which gives the two readings. Call forgets only its own rule, so this one
  // stays in the table.
  table.File("_sentence", "#word b", "LLarg1", -1);
  const CallOutcome out = table.Call("LLarg2", "a #word", "a b");
  EXPECT_EQ(out.value, "error \"I can take this several different ways.\"");
  // A reading of two or more parts prints its own line end at the top
  // depth, and each interpretation ends a line too.
  EXPECT_EQ(out.shown, (std::vector<std::string>{"interpretation 1: a b", "", "interpretation 2: a b", "",
                                                 "I can take this several different ways."}));
}

TEST(CallTable, AlternativesReplaceTheEarlierOnes) {
  CallTable table;
  RCLWorld& w = table.world;
  // The call is built by hand and evaluated without the parser. Eval leaves it to the caller, so
  // the same tree can be changed, evaluated again and released at the end.
  RCLXTree* call = new RCLXTree(kXProcCall, w.FindProc("$RLambig", 0));
  for (const char* t : {"x", "y"}) call->Append(new RCLXTree(kXTerminal, w.NewWord(t)));
  RCLXTree* v = RCLXTree::Eval(call, nullptr, &w);
  ASSERT_EQ(w.showList.Count(), 2);
  EXPECT_STREQ(w.showList.Text(0), "interpretation 1: x\n");
  EXPECT_STREQ(w.showList.Text(1), "interpretation 2: y\n");
  ASSERT_NE(w.ambiguity, nullptr);
  EXPECT_EQ(w.ambiguity->Count(), 2);
  RCLXTree::Release(v);
  // Takes out "y", leaving one reading. A count of 1 after the second evaluation shows that the
  // kept alternatives were replaced; had they been added to, it would be 3.
  call->Delete(1);
  v = RCLXTree::Eval(call, nullptr, &w);
  EXPECT_EQ(w.ambiguity->Count(), 1);
  EXPECT_STREQ(v->Text(), "I can take this several different ways.");
  RCLXTree::Release(v);
  RCLXTree::Release(call);
  w.showList.Clear();
}

}  // namespace
