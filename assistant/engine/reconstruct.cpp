// Rules written back as statements of the rule language: first as a list
// of atoms, then as text with the language's spacing. The ground rules read
// such statements back (the rule-building procedures).
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assistant/engine/arith.h"
#include "assistant/engine/rulefacts.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/shell/consoleprint.h"
#include "core/base/localefree.h"

namespace {

// A lowercase letter or "_", then lowercase letters, digits or "_".
bool IsPlainName(const char* t) {
  // A digit may not come first: "x1" and "_tmp" pass, while "1x", "Cat", an empty text and null do
  // not. Names that pass can be written as bare words; the callers wrap or quote the others.
  if (!t || !((*t >= 'a' && *t <= 'z') || *t == '_')) return false;
  for (const char* p = t + 1; *p; ++p)
    if (!((*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '_')) return false;
  return true;
}

// Kinds are atoms themselves and are compared by identity. A null atom is of no kind, so callers
// need no test of their own.
bool IsKind(const RCLAtom* a, int stockKind) { return a && a->Kind() == Stock(stockKind); }

RCLAtom* NumberAtom(RCLWorld* w, double value) { return w->NewNumber(value); }

// A string rather than a number atom, because number atoms are made from a double, which holds
// whole numbers exactly only up to 2^53.
RCLAtom* DecimalString(RCLWorld* w, int64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64, v);
  return w->NewString(text);
}

// A precedence's category: a plain name as a word, else the atom itself.
RCLAtom* CategoryAtom(RCLWorld* w, RCLAtom* category) {
  if (category && IsPlainName(category->Text())) return w->NewWord(category->Text());
  return category;
}

}  // namespace

// Clauses come in a fixed order. The outcome and the creator are written for every rule, an absent
// outcome as an empty string; the precondition, precedences, marks and data appear only when the
// rule has them. The closing period makes ReconstructText end the line, so statements written one
// after another stay apart.
void RCLWorld::ReconstructRule(const RCLRule* rule, RAtomList& out) {
  out.Add(NewWord("define"));
  out.Add(Stock(kStockQuote));
  ReconstructRHS(rule, out, 0);
  out.Add(Stock(kStockQuote));
  out.Add(NewWord("is"));
  if (rule->head) NonTerminalWords(rule->head, out);
  out.Add(NewWord("do"));
  out.Add(NewString(rule->outcome ? rule->outcome->Text() : ""));
  if (rule->precondition) {
    out.Add(NewWord("precondition"));
    out.Add(NewString(rule->precondition->Text()));
  }
  ReconstructTail(rule, out);
  if (rule->auxiliary) {
    out.Add(NewWord("auxdata"));
    ReconstructAux(rule->auxiliary, out, 0);
  }
  if (rule->context) {
    out.Add(NewWord("ctxdata"));
    ReconstructAux(rule->context, out, 0);
  }
  out.Add(Stock(kStockPeriod));
}

// A precedence of 15 in the category "startup" becomes the atoms precedence, 15, startup: the
// category may be held as a string, yet goes out as a bare word because it is a plain name.
void RCLWorld::ReconstructTail(const RCLRule* rule, RAtomList& out) {
  if (const RCLPrecedence* p = rule->precedence) {
    out.Add(NewWord("precedence"));
    out.Add(NumberAtom(this, p->value));
    out.Add(CategoryAtom(this, p->category));
  }
  if (const RCLPrecedence* p = rule->selectOver) {
    out.Add(NewWord("selection"));
    out.Add(NewWord("precedence"));
    out.Add(NumberAtom(this, p->value));
    out.Add(CategoryAtom(this, p->category));
  }
  for (int k = 0; k < rule->marks.Count(); ++k) {
    out.Add(NewWord("marked"));
    out.Add(rule->marks[k]);
  }
  out.Add(NewWord("created"));
  out.Add(NewWord("by"));
  out.Add(DecimalString(this, rule->creator));
}

// Words that cannot stand bare are written as strings. A nonzero bareWords lets words that are not
// plain names through unchanged, but the articles tested below are turned into strings even then.
void RCLWorld::ReconstructRHS(const RCLRule* rule, RAtomList& out, int bareWords) {
  for (int k = 0; k < rule->body.Count(); ++k) {
    RCLAtom* a = rule->body[k];
    if (IsKind(a, kStockWord)) {
      const bool article = a == Stock(kStockA) || a == Stock(kStockAn) || a == Stock(kStockAny) ||
                           a == Stock(kStockSome);
      // Articles would read as the article of a nonterminal.
      if (article)
        out.Add(NewString(a->Text()));
      else if (IsPlainName(a->Text()) || bareWords)
        out.Add(a);
      else
        out.Add(NewString(a->Text()));
    } else if (IsKind(a, kStockNonTerminal)) {
      NonTerminalWords(a, out);
    } else if (IsKind(a, kStockString)) {
      // The angle brackets mark a real string atom of the body. Without them it would look the
      // same as a word that had to be written as a string.
      out.Add(NewWord("<"));
      out.Add(a);
      out.Add(NewWord(">"));
    } else if (IsKind(a, kStockNumber)) {
      out.Add(a);
    } else {
      ReconstructGenAtom(a, out);
    }
  }
}

// The general form for atoms with no notation of their own: text, kind, then the number and the
// integer when not zero. The number goes out as a number atom and the integer as a string, so a
// reader can tell which one is present when only one is: integer 7 alone gives {`text` `kind`
// `7`}.
void RCLWorld::ReconstructGenAtom(RCLAtom* atom, RAtomList& out) {
  out.Add(NewWord("{"));
  out.Add(NewString(atom ? atom->Text() : ""));
  RString kind;
  if (atom && atom->Kind()) PlainName(atom->Kind(), kind);
  out.Add(NewString(kind.Text() ? kind.Text() : ""));
  if (atom && atom->number != 0) out.Add(NumberAtom(this, atom->number));
  if (atom && atom->integer != 0) out.Add(DecimalString(this, atom->integer));
  out.Add(NewWord("}"));
}

// Writes a data tree recursively. A null tree, a terminal without an atom or an unknown type
// leaves an error word in the output and a console line, and the rest of the statement is still
// written.
void RCLWorld::ReconstructAux(const RCLXTree* tree, RAtomList& out, int bareWords) {
  const int type = tree ? static_cast<int>(tree->Type()) : -1;
  switch (type) {
    case kXTerminal:
      if (tree->Atom()) {
        ReconstructAuxAtom(tree->Atom(), out);
        return;
      }
      break;
    case kXList:
      out.Add(NewWord("["));
      for (int k = 0; k < tree->Count(); ++k) ReconstructAux(tree->Child(k), out, bareWords);
      out.Add(NewWord("]"));
      return;
    case kXRuleCall: {
      out.Add(NewWord(bareWords ? "%" : "$"));
      const RCLRule* r = rules->FindRule(tree->Atom());
      // The head of the stored rule goes first; the nonterminal kept in the tree serves when the
      // rule is not found or has no head.
      RCLAtom* nt = r && r->head ? r->head : tree->NonTerm();
      RString plain;
      if (nt) PlainName(nt, plain);
      out.Add(NewWord(plain.Text() ? plain.Text() : ""));
      out.Add(NewWord("("));
      // Only the words of the sentence are written, with the nonterminal in front. Which rules
      // parsed the inner parts is not recorded.
      ReconstructSentence(tree, out, bareWords);
      out.Add(NewWord(")"));
      return;
    }
    case kXProcCall:
      out.Add(NewWord("@"));
      out.Add(NewString(tree->Atom() ? tree->Atom()->Text() : ""));
      out.Add(NewWord("("));
      for (int k = 0; k < tree->Count(); ++k) ReconstructAux(tree->Child(k), out, bareWords);
      out.Add(NewWord(")"));
      return;
    default:
      break;
  }
  out.Add(NewWord("ERRORspeciesInAux"));
  rclprintf("unexpected species %d in aux\n", type);
}

// Flattens a parse into its words: nested rule calls are entered without any brackets, so a call
// holding "turn" and an inner call holding "the light" gives "turn the light". A null tree adds
// nothing.
void RCLWorld::ReconstructSentence(const RCLXTree* tree, RAtomList& out, int bareWords) {
  for (int k = 0; tree && k < tree->Count(); ++k) {
    const RCLXTree* c = tree->Child(k);
    const int type = c ? static_cast<int>(c->Type()) : -1;
    if (type == kXTerminal && c->Atom()) {
      if (bareWords)
        out.Add(c->Atom());
      else
        ReconstructAuxAtom(c->Atom(), out);
    } else if (type == kXRuleCall) {
      ReconstructSentence(c, out, bareWords);
    } else {
      out.Add(NewWord("ERRORbadParseTree"));
      rclprintf("bad sentence reconstruct species %d\n", type);
    }
  }
}

void RCLWorld::ReconstructAuxAtom(RCLAtom* atom, RAtomList& out) {
  if (IsKind(atom, kStockWord)) {
    if (IsPlainName(atom->Text())) {
      out.Add(atom);
    } else {
      // Braces around a single string stand for a word. The word "Cat" becomes {`Cat`}, whereas
      // the string "Cat" is written as `Cat` alone; ReconstructGenAtom's braces differ by holding
      // a second string, the kind.
      out.Add(NewWord("{"));
      out.Add(NewString(atom->Text()));
      out.Add(NewWord("}"));
    }
    return;
  }
  if (IsKind(atom, kStockNumber) || IsKind(atom, kStockString)) {
    out.Add(atom);
    return;
  }
  if (!IsKind(atom, kStockRule)) {
    ReconstructGenAtom(atom, out);
    return;
  }
  const RCLRule* r = rules->FindRule(atom);
  if (!r) {
    out.Add(NewWord("ERROR"));
    out.Add(NewWord(atom->Text()));
    rclprintf("rule not found %s\n", atom->Text());
    return;
  }
  // By content, so that the reference survives a change of numbers.
  int count = 0;
  // Only the count matters here. The reference describes the rule by head, body and outcome, so it
  // is unambiguous only when exactly one rule has them. Otherwise an error string precedes the
  // reference, which is still written.
  NewestFact(this, r->head, r->body, r->outcome, &count);
  if (count == 0) {
    out.Add(NewString("ERRORnoMatchingRule"));
    rclprintf("no matching rule for %s\n", atom->Text());
  } else if (count > 1) {
    out.Add(NewString("ERRORmoreThanOneRule"));
    rclprintf("more than one matching rule for %s\n", atom->Text());
  }
  out.Add(NewWord("("));
  out.Add(NewWord("rule"));
  out.Add(NewWord("for"));
  out.Add(Stock(kStockQuote));
  ReconstructRHS(r, out, 0);
  out.Add(Stock(kStockQuote));
  out.Add(NewWord("producing"));
  if (r->head) NonTerminalWords(r->head, out);
  out.Add(NewWord("using"));
  out.Add(NewString(r->outcome ? r->outcome->Text() : ""));
  out.Add(NewWord(")"));
}

namespace {

// The test of t[0] matters: strchr also finds a set's terminating zero, so an empty word would
// otherwise match every set.
bool IsOneOf(const char* t, const char* set) { return t[0] && !t[1] && std::strchr(set, t[0]); }

// "%g" when it reads back as the same value, else the atom's own text.
// A number as the user typed it: as the assistant shows numbers, with as
// many more digits as it takes to read back as the same number ("%g" alone
// wrote 1000000 as "1e+06").
void NumberText(const RCLAtom* a, RString& token) {
  char text[64];
  ShownNumberText(a->number, text);
  // The shown form is kept if it already reads back exactly. Otherwise digits are added until it
  // does, and 17 are enough for any finite double: the sum 0.1 + 0.2 needs all of them and becomes
  // 0.30000000000000004. A NaN equals nothing, so it falls through to the atom's text.
  for (int digits = 7; digits <= 17 && CStrtod(text, nullptr) != a->number; ++digits)
    CFormat(text, sizeof text, "%.*g", digits, a->number);
  if (CStrtod(text, nullptr) == a->number)
    token = text;
  else
    token = a->Text();
}

// Takes off one blank at most, which is all that ReconstructText puts after a token. A line break
// at the end is left alone.
void DropTrailingBlank(RString& out) {
  const int n = out.Len();
  if (n > 0 && out.Text()[n - 1] == ' ') out.SetAt(n - 1, 0);
}

}  // namespace

// Appends to out without clearing it. Each token puts a blank after itself unless it opens
// something or is the last, and a closing token takes back the blank before it: "(", "rule", ")"
// gives "(rule)".
void RCLWorld::ReconstructText(const RAtomList& words, RString& out, int anyKind) {
  bool insideQuote = false;
  for (int k = 0; k < words.Count(); ++k) {
    const RCLAtom* a = words[k];
    RString token;
    bool blankAfter = true;
    if (IsKind(a, kStockWord)) {
      const char* t = a->Text();
      token = t;
      // An apostrophe is in both sets, here and just below, so it joins its neighbours on both
      // sides: don, ', t becomes don't.
      bool dropBefore = IsOneOf(t, ".,;:!?'") || IsOneOf(t, ")>]}");
      if (IsOneOf(t, "(<[{'")) blankAfter = false;
      if (a == Stock(kStockPeriod)) {
        token.Append(" \n");
        blankAfter = false;
      }
      if (a == Stock(kStockQuote)) {
        // Opening and closing quotes are the same atom, so they are told apart by alternation: the
        // first hugs the word after it, the second the word before it. An odd number of quotes
        // would swap the spacing of those that follow.
        insideQuote = !insideQuote;
        if (insideQuote)
          blankAfter = false;
        else
          dropBefore = true;
      }
      if (dropBefore) DropTrailingBlank(out);
    } else if (IsKind(a, kStockNumber)) {
      NumberText(a, token);
    } else if (IsKind(a, kStockString)) {
      token = "`";
      token.Append(a->Text());
      token.Append("`");
    } else if (anyKind) {
      // With anyKind set, atoms of other kinds take their display form and a null atom adds no
      // text; without it both become an error token.
      if (a) a->DisplayString(token);
    } else {
      token = "ERRORbadTextAtom";
      token.Append(a ? a->Text() : "");
      rclprintf("bad text atom `%s`\n", a ? a->Text() : "");
    }
    out.AppendStr(token);
    if (blankAfter && k + 1 < words.Count()) out.AppendChar(' ');
  }
}

// Takes the atoms of the direct children only and does not descend into them; null children are
// skipped.
void RCLWorld::ReconstructText(const RCLXTree* node, RString& out) {
  RAtomList words;
  for (int k = 0; node && k < node->Count(); ++k)
    if (node->Child(k)) words.Add(node->Child(k)->Atom());
  ReconstructText(words, out, 0);
}

// Reorders the table so that a rule follows the rules its data names. Each pass emits the rules
// that no longer wait for a pending name. Names leave as their rules are emitted, so a chain
// already in stamp order is done in one pass, while one in exactly the reverse order, C needing B
// needing A, takes three.
void RCLWorld::ReorderByDependency(Tab<RCLRule*>& table) {
  Tab<RCLRule*> pending;
  for (RCLRule* r : table) pending.Add(r);
  // Older rules go first, and rules of equal stamp keep the order they had in the table.
  std::stable_sort(pending.begin(), pending.end(),
                   [](const RCLRule* a, const RCLRule* b) { return a->stamp < b->stamp; });
  Tab<RCLAtom*> names;  // of the rules not yet emitted, by identity
  for (RCLRule* r : pending)
    if (r->name) names.Add(r->name);
  // Sorted by address for the binary searches below. Rules that share a name each add an entry,
  // and leave takes out one at a time, so the name counts as pending until the last of them is
  // emitted.
  std::sort(names.begin(), names.end(), [](const RCLAtom* a, const RCLAtom* b) { return a < b; });
  auto leave = [&names](const RCLAtom* name) {
    auto it = std::lower_bound(names.begin(), names.end(), name,
                               [](const RCLAtom* a, const RCLAtom* b) { return a < b; });
    if (it != names.end() && *it == name) names.RemoveAt(static_cast<int>(it - names.begin()));
  };
  auto inNames = [&names](const RCLAtom* name) {
    return std::binary_search(names.begin(), names.end(), name);
  };
  Tab<RCLRule*> emitted;
  while (pending.Count() > 0) {
    Tab<RCLRule*> still;
    for (RCLRule* r : pending) {
      int uses = RCLXTree::DependsOn(r->auxiliary, names.Items(), names.Count());
      // A rule that calls itself (a recursive procedure) waits for no one.
      if (r->name && inNames(r->name)) uses -= RCLXTree::CheckUsageOf(r->auxiliary, r->name);
      if (uses > 0) {
        still.Add(r);
        continue;
      }
      emitted.Add(r);
      leave(r->name);
    }
    rclprintf("tossed %d of %d\n", still.Count(), pending.Count());
    // A pass that emitted nothing would repeat for ever. The rest, rules in a cycle or waiting for
    // one, are reported and emitted in stamp order, and still is emptied so that the loop ends.
    if (still.Count() == pending.Count()) {
      RString line;
      line.Printf("%d circular rules:", still.Count());
      for (RCLRule* r : still) {
        line.Append(" ");
        line.Append(r->name ? r->name->Text() : "");
      }
      rclprintf("%s\n", line.Text());
      pendingLines.Add(line.Text(), 0);
      for (RCLRule* r : still) emitted.Add(r);
      still.SetCount(0);
    }
    pending.SetCount(0);
    for (RCLRule* r : still) pending.Add(r);
    still.Release();
  }
  table.SetCount(0);
  for (RCLRule* r : emitted) table.Add(r);
  pending.Release();
  names.Release();
  emitted.Release();
}
