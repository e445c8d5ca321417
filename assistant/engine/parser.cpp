/*
 * Parses by working through an agenda of partly matched rules. ParseNonterminal opens a frame for
 * the requested list, and OpenFrame seeds the agenda with the rules that can start there. Step
 * moves one item past one symbol, opening a further frame when that symbol has no parses yet, and
 * Complete turns a fully matched item into a tree, files it in the memo and starts the
 * left-recursive rules on it. CloseFrame prunes the lists once the frame's items are used up. The
 * counters spent and shifts run through all of this, and a stop reason, once set, unwinds the open
 * frames.
 */
#include "assistant/engine/parser.h"

#include <climits>
#include <cstring>

#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/shell/chatstream.h"
#include "assistant/shell/consoleprint.h"

namespace {

// Orders lists by the nonterminal's address, then by start, so a probe with just these two fields
// set finds its list.
int ParseListCompare(const void* key, const void* item) {
  const auto* a = static_cast<const ParseList*>(key);
  const auto* b = static_cast<const ParseList*>(item);
  if (a->nonterminal != b->nonterminal) return a->nonterminal < b->nonterminal ? -1 : 1;
  return a->start < b->start ? -1 : a->start > b->start ? 1 : 0;
}

bool IsNonTerminal(const RCLAtom* atom) { return atom && atom->Kind() == Stock(kStockNonTerminal); }

// The list's trees are the parser's chart; only the list goes.
void FreeList(void* item, void*) {
  auto* list = static_cast<ParseList*>(item);
  list->results.Release();
  // Gives back the reference GetParseList took.
  Release(list->nonterminal);
  delete list;
}

// Binary search by atom address; the set must be sorted that way, as the members of a clique are.
bool SortedContains(const Tab<RCLAtom*>& set, RCLAtom* a) {
  int lo = 0, hi = set.Count();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (set[mid] < a) lo = mid + 1;
    else hi = mid;
  }
  return lo < set.Count() && set[lo] == a;
}

// True when the body begins with the head and names it again: _e plus _e under _e qualifies, _e
// plus _t does not. Such a rule could group a chain from either side, so ChildRejected makes it
// group to the left.
bool SelfEmbedding(const RCLRule* r) {
  if (r->body.Count() == 0 || r->body[0] != r->head) return false;
  for (int k = 1; k < r->body.Count(); ++k)
    if (r->body[k] == r->head) return true;
  return false;
}

// Compares before adding, so the sum cannot overflow; b must not be negative. With a = INT_MAX - 1
// and b = 3 the result is INT_MAX.
int SaturatedSum(int a, int b) { return a > INT_MAX - b ? INT_MAX : a + b; }

// A sorted set of nonterminals with a visited flag each.
struct Clique {
  // The two tables run in parallel: the flag at k belongs to the member at k, so an insertion must
  // go into both at the same place.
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
  bool Contains(RCLAtom* a) const { return SortedContains(members, a); }
  // Returns false for an atom already present, which is how the loops in CliqueOf notice that
  // nothing grows any more.
  bool Insert(RCLAtom* a) {
    const int k = Place(a);
    if (k < members.Count() && members[k] == a) return false;
    members.InsertAt(k, a);
    visited.InsertAt(k, 0);
    return true;
  }
};

// A rule of from has to as its first symbol.
struct Edge {
  RCLAtom* from;
  RCLAtom* to;
};

}  // namespace

RCLParser::RCLParser(RCLWorld* w) : world(w), memo(ParseListCompare, true) {}

RCLParser::~RCLParser() {
  ClearMemo();
  results.Release();
  // Items are parts of these arrays and are never deleted singly.
  for (ParseItem* block : blocks) delete[] block;
  blocks.Release();
  agenda.Release();
}

// The rule caches are left alone, since they depend on the rules and not on the sentence. Clearing
// scanned makes the next ParseNonterminal take in the input afresh and reset the counters and the
// stop reason.
void RCLParser::ClearMemo() {
  if (memo.root) memo.root->FreeStorage(FreeList, nullptr);
  memo.Clear();
  results.Clear();
  FreeChart();
  scanned = false;
}

void RCLParser::FreeChartNode(RCLXTree* node) {
  // Detaching the children first keeps Release from descending into nodes that other results
  // share.
  for (int k = 0; k < node->Count(); ++k) node->TakeChild(k);
  RCLXTree::Release(node);
}

// A node's children are other nodes of the chart: each node is taken apart
// before it goes, so every node goes once.
void RCLParser::FreeChart() {
  for (RCLXTree* node : chart) FreeChartNode(node);
  chart.Release();
  for (RCLXTree* leaf : leaves) RCLXTree::Release(leaf);
  leaves.Release();
  // The hashes are keyed by node address, and a later node may get the address of one freed here.
  hashes.clear();
}

// Items that match the same position share one leaf. The table must already have been sized by
// ParseNonterminal.
RCLXTree* RCLParser::Leaf(int position) {
  if (!leaves[position]) leaves[position] = new RCLXTree(kXTerminal, input[position]);
  return leaves[position];
}

bool RCLParser::MustStop() {
  if (stop == kNotStopped && spent > workLimit) stop = kTooMuchWork;
  // A halt asked for while the sentence is parsed ends the parse too.
  if (stop == kNotStopped && (world->interrupt.load(std::memory_order_relaxed) != 0 || world->requestEnd))
    stop = kHalted;
  return stop != kNotStopped;
}

void RCLParser::Stop(StopReason reason) {
  if (stop == kNotStopped) stop = reason;
}

// Clearing a cache destroys the tables that OpenRulesOf and CliqueOf return by reference, so live
// rules must not change while such a reference is in use.
void RCLParser::SyncRuleCaches() {
  if (candidatesGeneration != world->rules->generation) {
    candidates.clear();
    candidatesGeneration = world->rules->generation;
  }
  if (openGeneration == world->rules->openGeneration) return;
  opens.clear();
  cliques.clear();
  openGeneration = world->rules->openGeneration;
}

const Tab<RCLRule*>& RCLParser::OpenRulesOf(RCLAtom* head) {
  SyncRuleCaches();
  std::unique_ptr<Tab<RCLRule*>>& slot = opens[head];
  // An empty table is kept too, so a head without such rules is looked up once and not at every
  // request.
  if (slot) return *slot;
  slot = std::make_unique<Tab<RCLRule*>>();
  const RCLRule probe(RCLRule::Probe{}, head, RAtomList(), nullptr);
  RuleStore::WalkFrom(world->rules->openStarts, &probe, [&](RCLRule* r) {
    if (r->head != head) return false;
    slot->Add(r);
    return true;
  });
  return *slot;
}

void RCLParser::Candidates(RCLAtom* head, int start, Tab<RCLRule*>& out) {
  // Must come before slot is taken: FindCandidates reaches SyncRuleCaches again through
  // OpenRulesOf, and a clearing at that point would destroy the entry slot refers to.
  SyncRuleCaches();
  // Past the end of the input the word is null, which leaves the open rules alone as candidates.
  RCLAtom* word = start < input.Count() ? input[start] : nullptr;
  std::unique_ptr<Tab<RCLRule*>>& slot = candidates[HeadAndWord{head, word}];
  if (!slot) {
    slot = std::make_unique<Tab<RCLRule*>>();
    FindCandidates(head, word, *slot);
  }
  for (RCLRule* r : *slot) out.Add(r);
}

void RCLParser::FindCandidates(RCLAtom* head, RCLAtom* word, Tab<RCLRule*>& out) {
  // Found in the indexes, never by walking all of a head's rules: a world
  // of thousands of taught sentences would walk them all for every parse.
  // A head's rules led by the word at the start are one run of the head
  // index (bodies sort by their atoms' identity); those that can start at
  // any word are the head's run of the open index, kept until it changes.
  // A wild card in the input is never the word itself: its rules are all
  // open. Both come out merged in the head index's order.
  const Tab<RCLRule*>& open = OpenRulesOf(head);
  int b = 0;
  if (word) {
    RAtomList first;
    first.Add(word);
    const RCLRule probe(RCLRule::Probe{}, head, first, nullptr);
    RCLTreez* t = StartsOpen(&probe) ? nullptr : world->rules->headAndBody.FindRow(&probe, kFindNotBelow);
    // A merge of two sorted runs: open rules that sort before r go out first. With open rules at
    // places 2 and 7 and rules led by the word at 4 and 5, the order is 2, 4, 5, 7.
    for (; t; t = RCLIndex::Next(t)) {
      auto* r = static_cast<RCLRule*>(t->item);
      if (r->head != head || r->body.Count() == 0 || r->body[0] != word) break;
      while (b < open.Count() && RuleNtWdComp(open[b], r) < 0) out.Add(open[b++]);
      out.Add(r);
    }
  }
  while (b < open.Count()) out.Add(open[b++]);
}

ParseList* RCLParser::GetParseList(RCLAtom* nonterminal, int start) {
  ParseList probe;
  probe.nonterminal = nonterminal;
  probe.start = start;
  if (RCLTreez* t = memo.FindRow(&probe, kFindAnyEqual)) return static_cast<ParseList*>(t->item);
  auto* list = new ParseList;
  // Both key fields are set before the list goes into the memo, which sorts by them.
  list->nonterminal = nonterminal;
  nonterminal->AddRef();
  list->start = start;
  memo.Add(list);
  return list;
}

// Free items are chained through their parent field. A new item starts with no references of its
// own, so it must be pushed to be kept, and it holds one reference on its parent.
ParseItem* RCLParser::NewItem(ParseItem* parent, RCLRule* rule, int dot, int position, RCLXTree* child,
                              int childSize, int childDepth) {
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
  *item = ParseItem{parent, rule, dot, position, child, 0, childSize, childDepth, false};
  if (parent) ++parent->references;
  ++itemsInUse;
  ++spent;
  return item;
}

void RCLParser::Push(ParseItem* item) {
  ++item->references;
  agenda.Add(item);
}

// Freeing an item also drops its hold on its parent, so a loop climbs until it meets an item still
// in use. If C hangs on B and B on A, and A has another child, releasing the last hold on C frees
// C and B and leaves A. The parent is read before the field becomes the free-list link. Trees are
// not touched, as the chart owns them.
void RCLParser::ReleaseItem(ParseItem* item) {
  while (item && --item->references <= 0) {
    ParseItem* parent = item->parent;
    item->child = nullptr;
    item->parent = freeItems;
    freeItems = item;
    --itemsInUse;
    item = parent;
  }
}

// The three wild cards match by the atom's kind, other symbols by identity. A word that has a
// trivial punctuation rule is not taken by the any-word symbol; a rule has to name it.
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
      p = scan.Next(s, p);
      if (p == n) return true;
    }
    ++p;
  }
  return false;
}

// The members that reach x and are reached from x through first symbols.
const Tab<RCLAtom*>& RCLParser::CliqueOf(RCLAtom* x) {
  SyncRuleCaches();
  std::unique_ptr<Tab<RCLAtom*>>& slot = cliques[x];
  if (slot) return *slot;
  Clique closure;
  Tab<Edge> edges;
  closure.Insert(x);
  // A new member may sort before m, where this pass no longer looks, so passes repeat until one
  // adds nothing.
  for (bool grew = true; grew;) {
    grew = false;
    for (int m = 0; m < closure.members.Count(); ++m) {
      if (closure.visited[m]) continue;
      closure.visited[m] = 1;
      RCLAtom* a = closure.members[m];
      for (RCLRule* r : OpenRulesOf(a)) {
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
  // Edges lie in the order they were found, so one pass may miss a link whose target joins later.
  for (bool grew = true; grew;) {
    grew = false;
    for (const Edge& e : edges)
      if (clique.Contains(e.to) && !clique.Contains(e.from)) grew = clique.Insert(e.from) || grew;
  }
  slot = std::make_unique<Tab<RCLAtom*>>(clique.members);
  return *slot;
}

ParseList* RCLParser::ParseNonterminal(RCLAtom* x, int start) {
  if (!scanned) {
    scan.Reset(input);
    // The leaves are sized to this input, which Leaf relies on.
    leaves.SetCount(input.Count());
    for (RCLXTree*& leaf : leaves) leaf = nullptr;
    shifts = spent = 0;
    stop = kNotStopped;
    scanned = true;
  }
  ParseList* found = GetParseList(x, start);
  if (found->state != 0) {
    ++found->reuses;
    return found;
  }
  // Each request a symbol makes for a list not yet parsed opens a frame on
  // top; the requesting item waits below the frame's items and is handled
  // again once the frame closes, so nesting costs heap, not stack.
  const size_t floor = frames.size();
  OpenFrame(found);
  while (frames.size() > floor) {
    // A stop reason stays set, so from here on every pass abandons one frame until the floor is
    // reached.
    if (MustStop()) {
      AbandonFrame();
      continue;
    }
    // No item above the base is left, so nothing can add a parse to this frame's lists any more.
    if (agenda.Count() == frames.back().base) {
      CloseFrame();
      continue;
    }
    ParseItem* q = agenda[agenda.Count() - 1];
    agenda.SetCount(agenda.Count() - 1);
    // When Step returns false the item is back on the agenda with its reference, so it must not be
    // released.
    if (Step(q, frames.back())) ReleaseItem(q);
  }
  return found;
}

void RCLParser::OpenFrame(ParseList* list) {
  RCLAtom* x = list->nonterminal;
  const int start = list->start;
  frames.push_back(Frame{list, start, CliqueOf(x), {}, agenda.Count()});
  Frame& f = frames.back();
  const Tab<RCLAtom*>& members = f.members;
  if (world->traceLevel >= 3 && members.Count() > 1) {
    rclprintf("Loop clique on %s :", x->Text());
    for (RCLAtom* m : members) rclprintf(" %s", m->Text());
    rclprintf("\n");
  }
  // Marked before any item runs, so that Step does not open a second frame for a member at this
  // start.
  for (RCLAtom* m : members) GetParseList(m, start)->state = 1;

  Tab<RCLRule*> rulesOf;
  int examined = 0, direct = 0;
  for (RCLAtom* m : members) {
    examined = 0;
    rulesOf.Clear();
    Candidates(m, start, rulesOf);
    for (RCLRule* r : rulesOf) {
      ++examined;
      ++spent;
      if (r->body.Count() > input.Count() || QuickScanFails(r, start)) continue;
      // A rule that begins with a member has no first child yet; Complete starts it whenever a
      // parse of that member is finished.
      if (r->body.Count() > 0 && SortedContains(members, r->body[0])) {
        f.recursive.push_back(r);
      } else if (++shifts <= shiftLimit) {
        Push(NewItem(nullptr, r, 0, start, nullptr, 0, 0));
        ++direct;
      } else {
        Stop(kTooManyItems);
      }
    }
  }
  if (world->traceLevel > 3)
    rclprintf("Searching on %s (+%d more) starting at %d--- %d total rules, %d direct, %d recursive\n",
              members[0]->Text(), members.Count() - 1, start, examined, direct, static_cast<int>(f.recursive.size()));
}

void RCLParser::CloseFrame() {
  const Frame& f = frames.back();
  const Tab<RCLAtom*>& members = f.members;
  const bool cycle = world->traceLevel > 2 && members.Count() > 1;
  RCLAtom* x = f.found->nonterminal;
  if (cycle) rclprintf("CYCLE START, %s @ %d, %d nt\n", x->Text(), f.start, members.Count());
  // Every member's list was grown in this frame, not just the requested one, so all of them are
  // pruned. The frame goes last, as f and members refer into it.
  for (RCLAtom* m : members) PruneList(GetParseList(m, f.start));
  if (cycle) rclprintf("CYCLE END, for %s @ %d, %d nt\n", x->Text(), f.start, members.Count());
  frames.pop_back();
}

// A stopped parse drops the frame's items; its lists keep what they had.
void RCLParser::AbandonFrame() {
  const Frame& f = frames.back();
  while (agenda.Count() > f.base) {
    ParseItem* q = agenda[agenda.Count() - 1];
    agenda.SetCount(agenda.Count() - 1);
    ReleaseItem(q);
  }
  // State 2 lets a later request for the list return at once instead of parsing again.
  for (RCLAtom* m : f.members) GetParseList(m, f.start)->state = 2;
  frames.pop_back();
}

// Returns true when the caller may drop the agenda's reference, whether the item completed, moved
// on or died.
bool RCLParser::Step(ParseItem* q, const Frame& f) {
  RCLRule* r = q->rule;
  if (q->dot == r->body.Count()) {
    Complete(q, f);
    return true;
  }
  const int p = q->position;
  if (p >= input.Count()) return true;
  RCLAtom* s = r->body[q->dot];
  if (IsNonTerminal(s)) {
    ParseList* sub = GetParseList(s, p);
    if (sub->state == 0) {
      // On its second turn the item reads the list it waited for, and the flag keeps that from
      // counting as a reuse.
      q->resumed = true;
      // Goes back before OpenFrame records the agenda's size, so it lies below the new frame's
      // base. That call may also move the frames vector, which is what makes f unusable.
      agenda.Add(q);  // keeps the reference the agenda held
      OpenFrame(sub);  // f is not used past this point
      return false;
    }
    if (q->resumed) q->resumed = false;
    else ++sub->reuses;
    for (int k = 0; k < sub->results.Count(); ++k) {
      if (MustStop()) return true;
      const ParseResult& res = sub->results[k];
      ++spent;
      // The node would be dropped for this child alone: no item for it.
      if (q->dot > 0 && ChildRejected(r, q->dot, res.tree)) continue;
      if (++shifts > shiftLimit) {
        Stop(kTooManyItems);
        return true;
      }
      Push(NewItem(q, r, q->dot + 1, res.end, res.tree, res.size, res.depth));
    }
  } else if (Matches(s, input[p])) {
    if (++shifts > shiftLimit) {
      Stop(kTooManyItems);
      return true;
    }
    // A leaf adds 0 to the size and 1 to the depth, so a rule over terminals alone gives a node of
    // size 1 and depth 2.
    Push(NewItem(q, r, q->dot + 1, p + 1, Leaf(p), 0, 1));
  }
  return true;
}

bool RCLParser::ChildRejected(const RCLRule* r, int k, const RCLXTree* c) const {
  if (!c || c->Type() != kXRuleCall) return false;
  const bool selfEmbedding = SelfEmbedding(r);
  // The same rule is refused anywhere but first, so 1 minus 2 minus 3 under _e minus _e keeps (1
  // minus 2) minus 3 and loses the other grouping.
  if (k > 0 && selfEmbedding && c->Atom() == r->name) return true;
  if (!r->precedence) return false;
  RCLRule* cr = world->rules->FindRule(c->Atom());
  if (!cr || !cr->precedence || cr->precedence->category != r->precedence->category) return false;
  const double v = cr->precedence->value, p = r->precedence->value;
  // Within one category a child of lower value is refused: with sums at 1 and products at 2, no
  // sum stands directly under a product. An equal value is refused past the first place of a
  // self-embedding rule.
  return v < p || (k > 0 && v == p && selfEmbedding);
}

// Loop, associativity, precedence and precondition checks of a candidate.
bool RCLParser::Accepts(RCLRule* r, RCLXTree* node) {
  const bool associativity = node->Count() > 1 && SelfEmbedding(r);
  if (associativity || (r->precedence && node->Count() > 0))
    for (int k = 0; k < node->Count(); ++k)
      if (ChildRejected(r, k, node->Child(k))) return false;
  // Runs last, so the precondition sees just those nodes that passed the child checks.
  if (r->precondition && r->precondition->Kind() == Stock(kStockPrecond) && r->precondition->precond &&
      !r->precondition->precond(r, node, world)) {
    if (world->traceLevel > 3) rclprintf("      Precondition failed, rule dropped\n");
    return false;
  }
  return true;
}

// Changes the type the node carries, not where it is filed: Complete still adds the result under
// the rule's head. The marks apply in turn, so a later one overrides an earlier one.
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
      // With several nonterminals, the first of these names that occurs exactly once decides. For
      // _metaobject of _metaobject _metavalue the first two names occur 0 and 2 times, so
      // _metavalue at place 3 gives the type.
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

void RCLParser::Complete(ParseItem* q, const Frame& f) {
  RCLRule* r = q->rule;
  RCLAtom* h = r->head;
  spent += 1 + r->body.Count();
  if (r->body.Count() == 1) {
    // Follows the chain of one-child nodes below. With rules _a from _b and _b from _a, each
    // finished parse would feed the other without end; here _a over _b over _a is dropped, because
    // the lower rule begins with the head _a.
    for (const RCLXTree* n = q->child; n && n->Type() == kXRuleCall && n->Count() == 1; n = n->Child(0)) {
      ++spent;
      RCLRule* nr = world->rules->FindRule(n->Atom());
      if (!nr) break;
      if (nr == r || (nr->body.Count() > 0 && nr->body[0] == h)) {
        if (world->traceLevel > 3) rclprintf("      Loop detected, rule dropped\n");
        return;
      }
    }
  }
  // The children are the item's and its ancestors', last symbol nearest.
  const int count = r->body.Count();
  auto* node = new RCLXTree(kXRuleCall, r->name);
  node->SetNonTerm(h);
  node->Reserve(count);
  int size = 1, depth = 1;
  // Empty places are made first because the children arrive from last to first.
  for (int k = 0; k < count; ++k) node->Append(nullptr);
  const ParseItem* item = q;
  for (int k = count - 1; k >= 0 && item; --k, item = item->parent) {
    node->PutChild(k, item->child);
    size = SaturatedSum(size, item->childSize);
    // The depth is one more than the deepest child's: children of depth 1 and 3 give 4.
    if (item->childDepth >= depth) depth = item->childDepth + 1;
  }
  if (!Accepts(r, node)) {
    // The node is not in the chart yet, so it is freed here, without its children.
    FreeChartNode(node);
    return;
  }
  // From here the chart owns the node, so the return for a tree too deep leaves nothing behind.
  chart.Add(node);
  if (depth > depthLimit) {
    Stop(kTooDeep);
    return;
  }
  TypeByMarks(r, node);
  if (world->traceLevel > 3) rclprintf("   Reducing on rule %s to nonterm %s\n", r->name->Text(), h->Text());
  for (RCLRule* next : f.recursive) {
    if (next->body[0] != h) continue;
    // A node the next rule's precedence refuses as its first child would
    // only be dropped when that rule completes: no item for it.
    if (ChildRejected(next, 0, node)) continue;
    if (++shifts > shiftLimit) {
      Stop(kTooManyItems);
      break;
    }
    // The finished parse becomes the first child, so the item starts at dot 1 without a parent and
    // goes on where the parse ended. This is how a left-recursive chain grows by one link at a
    // time.
    Push(NewItem(nullptr, next, 1, q->position, node, size, depth));
  }
  GetParseList(h, f.start)->results.Add(ParseResult{node, q->position, size, depth});
}
