// The call-table harness of the procedure tests: a procedure is filed as
// the meaning of a sentence pattern, a typed sentence runs through the
// whole sentence loop (parse, evaluation, answer), and the harness gives
// back the value in a canonical text, the conversation's lines and the
// request lines sent to the main program; after each call the tree pool,
// the atoms, the resolver stack and the parser's items must be back where
// they were.
//
// Patterns are rule bodies: "#word", "#number" and "#string" are the wild
// cards, "_name" a nonterminal, anything else a word. The procedure's
// arguments are the values of every body symbol, in order.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assistant/engine/parser.h"
#include "assistant/engine/resolver.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/tests/patterns.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/link/tests/fakelistener.h"
#include "assistant/shell/tests/chatcapture.h"

struct CallOutcome {
  std::string value;               // Canonical(the sentence's value)
  std::vector<std::string> shown;  // conversation lines of the answer
  std::vector<std::string> wire;   // request lines to the main program
};

class CallTable {
 public:
  CallTable() {
    File("_top", "_sentence", "LLarg1", kStockTopLevelRule);
    File("_nothing", "zzz", "RLnothing", kStockNothingRule);
    File("_ambig", "zzz", "$RLambig", kStockAmbigRule);
    world.speechOn = 0;
    EXPECT_TRUE(main.Connect(world.face));
  }

  // "word frame", "number 1.5", "string \"a\"", "error \"text\"", "(a b)"
  // for a list, "null".
  static std::string Canonical(const RCLXTree* t) {
    if (!t) return "null";
    if (t->Type() == kXError) return std::string("error \"") + (t->Text() ? t->Text() : "") + "\"";
    if (t->Type() == kXList) {
      std::string s = "(";
      for (int k = 0; k < t->Count(); ++k) s += (k ? " " : "") + Canonical(t->Child(k));
      return s + ")";
    }
    if (t->Type() != kXTerminal || !t->Atom()) return "type " + std::to_string(t->Type());
    RString shown;
    t->Atom()->DisplayString(shown);
    const RCLAtom* kind = t->Atom()->Kind();
    std::string k = kind ? kind->Text() + 1 : "";
    return k + " " + (shown.Text() ? shown.Text() : "");
  }

  // Files "_sentence -> pattern" with the procedure, runs the sentence and
  // forgets the rule again. Extra rules (head, body) may come with it.
  CallOutcome Call(const char* proc, const char* pattern, const char* sentence) {
    const int64_t nodes = RCLXTree::LiveNodes();
    const int atoms = world.dict->Count();
    const int saved = world.savedResolvers.Count();
    RCLRule* rule = File("_sentence", pattern, proc, -1);
    ClearChatLines();
    CallOutcome out;
    {
      RAtomList tokens;
      world.Tokenize(RString(sentence), tokens);
      world.Substitute(tokens);
      world.commandBusy = 0;
      RCLXTree* value = world.Perform(tokens);
      out.value = Canonical(value);
      if (value && value->Type() == kXError) {
        world.ShowAndSay(value->Text() ? value->Text() : "");
        world.ShowAndSayAll();
      } else {
        world.FinalSay(value, 1);
      }
      RCLXTree::Release(value);
    }
    out.shown = ConversationLines();
    out.wire = main.Lines();
    main.ClearLines();
    world.rules->ForgetRule(rule);
    Settle();
    EXPECT_EQ(RCLXTree::LiveNodes(), nodes) << proc << " on " << sentence;
    EXPECT_EQ(world.dict->Count(), atoms) << proc << " on " << sentence;
    EXPECT_EQ(world.savedResolvers.Count(), saved) << proc << " on " << sentence;
    EXPECT_EQ(world.parser->ItemsInUse(), 0) << proc << " on " << sentence;
    EXPECT_EQ(world.evalDepth, 0) << proc << " on " << sentence;
    return out;
  }

  // Files a rule; a negative mark for none.
  RCLRule* File(const char* head, const char* pattern, const char* proc, int mark) {
    RCLAtom* outcome = proc ? world.FindProc(proc, 0) : nullptr;
    EXPECT_TRUE(!proc || outcome) << proc;
    // Past every rule filed so far, so a rule the test taught stays.
    count = std::max(count + 1, world.rules->highestNumber + 1);
    return FilePattern(world, count, head, pattern, outcome, mark);
  }

  FakeListener main;  // the main program, recording the request lines
  RCLWorld world;

 private:
  // What a sentence leaves for the next (history, resolvers, the parse
  // memo and its input, the alternatives) is dropped, so every call starts alike.
  void Settle() {
    for (HistoryEntry* e : world.history) delete e;
    world.history.Clear();
    delete world.resolver;
    world.resolver = new RCLResolver(&world);
    world.parser->ClearMemo();
    world.parser->input.Clear();
    RCLXTree::Release(world.ambiguity);
    world.ambiguity = nullptr;
    world.possibles.Clear();
  }

  int count = 0;
};
