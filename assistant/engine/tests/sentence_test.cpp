/*
 * Feeds typed text and hot lines to a small world and checks which procedures ran, what was shown
 * and what was spoken. Test procedures add their words or a tag to gRan, so its text gives the
 * runs and their order, while the chat capture holds the conversation, console, speech and input
 * line. Both outlive a single step, so a test clears them before the part it wants to compare
 * exactly. Further tests call the text builders directly, with hand-made trees and word lists that
 * they release themselves.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "assistant/engine/resolver.h"
#include "assistant/engine/tests/grammar.h"
#include "assistant/link/qilface.h"
#include "assistant/link/tests/fakelistener.h"
#include "assistant/shell/hotstream.h"

namespace {

std::string gRan;  // the words of the sentences the test procedures ran

std::string TextOf(const RCLXTree* t) { return t && t->Atom() ? t->Atom()->Text() : ""; }

// Closes a run with "|", so a run without arguments still leaves a mark: a sentence nothing
// understood adds just "|". The null result means there is nothing to say, which is answered with
// "ok".
RCLXTree* Note(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld*) {
  for (int k = 0; k < args->Count(); ++k) gRan += TextOf(args->Child(k)) + " ";
  gRan += "|";
  return nullptr;
}
// A tree built from a text is an error result: it stops the rest of the input and the text becomes
// the answer.
RCLXTree* Fail(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) { return new RCLXTree("that failed"); }
// Seven items are more than the spoken answer lists: it says the first three and then "and 4
// more".
RCLXTree* Seven(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  auto* list = new RCLXTree(kXList);
  for (const char* s : {"a", "b", "c", "d", "e", "f", "g"}) list->Append(Leaf(w->NewWord(s)));
  return list;
}
RCLXTree* Empty(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) { return new RCLXTree(kXList); }
// The tag is a template argument because a procedure is a plain function and has no place to carry
// data of its own.
template <char Tag>
RCLXTree* Tagged(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) {
  gRan += Tag;
  return nullptr;
}
RCLXTree* Value(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) { return Leaf(w->NewWord("value")); }

// A world whose sentences are "_sentence" rules; gRan collects the runs.
class Sentences : public Grammar {
 public:
  // The two marked rules are filed first, so the first rule a test adds is rule3, a number the
  // description tests rely on. The second one runs when no sentence rule fits; its word "zzz"
  // occurs in none of the inputs.
  Sentences() {
    gRan.clear();
    note = Proc(world, keep, "TestNote", Note);
    Marked("_top -> _sentence", kStockTopLevelRule);
    Marked("_nothing -> zzz", kStockNothingRule, Proc(world, keep, "TestNothing", Note));
  }

  std::vector<std::string> Split(const char* text) {
    RAtomList atoms = Words(text);
    Tab<RAtomList*> out;
    RCLWorld::SplitSentences(atoms, out);
    std::vector<std::string> sentences;
    // The lists handed out by SplitSentences belong to the caller, so each is deleted here before
    // the table of pointers is released.
    for (RAtomList* s : out) {
      std::string t;
      for (int k = 0; k < s->Count(); ++k) t += std::string(k ? " " : "") + (*s)[k]->Text();
      sentences.push_back(t);
      delete s;
    }
    out.Release();
    return sentences;
  }

  // Gives 1 when the whole input was worked through, even with a sentence nobody understood, and 0
  // when an error stopped it.
  int Run(const char* text) {
    RAtomList atoms = Words(text);
    return world.Respond2(atoms);
  }

  RCLAtom* note;
};

// A period is dropped, while "?" and "!" stay as the last word of their sentence. Marks between
// quotes do not split, the last sentence needs no mark, and a lone period gives one empty
// sentence.
TEST(SentenceLoop, SplitsAtEndMarksOutsideQuotes) {
  Sentences s;
  EXPECT_EQ(s.Split("Hello. How are you?"), (std::vector<std::string>{"hello", "how are you ?"}));
  EXPECT_EQ(s.Split("say \"a. b\" now. x"), (std::vector<std::string>{"say \" a . b \" now", "x"}));
  EXPECT_EQ(s.Split("."), (std::vector<std::string>{""}));
  EXPECT_EQ(s.Split("go! stop"), (std::vector<std::string>{"go !", "stop"}));
}

TEST(SentenceLoop, LongestSubstitutionWins) {
  struct Case {
    bool both;
    const char* expect;
  };
  // With both rules "a b" is taken as one piece and gives repl_ab. With only the rule for "a",
  // that word becomes repl_a and "b" stays as typed. In both cases "c" disappears.
  for (const Case& c : {Case{true, "repl_ab"}, Case{false, "repl_a b"}}) {
    Sentences s;
    RCLRule* a = s.Rule("_x -> input substitution for a");
    a->SetAuxiliary(Node(kXList, nullptr, {Leaf(s.world.NewWord("repl_a"))}));
    if (c.both) {
      RCLRule* ab = s.Rule("_x -> input substitution for a b");
      ab->SetAuxiliary(Node(kXList, nullptr, {Leaf(s.world.NewWord("repl_ab"))}));
    }
    s.Rule("_x -> input substitution for c")->SetAuxiliary(new RCLXTree(kXList));  // deletes
    RAtomList atoms = s.Words("a b c");
    s.world.Substitute(atoms);
    std::string t;
    for (int k = 0; k < atoms.Count(); ++k) t += std::string(k ? " " : "") + atoms[k]->Text();
    EXPECT_EQ(t, c.expect);  // "c" is deleted by its empty replacement
  }
}

TEST(SentenceLoop, AnErrorStopsTheInputAndTheTypedTextReturns) {
  Sentences s;
  s.Rule("_sentence -> one", s.note);
  s.Rule("_sentence -> two", Proc(s.world, s.keep, "TestFail", Fail));
  s.Rule("_sentence -> three", s.note);
  EXPECT_EQ(s.Run("one. two. three."), 0);
  EXPECT_EQ(gRan, "one |");
  EXPECT_TRUE(Grammar::HasLine(ConversationLines(), "that failed"));

  gRan.clear();
  ClearChatLines();
  // The direct run above used commands 1 and 2 before it stopped, so this typed line starts at 3
  // and its failing sentence is number 4.
  s.world.ProcessHot(new HotLine(41, "one. two. three.", 0, nullptr));
  EXPECT_EQ(gRan, "one |");
  std::vector<ChatRequest> inputLine;
  for (const ChatRequest& l : ChatRequests())
    if (l.kind == kChatSetInput) inputLine.push_back(l);
  // The input line is emptied when the text is taken, and filled again with the full text once the
  // error has stopped it, including the sentence that had already run.
  ASSERT_EQ(inputLine.size(), 2u);
  EXPECT_EQ(inputLine[0].text, "");
  EXPECT_EQ(inputLine[1].text, "one. two. three.");
  EXPECT_TRUE(Grammar::HasLine(ConversationLines(), "You [Command 3]: one. two. three."));
  // Each answer of the typed line names its sentence.
  EXPECT_TRUE(Grammar::HasLine(ConversationLines(), "Parlune[3]: \"one\": ok.")) << testing::PrintToString(ConversationLines());
  EXPECT_TRUE(Grammar::HasLine(ConversationLines(), "Parlune[4]: \"two\": that failed"));

  // All three run; a sentence nothing understood is answered and the input
  // goes on.
  gRan.clear();
  EXPECT_EQ(s.Run("one. zork. three."), 1);
  // The bare "|" in the middle is the run of the rule for sentences nothing understood.
  EXPECT_EQ(gRan, "one ||three |");
}

TEST(SentenceLoop, ErrorsRestoreTheLastResolver) {
  Sentences s;
  s.Rule("_sentence -> one", Proc(s.world, s.keep, "TestValue", Value));
  s.Rule("_sentence -> two", Proc(s.world, s.keep, "TestFail", Fail));
  s.Run("one");
  // A sentence that succeeds leaves its resolver in the history. The failing one leaves null
  // there, and the world goes on with a copy of the last good one, so a failed sentence cannot
  // change what later words refer to.
  ASSERT_NE(s.world.history[0]->resolver, nullptr);
  EXPECT_EQ(s.world.history[0]->resolver->Count(), 1);
  s.Run("two");
  EXPECT_EQ(s.world.history[1]->resolver, nullptr);
  EXPECT_EQ(s.world.resolver->Count(), 1);  // the copy of sentence one's
  // With the two above, 122 sentences have run. The history holds 100, so the oldest were dropped
  // and the newest is at index 99.
  for (int k = 0; k < 120; ++k) s.Run("one");
  EXPECT_EQ(s.world.history.Count(), 100);
  EXPECT_EQ(s.world.history[99]->number, s.world.commandNumber);
}

TEST(Answers, OkListsAndNone) {
  struct Case {
    const char* sentence;
    RCLProc proc;
    std::string shown, spoken;
  };
  // What is shown and what is spoken can differ: the period after "ok" is only shown, and a long
  // list is shortened only in speech.
  const Case cases[] = {
      {"nil", Note, "ok.", "ok"},
      {"seven", Seven, "a b c d e f g", "a b c and 4 more"},
      {"empty", Empty, "none", "none"},
  };
  for (const Case& c : cases) {
    Sentences s;
    s.Rule(std::string("_sentence -> ") + c.sentence, Proc(s.world, s.keep, "TestAnswer", c.proc));
    ClearChatLines();
    s.Run(c.sentence);
    EXPECT_EQ(ConversationLines(), std::vector<std::string>{c.shown}) << c.sentence;
    EXPECT_EQ(SpokenTexts(), std::vector<std::string>{c.spoken}) << c.sentence;
    EXPECT_EQ(s.world.speechOn, 1);
  }
}

TEST(Answers, DefaultActionBeforeSaying) {
  Sentences s;
  s.Rule("_sentence -> get", Proc(s.world, s.keep, "TestValue", Value));
  s.Rule("_sentence -> default action for _word", s.note);
  ClearChatLines();
  // The procedure returns the word "value". Before it would be said, a rule for "default action
  // for value" is looked up, and since one fits, it runs in place of the answer.
  s.Run("get");
  EXPECT_EQ(gRan, "default action for value |");
  // Nothing was said: the empty answer is "ok".
  EXPECT_EQ(ConversationLines(), std::vector<std::string>{"ok."});
  // A second rule with the same words makes the choice ambiguous, so neither runs and the
  // conversation says why.
  s.Rule("_sentence -> default action for _word", s.note);
  gRan.clear();
  ClearChatLines();
  s.Run("get");
  EXPECT_EQ(gRan, "");
  EXPECT_EQ(ConversationLines(), std::vector<std::string>{"more than one rule for the default action value"});
}

TEST(TextForms, Words) {
  struct Case {
    std::vector<const char*> words;
    const char* text;
  };
  // An opening quote or bracket joins the word after it, a closing one the word before. An
  // apostrophe joins both sides, and a comma only the word before it.
  const Case cases[] = {
      {{"say", "\"", "hello", "\"", "!"}, "say \"hello\"!"},
      {{"(", "x", ")"}, "(x)"},
      {{"it", "'", "s", "ok", ",", "now"}, "it's ok, now"},
      {{"[", "a", "]", "b"}, "[a] b"},
  };
  for (const Case& c : cases) {
    StringList list;
    for (const char* w : c.words) list.Add(w, 0);
    RString out;
    RCLWorld::ReconstructWords(list, out);
    EXPECT_STREQ(out.Text(), c.text);
  }
  Sentences s;
  ClearChatLines();
  StringList none;
  s.world.ShowWords(none);
  // Without words nothing is shown, unless a command is busy: then its label appears alone, with 0
  // because no sentence has been run.
  EXPECT_TRUE(ConversationLines().empty());
  s.world.commandBusy = 1;
  s.world.ShowWords(none);
  EXPECT_EQ(ConversationLines(), std::vector<std::string>{"Parlune[0]:"});
}

// A procedure may say a hundred thousand words: the line is built once,
// cut at its bound, and stops at a halt.
TEST(TextForms, ALongAnswerIsCutAtItsBoundAndAHaltStopsIt) {
  const std::string kEllipsis = "\xE2\x80\xA6";
  // The flag "whole" tells only that no halt stopped the building: a line cut at the bound still
  // returns true. The third word is three two-byte characters, so a cut at a fixed byte could fall
  // inside one.
  const struct {
    const char* word;
    int halt;
    bool whole;
  } kCases[] = {{"w", 0, true}, {"w", 1, false}, {"\xC3\xA9\xC3\xA9\xC3\xA9", 0, true}};
  for (const auto& c : kCases) {
    StringList list;
    for (int k = 0; k < 131072; ++k) list.Add(c.word, 0);
    std::atomic<int> halt{c.halt};
    RString out("Parlune[1]:");
    EXPECT_EQ(RCLWorld::ReconstructWords(list, out, &halt), c.whole) << c.word;
    const std::string line = out.Text();
    ASSERT_GT(line.size(), kEllipsis.size());
    // The ellipsis is added after the cut, so it may go past the bound by its own three bytes.
    EXPECT_LE(line.size(), RCLWorld::kMaxAnswerBytes + kEllipsis.size()) << c.word;
    EXPECT_EQ(line.compare(line.size() - kEllipsis.size(), kEllipsis.size(), kEllipsis), 0) << c.word;
    // The label with its space is 12 bytes and the space between the two words is one more, hence
    // 13. Even the halted line holds at least these two words.
    EXPECT_EQ(line.compare(0, 13 + 2 * std::strlen(c.word), std::string("Parlune[1]: ") + c.word + " " + c.word),
              0)
        << c.word;
    // Cut at a character's start: what precedes the ellipsis ends whole.
    const unsigned char last = static_cast<unsigned char>(line[line.size() - kEllipsis.size() - 1]);
    // 0xC3 is the first byte of the two-byte character; if it came last, that character would have
    // been split.
    EXPECT_NE(last, 0xC3) << c.word;
  }
  StringList few;
  for (const char* w : {"a", "b"}) few.Add(w, 0);
  // The halt is raised before the call, yet these two words come out complete and without an
  // ellipsis.
  std::atomic<int> halt{1};
  RString out;
  EXPECT_TRUE(RCLWorld::ReconstructWords(few, out, &halt)) << "a short answer is shown whole";
  EXPECT_STREQ(out.Text(), "a b");
}

// A bounded list keeps texts while they hold at most its bound, the text
// that passes it included; it then keeps no more, until a Clear.
TEST(TextForms, ABoundedListKeepsTextsUpToItsBound) {
  StringList list;
  list.Bound(8);
  list.Add("abc", 0);  // 4 bytes with its end
  list.Add("abc", 0);  // 8: at the bound
  list.Add("z", 0);    // past it, the last kept
  EXPECT_EQ(list.Count(), 3);
  EXPECT_FALSE(list.Cut());
  // The kept texts now take 10 bytes with their ends, so "y" is refused. Cut becomes true at this
  // first refusal, not when the bound is passed.
  list.Add("y", 0);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_TRUE(list.Cut());
  list.Clear();
  EXPECT_FALSE(list.Cut());
  list.Add("q", 0);
  EXPECT_EQ(list.Count(), 1);
}

TEST(TextForms, Trees) {
  Sentences s;
  RCLWorld& w = s.world;
  auto word = [&](const char* t) { return Leaf(w.NewWord(t)); };
  // The article is "an" before the small "o", but a capital "O" gets "a".
  for (auto [name, text] : {std::pair{"object", "an object"}, {"shot", "a shot"}, {"Object", "a Object"}}) {
    RString out;
    w.NonTerminalWords(w.NewNonTerm(name), out);
    EXPECT_STREQ(out.Text(), text);
  }
  // The outer list is printed in round brackets and a list inside it in square ones. A list with a
  // single item, as in "one" below, gets none.
  RCLXTree* t = Node(kXList, nullptr, {word("a"), Node(kXList, nullptr, {word("b"), word("c")}), word("d")});
  RString out;
  w.SimplePrintXTree(t, out, 0);
  EXPECT_STREQ(out.Text(), "(a [b c] d)");
  // The plain printer has no form for a call and prints "unknown type", while PrintContext prints
  // the call's arguments. The rule call below has no arguments, so there it gives "unknown type"
  // as well.
  RCLXTree* call = Node(kXProcCall, s.note, {word("x"), word("y")});
  RCLXTree* one = Node(kXList, nullptr, {word("only")});
  RString c, ctx, single, rule;
  w.SimplePrintXTree(call, c, 0);
  w.PrintContext(call, ctx);
  w.SimplePrintXTree(one, single, 0);
  RCLXTree* ruleNode = Node(kXRuleCall, w.NewAtom("rule1", Stock(kStockRule)));
  w.PrintContext(ruleNode, rule);
  EXPECT_STREQ(c.Text(), "unknown type");
  EXPECT_STREQ(ctx.Text(), "x y");
  EXPECT_STREQ(single.Text(), "only");
  EXPECT_STREQ(rule.Text(), "unknown type");
  RAtomList words;
  RCLXTree* frame = Leaf(w.NewNonTerm("frame"));
  w.MinimalPrintXTree(frame, words);
  ASSERT_EQ(words.Count(), 2);
  EXPECT_EQ(words[0], Stock(kStockA));
  EXPECT_STREQ(words[1]->Text(), "frame");
  ClearChatLines();
  w.PrintXTreeInt(ruleNode, 1, 1);
  // Searching backwards from position 0 can match only at the start, so this compares the
  // beginning of the line and leaves the rest open.
  EXPECT_EQ(ConsoleLines()[0].rfind("   ruleXXX (", 0), 0u);
  // Only the roots are released; the nodes given to Node as children go with them.
  for (RCLXTree* x : {t, call, one, ruleNode, frame}) RCLXTree::Release(x);
}

TEST(TextForms, RuleDescription) {
  Sentences s;
  RCLRule* r = s.Rule("_sentence -> show _shot", s.note);
  r->AddMark(s.world.NewString("m1"));
  r->AddMark(s.world.NewString("m2"));
  ClearChatLines();
  s.world.PrRulImp(r->name);
  RCLAtom* missing = s.keep(s.world.NewAtom("rule999", Stock(kStockRule)));
  // A name without a rule is answered with the name and a question mark.
  s.world.PrRulImp(missing);
  EXPECT_EQ(ConversationLines(),
            (std::vector<std::string>{"rule3 <a sentence> :: show a shot   (TestNote) marks  m1 m2", "rule999?"}));
}

TEST(Events, RulesRunByPrecedenceThenAge) {
  Sentences s;
  RCLAtom* cat = s.keep(s.world.NewWord("events"));
  s.Rule("_e -> process timer update event two", s.note);  // not fetched: a word after event
  s.Rule("_e -> process timer update", s.note);            // nor without it
  s.Rule("_e -> process timer update event", Proc(s.world, s.keep, "TestTwo", Tagged<'2'>))->SetPrecedence(cat, 2);
  s.Rule("_e -> process timer update event", Proc(s.world, s.keep, "TestOld", Tagged<'o'>));
  s.Rule("_e -> process timer update event", Proc(s.world, s.keep, "TestFive", Tagged<'5'>))->SetPrecedence(cat, 5);
  s.Rule("_e -> process timer update event", Proc(s.world, s.keep, "TestNew", Tagged<'n'>));
  Tab<RCLRule*> table;
  RAtomList words;
  words.Add(s.world.NewWord("timer"));
  words.Add(s.world.NewWord("update"));
  // The fetch puts "process" before the words and "event" after them, and the rule must match that
  // exactly. The first two rules above therefore stay out and four are left.
  s.world.RunEventFetch(words, table);
  ASSERT_EQ(table.Count(), 4);
  s.world.RunEventRun(table);
  table.Release();
  // Precedence 5, then 2, then the two without, oldest first.
  EXPECT_EQ(gRan, "52on");
  // Releasing the table did not touch the rules: the hot line fetches the same four and runs them
  // in the same order.
  gRan.clear();
  s.world.ProcessHot(new HotLine(42, nullptr, 0, nullptr));
  EXPECT_EQ(gRan, "52on");
  // ProcessHot destroys the hot line it is given, so none is left alive.
  EXPECT_EQ(HotLine::Live(), 0);
}

TEST(Events, ControlsPlacementAndFiles) {
  Sentences s;
  RCLWorld& w = s.world;
  // The second and third fields are the control's name and class. The id is the lower 16 bits of
  // the number: 0x10007 is 0x10000 + 7, which gives 7.
  w.ProcessHot(new HotLine(36, nullptr, 0x10007, "a|Solve|Button"));
  EXPECT_STREQ(w.lastControlName.Text(), "Solve");
  EXPECT_STREQ(w.lastControlClass.Text(), "Button");
  EXPECT_EQ(w.lastControlId, 7);
  EXPECT_EQ(w.lastMenuId, 0);
  // A text without separators empties both names, so nothing of the control before remains.
  w.ProcessHot(new HotLine(36, nullptr, 1, "plain"));
  EXPECT_TRUE(w.lastControlName.IsEmpty());
  EXPECT_TRUE(w.lastControlClass.IsEmpty());

  // Not connected: nothing to send to; connected: the words of the line.
  w.ProcessHot(new HotLine(48, "10,20,300,400,0", 0, nullptr));
  FakeListener main;
  ASSERT_TRUE(main.Connect(w.face));
  w.ProcessHot(new HotLine(48, "10,20,300,400,0", 0, nullptr));
  w.ProcessHot(new HotLine(49, nullptr, 0, nullptr));
  const std::vector<std::string> lines = main.Lines();
  // The line sent before the connection was dropped, not kept for later, so only two arrive. The
  // commas have become spaces and the command word stands last.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "10 20 300 400 0 SETPARLUNEPOS");
  EXPECT_EQ(lines[1], "PLEASEMOVEME");
  w.face->Interrupt();
  // After the interrupt this line is not delivered, and handling it leaves the face without a
  // link.
  w.ProcessHot(new HotLine(48, "1,2,3,4,0", 0, nullptr));
  EXPECT_EQ(w.face->link, nullptr);

  s.Rule("_sentence -> one", s.note);
  s.Rule("_sentence -> two", s.note);
  const std::string path = testing::TempDir() + "parlune_run.plu";
  std::ofstream(path) << "one. two.";
  w.ProcessHot(new HotLine(43, path.c_str(), 0, nullptr));
  EXPECT_EQ(gRan, "one |two |");
  // RunFile gives a missing file back as an error tree, which the caller has to release.
  RCLXTree* missing = w.RunFile((path + ".missing").c_str());
  ASSERT_NE(missing, nullptr);
  EXPECT_STREQ(missing->Text(), "couldn't get file length");
  RCLXTree::Release(missing);
  std::remove(path.c_str());

  s.Rule("_e -> process parlune startup event", s.note);
  gRan.clear();
  // The text of the line goes between "process parlune" and "event", so "startup" reaches the rule
  // filed just above.
  w.ProcessHot(new HotLine(44, "startup", 0, nullptr));
  EXPECT_EQ(gRan, "process parlune startup event |");
}

}  // namespace

namespace {

TEST(TextForms, RecordedProcedureDescription) {
  Sentences s;
  RCLRule* r = s.Rule("_sentence -> tidy up", Stock(kStockCTLblock));
  // A recorded procedure keeps its steps in the rule's auxiliary tree: one list per step, with a
  // leaf for each word. The description numbers them from 1 and ends with "done.".
  RCLXTree* steps = new RCLXTree(kXList);
  for (const char* step : {"close it", "save it", "quit"}) {
    RCLXTree* words = new RCLXTree(kXList);
    const RAtomList atoms = s.Words(step);
    for (int k = 0; k < atoms.Count(); ++k) words->Append(Leaf(atoms[k]));
    steps->Append(words);
  }
  r->SetAuxiliary(steps);
  ClearChatLines();
  s.world.PrRulImp(r->name);
  EXPECT_EQ(ConversationLines(),
            (std::vector<std::string>{"rule3 <a sentence> :: tidy up   ($CTLblock)   => ", "step 1: close it.",
                                      "step 2: save it.", "step 3: quit.", "done."}));
}

}  // namespace

namespace {

TEST(SentenceLoop, DumpsAndTraces) {
  Sentences s;
  s.Rule("_sentence -> one", Proc(s.world, s.keep, "TestValue", Value));
  s.world.dumpParses = 1;
  ClearChatLines();
  s.Run("one");
  const auto console = ConsoleLines();
  EXPECT_TRUE(Grammar::HasLine(console, "Input: one"));
  EXPECT_TRUE(Grammar::HasLine(console, "ruleXXX (TestValue)   _sentence =>"));
  EXPECT_TRUE(Grammar::HasLine(console, "XTree Result:"));
  EXPECT_TRUE(Grammar::HasLine(console, "Show list(0):"));
  bool timed = false;
  for (const std::string& l : console) timed = timed || l.rfind("### Parse ", 0) == 0;
  EXPECT_TRUE(timed);

  // Idle ticks leave no trace of their fetch; other events do.
  s.world.dumpParses = 0;
  s.world.traceLevel = 1;
  ClearChatLines();
  s.world.ProcessHot(new HotLine(42, nullptr, 0, nullptr));
  s.world.ProcessHot(new HotLine(10, nullptr, 0, nullptr));
  // Comparing the full list also shows that the first hot line wrote nothing: both lines come from
  // the second one.
  EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{"snoop 10  00000000 ``",
                                                      "Event fetch process selection changed event "}));
}

}  // namespace
