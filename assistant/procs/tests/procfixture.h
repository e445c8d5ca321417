// A fixture for calling procedures directly: argument lists built from
// words, numbers, strings and lists, rules made as talking makes them, and
// results in the call-table harness's canonical text.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "assistant/engine/tests/patterns.h"
#include "assistant/procs/tests/calltable.h"

class ProcTest : public testing::Test {
 protected:
  ~ProcTest() override {
    for (RCLAtom* a : testProcs) {
      a->proc = nullptr;
      Release(a);
    }
  }
  // A test's own procedure, held so that a call node naming it does not
  // take the atom along when it goes.
  void InstallProc(const char* name, RCLProc fn) {
    RCLAtom* a = world.FindProc(name, 1);
    a->AddRef();
    a->proc = fn;
    testProcs.push_back(a);
  }
  // A call of a procedure, to be evaluated.
  RCLXTree* P(const char* proc) { return new RCLXTree(kXProcCall, world.FindProc(proc, 1)); }
  RCLXTree* W(const char* word) { return new RCLXTree(kXTerminal, world.NewWord(word)); }
  RCLXTree* N(double v) { return new RCLXTree(kXTerminal, world.NewNumber(v)); }
  RCLXTree* S(const char* text) { return new RCLXTree(kXTerminal, world.NewString(text)); }
  RCLXTree* V(RCLAtom* a) { return new RCLXTree(kXTerminal, a); }
  RCLXTree* Name(const RCLRule* r) { return V(r->name); }
  RCLXTree* L(std::initializer_list<RCLXTree*> items) {
    auto* list = new RCLXTree(kXList);
    for (RCLXTree* i : items) list->Append(i);
    return list;
  }
  // A list of the words of a text.
  RCLXTree* Words(const char* text) {
    auto* list = new RCLXTree(kXList);
    std::istringstream in(text);
    std::string w;
    while (in >> w) list->Append(W(w.c_str()));
    return list;
  }

  // Runs the procedure over the arguments (released after) with the running
  // rule; the result is the caller's.
  RCLXTree* Run(RCLProc proc, std::initializer_list<RCLXTree*> args, RCLRule* running = nullptr) {
    auto* list = new RCLXTree(kXList);
    for (RCLXTree* a : args) list->Append(a);
    RCLXTree* v = proc(running, list, nullptr, &world);
    RCLXTree::Release(list);
    return v;
  }
  // The same, as the canonical text of the result.
  std::string Call(RCLProc proc, std::initializer_list<RCLXTree*> args,
                   RCLRule* running = nullptr) {
    RCLXTree* v = Run(proc, args, running);
    std::string t = CallTable::Canonical(v);
    RCLXTree::Release(v);
    return t;
  }

  // head -> pattern (see FilePattern) with the named outcome.
  RCLRule* FileRule(const char* head, const char* pattern, const char* proc, int mark = -1) {
    return FilePattern(world, world.rules->highestNumber + 1, head, pattern, world.FindProc(proc, 0), mark);
  }
  // What every sentence run needs: the top rule, the nothing and the
  // ambiguity rules.
  void FileSentenceRules() {
    FileRule("_top_root", "_sentence", "LLarg1", kStockTopLevelRule);
    FileRule("_nothing", "zzz", "RLnothing", kStockNothingRule);
    FileRule("_ambig", "zzz", "$RLambig", kStockAmbigRule);
  }
  // The canonical text of a node, which goes.
  static std::string Canonical(RCLXTree* v) {
    const std::string t = CallTable::Canonical(v);
    RCLXTree::Release(v);
    return t;
  }
  // A "$" procedure over its unevaluated children, with the running rule;
  // the result's canonical text.
  std::string Dollar(RCLProc proc, std::initializer_list<RCLXTree*> children, RCLRule* running = nullptr) {
    auto* call = new RCLXTree(kXProcCall, world.FindProc("$TEST", 1));
    for (RCLXTree* c : children) call->Append(c);
    RCLXTree* v = proc(running, call, nullptr, &world);
    RCLXTree::Release(call);
    const std::string t = CallTable::Canonical(v);
    RCLXTree::Release(v);
    return t;
  }

  // head -> body (words, "_name" nonterminals) with the outcome, made as
  // talking makes rules.
  RCLRule* Teach(const char* head, const char* body, const char* outcome = "LLarg1") {
    std::istringstream in(body);
    std::string s;
    RAtomList symbols;
    while (in >> s) symbols.Add(PatternSymbol(world, s));
    return world.NewRule(world.NewNonTerm(head), symbols, world.FindProc(outcome, 1));
  }
  // "(rule rule5 rule7)" for a list of rule names.
  static std::string Names(std::initializer_list<const RCLRule*> rules) {
    std::string s = "(";
    for (const RCLRule* r : rules)
      s += (s.size() > 1 ? " " : "") + std::string("rule ") + r->name->Text();
    return s + ")";
  }
  std::vector<std::string> Warnings() {
    std::vector<std::string> out;
    for (int k = 0; k < world.pendingLines.Count(); ++k) out.push_back(world.pendingLines.Text(k));
    world.pendingLines.Clear();
    return out;
  }
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    for (int k = 0; k < world.showList.Count(); ++k) out.push_back(world.showList.Text(k));
    world.showList.Clear();
    return out;
  }
  std::vector<std::string> Said() {
    std::vector<std::string> out;
    for (int k = 0; k < world.sayList.Count(); ++k) out.push_back(world.sayList.Text(k));
    world.sayList.Clear();
    return out;
  }

  RCLWorld world;
  std::vector<RCLAtom*> testProcs;
};
