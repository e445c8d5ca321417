#include "assistant/engine/parser.h"

#include <cstring>

#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/shell/chatstream.h"
#include "assistant/shell/consoleprint.h"

namespace {

int ParseListCompare(const void* key, const void* item) {
  const auto* a = static_cast<const ParseList*>(key);
  const auto* b = static_cast<const ParseList*>(item);
  if (a->nonterminal != b->nonterminal) return a->nonterminal < b->nonterminal ? -1 : 1;
  return a->start < b->start ? -1 : a->start > b->start ? 1 : 0;
}

bool IsNonTerminal(const RCLAtom* atom) { return atom && atom->Kind() == Stock(kStockNonTerminal); }

void FreeList(void* item, void*) {
  auto* list = static_cast<ParseList*>(item);
  for (ParseResult& r : list->results) RCLXTree::Release(r.tree);
  list->results.Release();
  Release(list->nonterminal);
  delete list;
}

// A sorted set of nonterminals with a visited flag each.
struct Clique {
  Tab<RCLAtom*> members;
  Tab<char> visited;
  int Place(RCLAtom* a) const {
    int lo = 0, hi = members.Count();
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (members[mid] < a) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
  bool Contains(RCLAtom* a) const {
    const int k = Place(a);
    return k < members.Count() && members[k] == a;
  }
  bool Insert(RCLAtom* a) {
    const int k = Place(a);
    if (k < members.Count() && members[k] == a) return false;
    members.InsertAt(k, a);
    visited.InsertAt(k, 0);
    return true;
  }
};

struct Edge {
  RCLAtom* from;
  RCLAtom* to;
};

}  // namespace

RCLParser::RCLParser(RCLWorld* w) : world(w), memo(ParseListCompare, true) {}

RCLParser::~RCLParser() {
  ClearMemo();
  for (ParseResult& r : results) RCLXTree::Release(r.tree);
  results.Release();
  for (ParseItem* block : blocks) delete[] block;
  blocks.Release();
  agenda.Release();
}

void RCLParser::ClearMemo() {
  if (memo.root) memo.root->FreeStorage(FreeList, nullptr);
  memo.Clear();
}

const HeadRules& RCLParser::RulesOf(RCLAtom* head) {
  if (headsGeneration != world->rules->generation) {
    heads.clear();
    headsGeneration = world->rules->generation;
  }
  std::unique_ptr<HeadRules>& slot = heads[head];
  if (slot) return *slot;
  slot = std::make_unique<HeadRules>();
  const RCLIndex& index = world->rules->headAndBody;
  RCLRule probe(head, RAtomList(), nullptr);
  for (int k = index.FindOrdRow(&probe, kFindNotBelow); k >= 0; ++k) {
    RCLTreez* t = index.NodeAt(k);
    if (!t) break;
    auto* r = static_cast<RCLRule*>(t->item);
    if (r->head != head) break;
    RCLAtom* first = r->body.Count() > 0 ? r->body[0] : nullptr;
    if (!first || IsNonTerminal(first) || first == Stock(kStockAnyWord) || first == Stock(kStockAnyNumber) ||
        first == Stock(kStockAnyString))
      slot->open.Add(slot->all.Count());
    slot->all.Add(r);
  }
  return *slot;
}

void RCLParser::Candidates(const HeadRules& rules, int start, Tab<RCLRule*>& out) const {
  // The rules whose first symbol is the word at the start are one run of
  // the index (bodies sort by their atoms' identity).
  const RCLAtom* word = start < input.Count() ? input[start] : nullptr;
  int lo = 0, hi = rules.all.Count();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const RCLRule* r = rules.all[mid];
    const RCLAtom* first = r->body.Count() > 0 ? r->body[0] : nullptr;
    if (reinterpret_cast<uintptr_t>(first) < reinterpret_cast<uintptr_t>(word)) lo = mid + 1;
    else hi = mid;
  }
  int end = lo;
  while (word && end < rules.all.Count() && rules.all[end]->body.Count() > 0 && rules.all[end]->body[0] == word)
    ++end;
  int o = 0;
  for (int k = lo; k < end || o < rules.open.Count();) {
    const bool takeOpen = o < rules.open.Count() && (k >= end || rules.open[o] < k);
    if (takeOpen) {
      const int place = rules.open[o++];
      if (place >= lo && place < end) continue;  // a wild card is never the word itself
      out.Add(rules.all[place]);
    } else {
      out.Add(rules.all[k++]);
    }
  }
}

ParseList* RCLParser::GetParseList(RCLAtom* nonterminal, int start) {
  ParseList probe;
  probe.nonterminal = nonterminal;
  probe.start = start;
  if (RCLTreez* t = memo.FindRow(&probe, kFindAnyEqual)) return static_cast<ParseList*>(t->item);
  auto* list = new ParseList;
  list->nonterminal = nonterminal;
  nonterminal->AddRef();
  list->start = start;
  memo.Add(list);
  return list;
}

ParseItem* RCLParser::NewItem(ParseItem* parent, RCLRule* rule, int dot, int position, RCLXTree* child) {
  if (!freeItems) {
    auto* block = new ParseItem[RCLXTree::kNodesPerBlock];
    blocks.Add(block);
    for (int i = 0; i < RCLXTree::kNodesPerBlock; ++i) {
      block[i].parent = freeItems;
      freeItems = &block[i];
    }
  }
  ParseItem* item = freeItems;
  freeItems = item->parent;
  *item = ParseItem{parent, rule, dot, position, child, 0};
  if (parent) ++parent->references;
  ++itemsInUse;
  return item;
}

void RCLParser::Push(ParseItem* item) {
  ++item->references;
  agenda.Add(item);
}

void RCLParser::ReleaseItem(ParseItem* item) {
  while (item && --item->references <= 0) {
    ParseItem* parent = item->parent;
    RCLXTree::Release(item->child);
    item->child = nullptr;
    item->parent = freeItems;
    freeItems = item;
    --itemsInUse;
    item = parent;
  }
}

void RCLParser::CollectChildren(ParseItem* item, int count, RCLXTree* node) {
  if (count <= 0 || !item) return;
  CollectChildren(item->parent, count - 1, node);
  node->Append(RCLXTree::intClone(item->child));
}

bool RCLParser::Matches(RCLAtom* symbol, RCLAtom* atom) const {
  if (symbol == Stock(kStockAnyWord))
    return atom->Kind() == Stock(kStockWord) && !world->rules->FindTrivialRule(Stock(kStockNtPunct), atom, nullptr);
  if (symbol == Stock(kStockAnyNumber)) return atom->Kind() == Stock(kStockNumber);
  if (symbol == Stock(kStockAnyString)) return atom->Kind() == Stock(kStockString);
  return symbol == atom;
}

// Whether the rule's terminals cannot all appear in order from the start.
bool RCLParser::QuickScanFails(const RCLRule* rule, int start) const {
  const int n = input.Count();
  int p = start;
  for (int k = 0; k < rule->body.Count(); ++k) {
    RCLAtom* s = rule->body[k];
    if (!IsNonTerminal(s) && p < n) {
      auto could = [&](RCLAtom* a) {
        if (s == Stock(kStockAnyWord)) return a->Kind() == Stock(kStockWord);
        if (s == Stock(kStockAnyNumber)) return a->Kind() == Stock(kStockNumber);
        if (s == Stock(kStockAnyString)) return a->Kind() == Stock(kStockString);
        return a == s;
      };
      while (p < n && !could(input[p])) ++p;
      if (p == n) return true;
    }
    ++p;
  }
  return false;
}

ParseList* RCLParser::ParseNonterminal(RCLAtom* x, int start) {
  ParseList* found = GetParseList(x, start);
  if (found->state != 0) {
    ++found->reuses;
    return found;
  }
  // Left-corner closure, then the members that lead back to x.
  Clique closure;
  Tab<Edge> edges;
  Tab<RCLRule*> rulesOf;
  closure.Insert(x);
  for (bool grew = true; grew;) {
    grew = false;
    for (int m = 0; m < closure.members.Count(); ++m) {
      if (closure.visited[m]) continue;
      closure.visited[m] = 1;
      RCLAtom* a = closure.members[m];
      const HeadRules& of = RulesOf(a);
      for (int place : of.open) {
        RCLRule* r = of.all[place];
        if (r->body.Count() == 0 || !IsNonTerminal(r->body[0])) continue;
        RCLAtom* b = r->body[0];
        if (closure.Insert(b)) {
          grew = true;
          if (closure.Place(b) <= m) ++m;  // keep m on the member just visited
        }
        bool known = false;
        for (const Edge& e : edges) known = known || (e.from == a && e.to == b);
        if (!known) edges.Add(Edge{a, b});
      }
    }
  }
  Clique clique;
  clique.Insert(x);
  for (bool grew = true; grew;) {
    grew = false;
    for (const Edge& e : edges)
      if (clique.Contains(e.to) && !clique.Contains(e.from)) grew = clique.Insert(e.from) || grew;
  }
  const Tab<RCLAtom*>& members = clique.members;
  if (world->traceLevel >= 3 && members.Count() > 1) {
    rclprintf("Loop clique on %s :", x->Text());
    for (RCLAtom* m : members) rclprintf(" %s", m->Text());
    rclprintf("\n");
  }
  for (RCLAtom* m : members) GetParseList(m, start)->state = 1;

  const int base = agenda.Count();
  Tab<RCLRule*> recursive;
  int examined = 0, direct = 0;
  for (RCLAtom* m : members) {
    examined = 0;
    rulesOf.Clear();
    Candidates(RulesOf(m), start, rulesOf);
    for (RCLRule* r : rulesOf) {
      ++examined;
      if (r->body.Count() > input.Count() || QuickScanFails(r, start)) continue;
      if (r->body.Count() > 0 && clique.Contains(r->body[0])) {
        recursive.Add(r);
      } else if (++shifts <= shiftLimit) {
        Push(NewItem(nullptr, r, 0, start, nullptr));
        ++direct;
      } else {
        overLimit = true;
      }
    }
  }
  if (world->traceLevel > 3)
    rclprintf("Searching on %s (+%d more) starting at %d--- %d total rules, %d direct, %d recursive\n",
              members[0]->Text(), members.Count() - 1, start, examined, direct, recursive.Count());

  while (agenda.Count() > base) {
    ParseItem* q = agenda[agenda.Count() - 1];
    agenda.SetCount(agenda.Count() - 1);
    Step(q, start, recursive);
    ReleaseItem(q);
  }

  const bool cycle = world->traceLevel > 2 && members.Count() > 1;
  if (cycle) rclprintf("CYCLE START, %s @ %d, %d nt\n", x->Text(), start, members.Count());
  for (RCLAtom* m : members) PruneList(GetParseList(m, start));
  if (cycle) rclprintf("CYCLE END, for %s @ %d, %d nt\n", x->Text(), start, members.Count());
  return found;
}

void RCLParser::Step(ParseItem* q, int start, const Tab<RCLRule*>& recursive) {
  RCLRule* r = q->rule;
  if (q->dot == r->body.Count()) {
    Complete(q, start, recursive);
    return;
  }
  const int p = q->position;
  // A halt leaves the rest of the agenda to drain without work.
  halted = halted || world->interrupt.load(std::memory_order_relaxed) != 0;
  if (p >= input.Count() || overLimit || halted) return;
  RCLAtom* s = r->body[q->dot];
  if (IsNonTerminal(s)) {
    ParseList* sub = ParseNonterminal(s, p);
    for (int k = 0; k < sub->results.Count(); ++k) {
      if (++shifts > shiftLimit) {
        overLimit = true;
        return;
      }
      const ParseResult& res = sub->results[k];
      Push(NewItem(q, r, q->dot + 1, res.end, RCLXTree::intClone(res.tree)));
    }
  } else if (Matches(s, input[p])) {
    if (++shifts > shiftLimit) {
      overLimit = true;
      return;
    }
    Push(NewItem(q, r, q->dot + 1, p + 1, new RCLXTree(kXTerminal, input[p])));
  }
}

// Loop, associativity, precedence and precondition checks of a candidate.
bool RCLParser::Accepts(RCLRule* r, RCLXTree* node) {
  RCLAtom* h = r->head;
  bool selfEmbedding = false;
  if (r->body.Count() > 0 && r->body[0] == h)
    for (int k = 1; k < r->body.Count(); ++k) selfEmbedding = selfEmbedding || r->body[k] == h;
  if (node->Count() > 1 && selfEmbedding)
    for (int k = 1; k < node->Count(); ++k) {
      const RCLXTree* c = node->Child(k);
      if (c && c->Type() == kXRuleCall && c->Atom() == r->name) return false;
    }
  if (r->precedence && node->Count() > 0) {
    const RCLAtom* cat = r->precedence->category;
    const double p = r->precedence->value;
    for (int k = 0; k < node->Count(); ++k) {
      const RCLXTree* c = node->Child(k);
      RCLRule* cr = c && c->Type() == kXRuleCall ? world->rules->FindRule(c->Atom()) : nullptr;
      if (!cr || !cr->precedence || cr->precedence->category != cat) continue;
      const double v = cr->precedence->value;
      if (v < p || (k > 0 && v == p && selfEmbedding)) return false;
    }
  }
  if (r->precondition && r->precondition->Kind() == Stock(kStockPrecond) && r->precondition->precond &&
      !r->precondition->precond(r, node, world)) {
    if (world->traceLevel > 3) rclprintf("      Precondition failed, rule dropped\n");
    return false;
  }
  return true;
}

void RCLParser::TypeByMarks(RCLRule* r, RCLXTree* node) {
  if (r->HasMark(Stock(kStockHasMetaObjectName))) {
    for (int k = 0; k < node->Count(); ++k) {
      const RCLXTree* c = node->Child(k);
      if (!c || c->Type() != kXRuleCall) continue;
      if (c->NonTerm() != Stock(kStockNtMetaObjectName) && c->NonTerm() != Stock(kStockNtMetaObjectsName)) continue;
      RCLRule* cr = world->rules->FindRule(c->Atom());
      if (!cr || cr->body.Count() != 1 || IsNonTerminal(cr->body[0])) continue;
      if (RCLAtom* nt = world->IntoNonTerm(cr->body[0])) node->SetNonTerm(nt);
      break;
    }
  }
  auto typeOf = [&](int k) { return k < node->Count() && node->Child(k) ? node->Child(k)->NonTerm() : nullptr; };
  if (r->HasMark(Stock(kStockToMetaObject)) || r->HasMark(Stock(kStockToValue)))
    if (RCLAtom* t = typeOf(0)) node->SetNonTerm(t);
  if (!r->HasMark(Stock(kStockTransparent))) return;
  int place = -1;
  if (node->Count() == 1) {
    place = 0;
  } else {
    int nts = 0, at = -1;
    for (int k = 0; k < r->body.Count(); ++k)
      if (IsNonTerminal(r->body[k])) ++nts, at = k;
    if (nts == 1) {
      place = at;
    } else {
      const char* const meaningful[] = {"_metaobjects", "_metaobject", "_metavalue", "_metaget"};
      for (const char* name : meaningful) {
        int seen = 0;
        for (int k = 0; k < r->body.Count(); ++k)
          if (IsNonTerminal(r->body[k]) && std::strcmp(r->body[k]->Text(), name) == 0) ++seen, at = k;
        if (seen == 1) {
          place = at;
          break;
        }
      }
    }
  }
  if (place >= 0)
    if (RCLAtom* t = typeOf(place)) node->SetNonTerm(t);
}

void RCLParser::Complete(ParseItem* q, int start, const Tab<RCLRule*>& recursive) {
  RCLRule* r = q->rule;
  RCLAtom* h = r->head;
  if (r->body.Count() == 1) {
    for (const RCLXTree* n = q->child; n && n->Type() == kXRuleCall && n->Count() == 1; n = n->Child(0)) {
      RCLRule* nr = world->rules->FindRule(n->Atom());
      if (!nr) break;
      if (nr == r || (nr->body.Count() > 0 && nr->body[0] == h)) {
        if (world->traceLevel > 3) rclprintf("      Loop detected, rule dropped\n");
        return;
      }
    }
  }
  auto* node = new RCLXTree(kXRuleCall, r->name);
  node->SetNonTerm(h);
  CollectChildren(q, r->body.Count(), node);
  if (!Accepts(r, node)) {
    RCLXTree::Release(node);
    return;
  }
  TypeByMarks(r, node);
  if (world->traceLevel > 3) rclprintf("   Reducing on rule %s to nonterm %s\n", r->name->Text(), h->Text());
  for (RCLRule* next : recursive) {
    if (next->body[0] != h) continue;
    if (++shifts > shiftLimit) {
      overLimit = true;
      break;
    }
    Push(NewItem(nullptr, next, 1, q->position, RCLXTree::intClone(node)));
  }
  GetParseList(h, start)->results.Add(ParseResult{node, q->position, node->RuleNodes()});
}
