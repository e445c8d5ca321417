// Pruning of a parse list: per span, select-over precedence, then size, then
// structural duplicates.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "assistant/engine/parser.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/shell/chatstream.h"
#include "assistant/shell/consoleprint.h"

namespace {

// Categories are ordered by address. MergeSelectOver files claims in this order and
// SelectOverVerdict walks two lists in step by it, so both must keep using the same comparison.
bool Before(const RCLAtom* a, const RCLAtom* b) { return a < b; }

SelectOverItem Claim(RCLAtom* category, double value, int first, int last) {
  return SelectOverItem{category, value, first, last};
}

// Touching neighbours of one category and value become one run.
void MergeNeighbours(Tab<SelectOverItem>& list) {
  for (int k = 0; k + 1 < list.Count();) {
    SelectOverItem& a = list[k];
    const SelectOverItem& b = list[k + 1];
    // Ranges include both ends, so [2,3] and [4,6] touch and become [2,6]. After a merge k stays
    // put, and the grown run is tried against its next neighbour.
    if (a.category == b.category && a.value == b.value && a.last + 1 == b.first) {
      a.last = b.last;
      list.RemoveAt(k + 1);
    } else {
      ++k;
    }
  }
}

// The procedure whose value is one child unchanged, and that child's place.
int PassThroughChild(const RCLXTree* node, RCLWorld* world) {
  const RCLAtom* proc = nullptr;
  if (node->Type() == kXProcCall) {
    proc = node->Atom();
  } else if (node->Type() == kXRuleCall) {
    const RCLRule* r = world->rules->FindRule(node->Atom());
    // A rule call is judged by its rule's outcome procedure; an unknown rule or one without an
    // outcome passes nothing through.
    proc = r ? r->outcome : nullptr;
  }
  if (!proc) return -1;
  if (proc == Stock(kStockLLarg1) || proc == Stock(kStockAJpass1)) return 0;
  if (proc == Stock(kStockLLarg2) || proc == Stock(kStockAJpass2)) return 1;
  if (proc == Stock(kStockLLarg3) || proc == Stock(kStockAJpass3)) return 2;
  return -1;
}

// Follows pass-through nodes down to the first node that does more than hand on a child. It also
// stops where the kept child's place lies beyond the node's children, or where the world does not
// confirm that the rest has no side effects. Null gives null.
const RCLXTree* LookThrough(const RCLXTree* node, RCLWorld* world) {
  while (node) {
    const int kept = PassThroughChild(node, world);
    if (kept < 0 || kept >= node->Count() || !world->NoSideEffectsOtherThan(node, kept)) break;
    node = node->Child(kept);
  }
  return node;
}

// A result within a run of equal ends. A stronger competitor may set zapped before the cursor in
// PruneList reaches the entry.
struct RunEntry {
  ParseResult result;
  bool zapped = false;
  Tab<SelectOverItem> claims;
};

}  // namespace

// Walks the tree bottom up and returns the position after its last terminal, which is where the
// next sibling starts. A rule starting at 4 over three terminals returns 7 and claims [4,6]. Inner
// claims are merged before those of the rule around them.
int RCLParser::SelectOverItems(const RCLXTree* tree, int start, Tab<SelectOverItem>& list) {
  ++spent;
  if (!tree || tree->Type() == kXTerminal) return start + 1;
  const RCLRule* r = world->rules->FindRule(tree->Atom());
  int end = start;
  // With a known rule, children beyond its body are not walked, so they neither claim nor advance
  // the position.
  const int children = r ? std::min(r->body.Count(), tree->Count()) : tree->Count();
  for (int k = 0; k < children; ++k) end = SelectOverItems(tree->Child(k), end, list);
  if (r && r->selectOver) MergeSelectOver(list, Claim(r->selectOver->category, r->selectOver->value, start, end - 1));
  return end;
}

// Keeps the list sorted by category and then position, with no overlaps inside a category. Where
// claims of one category overlap, the higher value holds the position. SelectOverVerdict relies on
// this order.
void RCLParser::MergeSelectOver(Tab<SelectOverItem>& list, const SelectOverItem& n) {
  RCLAtom* c = n.category;
  const double v = n.value;
  int k = 0;
  while (k < list.Count() && Before(list[k].category, c)) ++k;
  // [a, b] is the part of the claim still to be placed; the cases below shrink it around stronger
  // entries or stretch it over equal ones.
  int a = n.first, b = n.last;
  bool placed = false;
  while (k < list.Count() && list[k].category == c) {
    SelectOverItem& e = list[k];
    if (e.last < a) {
      ++k;
    } else if (e.first > b) {
      list.InsertAt(k, Claim(c, v, a, b));
      placed = true;
      break;
    } else if (a < e.first && b < e.last) {  // overlaps the claim's end
      // For a claim [2,5] and an entry [4,8]: a weaker claim keeps [2,3], a stronger one cuts the
      // entry to [6,8], and an equal one stretches the entry to [2,8].
      if (v < e.value) {
        list.InsertAt(k, Claim(c, v, a, e.first - 1));
      } else if (v > e.value) {
        e.first = b + 1;
        list.InsertAt(k, Claim(c, v, a, b));
      } else {
        e.first = a;
      }
      placed = true;
      break;
    } else if (e.first > a) {  // inside the claim
      // An entry no stronger than the claim is swallowed, and k then already names the next one.
      if (e.value <= v) {
        list.RemoveAt(k);
        continue;
      }
      // The end is copied before the insert, after which the reference e can no longer be relied
      // on. A claim [1,9] around a stronger [4,5] files [1,3] and goes on with [6,9].
      const int inside = e.last;
      list.InsertAt(k, Claim(c, v, a, e.first - 1));
      k += 2;
      a = inside + 1;
      if (a > b) {
        placed = true;
        break;
      }
    } else if (e.last >= b) {  // covers the claim
      // A stronger claim splits the entry: [2,8] at value 1 with a claim [4,5] at value 3 becomes
      // [2,3], [4,5] and [6,8] at values 1, 3 and 1. Otherwise the entry already speaks for the
      // claim and nothing is added.
      if (e.value < v) {
        const SelectOverItem old = e;
        list.RemoveAt(k);
        int at = k;
        if (old.first < a) list.InsertAt(at++, Claim(c, old.value, old.first, a - 1));
        list.InsertAt(at++, Claim(c, v, a, b));
        if (old.last > b) list.InsertAt(at, Claim(c, old.value, b + 1, old.last));
      }
      placed = true;
      break;
    } else {  // covers the claim's start only
      if (v < e.value) {
        a = e.last + 1;
        ++k;
      } else if (v > e.value) {
        // An entry [2,5] under a stronger claim [4,9] is cut to [2,3]. If both start at the same
        // place nothing is left of it, and it goes.
        e.last = a - 1;
        if (e.last < e.first) list.RemoveAt(k);
        else ++k;
      } else {
        // With equal values the claim takes over the entry's start and carries on as one longer
        // range.
        a = e.first;
        list.RemoveAt(k);
      }
    }
  }
  // The rest lies after every entry of its category, and k is the place that keeps the order.
  if (!placed) list.InsertAt(k, Claim(c, v, a, b));
  MergeNeighbours(list);
}

// Returns 1 if a wins, -1 if b wins and 0 if neither does or each wins somewhere. Only positions
// claimed by both lists in the same category count: [0,4] at value 2 beats [3,6] at value 1
// through their overlap.
int RCLParser::SelectOverVerdict(const Tab<SelectOverItem>& a, const Tab<SelectOverItem>& b) {
  bool aWon = false, bWon = false;
  int i = 0, j = 0;
  while (i < a.Count() && j < b.Count()) {
    const SelectOverItem &x = a[i], &y = b[j];
    if (x.category != y.category) {
      if (Before(x.category, y.category)) ++i;
      else ++j;
    } else if (x.last < y.first) {
      ++i;
    } else if (y.last < x.first) {
      ++j;
    } else {
      aWon = aWon || x.value > y.value;
      bWon = bWon || y.value > x.value;
      if (aWon && bWon) return 0;
      // The range that ends first is finished with; the other may still overlap what follows.
      if (x.last < y.last) ++i;
      else ++j;
    }
  }
  return aWon ? 1 : bWon ? -1 : 0;
}

// Compares what is left after pass-through nodes are skipped, so a wrapped tree can equal its bare
// child. Any change to what counts as equal here must be made in ShapeHash too, or duplicates land
// under different hashes and are missed.
bool RCLParser::TreesEqual(const RCLXTree* a, const RCLXTree* b) {
  ++spent;
  a = LookThrough(a, world);
  b = LookThrough(b, world);
  if (!a || !b) return a == b;
  if (a->Type() != b->Type() || a->Count() != b->Count()) return false;
  switch (a->Type()) {
    case kXTerminal:
    case kXJump:
      return a->Atom() == b->Atom();
    case kXList:
    case kXReturn:
      break;
    case kXRuleCall:
      // Rules are compared as found, so two atoms that lead to the same rule are equal.
      if (world->rules->FindRule(a->Atom()) != world->rules->FindRule(b->Atom())) return false;
      break;
    case kXProcCall:
      if (a->Atom() != b->Atom()) return false;
      break;
    case kXError:
      return std::strcmp(a->Text() ? a->Text() : "", b->Text() ? b->Text() : "") == 0;
    case 7:
    case 8:
      return true;
    default:
      return false;
  }
  for (int k = 0; k < a->Count(); ++k)
    if (!TreesEqual(a->Child(k), b->Child(k))) return false;
  return true;
}

namespace {

uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h * 0xbf58476d1ce4e5b9ull;
}

uint64_t TextHash(const char* text) {
  uint64_t h = 1469598103934665603ull;
  for (const char* c = text ? text : ""; *c; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
  return h;
}

}  // namespace

// Equal trees by TreesEqual hash alike: the same reduction through
// pass-through nodes, the same keys by node type, children only where
// TreesEqual compares them.
uint64_t RCLParser::ShapeHash(const RCLXTree* tree) {
  // Hashes are remembered by node address, so an entry holds as long as that tree stays alive and
  // unchanged.
  const auto known = hashes.find(tree);
  if (known != hashes.end()) return known->second;
  ++spent;
  const RCLXTree* t = LookThrough(tree, world);
  uint64_t h = 0;
  if (t) {
    h = Mix(t->Type() + 1, static_cast<uint64_t>(t->Count()));
    bool children = false;
    switch (t->Type()) {
      case kXTerminal:
      case kXJump:
        h = Mix(h, reinterpret_cast<uintptr_t>(t->Atom()));
        break;
      case kXList:
      case kXReturn:
        children = true;
        break;
      case kXRuleCall:
        // The rule is hashed rather than the atom, because TreesEqual compares rules.
        h = Mix(h, reinterpret_cast<uintptr_t>(world->rules->FindRule(t->Atom())));
        children = true;
        break;
      case kXProcCall:
        h = Mix(h, reinterpret_cast<uintptr_t>(t->Atom()));
        children = true;
        break;
      case kXError:
        h = Mix(h, TextHash(t->Text()));
        break;
      case 7:
      case 8:
        break;
      default:  // equal to nothing, not even itself
        h = Mix(h, reinterpret_cast<uintptr_t>(t));
        break;
    }
    if (children)
      for (int k = 0; k < t->Count(); ++k) h = Mix(h, ShapeHash(t->Child(k)));
  }
  hashes.emplace(tree, h);
  return h;
}

// Sorting by end and then size makes each span one run with its smallest trees first. The stable
// sort leaves ties in their earlier order, which decides which duplicate survives.
void RCLParser::PruneList(ParseList* list) {
  Tab<ParseResult>& res = list->results;
  std::stable_sort(res.begin(), res.end(), [](const ParseResult& x, const ParseResult& y) {
    return x.end != y.end ? x.end < y.end : x.size < y.size;
  });
  const int level = world->traceLevel;
  const char* name = list->nonterminal->Text();
  if (level > 2)
    for (const ParseResult& r : res) {
      RString label;
      label.Printf("Nonterminal %s [%d,%d] size %d tree %p ::", name, list->start, r.end, r.size,
                   static_cast<void*>(r.tree));
      rclprintf("XTree %s\n", label.Text());
      world->PrintXTreeInt(r.tree, 0, 0);
    }
  // Survivors gather here and replace the results at the very end, so an early return leaves the
  // list sorted but unpruned and its state unset.
  Tab<ParseResult> kept;
  for (int b = 0; b < res.Count();) {
    int e = b + 1;
    while (e < res.Count() && res[e].end == res[b].end) ++e;
    if (e - b == 1) {
      kept.Add(res[b]);
      b = e;
      continue;
    }
    if (MustStop()) return;
    std::vector<RunEntry> run(e - b);
    for (int k = b; k < e; ++k) {
      RunEntry& entry = run[k - b];
      entry.result = res[k];
      SelectOverItems(entry.result.tree, list->start, entry.claims);
      if (level > 1 && entry.claims.Count() > 0) {
        RString printed;
        world->SimplePrintXTree(entry.result.tree, printed, 0);
        const RCLAtom* type = entry.result.tree->NonTerm();
        rclprintf("Got %d selover items for %s tree %p on inp[%d,%d]:\n%s", entry.claims.Count(),
                  type ? type->Text() : "", static_cast<void*>(entry.result.tree), list->start,
                  entry.result.end - 1, printed.Text());
        for (const SelectOverItem& s : entry.claims)
          rclprintf("   %s/%g inp[%d,%d]\n", s.category->Text(), s.value, s.first, s.last);
      }
    }
    // Removed results are marked and the run compacted once, so a long run
    // costs no more than its comparisons.
    const size_t n = run.size();
    std::vector<char> gone(n, 0);
    int zappedCount = 0, sizeCount = 0;
    // Size is measured against the first result not removed, so a small tree that loses on
    // select-over does not drag larger ones down. With sizes 3 and 5, the 5 normally goes; if its
    // claims beat the 3, the reference becomes 5 and it stays.
    int reference = run[0].result.size;
    size_t t = 0, first = 0;  // the cursor; the first result not removed
    bool larger = false;
    for (; t < n; ++t) {
      RunEntry& cur = run[t];
      // The run is sorted by size, so everything from here on is larger as well.
      if (cur.result.size > reference) {
        larger = true;
        break;
      }
      if (!cur.zapped && cur.claims.Count() > 0)
        for (size_t c = t + 1; c < n; ++c) {
          // A result without claims can neither win nor lose on select-over.
          if (run[c].claims.Count() == 0) continue;
          ++spent;
          if (MustStop()) return;  // abandoned: the list is dropped whole
          const int verdict = SelectOverVerdict(cur.claims, run[c].claims);
          // A win marks rivals of the same size; a larger one is left to the size cut. A loss
          // counts against cur whatever the size of the winner.
          if (verdict > 0 && run[c].result.size == cur.result.size) run[c].zapped = true;
          if (verdict < 0) {
            cur.zapped = true;
            break;
          }
        }
      if (!cur.zapped) continue;
      if (level > 1) rclprintf("Killing zapped plist %p\n", static_cast<void*>(cur.result.tree));
      gone[t] = 1;
      ++zappedCount;
      if (t == first && ++first < n) reference = run[first].result.size;
    }
    if (larger)
      for (size_t k = t; k < n; ++k) {
        if (level > 1) rclprintf("Killing larger or zapped plist %p\n", static_cast<void*>(run[k].result.tree));
        gone[k] = 1;
        ++sizeCount;
      }
    if (level > 1 && (zappedCount || sizeCount))
      rclprintf("Zapped %d interps due to select-over, %d due to s-o or size\n", zappedCount, sizeCount);
    // Duplicates: only trees of one shape can be equal, so each survivor is
    // compared with the earlier survivors of its shape alone.
    const int before = static_cast<int>(n) - zappedCount - sizeCount;
    int dupes = 0;
    std::unordered_map<uint64_t, std::vector<const RCLXTree*>> shapes;
    for (size_t j = 0; j < n; ++j) {
      if (gone[j]) continue;
      const RCLXTree* tree = run[j].result.tree;
      // A shared hash only proposes candidates; TreesEqual decides, so a collision costs a
      // comparison and not a result.
      std::vector<const RCLXTree*>& same = shapes[ShapeHash(tree)];
      bool dupe = false;
      for (const RCLXTree* earlier : same) dupe = dupe || TreesEqual(earlier, tree);
      if (dupe) {
        gone[j] = 1;
        ++dupes;
      } else {
        same.push_back(tree);
      }
    }
    if (level && dupes) rclprintf("From %d trees, culled %d dupes, %d remain\n", before, dupes, before - dupes);
    // Survivors are added in run order, which keeps the final list sorted by end and size.
    for (size_t j = 0; j < n; ++j)
      if (!gone[j]) kept.Add(run[j].result);
    b = e;
  }
  res = kept;
  list->state = 2;
  if (level > 3) rclprintf("Nonterminal %s starting at %d got %d results\n", name, list->start, res.Count());
}
