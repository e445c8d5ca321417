// Rule dependencies: which rules use a set of rules, which stored trees
// name rules that are gone, and re-parsing a stored statement from its
// words.
#include "assistant/engine/parser.h"
#include "assistant/engine/resolver.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/sortedlist.h"
#include "assistant/shell/consoleprint.h"

namespace {

// A reference to a rule: 0 when the rule is live, else 1, counted as
// missing when no rule of the name is filed at all and as out of context
// when the rule is dead.
void CountReference(RCLWorld* w, const RCLAtom* name, int& missing, int& dead) {
  const RCLRule* r = w->rules->FindRule(name);
  if (!r)
    ++missing;
  else if (!w->rules->IsLive(r))
    ++dead;
}

void CountMissing(RCLWorld* w, const RCLXTree* t, int& missing, int& dead) {
  if (!t) return;
  switch (t->Type()) {
    case kXTerminal:
      if (t->Atom() && t->Atom()->Kind() == Stock(kStockRule))
        CountReference(w, t->Atom(), missing, dead);
      return;
    case kXRuleCall:
      CountReference(w, t->Atom(), missing, dead);
      [[fallthrough]];
    case kXList:
    case kXProcCall:
    case kXReturn:
      for (int k = 0; k < t->Count(); ++k) CountMissing(w, t->Child(k), missing, dead);
      return;
    default:
      return;
  }
}

bool NamesRule(const WeakRuleList& list, const RCLXTree* t) {
  return list.Count() > 0 && list[0] && t && t->Type() == kXRuleCall && t->Atom() == list[0]->name;
}

// The parse of "internal reparse" and the tree's words; null when it does
// not parse to a reading of its own (nothing understood, several readings,
// or no grammar).
RCLXTree* ParseStored(RCLWorld* w, const RCLXTree* old) {
  RAtomList words;
  words.Add(w->NewWord("internal"));
  words.Add(w->NewWord("reparse"));
  w->ReconstructAux(old, words, 1);
  RString text;
  w->ReconstructText(words, text, 1);
  rclprintf("Reparsing: %s\n", text.Text());
  RCLXTree* parse = w->parser->DoParse(words);
  if (!parse || parse->Type() == kXError || NamesRule(w->rules->nothing, parse) ||
      NamesRule(w->rules->ambiguity, parse)) {
    RCLXTree::Release(parse);
    return nullptr;
  }
  return parse;
}

}  // namespace

void RCLWorld::CheckUsageOf(SortedList<RCLRule*>& set, SortedList<RCLRule*>& others) {
  if (set.Count() == 0) return;
  for (int k = 0; k < rules->LiveCount(); ++k) {
    RCLRule* r = rules->LiveAt(k);
    if (!r->auxiliary || set.Contains(r)) continue;
    for (int j = 0; j < set.Count(); ++j)
      if (RCLXTree::CheckUsageOf(r->auxiliary, set[j]->name)) {
        others.Insert(r, 0);
        break;
      }
  }
}

int RCLWorld::CheckAnyMissing(const RCLXTree* tree, int* outOfContext) {
  int missing = 0, dead = 0;
  CountMissing(this, tree, missing, dead);
  if (outOfContext) *outOfContext = dead;
  return missing;
}

void RCLWorld::CheckAnyMissing(Tab<RCLRule*>& out) {
  for (int k = 0; k < rules->LiveCount(); ++k) {
    RCLRule* r = rules->LiveAt(k);
    if (r->auxiliary && CheckAnyMissing(r->auxiliary) > 0) out.Add(r);
  }
}

bool RCLWorld::ReparseXTree(const RCLXTree* old, RCLXTree*& out) {
  out = nullptr;
  RCLXTree* parse = ParseStored(this, old);
  if (!parse) return false;
  savedResolvers.Add(resolver);
  resolver = new RCLResolver(this);
  out = RCLXTree::Eval(parse, nullptr, this);
  delete resolver;
  resolver = savedResolvers[savedResolvers.Count() - 1];
  savedResolvers.SetCount(savedResolvers.Count() - 1);
  RCLXTree::Release(parse);
  if (out && (out->Type() == kXError || NamesRule(rules->nothing, out) ||
              NamesRule(rules->ambiguity, out))) {
    RCLXTree::Release(out);
    out = nullptr;
    return false;
  }
  return true;
}

bool RCLWorld::TrialParseXTree(const RCLXTree* old) {
  RCLXTree* parse = ParseStored(this, old);
  RCLXTree::Release(parse);
  return parse != nullptr;
}
