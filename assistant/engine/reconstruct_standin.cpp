// Stand-in for the engine's rule reconstruction, until it brings its own:
// the words of a stored tree as the grammar reads them back, which is all
// that re-parsing a stored statement needs.
#include <cinttypes>
#include <cstdio>

#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/shell/chat_standin.h"

namespace {

// A lower-case letter or "_" first, then lower-case letters, digits, "_".
bool PlainWord(const char* t) {
  if (!t || !((*t >= 'a' && *t <= 'z') || *t == '_')) return false;
  for (const char* p = t + 1; *p; ++p)
    if (!((*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '_')) return false;
  return true;
}

// The braces and order here are the form BLDatm takes apart: text, kind name, then number and
// integer, each left out when zero.
void GeneralAtom(RCLWorld* w, RCLAtom* a, RAtomList& out) {
  out.Add(w->NewWord("{"));
  out.Add(w->NewString(a->Text()));
  RString kind;
  // An atom without a kind still writes an empty string, so what follows keeps its place.
  if (a->Kind()) w->PlainName(a->Kind(), kind);
  out.Add(w->NewString(kind.Text()));
  if (a->number != 0) out.Add(w->NewNumber(a->number));
  // Written as a string, so that BLDatm can tell a lone integer from a lone number by the kind of
  // the value. With number 0 and integer 7 the last value is the string 7.
  if (a->integer != 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, a->integer);
    out.Add(w->NewString(text));
  }
  out.Add(w->NewWord("}"));
}

// Picks the written form by the atom's kind, which is compared by pointer with the stock kinds.
// Errors become ERROR words in the output, so the caller gets a result in every case.
void AuxAtom(RCLWorld* w, RCLAtom* a, RAtomList& out) {
  if (!a) {
    out.Add(w->NewWord("ERRORspeciesInAux"));
    return;
  }
  if (a->Kind() == Stock(kStockWord)) {
    // A word such as "left_2" goes out bare. "Left" has a capital, so it goes between braces as a
    // string: three elements, which BLDatm turns back into a word.
    if (PlainWord(a->Text())) {
      out.Add(a);
      return;
    }
    out.Add(w->NewWord("{"));
    out.Add(w->NewString(a->Text()));
    out.Add(w->NewWord("}"));
    return;
  }
  if (a->Kind() == Stock(kStockNumber) || a->Kind() == Stock(kStockString)) {
    out.Add(a);
    return;
  }
  if (a->Kind() != Stock(kStockRule)) {
    GeneralAtom(w, a, out);
    return;
  }
  const RCLRule* r = w->rules->FindRule(a);
  // The atom follows the ERROR word, so the output still shows which rule was missing.
  if (!r) {
    out.Add(w->NewWord("ERROR"));
    out.Add(a);
    rclprintf("rule not found %s\n", a->Text());
    return;
  }
  out.Add(w->NewWord("("));
  out.Add(w->NewWord("rule"));
  out.Add(w->NewWord("for"));
  out.Add(Stock(kStockQuote));
  w->ReconstructRHS(r, out, 0);
  out.Add(Stock(kStockQuote));
  out.Add(w->NewWord("producing"));
  // Without a head, nothing stands between "producing" and "using".
  if (r->head) w->NonTerminalWords(r->head, out);
  out.Add(w->NewWord("using"));
  out.Add(w->NewString(r->outcome ? r->outcome->Text() : ""));
  out.Add(w->NewWord(")"));
}

// The leaves under a rule node, in order.
void Sentence(RCLWorld* w, const RCLXTree* t, RAtomList& out, int flag) {
  // Nested rule calls are flattened without brackets of their own: a node holding a, a call over b
  // and c, then d gives a b c d. With a non-zero flag leaves go out as they are, otherwise through
  // AuxAtom.
  for (int k = 0; k < t->Count(); ++k) {
    const RCLXTree* c = t->Child(k);
    if (c && c->Type() == kXTerminal) {
      if (flag)
        out.Add(c->Atom());
      else
        AuxAtom(w, c->Atom(), out);
    } else if (c && c->Type() == kXRuleCall) {
      Sentence(w, c, out, flag);
    } else {
      out.Add(w->NewWord("ERRORbadParseTree"));
      rclprintf("bad sentence reconstruct species %d\n", c ? static_cast<int>(c->Type()) : -1);
    }
  }
}

}  // namespace

// Recurses through lists and procedure calls, while the leaves below a rule call are left to
// Sentence. A null tree counts as type -1 and ends in the default branch.
void RCLWorld::ReconstructAux(const RCLXTree* tree, RAtomList& out, int flag) {
  const int type = tree ? static_cast<int>(tree->Type()) : -1;
  switch (type) {
    case kXTerminal:
      AuxAtom(this, tree->Atom(), out);
      return;
    case kXList:
      out.Add(NewWord("["));
      for (int k = 0; k < tree->Count(); ++k) ReconstructAux(tree->Child(k), out, flag);
      out.Add(NewWord("]"));
      return;
    case kXRuleCall: {
      out.Add(NewWord(flag ? "%" : "$"));
      const RCLRule* r = rules->FindRule(tree->Atom());
      // A node made by BLDdefer names no rule, so its own nonterminal is used. A rule that is
      // found and has a head takes precedence over it.
      RCLAtom* nt = r && r->head ? r->head : tree->NonTerm();
      RString plain;
      if (nt) PlainName(nt, plain);
      out.Add(NewWord(plain.Text()));
      out.Add(NewWord("("));
      Sentence(this, tree, out, flag);
      out.Add(NewWord(")"));
      return;
    }
    case kXProcCall:
      out.Add(NewWord("@"));
      out.Add(NewString(tree->Atom() ? tree->Atom()->Text() : ""));
      out.Add(NewWord("("));
      for (int k = 0; k < tree->Count(); ++k) ReconstructAux(tree->Child(k), out, flag);
      out.Add(NewWord(")"));
      return;
    default:
      out.Add(NewWord("ERRORspeciesInAux"));
      rclprintf("unexpected species %d in aux\n", type);
  }
}
