// Rules written back as statements, their order by dependency, the
// archive, and the procedures that build rules, trees and atoms again.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assistant/engine/ruleprocs.h"
#include "assistant/engine/tests/facts.h"
#include "assistant/shell/tests/chatcapture.h"

namespace {

// Holds one world and the helpers that turn a rule or a tree into its written text. The keeper is
// declared after the world and is therefore destroyed before it.
class ReconstructTest : public testing::Test {
 protected:
  // Lines left by an earlier test would otherwise satisfy Console.
  ReconstructTest() { ClearChatLines(); }
  RCLAtom* T(const char* name) { return keep(w.NewNonTerm(name)); }
  RCLAtom* Word(const char* text) { return keep(w.NewWord(text)); }
  // A rule "head := body" of the outcome, by creator 0.
  RCLRule* Rule(const char* head, std::initializer_list<RCLAtom*> body,
                const char* outcome = "LLfoo") {
    // The creator is set to 0 so that the expected texts can end in "created by `0`".
    RCLRule* r = Fact(w, T(head), body, outcome);
    r->creator = 0;
    return r;
  }
  // Writing takes two steps, the rule into atoms and the atoms into text. A null text is turned
  // into an empty string, since std::string cannot be made from null.
  std::string Text(const RCLRule* r) {
    RAtomList atoms;
    w.ReconstructRule(r, atoms);
    RString text;
    w.ReconstructText(atoms, text, 0);
    return text.Text() ? text.Text() : "";
  }
  std::string AuxText(const RCLXTree* tree) {
    RAtomList atoms;
    w.ReconstructAux(tree, atoms, 0);
    RString text;
    w.ReconstructText(atoms, text, 0);
    return text.Text() ? text.Text() : "";
  }
  // Looks for the whole line, not a part of it.
  static bool Console(const std::string& line) {
    for (const std::string& l : ConsoleLines())
      if (l == line) return true;
    return false;
  }
  RCLWorld w;
  Keeper keep;
};

TEST_F(ReconstructTest, ARuleAsAStatement) {
  RCLRule* r = Rule("sentence", {Word("show"), T("camera")});
  // The nonterminal is written with an article, "a camera", while the word stands alone. The text
  // ends in a space and a line break.
  EXPECT_EQ(Text(r), "define \"show a camera\" is a sentence do `LLfoo` created by `0`. \n");
  // The clauses are set in another order than they are written: the selection precedence is set
  // first here, yet it follows precondition and precedence in the text.
  r->SetSelectOver(keep(w.NewString("object")), 10);
  r->SetPrecedence(keep(w.NewString("arith")), 2.5);
  r->SetPrecondition(keep(w.FindPrecond("MetaAdjPC", 0)));
  r->AddMark(Stock(kStockTransparent));
  r->SetAuxiliary(Leaf(Word("Show")));
  r->SetContext(Node(kXProcCall, keep(w.FindProc("CTXalways", 0))));
  EXPECT_EQ(Text(r),
            "define \"show a camera\" is a sentence do `LLfoo` precondition `MetaAdjPC` precedence "
            "2.5 arith "
            "selection precedence 10 object marked `Transparent` created by `0` auxdata {`Show`} "
            "ctxdata @ `CTXalways` (). \n");
}

TEST_F(ReconstructTest, PatternSymbolsByKind) {
  RCLAtom* third = keep(w.NewNumber(1.0 / 3));
  // An atom of another namespace is written in braces as name, namespace, number and integer, here
  // {`x y` `thing` 2.5 `-7`}.
  RCLAtom* odd = keep(w.NewAtom("x y", w.NewNameSpace("thing")));
  odd->number = 2.5;
  odd->integer = -7;
  // The word "a" as a symbol is written in backquotes, which keeps it apart from the bare article
  // before a nonterminal. The string gets angle brackets, and the word with a capital gets
  // backquotes too.
  RCLRule* r = Rule("sentence", {Word("Show"), Stock(kStockA), keep(w.NewString("say it")),
                                 keep(w.NewNumber(0.1)), third, odd, Word("go_2")});
  EXPECT_EQ(Text(r),
            "define \"`Show` `a` <`say it`> 0.1 0.3333333333333333 {`x y` `thing` 2.5 `-7`} "
            "go_2\" is a "
            "sentence do `LLfoo` created by `0`. \n");
  RAtomList bare;
  w.ReconstructRHS(r, bare, 1);
  EXPECT_EQ(bare[0], w.NewWord("Show")) << "with bare words a word is itself";
}

TEST_F(ReconstructTest, AuxiliaryTrees) {
  RCLRule* target = Rule("camera", {Word("cam"), Word("one")}, "LLarg1");
  // A rule can appear in a tree in two ways. This call on its name, with words below it, is
  // written "$ camera (cam one)", while the plain leaf of the same name becomes "(rule for ...)"
  // with pattern, head and outcome.
  RCLXTree* parse = Node(kXRuleCall, target->name, {Leaf(Word("cam")), Leaf(Word("one"))});
  RCLXTree* tree = Node(kXProcCall, keep(w.FindProc("STRcat", 0)),
                        {Node(kXList, nullptr, {Leaf(keep(w.NewString("s"))), Leaf(Word("Big"))}),
                         parse, Leaf(target->name)});
  EXPECT_EQ(AuxText(tree),
            "@ `STRcat` ([`s` {`Big`}] $ camera (cam one) (rule for \"cam one\" producing a camera "
            "using `LLarg1`))");
  RCLXTree::Release(tree);
  // What cannot be written is written as an error, with a console line.
  RCLXTree* broken = Node(
      kXList, nullptr, {new RCLXTree("oops"), Leaf(keep(w.NewAtom("rule99", Stock(kStockRule))))});
  EXPECT_EQ(AuxText(broken), "[ERRORspeciesInAux ERROR rule99]");
  EXPECT_TRUE(Console("unexpected species 4 in aux"));
  EXPECT_TRUE(Console("rule not found rule99"));
  RCLXTree::Release(broken);
  // Two rules of one content: the reference is ambiguous when read back.
  RCLRule* twin = Rule("camera", {Word("cam"), Word("one")}, "LLarg1");
  RCLXTree* ref = Leaf(twin->name);
  // A result of 0 from rfind with start 0 means that the text begins with the marker. The
  // description still follows it.
  EXPECT_EQ(AuxText(ref).rfind("`ERRORmoreThanOneRule` (rule for", 0), 0u);
  RCLXTree::Release(ref);
  RAtomList odd;
  // A namespace by itself is no proper text atom. With the last argument 0 it is written as an
  // error, with 1 as "@thing".
  odd.Add(keep(w.NewNameSpace("thing")));
  RString text;
  w.ReconstructText(odd, text, 0);
  EXPECT_STREQ(text.Text(), "ERRORbadTextAtom@thing");
  text = "";
  w.ReconstructText(odd, text, 1);
  EXPECT_STREQ(text.Text(), "@thing");
}

// The text reads back, through the tokenizer of requests and rule files,
// as the very atoms it was written from.
TEST_F(ReconstructTest, TheTextTokenizesToItsAtoms) {
  RCLRule* target = Rule("camera", {Word("cam")}, "LLarg1");
  // The body and the clauses below mix forms that could be lost on the way: a quoted capital, the
  // article "an", a nonterminal, strings, fractions, a word with an underscore and digit, a
  // negative creator and a nested call.
  RCLRule* r = Rule("sentence", {Word("Show"), Stock(kStockAn), T("object"), keep(w.NewString("x")),
                                 keep(w.NewNumber(2.5)), Word("go_2")});
  r->SetSelectOver(keep(w.NewString("Odd Category")), 0.125);
  r->AddMark(Stock(kStockNoEval1));
  r->creator = -42;
  r->SetAuxiliary(
      Node(kXList, nullptr,
           {Leaf(Word("Big")), Leaf(target->name), Leaf(keep(w.NewNumber(7))),
            Node(kXProcCall, keep(w.FindProc("STRcat", 0)), {Leaf(keep(w.NewString("s")))})}));
  RAtomList atoms;
  w.ReconstructRule(r, atoms);
  RString text;
  w.ReconstructText(atoms, text, 0);
  RAtomList back;
  w.Tokenize(text, back);
  // The counts must agree before the loop, which indexes both lists by the same k.
  ASSERT_EQ(back.Count(), atoms.Count()) << text.Text();
  // The comparison is of pointers: each token must be the same atom, not just one with the same
  // text. The texts are printed only on failure.
  for (int k = 0; k < atoms.Count(); ++k)
    EXPECT_EQ(back[k], atoms[k]) << k << ": " << atoms[k]->Text() << " in " << text.Text();
}

TEST_F(ReconstructTest, RulesComeAfterTheRulesTheyName) {
  RCLRule* first = Rule("a", {Word("one")});
  RCLRule* second = Rule("a", {Word("two")});
  RCLRule* third = Rule("a", {Word("three")});
  // First names third, so third has to be written before it.
  first->SetAuxiliary(Node(kXList, nullptr, {Leaf(third->name)}));
  // A rule that names itself waits for no one.
  second->SetAuxiliary(Leaf(second->name));
  Tab<RCLRule*> table;
  // The input is third, first, second, and the result is second, third, first. Second and third
  // wait for nothing, yet they change places, so the input order is not simply kept.
  for (RCLRule* r : {third, first, second}) table.Add(r);
  w.ReorderByDependency(table);
  ASSERT_EQ(table.Count(), 3);
  EXPECT_EQ(table[0], second);
  EXPECT_EQ(table[1], third);
  EXPECT_EQ(table[2], first);
  // A rule that names itself is not reported as circular.
  EXPECT_EQ(w.pendingLines.Count(), 0);
  // rule5 and rule6 name each other.
  RCLRule* five = MakeRule(w, 5, {"five"});
  RCLRule* six = MakeRule(w, 6, {"six"});
  w.rules->AddRule(five);
  w.rules->AddRule(six);
  five->SetAuxiliary(Leaf(six->name));
  // The circle is closed with two kinds of reference, a leaf on one side and a rule call on the
  // other, and both count.
  six->SetAuxiliary(Node(kXRuleCall, five->name));
  table.SetCount(0);
  // First still names third, which is not in this table, so it has nothing to wait for and comes
  // out ahead of the circle.
  for (RCLRule* r : {six, first, five}) table.Add(r);
  w.ReorderByDependency(table);
  ASSERT_EQ(table.Count(), 3);
  EXPECT_EQ(table[0], first);
  EXPECT_EQ(table[1], five);
  EXPECT_EQ(table[2], six);
  ASSERT_EQ(w.pendingLines.Count(), 1);
  // The rules of a circle are still kept in the table, after the others, and the message names
  // them in that same order.
  EXPECT_STREQ(w.pendingLines.Text(0), "2 circular rules: rule5 rule6");
  table.Release();
}

class ArchiveTest : public ReconstructTest {
 protected:
  ArchiveTest() {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal. The string takes its own copy before the array goes out of scope.
    char dir[] = "/tmp/parlune_archive.XXXXXX";
    folder = mkdtemp(dir);
  }
  ~ArchiveTest() override { std::filesystem::remove_all(folder); }
  // The procedure reads the names from its second argument and the file name from its fourth; the
  // others are null. The result is null on success, otherwise an error tree that the caller
  // releases.
  RCLXTree* Archive(std::initializer_list<RCLAtom*> names, const std::string& file) {
    RCLXTree* list = Node(kXList, nullptr);
    for (RCLAtom* n : names) list->Append(Leaf(n));
    return CallProc(w, "LLarchrlz",
                    {nullptr, list, nullptr, Leaf(keep(w.NewString(file.c_str())))});
  }
  static std::string Read(const std::string& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string folder;
};

TEST_F(ArchiveTest, AnUnknownNameIsSkipped) {
  RCLRule* a = Rule("sentence", {Word("alpha")});
  RCLRule* b = Rule("sentence", {Word("beta")});
  // The auxiliary of a names b, so b must come first in the file although the list starts with a.
  a->SetAuxiliary(Leaf(b->name));
  const std::string file = folder + "/rules.plu";
  EXPECT_EQ(
      Archive({a->name, keep(w.NewAtom("rule999", Stock(kStockRule))), b->name, a->name}, file),
      nullptr);
  EXPECT_EQ(Read(file), Text(b) + Text(a));
  RCLXTree* one = CallProc(
      w, "LLarchrlz", {nullptr, Leaf(b->name), nullptr, Leaf(keep(w.NewString(file.c_str())))});
  EXPECT_EQ(one, nullptr);
  EXPECT_EQ(Read(file), Text(b)) << "a lone name, and the file replaced";
  // A mode for the owner alone is set on the file so that the next archive has one to preserve.
  std::filesystem::permissions(
      file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  RCLXTree::Release(Archive({a->name}, file));
  EXPECT_EQ(std::filesystem::status(file).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
      << "the archive keeps its mode";
  // A file that cannot be made: the error, and the archive that was there
  // is kept.
  RCLXTree* error = Archive({a->name}, folder + "/missing/rules.plu");
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error->Text(), "couldn't open output file");
  RCLXTree::Release(error);
  // With one archive in the folder, any partial or temporary file would show up here under another
  // name.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename(), "rules.plu") << "nothing left behind";
}

TEST_F(ReconstructTest, BuildingContextsMovesRulesInAndOut) {
  RCLRule* r = Rule("sentence", {Word("hello")});
  // The order no, yes, no covers both changes: yes brings in a rule that is not live, and the last
  // no takes out one that is.
  for (const auto& [condition, live] :
       {std::pair{kStockNo, false}, {kStockYes, true}, {kStockNo, false}}) {
    RCLXTree* v = CallProc(w, "BLDctx", {Leaf(r->name), nullptr, Leaf(Stock(condition))});
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Atom(), r->name);
    RCLXTree::Release(v);
    EXPECT_EQ(w.rules->IsLive(r), live);
    // The lookup by head and single word must agree with the live state after each step.
    EXPECT_EQ(w.rules->FindTrivialRule(T("sentence"), Word("hello"), nullptr) != nullptr, live);
  }
  RCLXTree* aux = CallProc(w, "BLDaux", {Leaf(r->name), nullptr, Leaf(Word("data"))});
  // The returned tree is released before the rule is examined, so the rule's auxiliary has to
  // stand without it.
  RCLXTree::Release(aux);
  ASSERT_NE(r->auxiliary, nullptr);
  EXPECT_EQ(r->auxiliary->Atom(), w.NewWord("data"));
  for (const char* proc : {"BLDaux", "BLDctx"}) {
    RCLXTree* bad =
        CallProc(w, proc, {Leaf(keep(w.NewAtom("rule999", Stock(kStockRule)))), nullptr, nullptr});
    EXPECT_STREQ(bad->Text(), "bad rule?");
    RCLXTree::Release(bad);
  }
}

TEST_F(ReconstructTest, AtomsRebuiltFromTheirWrittenForm) {
  // Declared outside the block so that the written atoms outlive the atom they describe.
  RAtomList written;
  {
    RCLAtom* a = w.NewAtom("pin 3", w.NewNameSpace("pinkind"));
    // The list keeps the atom alive while it is filled in and written, and lets go of it at the
    // end of the block.
    RAtomList hold;
    hold.Add(a);
    a->number = 2.5;
    // This number does not fit in 32 bits, so a narrower integer on the way would show.
    a->integer = 1234567890123;
    w.ReconstructGenAtom(a, written);
  }
  // Were the original still in the dictionary, BLDatm could just find it, with number and integer
  // already set, and the checks below would prove nothing. 5 is the length of "pin 3".
  ASSERT_EQ(w.dict->FindNoAdd("pin 3", 5, w.NewNameSpace("pinkind")), nullptr)
      << "the original is gone";
  RCLXTree* args = Node(kXList, nullptr);
  for (int k = 0; k < written.Count(); ++k) args->Append(Leaf(written[k]));
  // The six are the opening brace, name, namespace, number, integer and closing brace.
  ASSERT_EQ(args->Count(), 6);
  RCLXTree* v = BLDatm(nullptr, args, nullptr, &w);
  RCLXTree::Release(args);
  ASSERT_NE(v, nullptr);
  RCLAtom* a = v->Atom();
  EXPECT_STREQ(a->Text(), "pin 3");
  EXPECT_EQ(a->Kind(), w.NewNameSpace("pinkind"));
  EXPECT_EQ(a->number, 2.5);
  EXPECT_EQ(a->integer, 1234567890123);
  RCLXTree::Release(v);
  // The short form, a name between braces without a namespace, gives a word.
  RCLXTree* word = CallProc(
      w, "BLDatm", {Leaf(Word("{")), Leaf(keep(w.NewString("Odd Word"))), Leaf(Word("}"))});
  EXPECT_EQ(word->Atom(), w.NewWord("Odd Word"));
  RCLXTree::Release(word);
  // The written form cannot change what a shared atom means.
  RCLAtom* one = keep(w.NewNumber(1));
  RCLXTree* forged =
      CallProc(w, "BLDatm",
               {Leaf(Word("{")), Leaf(keep(w.NewString(one->Text()))),
                Leaf(keep(w.NewString("number"))), Leaf(keep(w.NewNumber(5))), Leaf(Word("}"))});
  EXPECT_EQ(forged->Atom(), one);
  EXPECT_EQ(one->number, 1);
  RCLXTree::Release(forged);
}

TEST_F(ReconstructTest, ListsCallsAndDeferredSentences) {
  RCLXTree* list = CallProc(w, "BLDlis1", {Leaf(Word("a"))});
  for (const char* next : {"b", "c"}) {
    // The old list is handed over as an argument and not used again; only the result is carried
    // on.
    RCLXTree* longer = CallProc(w, "BLDlis2", {list, Leaf(Word(next))});
    list = longer;
  }
  EXPECT_EQ(AuxText(list), "[a b c]");
  RCLXTree* call =
      CallProc(w, "BLDcall", {nullptr, Leaf(keep(w.NewString("STRcat"))), nullptr, list, nullptr});
  ASSERT_EQ(call->Type(), kXProcCall);
  EXPECT_EQ(call->Atom(), w.FindProc("STRcat", 0));
  EXPECT_EQ(call->Count(), 3);
  RCLXTree::Release(call);
  RCLXTree* bare = CallProc(w, "BLDcall", {nullptr, Leaf(keep(w.NewString("STRcat")))});
  EXPECT_EQ(bare->Count(), 0);
  RCLXTree::Release(bare);
  RCLXTree* none = CallProc(w, "BLDcall", {nullptr, nullptr});
  EXPECT_STREQ(none->Text(), "can't find proc");
  RCLXTree::Release(none);
  // The head and the words are known but not the rule, so the call gets the rule name "missing"
  // and keeps the nonterminal, which is enough to write it back as "$ camera (cam one)".
  RCLXTree* deferred = CallProc(w, "BLDdefer",
                                {nullptr, Leaf(Word("camera")), nullptr,
                                 Node(kXList, nullptr, {Leaf(Word("cam")), Leaf(Word("one"))})});
  ASSERT_EQ(deferred->Type(), kXRuleCall);
  EXPECT_STREQ(deferred->Atom()->Text(), "missing");
  EXPECT_EQ(deferred->Atom()->Kind(), Stock(kStockRule));
  EXPECT_EQ(deferred->NonTerm(), T("camera"));
  EXPECT_EQ(AuxText(deferred), "$ camera (cam one)");
  RCLXTree::Release(deferred);
  // "$BLDparse" takes its call unevaluated: its 4th element as parsed.
  RCLXTree* parsed = Node(kXRuleCall, keep(w.NewAtom("rule12", Stock(kStockRule))));
  RCLXTree* node = Node(kXRuleCall, nullptr, {nullptr, nullptr, nullptr, parsed});
  // Called through the procedure's pointer with the bare node. The result is a copy, so it and the
  // node, which still owns parsed, are released separately.
  RCLXTree* copy = w.FindProc("$BLDparse", 0)->proc(nullptr, node, nullptr, &w);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, parsed);
  EXPECT_EQ(copy->Atom(), parsed->Atom());
  RCLXTree::Release(copy);
  RCLXTree::Release(node);
  RCLXTree* lone = CallProc(w, "BLDlis2", {Leaf(Word("x")), Leaf(Word("y"))});
  EXPECT_EQ(AuxText(lone), "[x y]") << "a first element that is no list starts one";
  RCLXTree::Release(lone);
}

}  // namespace
