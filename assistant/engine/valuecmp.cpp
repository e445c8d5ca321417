// Comparison of two values for the adjective tests: equality by atom
// identity (atoms are unique per text and kind), order for numbers and
// strings.
#include <cstring>

#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"

namespace {

RCLXTree* Truth(bool yes) { return new RCLXTree(kXTerminal, Stock(yes ? kStockYes : kStockNo)); }

// -1, 0 or 1 as unsigned bytes; a prefix is the smaller.
int CompareBytes(const RCLAtom* a, const RCLAtom* b) {
  const int n = a->Len() < b->Len() ? a->Len() : b->Len();
  if (const int c = std::memcmp(a->Text(), b->Text(), static_cast<size_t>(n)))
    return c < 0 ? -1 : 1;
  return a->Len() < b->Len() ? -1 : a->Len() > b->Len() ? 1 : 0;
}

// Kinds 2 to 5 on an order; unordered (NaN) is always "no".
bool Holds(int kind, int order, bool unordered) {
  if (unordered) return false;
  switch (kind) {
    case 2:
      return order < 0;
    case 3:
      return order <= 0;
    case 4:
      return order > 0;
    default:
      return order >= 0;
  }
}

}  // namespace

RCLXTree* RCLWorld::MetaCmp(RCLAtom* a, RCLAtom* b, int kind) {
  if (!a || !b) return new RCLXTree("compare type mismatch");
  RCLAtom* ambiguous = Stock(kStockAmbiguous);
  if (kind == 0 || kind == 1) {
    if (a->Kind() == ambiguous && b->Kind() != ambiguous) {
      if (RCLAtom* reading = MetaAmbigOfType(b, a)) a = reading;
    } else if (b->Kind() == ambiguous && a->Kind() != ambiguous) {
      RCLAtom* reading = MetaAmbigOfType(a, b);
      if (!reading) return new RCLXTree("compare type mismatch");
      b = reading;
    }
    if (a->Kind() != b->Kind()) return new RCLXTree("compare type mismatch");
    return Truth((a == b) == (kind == 0));
  }
  if (a->Kind() != b->Kind()) return new RCLXTree("relative value comparisons type mismatch");
  int order = 0;
  bool unordered = false;
  if (a->Kind() == Stock(kStockString)) {
    order = CompareBytes(a, b);
  } else if (a->Kind() == Stock(kStockNumber)) {
    unordered = a->number != a->number || b->number != b->number;
    order = a->number < b->number ? -1 : a->number > b->number ? 1 : 0;
  } else {
    return new RCLXTree("relative value comparisons must involve numbers or strings");
  }
  if (kind < 2 || kind > 5) return new RCLXTree("unknown compare type");
  return Truth(Holds(kind, order, unordered));
}
