// The adjective tests' fixture world: the rules of tests/data/adjworld.rules
// (types, plurals, parents, attributes, readers and the rule for "all
// trackers") over a table of trackers kept here in C++, which the world's
// testAll lists, testGet reads and testSet (for the setter rules a test
// teaches) writes.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "assistant/engine/tests/builders.h"
#include "assistant/engine/tests/patterns.h"
#include "assistant/procs/stuff.h"
#include "assistant/procs/tests/calltable.h"

struct Tracker {
  std::string id;         // the object atom's text
  std::string name;       // "" for no name
  double error = 0;       // read as a number unless textError is set
  std::string colour;     // a word
  std::string textError;  // read as a string instead of the error
  double flags = 0;       // a flags word
};

class AdjWorld : public testing::Test {
 protected:
  AdjWorld() {
    gTrackers = &trackers;
    Proc(w, keep, "testAll", AllTrackers);
    Proc(w, keep, "testGet", ReadTable);
    Proc(w, keep, "testSet", WriteTable);
    gWrites = &writes;
    LoadRules(QM_ADJ_WORLD);
  }
  ~AdjWorld() override {
    gTrackers = nullptr;
    gWrites = nullptr;
  }

  // head -> body : outcome [= value], as the data file writes them.
  RCLRule* Teach(const std::string& line) {
    std::string left = line, value;
    const size_t eq = left.rfind(" = ");
    if (eq != std::string::npos) value = left.substr(eq + 3), left = left.substr(0, eq);
    const size_t arrow = left.find(" -> "), colon = left.rfind(" : ");
    std::istringstream in(left.substr(arrow + 4, colon - arrow - 4));
    RAtomList body;
    for (std::string s; in >> s;) body.Add(PatternSymbol(w, s));
    RCLRule* r = w.NewRule(PatternSymbol(w, left.substr(0, arrow)), body,
                           w.FindProc(left.substr(colon + 3).c_str(), 1));
    if (!value.empty())
      r->SetAuxiliary(
          Leaf(isdigit(value[0]) ? w.NewNumber(std::stod(value)) : PatternSymbol(w, value)));
    return r;
  }
  void LoadRules(const char* path) {
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != '#') Teach(line);
  }

  RCLAtom* Object(const std::string& id) {
    return w.NewAtom(id.c_str(), w.NewNameSpace("tracker"));
  }
  RCLRule* Rule(const char* body) {
    std::istringstream in(body);
    RAtomList symbols;
    for (std::string s; in >> s;) symbols.Add(PatternSymbol(w, s));
    shapes.push_back(std::make_unique<RCLRule>(nullptr, symbols, nullptr));
    return shapes.back().get();
  }
  RCLXTree* Value(RCLAtom* a) { return Leaf(a); }
  RCLXTree* Word(const char* t) { return Leaf(w.NewWord(t)); }
  RCLXTree* Number(double v) { return Leaf(w.NewNumber(v)); }
  RCLXTree* Text(const char* t) { return Leaf(w.NewString(t)); }
  RCLXTree* Attribute(const char* words) {
    RAtomList body;
    body.Add(w.NewWord(words));
    return Leaf(NewestFact(w, Stock(kStockNtMetaAttribute), body)->name);
  }
  // A call of a table procedure with its children unevaluated.
  RCLXTree* P(const char* proc, std::initializer_list<RCLXTree*> children) {
    return Node(kXProcCall, w.FindProc(proc, 0), children);
  }
  // The candidates: the objects of the ids.
  RCLXTree* Objects(std::initializer_list<const char*> ids) {
    auto* list = new RCLXTree(kXList);
    for (const char* id : ids) list->Append(Leaf(Object(id)));
    return list;
  }
  // Runs the procedure over the call with the candidates (both released),
  // as the canonical text of the result.
  std::string Run(const char* proc, RCLXTree* call, RCLXTree* candidates = nullptr,
                  RCLRule* rule = nullptr) {
    RCLStuff stuff;
    stuff.candidates = candidates;
    RCLXTree* v = w.FindProc(proc, 0)->proc(rule, call, &stuff, &w);
    std::string t = CallTable::Canonical(v);
    RCLXTree::Release(v);
    RCLXTree::Release(call);
    RCLXTree::Release(candidates);
    return t;
  }
  std::vector<std::string> Warnings() {
    std::vector<std::string> out;
    for (int k = 0; k < w.pendingLines.Count(); ++k) out.push_back(w.pendingLines.Text(k));
    w.pendingLines.Clear();
    return out;
  }

  static RCLRule* NewestFact(RCLWorld& world, RCLAtom* head, const RAtomList& body) {
    const RCLRule probe(head, body, nullptr);
    return world.rules->FindByExample(&probe);
  }

  CallTable table;
  RCLWorld& w = table.world;
  Keeper keep;
  std::vector<Tracker> trackers = {
      {"t1", "leftEye", 5, "red", ""},
      {"t2", "Le", 9, "green", ""},
      {"t3", "right", 9, "red", ""},
      {"t4", "FOO", 1, "blue", ""},
  };
  std::vector<std::unique_ptr<RCLRule>> shapes;
  // Every write of testSet: "t1 error 3" (a value's display text).
  std::vector<std::string> writes;

 private:
  static inline std::vector<Tracker>* gTrackers = nullptr;
  static inline std::vector<std::string>* gWrites = nullptr;

  // Each object atom carries its table row + 1, so a reading finds it at
  // once.
  static RCLXTree* AllTrackers(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
    auto* list = new RCLXTree(kXList);
    RCLAtom* kind = world->NewNameSpace("tracker");
    for (size_t k = 0; k < gTrackers->size(); ++k) {
      RCLAtom* a = world->NewAtom((*gTrackers)[k].id.c_str(), kind);
      a->integer = static_cast<int64_t>(k) + 1;
      list->Append(Leaf(a));
    }
    return list;
  }
  static const Tracker* Row(const RCLAtom* object) {
    if (!object) return nullptr;
    const int64_t k = object->integer - 1;
    if (k >= 0 && k < static_cast<int64_t>(gTrackers->size()) &&
        (*gTrackers)[k].id == object->Text())
      return &(*gTrackers)[k];
    for (const Tracker& t : *gTrackers)
      if (t.id == object->Text()) return &t;
    return nullptr;
  }
  // Argument 3 is the object, 6 the attribute's word.
  static RCLXTree* ReadTable(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
    const RCLXTree* object = call->Count() > 6 ? call->Child(3) : nullptr;
    const std::string attribute =
        call->Count() > 6 && call->Child(6)->Atom() ? call->Child(6)->Atom()->Text() : "";
    const Tracker* t = Row(object ? object->Atom() : nullptr);
    if (!t) return new RCLXTree("no such tracker in the table");
    if (attribute == "name")
      return t->name.empty() ? nullptr : Leaf(world->NewString(t->name.c_str()));
    if (attribute == "colour") return Leaf(world->NewWord(t->colour.c_str()));
    if (attribute == "flags") return Leaf(world->NewNumber(t->flags));
    if (!t->textError.empty()) return Leaf(world->NewString(t->textError.c_str()));
    return Leaf(world->NewNumber(t->error));
  }
  // "set T ' s <attribute> to V": argument 1 the object, 4 the attribute's
  // word, the last the value.
  static RCLXTree* WriteTable(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
    const int n = call->Count();
    const RCLXTree* object = n > 6 ? call->Child(1) : nullptr;
    const RCLXTree* value = n > 6 ? call->Child(n - 1) : nullptr;
    if (!object || !object->Atom() || !value || !value->Atom()) return new RCLXTree("nothing to write");
    const std::string attribute = call->Child(4)->Atom() ? call->Child(4)->Atom()->Text() : "";
    RString shown;
    value->Atom()->DisplayString(shown);
    // Every attempt is written down, also one for an object the table lacks.
    gWrites->push_back(std::string(object->Atom()->Text()) + " " + attribute + " " + (shown.Text() ? shown.Text() : ""));
    Tracker* t = const_cast<Tracker*>(Row(object->Atom()));
    if (!t) return new RCLXTree("no such tracker in the table");
    if (attribute == "error") t->error = value->Atom()->number;
    if (attribute == "flags") t->flags = value->Atom()->number;
    if (attribute == "colour") t->colour = value->Atom()->Text();
    return nullptr;
  }
};
