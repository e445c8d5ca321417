// The fixture of the procedures that act on the main program: a world
// connected to the fake listener with its small scene, the element types'
// tags, object atoms, rules with heads, and calls by argument lists.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "assistant/engine/rulefacts.h"
#include "assistant/engine/tests/builders.h"
#include "assistant/link/qilface.h"
#include "assistant/link/tests/fakelistener.h"
#include "assistant/procs/tests/fakescene.h"

using Lines = std::vector<std::string>;

class LinkProcs : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(main.Connect(w.face));
    scene.Serve(main);
    for (auto [type, tag] : {std::pair{"camera", "OBJ"}, {"object", "OBJ"}, {"tracker", "TRK"}, {"mesh", "MESH"},
                             {"lidar", "MESH"}, {"phase", "PHASE"}, {"light", "LIGHT"}, {"note", "NOTE"},
                             {"prepset", "STOREPREP"}, {"scene", "SCENE"}})
      TypeTag(type, tag);
  }

  void TypeTag(const char* type, const char* tag) {
    RAtomList body;
    for (const char* word : {"the", "tamsel", "string", "for"}) body.Add(w.NewWord(word));
    body.Add(w.NewNonTerm(type));
    RCLRule* r = w.NewRule(w.NewNonTerm("string"), body, Stock(kStockLLgetval));
    r->SetAuxiliary(Leaf(w.NewString(tag)));
  }

  // The object atom of an element: "%s %21lld" of its type and id.
  RCLAtom* Element(const char* type, long long uid) {
    char text[80];
    std::snprintf(text, sizeof text, "%s %21lld", type, uid);
    RCLAtom* a = keep(w.NewAtom(text, w.NewNameSpace(type)));
    const int64_t id = uid;
    GiveAtomValues(a, nullptr, &id);
    return a;
  }

  // An object atom's text.
  static std::string Id(const char* type, long long uid) {
    char text[80];
    std::snprintf(text, sizeof text, "%s %21lld", type, uid);
    return text;
  }

  RCLXTree* W(const char* word) { return Leaf(w.NewWord(word)); }
  RCLXTree* N(double x) { return Leaf(w.NewNumber(x)); }
  RCLXTree* S(const char* text) { return Leaf(w.NewString(text)); }
  RCLXTree* A(RCLAtom* atom) { return Leaf(atom); }
  RCLXTree* L(std::initializer_list<RCLXTree*> items) { return Node(kXList, nullptr, items); }

  // A rule of the head: words, and "_type" for a type's place.
  RCLRule* Head(const char* text, const char* proc) {
    std::istringstream in(text);
    std::string s;
    RAtomList body;
    while (in >> s) body.Add(s[0] == '_' && s.size() > 1 ? w.NewNonTerm(s.c_str() + 1) : w.NewWord(s.c_str()));
    return w.NewRule(Stock(kStockNtSentence), body, w.FindProc(proc, 0));
  }

  RCLXTree* Run(RCLProc proc, std::initializer_list<RCLXTree*> args, RCLRule* rule = nullptr) {
    RCLXTree* call = Node(kXList, nullptr, args);
    RCLXTree* v = proc(rule, call, nullptr, &w);
    RCLXTree::Release(call);
    return v;
  }
  // The result as text: "" for none, the error's message, an atom's text,
  // or "(a, b)" for a list.
  static std::string Text(const RCLXTree* v) {
    if (!v) return "";
    if (v->Type() == kXError) return v->Text() ? v->Text() : "";
    if (v->Type() == kXList) {
      std::string s = "(";
      for (int k = 0; k < v->Count(); ++k) s += (k ? ", " : "") + Text(v->Child(k));
      return s + ")";
    }
    return v->Atom() ? v->Atom()->Text() : "";
  }
  std::string Call(RCLProc proc, std::initializer_list<RCLXTree*> args, RCLRule* rule = nullptr) {
    RCLXTree* v = Run(proc, args, rule);
    std::string t = Text(v);
    RCLXTree::Release(v);
    return t;
  }
  // The lines sent since the last call, and forgotten.
  Lines Sent() {
    Lines l = main.Lines();
    main.ClearLines();
    return l;
  }
  std::vector<std::string> Notes() {
    std::vector<std::string> out;
    for (int k = 0; k < w.pendingLines.Count(); ++k) out.push_back(w.pendingLines.Text(k));
    w.pendingLines.Clear();
    return out;
  }
  static bool AnyHas(const Lines& lines, const std::string& part) {
    for (const std::string& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  FakeListener main;
  FakeScene scene;
  RCLWorld w;
  Keeper keep;
};
