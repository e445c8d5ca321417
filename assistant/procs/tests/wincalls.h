// Calling the window and menu procedures directly, with argument trees
// made from short descriptions, against the synthetic window tree.
#pragma once

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "assistant/engine/rule.h"
#include "assistant/engine/tests/builders.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/tests/windowtree.h"

class WinCalls : public WindowTree {
 protected:
  RCLXTree* Num(double x) { return Leaf(w.NewNumber(x)); }
  RCLXTree* Word(const char* text) { return Leaf(w.NewWord(text)); }
  RCLXTree* Text(const char* text) { return Leaf(w.NewString(text)); }
  RCLXTree* Win(int index) { return Leaf(Atom(index)); }
  RCLXTree* Null() { return Leaf(Stock(kStockNullWindow)); }
  RCLXTree* Of(const char* kind, double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%22.16le", x);
    RCLAtom* a = w.NewAtom(text, w.NewNameSpace(kind));
    a->number = x;
    return Leaf(a);
  }
  RCLXTree* Point(double x, double y) {
    char text[96];
    std::snprintf(text, sizeof text, "[%22.16le,%22.16le]", x, y);
    return Leaf(w.NewAtom(text, w.NewNameSpace("point")));
  }
  // n placeholder words.
  std::vector<RCLXTree*> Pad(int n) {
    std::vector<RCLXTree*> out;
    for (int k = 0; k < n; ++k) out.push_back(Word("x"));
    return out;
  }
  // A rule of the body: "_name" a nonterminal, anything else a word.
  RCLRule* Rule(const char* head, std::initializer_list<const char*> body) {
    RAtomList atoms;
    for (const char* b : body) atoms.Add(b[0] == '_' ? w.NewNonTerm(b + 1) : w.NewWord(b));
    return w.NewRule(w.NewNonTerm(head), atoms, nullptr);
  }

  // A number atom's text ("%22.16le"), made without an atom: one made for
  // a comparison dies with the answer it is compared with.
  static std::string NumberText(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%22.16le", x);
    return text;
  }
  // "error: text", "(a b)", the atom's text, or "none".
  static std::string Canonical(const RCLXTree* t) {
    if (!t) return "none";
    if (t->Type() == kXError) return std::string("error: ") + (t->Text() ? t->Text() : "");
    if (t->Type() == kXList) {
      std::string s = "(";
      for (int k = 0; k < t->Count(); ++k) s += (k ? " " : "") + Canonical(t->Child(k));
      return s + ")";
    }
    return t->Atom() ? t->Atom()->Text() : "?";
  }
  std::string Call(RCLProc proc, std::vector<RCLXTree*> args, RCLRule* rule = nullptr) {
    auto* call = new RCLXTree(kXList);
    for (RCLXTree* a : args) call->Append(a);
    RCLXTree* out = proc(rule, call, nullptr, &w);
    const std::string text = Canonical(out);
    RCLXTree::Release(out);
    RCLXTree::Release(call);
    return text;
  }
  std::string Call(RCLProc proc, std::initializer_list<RCLXTree*> args, RCLRule* rule = nullptr) {
    return Call(proc, std::vector<RCLXTree*>(args), rule);
  }
  // The request lines since the last look.
  std::vector<std::string> Sent() {
    w.face->Sync();
    std::vector<std::string> lines = main.Lines();
    main.ClearLines();
    std::vector<std::string> out;
    for (const std::string& l : lines)
      if (!l.empty()) out.push_back(l);
    return out;
  }
  std::string Hexed(int index) { return "\"" + FakeWindows::Hex(index) + "\""; }
  std::vector<std::string> Done() {
    w.face->Sync();
    std::lock_guard<std::mutex> hold(guard);
    std::vector<std::string> out = tree.done;
    tree.done.clear();
    return out;
  }
};
